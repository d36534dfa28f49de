#pragma once

#include <QByteArray>
#include <QList>

// The lines of a fuzz input as a reader should see them: a byte-order mark
// at the start dropped, split at line feeds, a carriage return before one
// dropped, a last line without a line end kept. A model of the readers' own
// line splitting.
inline QList<QByteArray> fuzzLines(QByteArray input)
{
    if (input.startsWith("\xEF\xBB\xBF"))
        input.remove(0, 3);
    QList<QByteArray> lines = input.split('\n');
    if (input.isEmpty() || input.endsWith('\n'))
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}
