/*
 * Turns the level 2 cache size, asked of the system once per process, into the table sizes at
 * which scans change method; an unknown size, 0, yields the fixed minimums.
 */
#include "config.h"
#include "cache_fit.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace tolvane TOLVANE_INTERNAL {

std::size_t levelTwoBytes() {
    static const std::size_t bytes = [] {
        long b = 0;
#ifdef _SC_LEVEL2_CACHE_SIZE
        b = sysconf(_SC_LEVEL2_CACHE_SIZE);
#endif
        // sysconf() can return -1, which the bare cast would turn into a huge size.
        return b > 0 ? static_cast<std::size_t>(b) : std::size_t{0};
    }();
    return bytes;
}

std::size_t aheadEntries(std::size_t lines) {
    const std::size_t cache = levelTwoBytes();
    if (cache == 0) return aheadMinEntries;
    // For 256 KB and 2 lines, 262144 / 192 gives 1365 entries, within the limits.
    const std::size_t fit = cache / (entryBytes + lines * lineBytes);
    return fit < aheadMinEntries ? aheadMinEntries : fit > aheadMaxEntries ? aheadMaxEntries : fit;
}

std::size_t aheadEntriesAt(std::size_t lines, std::size_t held, std::size_t scanned,
                           std::size_t units) {
    const std::size_t from = aheadEntries(lines);
    const std::size_t cache = levelTwoBytes();
    if (cache == 0 || held > scanned || scanned >= units || held < scanned - scanned / 8)
        return from;
    const std::size_t fit = cache / (entryBytes + lines * lineBytes / 8);
    // In doubles, so the product cannot wrap. With that cache, fit is 3276; 1365 new of 1400
    // scanned, 3000 in all, projects to 2925, so 3276 is returned.
    const double ends = static_cast<double>(held) +
                        static_cast<double>(units - scanned) * static_cast<double>(held) /
                            static_cast<double>(scanned);
    return fit > from && ends <= static_cast<double>(fit) ? fit : from;
}

std::size_t coldBuckets() {
    const std::size_t cache = levelTwoBytes();
    // 256 KB holds 32768 slots of 8 bytes.
    const std::size_t fit = cache / sizeof(void*);
    return fit > coldMinBuckets ? fit : coldMinBuckets;
}

} // namespace tolvane
