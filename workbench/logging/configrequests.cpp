/*
 * Tracks which configuration segments still await a whole answer, retrying all of them on each
 * suspect answer and giving up after MaxRetries.
 */
#include "configrequests.h"

#include <algorithm>

void ConfigRequests::asked(const std::vector<unsigned int> &segments)
{
    waiting.clear();
    failed.clear();
    for (unsigned int segment : segments)
        waiting[segment] = 0;
}

ConfigRequests::Outcome ConfigRequests::answered(unsigned int segment, bool suspect)
{
    if (!suspect) {
        waiting.erase(segment);
        // A good answer also takes a segment back out of the given-up list.
        failed.erase(std::remove(failed.begin(), failed.end(), segment), failed.end());
        return {};
    }
    Outcome outcome;
    outcome.use = false;
    // A damaged answer nobody asked for is only dropped.
    if (waiting.count(segment) == 0)
        return outcome;
    for (auto entry = waiting.begin(); entry != waiting.end();) {
        // The damaged segment is retried too; with MaxRetries 2, the third damaged answer moves it
        // to failed.
        if (entry->second < MaxRetries) {
            ++entry->second;
            outcome.askAgain.push_back(entry->first);
            ++entry;
        } else {
            failed.push_back(entry->first);
            entry = waiting.erase(entry);
        }
    }
    return outcome;
}
