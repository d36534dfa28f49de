#include "textlogformat.h"

namespace TextLogFormat {

QString cleanText(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            c = QLatin1Char('_');
            break;
        default:
            if (c == QLatin1Char(';'))
                c = QLatin1Char('_');
        }
    }
    return clean;
}

QString headerLine(const QVector<QString> &labels)
{
    QString line = QStringLiteral("#;timestamp;");
    for (const QString &label : labels) {
        line += cleanText(label);
        line += QLatin1Char(';');
    }
    return line + QLatin1Char('\n');
}

QString dataLine(quint32 seqNo, quint32 timestamp, const std::vector<int> &values)
{
    QString line = QStringLiteral("%1;%2;").arg(seqNo).arg(timestamp);
    for (int value : values) {
        line += QString::number(value);
        line += QLatin1Char(';');
    }
    return line + QLatin1Char('\n');
}

QString tagLine(std::optional<quint32> lastTimestamp, const QString &text)
{
    const QString time = lastTimestamp ? QString::number(*lastTimestamp) : QStringLiteral("-1");
    return QStringLiteral("$;%1;%2\n").arg(time, cleanText(text));
}

} // namespace TextLogFormat
