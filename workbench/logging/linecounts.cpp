/*
 * Counts skipped recording lines by kind and turns the counts into the tail of a status text;
 * comments are counted but never reported.
 */
#include "linecounts.h"

#include <QStringList>

void LineCounts::addMalformed(qint64 lineNumber)
{
    // Post-increment, so only the first malformed line's number is kept.
    if (malformed++ == 0)
        firstMalformedLine = lineNumber;
}

QString LineCounts::skippedText() const
{
    const qint64 skipped = blank + malformed + notDataFrame;
    if (skipped == 0)
        return QString();
    QStringList parts;
    if (malformed > 0)
        parts << QStringLiteral("%1 unreadable (first at line %2)").arg(malformed).arg(firstMalformedLine);
    if (notDataFrame > 0)
        parts << QStringLiteral("%1 not classic data frames").arg(notDataFrame);
    if (blank > 0)
        parts << QStringLiteral("%1 blank").arg(blank);
    return QStringLiteral("; skipped %1 %2: %3")
        .arg(skipped)
        .arg(skipped == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(parts.join(QStringLiteral(", ")));
}
