#include "framereader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace {
// Kept when the buffer empties; larger ones, left by a burst or a long
// answer, are given back.
constexpr int KeptCapacity = 2 * FrameReader::TakeInBytes;
}

std::optional<std::string> FrameReader::readFrame(QIODevice &device, qint64 nowMs, bool moreWaiting)
{
    this->nowMs = nowMs;
    const bool arriving = device.bytesAvailable() > 0;
    if (arriving)
        lastArrivalMs = nowMs;
    else if (!moreWaiting && nowMs - lastArrivalMs >= SilenceMs)
        return next(true);
    // What is held first; a piece more only when it gives nothing. A device
    // that says it has bytes but gives none ends the round.
    for (;;) {
        if (std::optional<std::string> payload = next(false))
            return payload;
        if (takeIn(device) <= 0)
            break;
    }
    if (arriving && lossOpen && !waitingForFrame && nowMs - lossToldMs >= LossRepeatMs)
        tellLoss();
    return std::nullopt;
}

qint64 FrameReader::takeIn(QIODevice &device)
{
    const qint64 wanted = qMin<qint64>(device.bytesAvailable(), TakeInBytes);
    if (wanted <= 0)
        return 0;
    compact(wanted);
    const int held = buffer.size();
    const int needed = held + int(wanted);
    Q_ASSERT(needed <= HeldBytes);
    // Grown by hand, so that it never outgrows the bound.
    if (needed > buffer.capacity())
        buffer.reserve(int(std::min<qint64>(HeldBytes, std::max(needed, 2 * buffer.capacity()))));
    buffer.resize(needed);
    const qint64 got = qMax<qint64>(device.read(buffer.data() + held, wanted), 0);
    buffer.resize(held + int(got));
    return got;
}

// In silence nothing more will come, so a frame not yet whole is as damaged
// as one that fails the check; a silence that leaves nothing held ends the
// loss, as the next byte begins a frame.
std::optional<std::string> FrameReader::next(bool silent)
{
    for (;;) {
        const Frame frame = look(head);
        const Step step = judge(frame, silent);
        judgeTakenEnd(frame, step, silent);
        switch (step) {
        case Step::Take: {
            std::string payload(at(head + 4), size_t(frame.end - head - 4));
            moveHead(frame.end);
            takenEnd = head;
            lossOpen = false;
            waitingForFrame = false;
            return payload;
        }
        case Step::Wait:
            if (silent)
                lossOpen = false;
            waitingForFrame = frame.kind != Frame::Short;
            return std::nullopt;
        case Step::Skip:
            loseBoundary();
            moveHead(head + 1);
            break;
        }
    }
}

FrameReader::Step FrameReader::judge(const Frame &frame, bool silent)
{
    switch (frame.kind) {
    case Frame::Answer:
        return Step::Take;
    case Frame::NewerAnswer:
        return lossOpen ? judgeNewerInLoss(frame, silent) : Step::Take;
    case Frame::Short:
        return silent && head < end() ? Step::Skip : Step::Wait;
    case Frame::Incomplete:
        return !silent && mayBeginAt(frame) ? Step::Wait : Step::Skip;
    case Frame::OverLong:
    case Frame::Empty:
    case Frame::Damaged:
        break;
    }
    return Step::Skip;
}

// The first judgement at the end of the last answer taken tells how far its
// end holds: a frame there needs four bytes to be judged, or a silence. An
// empty frame is no answer, but its length is whole right there.
void FrameReader::judgeTakenEnd(const Frame &frame, Step step, bool silent)
{
    if (head != takenEnd || (frame.kind == Frame::Short && !silent))
        return;
    takenEnd = -1;
    if (step == Step::Skip && frame.kind != Frame::Empty && !silent)
        endContradicted = true;
}

bool FrameReader::judgeEndNow()
{
    const bool contradicted = takenEnd >= 0 && end() > takenEnd;
    takenEnd = -1;
    return contradicted;
}

