#include "answerqueue.h"

#include <utility>

namespace {
qint64 cost(const AnswerQueue::Entry &entry)
{
    return qint64(entry.answer.size()) + AnswerQueue::EntryOverhead;
}
}

AnswerQueue::AnswerQueue() : AnswerQueue(Bounds()) {}

AnswerQueue::AnswerQueue(Bounds bounds) : bounds(bounds) {}

bool AnswerQueue::pushAnswer(std::string answer)
{
    return push(Entry{Entry::Answer, std::move(answer)});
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
    if (bytes + cost(entry) > bounds.capBytes && entry.kind != Entry::PortGone) {
        droppedCount.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    setBytes(bytes + cost(entry));
    entries.push_back(std::move(entry));
    return wasEmpty;
}

std::deque<AnswerQueue::Entry> AnswerQueue::takeAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    setBytes(0);
    return std::exchange(entries, {});
}

bool AnswerQueue::isEmpty() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return entries.empty();
}

void AnswerQueue::clear()
{
    takeAll();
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
