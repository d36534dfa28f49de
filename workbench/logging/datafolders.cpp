/*
 * Builds the workbench's folder and file names: a filtered unit folder name, the base folders, and
 * a time-stamped file name not yet taken.
 */
#include "datafolders.h"

#include <QFileInfo>

namespace DataFolders {

const QString FallbackUnitFolder = QStringLiteral("unknown-unit");

namespace {
constexpr int MaxFolderNameLength = 64;
constexpr int MaxSuffix = 1000;

bool allowedInFolderName(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
        || u == '.' || u == '_' || u == '-';
}
} // namespace

QString unitFolderName(const QString &serialNumber)
{
    QString name;
    for (QChar c : serialNumber) {
        if (name.size() == MaxFolderNameLength)
            break;
        // A dot is dropped while the name is still empty. Example: "../a b" gives "ab", and "..."
        // gives the fallback.
        if (allowedInFolderName(c) && !(name.isEmpty() && c == QLatin1Char('.')))
            name += c;
    }
    return name.isEmpty() ? FallbackUnitFolder : name;
}

void createBaseFolders(const QDir &home)
{
    // Created in this order because mkdir creates no missing parents; failures are not reported.
    for (const char *folder : {"VEK", "VEK/backup", "VEK/logs"}) {
        if (!home.exists(QLatin1String(folder)))
            home.mkdir(QLatin1String(folder));
    }
}

QString unitFolder(const QDir &home, const QString &kind, const QString &serialNumber)
{
    return home.filePath(QStringLiteral("VEK/%1/%2").arg(kind, unitFolderName(serialNumber)));
}

QString timeStamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy.MM.dd-HHmmss"));
}

QString freeFileName(const QString &folder, const QDateTime &time, const QString &extension)
{
    return freeFileName(folder, QString(), time, extension);
}

QString freeFileName(const QString &folder, const QString &prefix, const QDateTime &time, const QString &extension)
{
    const QString stamp = prefix + timeStamp(time);
    for (int suffix = 1; suffix <= MaxSuffix; ++suffix) {
        // Suffix 1 means no suffix, so the tries run stamp, stamp_2, and so on up to stamp_1000.
        const QString stem = suffix == 1 ? stamp : QStringLiteral("%1_%2").arg(stamp).arg(suffix);
        // arg with several strings fills the lowest marker first: %1 takes the stem, %2 the folder
        // and %3 the extension.
        const QString name = QStringLiteral("%2/%1%3").arg(stem, folder, extension);
        if (!QFileInfo::exists(name))
            return name;
    }
    return QString();
}

} // namespace DataFolders
