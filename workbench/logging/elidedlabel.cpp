#include "elidedlabel.h"

#include <QPainter>
#include <QStyle>

namespace {
const QString Ellipsis = QStringLiteral("\u2026");
// Room asked for at most, in characters.
constexpr int PreferredChars = 48;
} // namespace

// Plain text: it is painted as such, so a '<' in a path or an error cannot
// turn it into markup.
ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setWholeText(const QString &text)
{
    setText(text);
    setToolTip(text);
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

QSize ElidedLabel::sizeHint() const
{
    return withTextWidth(QLabel::sizeHint(), fontMetrics().averageCharWidth() * PreferredChars);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return withTextWidth(QLabel::minimumSizeHint(), fontMetrics().horizontalAdvance(Ellipsis));
}

// The size with the text's width held to at most textWidth.
QSize ElidedLabel::withTextWidth(QSize size, int textWidth) const
{
    const QMargins around = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    size.setWidth(qMin(size.width(), textWidth + around.left() + around.right()));
    return size;
}

// As QLabel paints plain text, with the text cut to fit.
void ElidedLabel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, textArea(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

QRect ElidedLabel::textArea() const
{
    return contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
}
