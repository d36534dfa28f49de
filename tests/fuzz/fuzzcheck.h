#pragma once

#include <cstdio>
#include <cstdlib>

// A fuzz target's own check: stops the run with the failed condition, so
// both libFuzzer and the corpus replay report the input as a finding.
#define FUZZ_CHECK(condition)                                                                    \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)
