// Where the look-ahead starts to pay: when the table and the units it
// compares against no longer fit in the core's own (level 2) cache. Below
// that every probe hits, and the stages' bookkeeping only costs.
#ifndef TOLVANE_CACHE_FIT_H
#define TOLVANE_CACHE_FIT_H

#include <cstddef>

#include "config.h"

namespace tolvane TOLVANE_INTERNAL {

// The fewest entries from which the look-ahead is taken; the fixed point
// when the cache size is not known or the opt-out is on.
constexpr std::size_t aheadMinEntries = 1024;
// And the most: on rows of two to eight elements, larger tables met more
// misses than the stages cost (bench/PROFILE.md).
constexpr std::size_t aheadMaxEntries = 4 * aheadMinEntries;
// A table entry's own bytes: a node of a few words and its bucket slot.
constexpr std::size_t entryBytes = 64;
constexpr std::size_t lineBytes = 64;

// The level 2 cache a core has, read once; 0 when the system does not say.
std::size_t levelTwoBytes();

// The cache lines a unit's elements span: one per element when they lie a
// line or more apart (a row of a tall matrix), else the stretch they cover.
inline std::size_t unitLines(std::size_t len, std::ptrdiff_t eltStride, std::size_t eltBytes) {
    if (len == 0) return 1;
    const std::size_t step = static_cast<std::size_t>(eltStride < 0 ? -eltStride : eltStride) * eltBytes;
    if (step >= lineBytes) return len;
    return ((len - 1) * step + eltBytes) / lineBytes + 1;
}

// The table size from which a scan takes the look-ahead: as many entries,
// each with the lines of its unit, as the level 2 cache holds, within
// [aheadMinEntries, aheadMaxEntries]. Out of line, so that the scans that
// call it once keep their loops as they were.
std::size_t aheadEntries(std::size_t lines);

// Where a scan that has reached aheadEntries(lines) entries goes on
// inserting plainly: held of the units scanned so far were new, of units
// in all. When nearly every unit so far was new (seven in eight or more),
// the units it compares against are hardly read, so the table fits in the
// level 2 cache with each entry's own bytes and an eighth of its unit's
// lines: plain inserts go on to that many entries if the table, grown at
// the rate so far, ends within them. Else (or with the opt-out)
// aheadEntries(lines), which the table has reached.
std::size_t aheadEntriesAt(std::size_t lines, std::size_t held, std::size_t scanned,
                           std::size_t units);

// The bucket array from which a call starts cold: one whose slots outgrow
// the level 2 cache, and never fewer than eight times the slots of a table
// that takes the look-ahead anyway (64 KB of slots), the fixed point. A
// shorter array is still in the cache when a call repeats a call of its
// size, where the cold start's stages only cost (bench/PROFILE.md).
constexpr std::size_t coldMinBuckets = 8 * aheadMinEntries;
std::size_t coldBuckets();

} // namespace tolvane

#endif
