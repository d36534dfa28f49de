/*
 * Keeps the account of writing one file. opened and openFailed start a fresh account, writeLine
 * writes each line whole or counts it as lost, and text turns the account into one status line.
 */
#include "filewritehealth.h"

#include <QFile>

FileWriteHealth::FileWriteHealth(const QString &what) : what(what) {}

// Assigning a fresh object clears lost, both errors and the torn flag, and keeps only what.
void FileWriteHealth::opened(const QString &fileName)
{
    *this = FileWriteHealth(what);
    name = fileName;
    wanted = true;
}

void FileWriteHealth::openFailed(const QString &fileName, const QString &reason)
{
    opened(fileName);
    openError = reason;
}

void FileWriteHealth::closed()
{
    wanted = false;
}

bool FileWriteHealth::writeLine(QFile &file, const QByteArray &line)
{
    if (!wanted)
        return true;
    if (!file.isOpen()) {
        ++lost;
        return false;
    }
    // A newline ends a torn line that is still in the file, so the new line starts on a line of
    // its own.
    const QByteArray bytes = torn ? '\n' + line : line;
    // The position before the write, so that a partial write can be cut back to it.
    const qint64 end = file.pos();
    const qint64 written = file.write(bytes);
    if (written == bytes.size() && file.flush()) {
        writeError.clear();
        torn = false;
        return true;
    }
    // A write cut short (disk full, file size limit) sets no error of the
    // file's own, which would read "Unknown error".
    if (written >= 0 && written < bytes.size())
        writeError = QStringLiteral("only %1 of %2 bytes written (the disk may be full or a file size limit reached)")
                         .arg(written)
                         .arg(bytes.size());
    else
        writeError = file.errorString();
    // When nothing was written there is nothing to take out; if the resize fails, torn makes the
    // next line start with a newline.
    if (written > 0)
        torn = !file.resize(end);
    ++lost;
    return false;
}

QString FileWriteHealth::text() const
{
    // An open error takes precedence over a write error; for example, a full disk after two lost
    // lines reads "Log file cannot be written: … Lines not written: 2".
    if (!openError.isEmpty())
        return QStringLiteral("%1 could not be opened: %2. Lines not written: %3").arg(what, openError).arg(lost);
    if (!writeError.isEmpty())
        return QStringLiteral("%1 cannot be written: %2. Lines not written: %3").arg(what, writeError).arg(lost);
    if (lost > 0)
        return QStringLiteral("%1 is written again. Lines not written: %2").arg(what).arg(lost);
    return QString();
}
