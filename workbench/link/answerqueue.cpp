/*
 * Each push, take and clear runs under the one mutex, and each change to the byte count goes
 * through setBytes. That keeps `bytes` equal to the summed cost of the waiting entries, and keeps
 * the high-water flag in step with it. A push over the cap is refused and counted, except a port's
 * end. Only a push onto an empty queue asks the caller to wake the handler.
 */
#include "answerqueue.h"


namespace {
qint64 cost(const AnswerQueue::Entry &entry)
{
    return qint64(entry.answer.size()) + AnswerQueue::EntryOverhead;
}
}

AnswerQueue::AnswerQueue() : AnswerQueue(Bounds()) {}

AnswerQueue::AnswerQueue(Bounds bounds) : bounds(bounds) {}

bool AnswerQueue::pushAnswer(std::string answer, bool suspect)
{
    return push(Entry{Entry::Answer, std::move(answer), suspect});
}

bool AnswerQueue::pushLoss()
{
    return push(Entry{Entry::Loss, std::string()});
}

bool AnswerQueue::pushPortGone()
{
    return push(Entry{Entry::PortGone, std::string()});
}

bool AnswerQueue::push(Entry entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    const bool wasEmpty = entries.empty();
    // A port's end is kept even past the cap, so `bytes` may exceed capBytes. Example: with 16 MiB
    // minus 100 bytes waiting, a 50-byte answer costs 114 and is dropped.
    if (bytes + cost(entry) > bounds.capBytes && entry.kind != Entry::PortGone) {
        droppedCount.fetch_add(1, std::memory_order_relaxed);
        // A refused push returns false, so it never wakes the handler.
        return false;
    }
    setBytes(bytes + cost(entry));
    entries.push_back(std::move(entry));
    return wasEmpty;
}

std::optional<AnswerQueue::Entry> AnswerQueue::takeOldest()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (entries.empty())
        return std::nullopt;
    std::optional<Entry> oldest(std::move(entries.front()));
    entries.pop_front();
    setBytes(bytes - cost(*oldest));
    return oldest;
}

bool AnswerQueue::isEmpty() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries.empty();
}

void AnswerQueue::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    setBytes(0);
    entries.clear();
}

qint64 AnswerQueue::bytesWaiting() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return bytes;
}

void AnswerQueue::setBytes(qint64 value)
{
    bytes = value;
    high.store(bytes > bounds.highWaterBytes, std::memory_order_relaxed);
}
