#pragma once

#include <QString>

#include <optional>

class QObject;

// The keys that tag the moment of the latest sample: the digits tag with the
// text the key carries, letters, Up, Down and F1 to F4 with fixed words.
namespace TagKeys {

// The tag text of a key, or nothing when the key does not tag. Modifiers
// are not looked at: Shift+T tags as T does.
std::optional<QString> tagText(int key, const QString &keyText);

// Fields where keys are typed (numbers, text, table cells) keep their keys;
// every other widget of the window leaves tag keys to the window.
bool takesTyping(const QObject *receiver);

} // namespace TagKeys
