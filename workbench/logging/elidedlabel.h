#pragma once

#include <QLabel>

// A status-bar label for a text that may be long: it shows what fits, cut
// off with "…", and carries the whole text as its tooltip. It asks for room
// for a line of moderate length at most, so that the status messages beside
// it keep theirs, and needs no more than the "…", so a long text never
// widens the window. text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The text, and the same as tooltip.
    void setWholeText(const QString &text);
    // The text as it fits the label's present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize withTextWidth(QSize size, int textWidth) const;
    QRect textArea() const;
};
