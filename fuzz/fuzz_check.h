#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A broken invariant is a finding: print what broke and abort, so libFuzzer
// saves the input as a crash artifact.
#define FUZZ_CHECK(condition, detail)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n  %s\n", #condition, __FILE__, __LINE__,     \
                         std::string(detail).c_str());                                                       \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
