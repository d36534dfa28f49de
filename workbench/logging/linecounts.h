#pragma once

#include <QString>
#include <QtGlobal>

// What a reader of a text recording passed over, by kind. The window shows
// them in one status text; tests check them.
struct LineCounts {
    qint64 blank = 0;
    qint64 comments = 0;
    // Lines that are not of the file's format (bad numbers, missing fields,
    // cut lines): the user should know.
    qint64 malformed = 0;
    qint64 firstMalformedLine = 0; // 1-based; 0 while none
    // Well-formed lines of frames that are not classic data frames: remote,
    // CAN FD or error frames, DROPCOUNT notes.
    qint64 notDataFrame = 0;

    void addMalformed(qint64 lineNumber);

    // "" when nothing but comments was passed over, else the end of a status
    // text: "; skipped 3 lines: 1 unreadable (first at line 7), 2 blank"
    QString skippedText() const;
};
