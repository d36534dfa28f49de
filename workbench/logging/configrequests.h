#pragma once

#include <map>
#include <vector>

// The configuration segments asked for on connecting, until a whole answer
// has come for each. An answer whose end the link found contradicted may
// have taken a byte of the next frame, and that frame with it: it is not
// used, and every segment still waited for is asked for again, each at
// most MaxRetries times; then it is given up.
class ConfigRequests {
public:
    static constexpr int MaxRetries = 2;

    struct Outcome {
        bool use = true;
        std::vector<unsigned int> askAgain;
    };

    // Forgets the segments of an earlier connection.
    void asked(const std::vector<unsigned int> &segments);
    Outcome answered(unsigned int segment, bool suspect);
    // Segments given up, in the order they were.
    const std::vector<unsigned int> &givenUp() const { return failed; }

private:
    // Segment and the times it was asked for again.
    std::map<unsigned int, int> waiting;
    std::vector<unsigned int> failed;
};
