#include "elidedlabel.h"

#include <QPainter>
#include <QStyle>

namespace {
const QString Ellipsis = QStringLiteral("\u2026");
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

QSize ElidedLabel::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    const QMargins around = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    size.setWidth(qMin(size.width(), fontMetrics().horizontalAdvance(Ellipsis) + around.left() + around.right()));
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
