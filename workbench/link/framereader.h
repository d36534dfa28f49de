#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

class QIODevice;

// Takes length-prefixed frames (a 32-bit little-endian byte count, then that
// many bytes) out of what a device receives, and hands over only those whose
// payload passes the answer check.
//
// The framing has no marker and no checksum: a byte lost, added or changed
// loses the frame boundary, and only the content leads back to it. A length
// over the bound, or a whole frame that fails the check, makes the reader
// move on byte by byte to the first offset where a whole frame passes; an
// incomplete frame met on the way is waited for only until then. A length
// right after an answer is trusted more: it gives way once whole answers,
// one after the other, fill what has arrived after it up to the last byte. A
// frame begun and then silent for a second is dropped. No announced count is
// ever waited for, and each offset is looked at a bounded number of times.
class FrameReader {
public:
    using AnswerCheck = bool (*)(const char *data, size_t size);

    // Well above the largest answer the unit sends (a configuration segment).
    // A longer length can only be damage.
    static constexpr quint32 MaxFrameLength = 1024 * 1024;
    static constexpr qint64 SilenceMs = 1000;

    explicit FrameReader(AnswerCheck isAnswer, quint32 maxLength = MaxFrameLength)
        : isAnswer(isAnswer), maxLength(maxLength)
    {
    }

    // Takes in what the device holds, then returns the next answer, or
    // nothing until one is whole. nowMs is a steady clock in milliseconds.
    // moreWaiting says that bytes wait beyond the device, in the system's
    // buffer: a device that only looks quiet is no silence.
    std::optional<std::string> readFrame(QIODevice &device, qint64 nowMs, bool moreWaiting = false);

    // True once after the frame boundary was lost. A loss lasts until the
    // next answer passes, so each is told once.
    bool takeLoss() { return std::exchange(lossToTell, false); }

    // True while bytes are held that are not yet an answer.
    bool holdsBytes() const { return head < end(); }

    // Forget all held bytes: the next bytes start a frame.
    void reset();

private:
    // What the bytes at an offset make of a frame.
    struct Frame {
        enum Kind { Short, OverLong, Incomplete, Damaged, Whole } kind;
        // Where the frame ends; for an incomplete one, where it will.
        qint64 end = 0;
    };
    // A frame not yet whole, at the end of a run of answers from origin.
    struct PendingFrame {
        qint64 readyAt;
        qint64 offset;
        qint64 origin;
        bool operator>(const PendingFrame &other) const { return readyAt > other.readyAt; }
    };

    qint64 end() const { return bufferStart + qint64(buffer.size()); }
    const char *at(qint64 offset) const { return buffer.constData() + (offset - bufferStart); }
    void takeIn(QIODevice &device);
    std::optional<std::string> next(bool silent);
    Frame frameAt(qint64 offset) const;
    qint64 betterStart();
    void followRuns();
    void follow(qint64 offset, qint64 origin);
    void forgetRuns();
    void loseBoundary();
    void compact();

    const AnswerCheck isAnswer;
    const quint32 maxLength;

    // The bytes from stream offset bufferStart on; offsets count from the
    // last reset.
    QByteArray buffer;
    qint64 bufferStart = 0;
    // Where the next frame is taken to begin.
    qint64 head = 0;
    qint64 lastArrivalMs = 0;
    bool lossOpen = false;
    bool lossToTell = false;

    // While the frame at head is incomplete: the whole answers after it, and
    // the runs of them. Offsets before nextOrigin have been looked at as the
    // start of a run; runsReaching maps where a run has got to onto its
    // earliest origin; pending holds runs stopped at an incomplete frame.
    qint64 nextOrigin = 0;
    qint64 firstWhole = -1;
    std::map<qint64, qint64> runsReaching;
    std::priority_queue<PendingFrame, std::vector<PendingFrame>, std::greater<>> pending;
};
