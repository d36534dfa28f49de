#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <string_view>

class QIODevice;

// Reads a text file line by line in large blocks, without holding the file:
// each line is handed out without its line end ("\n" or "\r\n") and stays
// valid until the next call. A line longer than MaxLineLength is cut there
// and flagged, and the rest of it is passed over, so no input grows memory.
// A UTF-8 byte-order mark at the start of the file is passed over.
class LineReader
{
public:
    static constexpr int MaxLineLength = 64 * 1024;

    explicit LineReader(QIODevice &device);

    // False at the end of the file or when reading fails (see error()).
    bool next();

    std::string_view view() const { return std::string_view(lineData, size_t(lineSize)); }
    // Shares the reader's buffer: valid until the next call, like view().
    const QByteArray &bytes() const { return line; }
    qint64 lineNumber() const { return number; }
    bool tooLong() const { return cut; }
    // Empty unless the device failed while reading.
    QString error() const { return readError; }
    // Lines still to come, a little over what the lines so far suggest, so
    // that what the caller keeps per line can be reserved once instead of
    // growing by doubling. Best after a few thousand lines.
    int linesLeftEstimate() const;

private:
    bool fill();
    bool skipRestOfLine();
    void skipByteOrderMark();

    QIODevice &device;
    QByteArray buffer;
    int start = 0;
    int end = 0;
    bool atEnd = false;
    const char *lineData = nullptr;
    int lineSize = 0;
    // Points into buffer; set again for each line, which costs no allocation.
    QByteArray line;
    qint64 number = 0;
    qint64 consumedBytes = 0;
    bool cut = false;
    bool skipping = false;
    bool markChecked = false;
    QString readError;
};
