// Prints the engines' constants that the tests put their boundaries at, so
// that a test keeps testing its boundary when a constant changes. Built by
// helper-cpp.R against the package's sources, like the other programs.
#include <cstdio>

#include "blocks.h"
#include "engines.h"

int main() {
    std::printf("aheadMinEntries %zu\n", tolvane::aheadMinEntries);
    std::printf("aheadMaxEntries %zu\n", tolvane::aheadMaxEntries);
    // Where rows of two elements a line or more apart take the look-ahead
    // on this machine.
    std::printf("aheadFromTwoLines %zu\n", tolvane::aheadEntries(2));
    // How far such rows go on with plain inserts when every unit so far
    // was new and the table is set to end within the cache: the second
    // hand-over.
    const std::size_t k = tolvane::aheadEntries(2);
    std::printf("aheadFromTwoLinesAllNew %zu\n", tolvane::aheadEntriesAt(2, k, k, k + 1));
    std::printf("coldMinBuckets %zu\n", tolvane::coldMinBuckets);
    // The bucket array from which calls start cold on this machine.
    std::printf("coldBuckets %zu\n", tolvane::coldBuckets());
    std::printf("coldUnits %d\n", tolvane::coldUnits);
    std::printf("firstBlockStrings %td\n", tolvane::firstBlockStrings);
    std::printf("blockGrowth %td\n", tolvane::blockGrowth);
    std::printf("wholeFromFraction %td\n", tolvane::wholeFromFraction);
    return 0;
}
