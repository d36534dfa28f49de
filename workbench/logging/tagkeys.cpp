/*
 * Decides which keys tag the latest sample and with what text, and which focused widgets keep
 * their keys for typing.
 */
#include "tagkeys.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace TagKeys {

namespace {

struct KeyTag {
    int key;
    const char *text;
};

const KeyTag keyTags[] = {
    {Qt::Key_H, "Hard shift"},
    {Qt::Key_K, "Diff knock"},
    {Qt::Key_L, "Lost drive"},
    {Qt::Key_P, "Prefill"},
    {Qt::Key_S, "Engine stall"},
    {Qt::Key_T, "Clutch slip"},
    {Qt::Key_W, "Wheel lock"},
    {Qt::Key_X, "Disregard"},
    {Qt::Key_Up, "High"},
    {Qt::Key_Down, "Low"},
    {Qt::Key_F1, "Very Light"},
    {Qt::Key_F2, "Light"},
    {Qt::Key_F3, "Medium"},
    {Qt::Key_F4, "Very Hard"},
};

} // namespace

std::optional<QString> tagText(int key, const QString &keyText)
{
    // Digits tag with the key's own text as the caller passes it, not with a fixed word.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keyText;
    // A linear search of the fourteen entries; a key listed twice would tag with its first entry.
    for (const KeyTag &tag : keyTags) {
        if (tag.key == key)
            return QString::fromLatin1(tag.text);
    }
    return std::nullopt;
}

bool takesTyping(const QObject *receiver)
{
    // A combo box takes typing only when editable; a fixed list leaves tag keys to the window.
    if (const auto *box = qobject_cast<const QComboBox *>(receiver))
        return box->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(receiver) || qobject_cast<const QLineEdit *>(receiver)
        || qobject_cast<const QAbstractItemView *>(receiver) || qobject_cast<const QTextEdit *>(receiver)
        || qobject_cast<const QPlainTextEdit *>(receiver);
}

} // namespace TagKeys