// Bytes that pass only the newer check are too easily found by chance to end
// a loss alone: another answer must follow, or a silence.
FrameReader::Step FrameReader::judgeNewerInLoss(const Frame &frame, bool silent)
{
    const Frame after = look(frame.end);
    if (after.kind == Frame::Answer || after.kind == Frame::NewerAnswer)
        return Step::Take;
    if (silent)
        return frame.end == end() ? Step::Take : Step::Skip;
    // Waited for only within the bytes a frame of the largest length spans.
    const qint64 reach = 4 + qint64(MaxFrameLength);
    if (after.kind == Frame::Short)
        return frame.end + 4 - head <= reach ? Step::Wait : Step::Skip;
    if (after.kind == Frame::Incomplete)
        return after.end - head <= reach && mayBeginAt(after) ? Step::Wait : Step::Skip;
    return Step::Skip;
}

bool FrameReader::mayBeginAt(const Frame &frame) const
{
    return mayBegin(at(frame.offset + 4), size_t(end() - frame.offset - 4), size_t(frame.end - frame.offset - 4));
}

FrameReader::Frame FrameReader::look(qint64 offset)
{
    if (end() - offset < 4)
        return {Frame::Short, 0, offset};
    const quint32 length = qFromLittleEndian<quint32>(at(offset));
    if (length > MaxFrameLength)
        return {Frame::OverLong, 0, offset};
    const qint64 frameEnd = offset + 4 + qint64(length);
    if (frameEnd > end())
        return {Frame::Incomplete, frameEnd, offset};
    // An empty payload holds no answer; a run of zero bytes is one a byte.
    if (length == 0)
        return {Frame::Empty, frameEnd, offset};
    for (const Frame &seen : looked) {
        if (seen.offset == offset)
            return seen;
    }
    const char *payload = at(offset + 4);
    const Frame::Kind kind = paidCheck(isAnswer, payload, length) ? Frame::Answer
        : paidCheck(isNewerAnswer, payload, length)               ? Frame::NewerAnswer
                                                                  : Frame::Damaged;
    const Frame frame{kind, frameEnd, offset};
    looked[lookedNext] = frame;
    lookedNext = (lookedNext + 1) % looked.size();
    return frame;
}

// Bytes passed pay for the checks of those to come.
void FrameReader::moveHead(qint64 to)
{
    checkCredit = std::min(CheckedAhead, checkCredit + CheckedPerByte * (to - head));
    head = to;
}

// A check the store cannot pay for fails: the frame is no answer.
bool FrameReader::paidCheck(AnswerCheck check, const char *payload, quint32 length)
{
    return check(payload, length, checkCredit);
}

void FrameReader::loseBoundary()
{
    if (!lossOpen) {
        lossOpen = true;
        tellLoss();
    }
}

void FrameReader::tellLoss()
{
    lossToTell = true;
    lossToldMs = nowMs;
}

// Drops what has been passed: once it is the larger part, so that each byte
// moves a bounded number of times, and before a piece that would not fit the
// bound otherwise.
void FrameReader::compact(qint64 wanted)
{
    const int passed = int(head - bufferStart);
    if (passed == buffer.size()) {
        if (buffer.capacity() > KeptCapacity)
            buffer = QByteArray();
        buffer.resize(0);
    } else if (passed > buffer.size() / 2 || buffer.size() + wanted > HeldBytes) {
        buffer.remove(0, passed);
    } else {
        return;
    }
    bufferStart = head;
}

void FrameReader::reset()
{
    buffer = QByteArray();
    bufferStart = 0;
    head = 0;
    lastArrivalMs = 0;
    lossOpen = false;
    lossToTell = false;
    lossToldMs = 0;
    waitingForFrame = false;
    takenEnd = -1;
    endContradicted = false;
    checkCredit = CheckedAhead;
    looked = {};
    lookedNext = 0;
}
