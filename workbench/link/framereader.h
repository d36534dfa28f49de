#pragma once

#include "answercheck.h"

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

class QIODevice;

// Takes length-prefixed frames (a 32-bit little-endian byte count, then that
// many bytes) out of what a device receives, and hands over those whose
// payload is an answer.
//
// The framing has no marker and no checksum: a byte lost, added or changed
// loses the frame boundary, and only the content leads back to it.
//
// Right after an answer, at the start and after a second of silence, the
// boundary is trusted: a frame there is an answer when it passes the check,
// or the newer check, which skips what a newer unit adds. Its length, when
// within the bound, is given up only on evidence that no answer can give:
// the part that has arrived already rules an answer out, or the frame is
// whole and no answer, or a second of silence ends it. So whole answers that
// its bytes carry (in a bytes field, in packed numbers) are never taken for
// it, however the bytes are cut.
//
// Once the boundary is lost, the reader moves on byte by byte, in order, to
// the first frame that passes the check; a frame that passes only the newer
// check must be followed by another answer, or end where a silence begins.
// A frame not yet whole on the way is waited for unless the part that has
// arrived rules an answer out; so an answer that begins after the damage is
// met at its start, never inside. The loss is told at once, and again at
// most once a second while bytes keep arriving, no answer is taken and none
// of them may still be one.
//
// Cost: a whole frame is checked once when it comes to the head, and in a
// loss a frame that passes only the newer check has the frame after it
// checked once: at most two checks of each kind per byte received. A check
// is charged for the bytes it reads (a bytes field, such as a configuration
// segment, it steps over), and frames that overlap may each make it read
// most of the same bytes. So each byte the head passes pays for
// CheckedPerByte bytes of reading, with at most CheckedAhead in store, and a
// check that the store cannot pay for fails: the checks read at most
// CheckedPerByte bytes per byte received, plus CheckedAhead. Real answers,
// damaged or not, are paid for many times over; only bytes built to make
// the checks read again and again run the store dry, and then a large
// answer right after them may be passed over too. A frame not yet whole is
// only looked at as far as its first fields. Memory: the held bytes never
// take more than HeldBytes, whatever arrives.
class FrameReader {
public:
    // Reads at most `budget` bytes, taking what it reads from it.
    using AnswerCheck = bool (*)(const char *data, size_t size, qint64 &budget);
    using BeginCheck = bool (*)(const char *data, size_t arrived, size_t size);

    // Well above the largest answer the unit sends (a configuration segment).
    // A longer length can only be damage.
    static constexpr quint32 MaxFrameLength = 1024 * 1024;
    static constexpr qint64 SilenceMs = 1000;
    static constexpr qint64 LossRepeatMs = 1000;
    // Taken in from the device at a time, so that what the port has piled up
    // is not copied whole.
    static constexpr qint64 TakeInBytes = 64 * 1024;
    // Whatever is waited for ends within a frame of the largest length of
    // the head; with a piece taken in, that is all that is ever held.
    static constexpr qint64 HeldBytes = 4 + MaxFrameLength + TakeInBytes;
    // Twice what a newer unit's answers take, read by both checks; and one
    // answer of the largest length read both ways, which leaves room for
    // the frames a loss checks on its way.
    static constexpr qint64 CheckedPerByte = 4;
    static constexpr qint64 CheckedAhead = 2 * qint64(MaxFrameLength);

    explicit FrameReader(AnswerCheck isAnswer, AnswerCheck isNewerAnswer = &::AnswerCheck::acceptsNewer,
                         BeginCheck mayBegin = &::AnswerCheck::mayBegin)
        : isAnswer(isAnswer), isNewerAnswer(isNewerAnswer), mayBegin(mayBegin)
    {
    }

    // Takes in what the device holds, then returns the next answer, or
    // nothing until one is whole. nowMs is a steady clock in milliseconds.
    // moreWaiting says that bytes wait beyond the device, in the system's
    // buffer: a device that only looks quiet is no silence.
    std::optional<std::string> readFrame(QIODevice &device, qint64 nowMs, bool moreWaiting = false);

    // True once after the frame boundary was lost, and again each second the
    // loss lasts while bytes arrive and no frame begun may still be an
    // answer. A loss lasts until the next answer.
    bool takeLoss() { return std::exchange(lossToTell, false); }

    // True once when the bytes right after the last answer taken could begin
    // no frame: its end is contradicted at once. A byte lost inside an
    // answer makes it take the next frame's first bytes, and still pass if
    // a bytes field or packed numbers come last; such an answer is suspect.
    bool takeContradiction() { return std::exchange(endContradicted, false); }
    // True until the bytes after the last answer taken have been judged, or
    // a silence has ended it. An empty frame there confirms the end.
    bool lastAnswerEndOpen() const { return takenEnd >= 0; }
    // For the last answer taken, handed on before the bytes after it are
    // judged: bytes held after it, too few for a frame's length, begin no
    // frame by now and contradict its end. True when they do; the end is
    // judged either way.
    bool judgeEndNow();

    // True while bytes are held that are not yet an answer.
    bool holdsBytes() const { return head < end(); }

    // What the held bytes take in memory, at most HeldBytes.
    qint64 heldCapacity() const { return buffer.capacity(); }

    // Forget all held bytes: the next bytes start a frame.
    void reset();

private:
    // What the bytes at an offset make of a frame.
    struct Frame {
        enum Kind { Short, OverLong, Incomplete, Empty, Damaged, NewerAnswer, Answer } kind = Short;
        // Where the frame ends; for an incomplete one, where it will.
        qint64 end = 0;
        qint64 offset = -1;
    };
    enum class Step { Take, Wait, Skip };

    qint64 end() const { return bufferStart + qint64(buffer.size()); }
    const char *at(qint64 offset) const { return buffer.constData() + (offset - bufferStart); }
    qint64 takeIn(QIODevice &device);
    std::optional<std::string> next(bool silent);
    Step judge(const Frame &frame, bool silent);
    void judgeTakenEnd(const Frame &frame, Step step, bool silent);
    Step judgeNewerInLoss(const Frame &frame, bool silent);
    bool mayBeginAt(const Frame &frame) const;
    Frame look(qint64 offset);
    bool paidCheck(AnswerCheck check, const char *payload, quint32 length);
    void moveHead(qint64 to);
    void loseBoundary();
    void tellLoss();
    void compact(qint64 wanted);

    const AnswerCheck isAnswer;
    const AnswerCheck isNewerAnswer;
    const BeginCheck mayBegin;

    // The bytes from stream offset bufferStart on; offsets count from the
    // last reset.
    QByteArray buffer;
    qint64 bufferStart = 0;
    // Where the next frame is taken to begin.
    qint64 head = 0;
    qint64 nowMs = 0;
    qint64 lastArrivalMs = 0;
    bool lossOpen = false;
    bool lossToTell = false;
    qint64 lossToldMs = 0;
    // The head waits for a frame whose bytes so far may be an answer.
    bool waitingForFrame = false;
    // Where the last answer taken ends, until the bytes there are judged.
    qint64 takenEnd = -1;
    bool endContradicted = false;
    // How many bytes the checks may still read.
    qint64 checkCredit = CheckedAhead;
    // The last two whole frames checked, so that waiting checks nothing
    // again: the one at head and the one after it.
    std::array<Frame, 2> looked;
    size_t lookedNext = 0;
};
