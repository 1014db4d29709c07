// The block sizes of the first-duplicate scan over strings
// (firstRepeatOfStrings() in routines.cpp), here so that the tests can read
// them (tests/cpp/constants.cpp) and keep their boundaries on the blocks.
#ifndef TOLVANE_BLOCKS_H
#define TOLVANE_BLOCKS_H

#include <cstddef>

#include "config.h"

namespace tolvane TOLVANE_INTERNAL {

// The first block holds the units of up to this many strings, and at least
// one unit: a few KB of references, enough for a repeat near the start.
constexpr std::ptrdiff_t firstBlockStrings = 4096;
// Each next block holds this many times the last, so that the blocks before
// the last add a bounded fraction to one scan of all units.
constexpr std::ptrdiff_t blockGrowth = 8;
// A block past this fraction of the units is all of them.
constexpr std::ptrdiff_t wholeFromFraction = 16;

} // namespace tolvane

#endif
