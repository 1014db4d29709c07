// Prints the engines' constants that the tests put their boundaries at, so
// that a test keeps testing its boundary when a constant changes. Built by
// helper-cpp.R against the package's sources, like the other programs.
#include <cstdio>

#include "engines.h"

int main() {
    std::printf("aheadMinEntries %zu\n", tolvane::aheadMinEntries);
    std::printf("coldMinBuckets %zu\n", tolvane::coldMinBuckets);
    std::printf("coldUnits %d\n", tolvane::coldUnits);
    return 0;
}
