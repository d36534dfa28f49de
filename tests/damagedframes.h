#pragma once

// Damaged answers that the link can tell only by the bytes after them.

#include "commands.pb.h"

#include <QByteArray>

#include <functional>

// The frame less the byte at a place where, with the next frame's first
// byte taken in, it still reads as an answer for which damaged() holds:
// the link can tell it only by the bytes after it.
inline QByteArray lostByteStillReads(const QByteArray &frame, char nextByte, const std::function<bool(const Response &)> &damaged)
{
    for (int at = 4; at < frame.size(); ++at) {
        const QByteArray taken = QByteArray(frame).remove(at, 1) + nextByte;
        Response response;
        if (response.ParseFromArray(taken.constData() + 4, taken.size() - 4) && damaged(response))
            return QByteArray(frame).remove(at, 1);
    }
    return QByteArray();
}
