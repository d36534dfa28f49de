#pragma once

#include <QtGlobal>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// Carries what the link reads, answers, lost frame boundaries and the end
// of a port whose device went, from the link's thread to the thread that
// handles them, in the order read. The handler takes them one at a time.
// What waits is bounded: past the high-water mark the link stops
// asking for samples, and past the cap entries are dropped and counted,
// never kept; only the port's end is always kept, as it is said once.
class AnswerQueue {
public:
    struct Entry {
        enum Kind { Answer, Loss, PortGone } kind = Answer;
        // Empty but for an answer.
        std::string answer;
        // An answer whose end the bytes after it contradicted at once.
        bool suspect = false;
    };

    // Counted for each entry beside its bytes, so that many small ones are
    // bounded too.
    static constexpr qint64 EntryOverhead = 64;

    struct Bounds {
        // About ten seconds of 128-channel samples at 1 ms.
        qint64 highWaterBytes = 4 * 1024 * 1024;
        qint64 capBytes = 16 * 1024 * 1024;
    };

    AnswerQueue();
    explicit AnswerQueue(Bounds bounds);

    // True when nothing was waiting before: the handler must be woken.
    bool pushAnswer(std::string answer, bool suspect = false);
    bool pushLoss();
    bool pushPortGone();
    bool overHighWater() const { return high.load(std::memory_order_relaxed); }

    // The oldest waiting, if any.
    std::optional<Entry> takeOldest();
    bool isEmpty() const;
    void clear();
    // Entries dropped at the cap since the last resetDropped.
    qint64 dropped() const { return droppedCount.load(std::memory_order_relaxed); }
    void resetDropped() { droppedCount.store(0, std::memory_order_relaxed); }
    qint64 bytesWaiting() const;

private:
    bool push(Entry entry);
    void setBytes(qint64 value);

    const Bounds bounds;
    // A standard mutex, whose locking ThreadSanitizer sees.
    mutable std::mutex mutex;
    std::deque<Entry> entries;
    qint64 bytes = 0;
    std::atomic<bool> high{false};
    std::atomic<qint64> droppedCount{0};
};
