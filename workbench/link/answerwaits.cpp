/*
 * Keeps, for each key, the retries used, the requests still unanswered and a deadline, along with
 * a list of keys given up. asked starts a wait. answered, lost and expired all end in askAgain.
 * askAgain walks the waits in key order and, for each one, either returns its key to ask for
 * again, leaves it alone, or moves it to the given-up list.
 */
#include "answerwaits.h"

#include <QStringList>

#include <algorithm>

void AnswerWaits::clear()
{
    waiting.clear();
    failed.clear();
}

void AnswerWaits::asked(unsigned int key, qint64 nowMs)
{
    // Asking anew takes the key off the given-up list and resets its retries, but keeps its count
    // of requests on their way and adds this one.
    forget(key);
    Wait &wait = waiting[key];
    wait.retries = 0;
    ++wait.onItsWay;
    wait.deadline = nowMs + TimeoutMs;
}

AnswerWaits::Outcome AnswerWaits::answered(unsigned int key, bool suspect, qint64 nowMs)
{
    Outcome outcome;
    const auto wait = waiting.find(key);
    if (!suspect) {
        // A given-up key is still used when its whole answer comes late. A second whole answer
        // finds neither a wait nor a given-up entry, so it is not used.
        outcome.use = wait != waiting.end()
            || std::find(failed.begin(), failed.end(), key) != failed.end();
        if (wait != waiting.end())
            waiting.erase(wait);
        forget(key);
        return outcome;
    }
    if (wait == waiting.end())
        return outcome;
    wait->second.onItsWay = qMax(0, wait->second.onItsWay - 1);
    outcome.askAgain = askAgain(nowMs, false);
    return outcome;
}

std::vector<unsigned int> AnswerWaits::lost(qint64 nowMs)
{
    return askAgain(nowMs, false);
}

std::vector<unsigned int> AnswerWaits::expired(qint64 nowMs)
{
    return askAgain(nowMs, true);
}

// The first request of a key may be the one a damaged answer took with it;
// a repeat was sent after that damage was seen.
std::vector<unsigned int> AnswerWaits::askAgain(qint64 nowMs, bool overdueOnly)
{
    std::vector<unsigned int> keys;
    for (auto entry = waiting.begin(); entry != waiting.end();) {
        Wait &wait = entry->second;
        const bool overdue = nowMs >= wait.deadline;
        const bool repeatOnItsWay = wait.retries > 0 && wait.onItsWay > 0 && !overdue;
        if ((overdueOnly && !overdue) || repeatOnItsWay) {
            ++entry;
        } else if (wait.retries < MaxRetries) {
            ++wait.retries;
            // An overdue wait counts only the repeat now sent, since the earlier requests are
            // taken as lost.
            wait.onItsWay = overdue ? 1 : wait.onItsWay + 1;
            wait.deadline = nowMs + TimeoutMs;
            keys.push_back(entry->first);
            ++entry;
        } else {
            failed.push_back(entry->first);
            entry = waiting.erase(entry);
        }
    }
    return keys;
}

void AnswerWaits::forget(unsigned int key)
{
    failed.erase(std::remove(failed.begin(), failed.end(), key), failed.end());
}

QString AnswerWaits::givenUpText() const
{
    QStringList numbers;
    for (unsigned int key : failed)
        numbers.append(QString::number(key));
    return numbers.join(QStringLiteral(", "));
}
