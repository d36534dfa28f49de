#pragma once

#include <QByteArray>
#include <QList>

// The lines of a fuzz input as a reader should see them: split at line
// feeds, a carriage return before one dropped, a last line without a line
// end kept. A model of the readers' own line splitting.
inline QList<QByteArray> fuzzLines(const QByteArray &input)
{
    QList<QByteArray> lines = input.split('\n');
    if (input.isEmpty() || input.endsWith('\n'))
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}
