// The rows (columns) of one matrix looked up among those of another, on the
// map engine of their element type, with the same scan as its own method.
#ifndef TOLVANE_MATCHING_H
#define TOLVANE_MATCHING_H

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "engines.h"

namespace tolvane TOLVANE_INTERNAL {

// The entry of a view in a table that only lookups use now, or null: the
// table's find(), or where the adapter knows the table, its own walk with
// the bucket count's reciprocal in place of the divisions.
template <typename Tag, typename Table>
struct Finder {
    const Table& table;
    FastMod mod;
    explicit Finder(const Table& t) : table(t), mod(t.bucket_count()) {}
    // h is the view's hash.
    template <typename K>
    auto operator()(const K& view, std::size_t h) const -> typename Table::value_type* {
#ifdef TOLVANE_KNOWN_TABLES
        using A = TableAdapter<Table>;
        if constexpr (A::known) {
            auto* node = A::lookup(table, arenaOf<Tag>(), view, h, mod);
            return node ? node->_M_valptr() : nullptr;
        }
#endif
        (void)h;
        auto it = const_cast<Table&>(table).find(view);
        return it == table.end() ? nullptr : &*it;
    }
};

// One bit for each value of a hash's top bits, set for the hashes of a
// table's units: a unit whose bit is clear is not in the table, which is
// then not read. At least 8 bits a unit, so that about one absent unit in
// eight gets past it, and 4 KB to 1 MB, a core's level 2 cache on the
// bench machine. Larger tables are left to their walk.
struct AbsentFilter {
    static constexpr int minLogBits = 15;
    static constexpr int maxLogBits = 23;
    static constexpr std::size_t maxUnits = std::size_t(1) << (maxLogBits - 3);
    std::vector<std::uint64_t> word;
    int shift = 0;
    explicit AbsentFilter(std::size_t units) {
        int logBits = minLogBits;
        while (logBits < maxLogBits && (std::size_t(1) << (logBits - 3)) < units) ++logBits;
        word.assign((std::size_t(1) << logBits) / 64, 0);
        shift = std::numeric_limits<std::size_t>::digits - logBits;
    }
    std::size_t bitOf(std::size_t h) const { return h >> shift; }
    void add(std::size_t h) {
        const std::size_t b = bitOf(h);
        word[b / 64] |= std::uint64_t(1) << (b % 64);
    }
    bool mayHold(std::size_t h) const {
        const std::size_t b = bitOf(h);
        return (word[b / 64] >> (b % 64)) & 1;
    }
};

// The hash of the unit at it, as the table stored it where the adapter
// knows the table.
template <typename Table>
std::size_t storedHash(const Table& table, typename Table::const_iterator it) {
#ifdef TOLVANE_KNOWN_TABLES
    if constexpr (TableAdapter<Table>::known) return TableAdapter<Table>::cachedHash(it);
#endif
    (void)table;
    return typename Table::hasher{}(it->first);
}

// The units of x that a filter may hold, looked up in batches: hashed and
// tested against the filter first, the ones it may hold then looked up
// together. Which units the table holds follows the data, at random where
// half of them are, and a branch on it, in a loop that looks units up one
// by one, was mispredicted at random.
template <typename Tag, typename Table, typename T, typename Find, typename Visit,
          typename Absent>
void lookUpHeld(const Table& table, const rcVec<T>& v, const AbsentFilter& filter,
                const Find& find, Visit& visit, Absent& absent) {
    constexpr int batch = 4096;
    std::size_t hash[batch];
    int unit[batch];
    const ParamsScope params;
    rcVec<T> view = v;
    const auto look = [&](Pos j) {
        view.start = v.start + static_cast<std::ptrdiff_t>(unit[j]) * v.vecStride;
        visit(unit[j], find(view, hash[j]));
    };
    for (int i = 0; i < v.nVec;) {
        const int start = i, end = v.nVec - i < batch ? v.nVec : i + batch;
        int k = 0;
        for (; i < end; ++i) {
            view.start = v.start + static_cast<std::ptrdiff_t>(i) * v.vecStride;
            const std::size_t h = viewHash(view);
            hash[k] = h;
            unit[k] = i;
            k += filter.mayHold(h);
        }
#ifdef TOLVANE_TESTING
        filteredLookups += (end - start) - k;
#endif
        absent(start, end);
        lookUpBatch<Tag>(table, hash, k, look);
    }
}

// The units of table (tr x tc) go into the map engine's table, unit i with
// value(i): insertion only adds a unit not already there, so the first of
// equal units stays. Then the units of x (xr x xc) are looked up, never
// inserted, so that time and memory follow the table, not x: the units
// from i to j (not included) may be said absent at once, absent(i, j), the
// ones the table may hold then each visited, visit(i, entry or null), in
// order; otherwise visit is called on every unit. Units of x and of table
// differ in stride when the matrices differ in height; the view's hash and
// equality read each view's own.
template <typename T, typename Value, typename Visit, typename Absent>
void lookUpUnits(vecMapHash<T>& e, const T* table, int tr, int tc, const T* x, int xr, int xc,
                 bool byRow, Value value, Visit visit, Absent absent) {
    using map_type = typename vecMapHash<T>::map_type;
    EmptyOnExit<MapNodes<T>, map_type> empty{e.groupMap};
    map_type& map = e.groupMap;
    placeView(e.curVec, table, tr, tc, byRow, false);
    scanUnits<MapNodes<T>>(map, e.curVec, false, [&map, &value](int i, const rcVec<T>& view) {
        map.try_emplace(view, value(i));
        return true;
    });
    placeView(e.curVec, x, xr, xc, byRow, false);
    const Finder<MapNodes<T>, map_type> find(map);
    if (map.size() <= AbsentFilter::maxUnits) {
        AbsentFilter filter(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) filter.add(storedHash(map, it));
        lookUpHeld<MapNodes<T>>(map, e.curVec, filter, find, visit, absent);
        return;
    }
    const auto look = [&find, &visit](int i, const rcVec<T>& view) {
        visit(i, find(view, std::hash<rcVec<T>>{}(view)));
        return true;
    };
    scanUnits<MapNodes<T>>(map, e.curVec, false, LookupOnly<decltype(look)>{look});
}

// For each unit of x, the 1-based position of the first equal unit of
// table, or nomatch; written to out at the unit's index.
template <typename T>
void matchUnitsMat(vecMapHash<T>& e, const T* x, int xr, int xc, const T* table, int tr,
                   int tc, bool byRow, int nomatch, int* out) {
    lookUpUnits(
        e, table, tr, tc, x, xr, xc, byRow, [](int i) { return i + 1; },
        [out, nomatch](int i, const auto* at) { out[i] = at ? at->second : nomatch; },
        [out, nomatch](int i, int j) { std::fill(out + i, out + j, nomatch); });
}

// The set operations on the units of x (xr x xc) and y (yr x yc), each
// distinct unit once, in order of first appearance. drop gets one flag per
// unit of x, then, for the union, one per unit of y: 0 for a unit kept.
// - union: x's units then y's into the set engine's table, kept when new;
// - difference: y's units, then x's, kept when new;
// - intersection: y's units in the map engine's table, each with 1 until
//   emitted; x's units are looked up, never inserted.
enum class SetOp { Intersect = 1, Difference = 2, Union = 3 };

template <typename T>
void setOpUnitsMat(vecSetHash<T>& se, vecMapHash<T>& me, const T* x, int xr, int xc, const T* y,
                   int yr, int yc, bool byRow, SetOp op, int* drop) {
    if (op == SetOp::Intersect) {
        lookUpUnits(
            me, y, yr, yc, x, xr, xc, byRow, [](int) { return 1; },
            [drop](int i, auto* at) {
                const bool first = at && at->second;
                if (first) at->second = 0;
                drop[i] = !first;
            },
            [drop](int i, int j) { std::fill(drop + i, drop + j, 1); });
        return;
    }
    using set_type = typename vecSetHash<T>::set_type;
    EmptyOnExit<SetNodes<T>, set_type> empty{se.vecSet};
    set_type& set = se.vecSet;
    const auto keepNew = [&set](int* flags) {
        return [&set, flags](int i, const rcVec<T>& view) {
            flags[i] = !set.insert(view).second;
            return true;
        };
    };
    const bool unite = op == SetOp::Union;
    placeView(se.curVec, unite ? x : y, unite ? xr : yr, unite ? xc : yc, byRow, false);
    const int n1 = se.curVec.nVec;
    const auto first = keepNew(drop);
    if (unite) scanUnits<SetNodes<T>>(set, se.curVec, false, first);
    else scanUnits<SetNodes<T>>(set, se.curVec, false, [&set](int, const rcVec<T>& view) {
        set.insert(view);
        return true;
    });
    placeView(se.curVec, unite ? y : x, unite ? yr : xr, unite ? yc : xc, byRow, false);
    scanUnits<SetNodes<T>>(set, se.curVec, false, keepNew(unite ? drop + n1 : drop));
}

} // namespace tolvane

#endif
