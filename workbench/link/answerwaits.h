#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <vector>

// Requests someone waits for a whole answer to, by key (a configuration
// segment, a map, a PID). A damaged answer may have taken the next frame
// with it: then each key still waited for is asked for again; an answer
// lost or never sent is asked for again once TimeoutMs have passed. A key
// is asked for again at most MaxRetries times, and given up after that
// until a whole answer comes. A key whose repeat is still on its way is
// not asked for again until that repeat is answered or overdue. Times are
// in milliseconds of any steady clock.
class AnswerWaits {
public:
    static constexpr int MaxRetries = 2;
    // Longer than the link waits for the rest of a frame before it drops
    // it, so that a loss costs one repeat.
    static constexpr qint64 TimeoutMs = 1500;

    struct Outcome {
        // Only the first whole answer for a wait is the one waited for.
        bool use = false;
        std::vector<unsigned int> askAgain;
    };

    // Forgets every wait and every key given up.
    void clear();
    // A request sent; asking anew for a key given up waits for it again.
    void asked(unsigned int key, qint64 nowMs);
    // A suspect answer for a key nobody waits for asks for nothing.
    Outcome answered(unsigned int key, bool suspect, qint64 nowMs);
    // A damaged answer of another kind may have taken one of these with
    // it: the keys to ask for again.
    std::vector<unsigned int> lost(qint64 nowMs);
    // The keys whose answer is overdue, to ask for again.
    std::vector<unsigned int> expired(qint64 nowMs);

    bool isWaiting(unsigned int key) const { return waiting.count(key) != 0; }
    bool isEmpty() const { return waiting.empty(); }
    // Keys given up, in the order they were, and as a notice names them.
    const std::vector<unsigned int> &givenUp() const { return failed; }
    QString givenUpText() const;

private:
    struct Wait {
        int retries = 0;
        // Requests sent for the key and not answered, whole or not.
        int onItsWay = 0;
        qint64 deadline = 0;
    };

    std::vector<unsigned int> askAgain(qint64 nowMs, bool overdueOnly);
    void forget(unsigned int key);

    std::map<unsigned int, Wait> waiting;
    std::vector<unsigned int> failed;
};
