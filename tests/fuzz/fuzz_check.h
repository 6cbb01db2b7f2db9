// A check for the fuzz targets: when it fails it prints what broke and
// aborts, so libFuzzer keeps the input that showed it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                   \
    do {                                                                              \
        if (!(condition)) {                                                           \
            std::fprintf(stderr, "fuzz check failed: %s (%s) at %s:%d\n", (what),     \
                         #condition, __FILE__, __LINE__);                             \
            std::abort();                                                             \
        }                                                                             \
    } while (0)
