// The failure counter and CHECK() of the C++ test programs.
#ifndef TOLVANE_TEST_CHECK_H
#define TOLVANE_TEST_CHECK_H

#include <cstdio>

// Static, so each source file including this header counts its own failures.
static int failures = 0;
// A failure is counted and execution continues. Conditions with commas outside parentheses, as in
// template arguments, need an extra pair.
#define CHECK(cond)                                                  \
    do {                                                             \
        if (!(cond)) {                                               \
            std::printf("FAIL line %d: %s\n", __LINE__, #cond);      \
            ++failures;                                              \
        }                                                            \
    } while (0)

#endif
