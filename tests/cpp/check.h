// The failure counter and CHECK() of the C++ test programs. Each group of
// checks names itself with CHECKS("..."), so that a failure says which
// group broke; the R tests report the names of the groups that failed.
#ifndef TOLVANE_TEST_CHECK_H
#define TOLVANE_TEST_CHECK_H

#include <cstdio>

static int failures = 0;
static const char* checkGroup = "setup";
#define CHECKS(name) (checkGroup = (name))
#define CHECK(cond)                                                              \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::printf("FAIL [%s] line %d: %s\n", checkGroup, __LINE__, #cond); \
            ++failures;                                                          \
        }                                                                        \
    } while (0)

#endif
