#include "framereader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace {
constexpr qint64 TakeInBytes = 64 * 1024;
// The most held at once is an incomplete frame of the largest length and a
// piece taken in; a burst leaves no larger buffer behind.
constexpr int KeptCapacity = FrameReader::MaxFrameLength + 4 + TakeInBytes;
}

std::optional<std::string> FrameReader::readFrame(QIODevice &device, qint64 nowMs, bool moreWaiting)
{
    if (device.bytesAvailable() > 0)
        lastArrivalMs = nowMs;
    else if (!moreWaiting && holdsBytes() && nowMs - lastArrivalMs >= SilenceMs)
        return next(true);
    // A piece at a time, so that what the port has piled up is not copied whole.
    do {
        takeIn(device);
        if (std::optional<std::string> payload = next(false))
            return payload;
    } while (device.bytesAvailable() > 0);
    return std::nullopt;
}

void FrameReader::takeIn(QIODevice &device)
{
    const qint64 wanted = qMin<qint64>(device.bytesAvailable(), TakeInBytes);
    if (wanted <= 0)
        return;
    compact();
    const int held = buffer.size();
    buffer.resize(held + int(wanted));
    const qint64 got = device.read(buffer.data() + held, wanted);
    buffer.resize(held + int(qMax<qint64>(got, 0)));
}

// In silence nothing more will come, so an incomplete frame is as damaged as
// one that fails the check.
std::optional<std::string> FrameReader::next(bool silent)
{
    for (;;) {
        const Frame frame = frameAt(head);
        switch (frame.kind) {
        case Frame::Whole: {
            std::string payload(at(head + 4), size_t(frame.end - head - 4));
            head = frame.end;
            lossOpen = false;
            forgetRuns();
            return payload;
        }
        case Frame::Short:
            if (!silent || head == end())
                return std::nullopt;
            break;
        case Frame::Incomplete:
            if (!silent) {
                const qint64 start = betterStart();
                if (start < 0)
                    return std::nullopt;
                loseBoundary();
                head = start;
                continue;
            }
            break;
        case Frame::OverLong:
        case Frame::Damaged:
            break;
        }
        loseBoundary();
        ++head;
        if (head == end())
            forgetRuns();
    }
}

FrameReader::Frame FrameReader::frameAt(qint64 offset) const
{
    if (end() - offset < 4)
        return {Frame::Short};
    const quint32 length = qFromLittleEndian<quint32>(at(offset));
    if (length > maxLength)
        return {Frame::OverLong};
    const qint64 frameEnd = offset + 4 + qint64(length);
    if (frameEnd > end())
        return {Frame::Incomplete, frameEnd};
    return {isAnswer(at(offset + 4), length) ? Frame::Whole : Frame::Damaged, frameEnd};
}

// Where to go on instead of waiting for the rest of the frame at head, or -1.
// While the boundary is lost, that is the first whole answer after head.
// Otherwise the frame at head follows an answer, and only whole answers that
// run one after the other up to the last byte that has arrived outweigh it.
qint64 FrameReader::betterStart()
{
    followRuns();
    if (lossOpen)
        return firstWhole;
    const auto run = runsReaching.find(end());
    return run != runsReaching.end() ? run->second : -1;
}

// Kept up as bytes arrive, so that each offset is looked at once as a start
// and once more when an incomplete frame there becomes whole.
void FrameReader::followRuns()
{
    const qint64 arrived = end();
    while (!pending.empty() && pending.top().readyAt <= arrived) {
        const PendingFrame frame = pending.top();
        pending.pop();
        follow(frame.offset, frame.origin);
    }
    for (nextOrigin = std::max(nextOrigin, head + 1); nextOrigin + 4 <= arrived; ++nextOrigin) {
        qint64 origin = nextOrigin;
        // Runs that got here began earlier.
        for (auto run = runsReaching.begin(); run != runsReaching.end() && run->first <= nextOrigin;) {
            if (run->first == nextOrigin)
                origin = std::min(origin, run->second);
            run = runsReaching.erase(run);
        }
        follow(nextOrigin, origin);
    }
}

// Takes the run that has reached offset from origin one frame further.
void FrameReader::follow(qint64 offset, qint64 origin)
{
    const Frame frame = frameAt(offset);
    if (frame.kind == Frame::Whole) {
        if (firstWhole < 0 || offset < firstWhole)
            firstWhole = offset;
        const auto [run, added] = runsReaching.emplace(frame.end, origin);
        if (!added)
            run->second = std::min(run->second, origin);
    } else if (frame.kind == Frame::Incomplete) {
        pending.push({frame.end, offset, origin});
    }
}

void FrameReader::forgetRuns()
{
    nextOrigin = 0;
    firstWhole = -1;
    runsReaching.clear();
    pending = {};
}

void FrameReader::loseBoundary()
{
    if (!lossOpen)
        lossToTell = true;
    lossOpen = true;
}

// Drops what has been passed; the front moves only once it is the larger
// part, so that each byte moves a bounded number of times.
void FrameReader::compact()
{
    const int passed = int(head - bufferStart);
    if (passed == buffer.size()) {
        if (buffer.capacity() > KeptCapacity)
            buffer = QByteArray();
        buffer.resize(0);
    } else if (passed > buffer.size() / 2) {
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
    forgetRuns();
}
