// The hash parameters: set by initHash() when the library loads and read
// by every hash. They live apart from the routine table so that the C++
// test programs can link the engines without the routines.
#include "config.h"
#include "hashing.h"

extern "C" {
int lshift = 0;
int rshift = 0;
}

std::uint32_t mixConst = 0;
#ifdef TOLVANE_SHIFT_ALIASES
extern int tolvane::lshiftHere __attribute__((alias("lshift")));
extern int tolvane::rshiftHere __attribute__((alias("rshift")));
#endif
tolvane::HashMemo tolvane::hashMemo{};
bool tolvane::standardParams = false;

extern "C" int initHash(void) {
    mixConst = tolvane::standardMix;
    lshift = tolvane::standardLshift;
    rshift = tolvane::standardRshift;
    return 1;
}
