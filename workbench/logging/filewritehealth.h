#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// How writing one of the workbench's files goes: whether it opened, how
// many lines did not reach it and why. The account lasts until the next file
// opens, so a failure stays in view instead of vanishing behind the next
// status message.
//
// Open the file Unbuffered: a buffered file keeps a failed line and writes
// it behind a later one.
class FileWriteHealth {
public:
    // what names the file in the text, e.g. "Log file".
    explicit FileWriteHealth(const QString &what);

    // A new file: the previous one's account is closed.
    void opened(const QString &fileName);
    // Lines meant for this file are counted as not written until the next file opens.
    void openFailed(const QString &fileName, const QString &reason);
    // The file was closed in order: lines are neither wanted nor counted any
    // more, and the account stays on show.
    void closed();

    // Writes one whole line. A line that does not fit is taken back out, so
    // that the file never holds a torn line, and is counted. A line while no
    // file is wanted is left alone. False when the line was lost.
    bool writeLine(QFile &file, const QByteArray &line);

    int linesNotWritten() const { return lost; }
    // The file did not open, or the last line did not reach it.
    bool failing() const { return wanted && (!openError.isEmpty() || !writeError.isEmpty()); }
    QString fileName() const { return name; }
    // One line for the status bar; empty as long as nothing went wrong.
    QString text() const;

private:
    QString what;
    QString name;
    QString openError;
    // Why the last line did not reach the file; empty once lines reach it again.
    QString writeError;
    int lost = 0;
    bool wanted = false;
    // A torn line that could not be taken out: the next line starts afresh.
    bool torn = false;
};
