/*
 * Reads the unit's configuration answer into channel labels, and writes the whole answer to a
 * backup file that only its owner can read.
 */
#include "configreadout.h"

#include "channellabels.h"
#include "datafolders.h"

#include "Config.pb.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace ConfigReadout {

namespace {

constexpr int ChannelCount = 128;

template<typename Entries>
void addLabels(const Entries &entries, QString (*abbreviation)(int), std::vector<ChannelLabel> &labels)
{
    for (const auto &entry : entries) {
        const int channel = entry.rivazirarochannel();
        // -1 marks an entry that no logger channel carries.
        if (channel < 0 || channel >= ChannelCount)
            continue;
        labels.push_back({channel, ChannelLabels::label(entry.alias(), abbreviation(entry.type()), entry.pin())});
    }
}

} // namespace

Readout read(const std::string &data)
{
    Readout readout;
    // Too short for a prefix: no labels and no backup.
    if (data.size() < size_t(PrefixSize))
        return readout;
    const quint32 length = qFromLittleEndian<quint32>(data.data());
    if (length == NoRecord)
        return readout;
    readout.keepBackup = true;
    // size is at least PrefixSize here, so the subtraction cannot wrap. Example: 10 bytes with
    // length 6 parse bytes 4 to 9; with length 7 only the backup is kept.
    if (length > data.size() - PrefixSize)
        return readout;
    ConfigData config;
    if (!config.ParseFromArray(data.data() + PrefixSize, int(length)))
        return readout;
    addLabels(config.inputs(), ChannelLabels::inputAbbreviation, readout.labels);
    addLabels(config.outputs(), ChannelLabels::outputAbbreviation, readout.labels);
    return readout;
}

QString writeBackup(const QString &folder, const QDateTime &time, const std::string &data)
{
    constexpr QFile::Permissions OwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Permissions are set on the folder even when it already existed.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, OwnerOnlyFolder))
        return QString();
    const QString name = DataFolders::freeFileName(folder, time, QStringLiteral(".vek"));
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    // Restricted before any byte is written; a short write or a failed flush removes the file and
    // returns an empty path.
    const bool written = file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        && file.write(data.data(), qint64(data.size())) == qint64(data.size()) && file.flush();
    file.close();
    if (!written) {
        file.remove();
        return QString();
    }
    return name;
}

} // namespace ConfigReadout
