// How the engines walk a matrix: the order of the units and, where the
// standard library's table layout is known, hashing ahead with prefetches
// so that the table's cache misses overlap instead of adding up.
//
// scanUnits() calls visit(i, view) for every unit in scan order, i being
// the unit's own index and view the engine's view placed on that unit, or a
// local copy of it; it stops early when visit returns false. visit inserts
// view into `table`. The view never steps outside the matrix.
//
// Opt-outs: TOLVANE_NO_LOOKAHEAD (the plain scan everywhere),
// TOLVANE_NO_BLOCKHASH (wide rows hashed one at a time).
#ifndef TOLVANE_SCAN_H
#define TOLVANE_SCAN_H

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "hashing.h"
#include "storage.h"

// Reading the table's internals (bucket slots, node links, cached hash
// codes) is done for prefetch hints only, for the libstdc++ releases whose
// node layout this was written against; any other library compiles to the
// plain scan.
#if !defined(TOLVANE_NO_LOOKAHEAD) && !defined(_GLIBCXX_DEBUG) && defined(__GLIBCXX__) && \
    defined(_GLIBCXX_RELEASE) && \
    _GLIBCXX_RELEASE >= 11 && _GLIBCXX_RELEASE <= 14
#define TOLVANE_LOOKAHEAD 1
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TOLVANE_PREFETCH(p) __builtin_prefetch((p), 0, 3)
#define TOLVANE_INLINE __attribute__((always_inline))
// Inlines everything a function calls; never inlined itself, since a copy
// inlined into its caller would not be flattened.
#define TOLVANE_FLATTEN __attribute__((noinline, flatten))
#else
#define TOLVANE_PREFETCH(p) ((void)(p))
#define TOLVANE_INLINE
#define TOLVANE_FLATTEN
#endif

namespace tolvane {

// Scan positions and counts of units. A count fits an int, but a position
// plus a look-ahead distance may not: 64 bits keep every such sum exact.
using Pos = std::ptrdiff_t;

// Points v at unit 0 (forwards) or at the last unit (from the last).
template <typename T>
inline void placeView(rcVec<T>& v, const T* x, int nrow, int ncol, bool byRow,
                      bool fromLast) {
    if (byRow) {
        v.len = ncol; v.eltStride = nrow; v.vecStride = 1; v.nVec = nrow;
    } else {
        v.len = nrow; v.eltStride = 1; v.vecStride = nrow; v.nVec = ncol;
    }
    v.start = x;
    if (fromLast && v.nVec > 0)
        v.start += static_cast<std::ptrdiff_t>(v.nVec - 1) * v.vecStride;
}

// The plain scan: each unit is hashed by the table when it is inserted.
template <typename T, typename Visit>
inline void scanPlain(rcVec<T>& v, bool fromLast, Visit visit) {
    const int n = v.nVec;
    if (n <= 0) return;
    const int step = fromLast ? -1 : 1;
    const std::ptrdiff_t move = fromLast ? -static_cast<std::ptrdiff_t>(v.vecStride)
                                         : v.vecStride;
    int i = fromLast ? n - 1 : 0;
    for (int done = 1;; ++done, i += step, v.start += move) {
        if (!visit(i, v) || done == n) return;
    }
}

#ifdef TOLVANE_LOOKAHEAD

// What the look-ahead reads of a libstdc++ table: its node type, and the
// key a node holds. Only tables whose node type is checked to be this one
// get the look-ahead.
template <typename Table>
struct NodeLayout { static constexpr bool known = false; };

template <typename Handle>
struct NodeAllocOf;
template <typename K, typename V, typename NA>
struct NodeAllocOf<std::_Node_handle<K, V, NA>> { using type = NA; };

template <typename Table, typename Value>
constexpr bool nodeTypeIs() {
    using alloc = typename NodeAllocOf<typename Table::node_type>::type;
    return std::is_same<typename std::allocator_traits<alloc>::value_type,
                        std::__detail::_Hash_node<Value, true>>::value;
}

template <typename V, typename A>
struct NodeLayout<std::unordered_set<V, std::hash<V>, std::equal_to<V>, A>> {
    using value_type = V;
    using node = std::__detail::_Hash_node<V, true>;
    static constexpr bool known =
        nodeTypeIs<std::unordered_set<V, std::hash<V>, std::equal_to<V>, A>, V>();
    static const V& key(const node* n) { return n->_M_v(); }
};

template <typename K, typename M, typename A>
struct NodeLayout<std::unordered_map<K, M, std::hash<K>, std::equal_to<K>, A>> {
    using value_type = std::pair<const K, M>;
    using node = std::__detail::_Hash_node<value_type, true>;
    static constexpr bool known =
        nodeTypeIs<std::unordered_map<K, M, std::hash<K>, std::equal_to<K>, A>, value_type>();
    static const K& key(const node* n) { return n->_M_v().first; }
};

// The layout the prefetches rely on: a node starts with its link, then
// holds the value and the cached hash code; a bucket slot points to the
// node before the bucket's first one (or to the table's head link).
template <typename Layout>
constexpr bool layoutAsAssumed() {
    using node = typename Layout::node;
    using base = std::__detail::_Hash_node_base;
    return std::is_base_of<base, node>::value &&
           std::is_same<decltype(base::_M_nxt), base*>::value &&
           std::is_same<decltype(node::_M_hash_code), std::size_t>::value &&
           sizeof(node) >= sizeof(base) + sizeof(typename Layout::value_type) + sizeof(std::size_t);
}

// Distances, in units ahead of the one being inserted, at which a unit is
// hashed (and its bucket slot prefetched), its slot read (and the node it
// points to prefetched), that node's link followed (and the bucket's first
// node prefetched), and that node checked (the elements of its view
// prefetched when its hash code is the unit's, its successor otherwise).
// Each stage waits on a miss of the one before, so the gaps must cover a
// trip to memory. With the caches swept between calls, as another program
// in between does, 32/20/10/3 took 1e6 rows of five integers 0.063 ->
// 0.054 s and columns of five 0.059 -> 0.050 s against 16/10/5/2; tables
// that stay in the caches did not change.
constexpr int aheadHash = 32;
constexpr int aheadSlot = 20;
constexpr int aheadNode = 10;
constexpr int aheadCheck = 3;
constexpr int ringSize = 64;   // > aheadHash + 8: a block of 8 may be hashed at once
static_assert((ringSize & (ringSize - 1)) == 0 && ringSize > aheadHash + 8 &&
                  aheadHash > aheadSlot && aheadSlot > aheadNode && aheadNode > aheadCheck &&
                  aheadCheck > 0,
              "the stages in order, inside a ring indexed by a mask");

// Below this many entries the table and the views it holds stay in the
// caches, and the look-ahead only costs.
constexpr std::size_t aheadMinEntries = 1024;
// A bucket array left this long by an earlier call is mostly out of the
// caches when a call starts, so that even a small table's inserts miss on
// their bucket slots: the first coldUnits units then take the look-ahead
// whatever the table's size. 785 rows of four bytes after a call that grew
// the array to 126,271 buckets took 95 us with the caches swept (57 us on a
// fresh array); with the look-ahead they take 66 us.
constexpr std::size_t coldMinBuckets = 8 * aheadMinEntries;
constexpr int coldUnits = 2048;
// Elements of a candidate view prefetched before it is compared.
constexpr int prefetchElts = 4;
// The elements of a row lie one in each column, each column a stream of
// its own through memory, and with several columns the hardware
// prefetchers fell behind: the hash's loads waited on memory for 41 % of
// the time of 1e6 rows of eight logicals. So each column's line
// rowLinesAhead lines past the unit being hashed is prefetched, once per
// line: 0.095 -> 0.059 s a call there, 0.095 -> 0.062 s on rows of 16
// integers. The scans call prefetchRows() for every unit they hash when
// the units are rows of rowStreamsMin elements or more: rows of two to
// four, whose streams the prefetchers follow, ran up to 8 % slower. The
// scans compiled for those lengths leave the prefetch out altogether.
constexpr int rowLinesAhead = 8;
constexpr int rowStreamsMin = 5;
template <typename T>
constexpr int unitsPerLine() { return sizeof(T) >= 64 ? 1 : static_cast<int>(64 / sizeof(T)); }
// Whether a scan of units of Len elements (0: read from v) over v prefetches
// the rows ahead: never for the lengths 2 to 4 that have scans of their own.
template <int Len, typename T>
constexpr bool prefetchesRows(const rcVec<T>& v) {
    return (Len == 0 || Len >= rowStreamsMin) && v.vecStride == 1 && v.len >= rowStreamsMin;
}
// For the unit at scan position u of n, `first` being unit 0's start and
// `move` the step from one to the next.
template <int Len, typename T>
TOLVANE_INLINE inline void prefetchRows(const T* first, Pos u, Pos n, std::ptrdiff_t move,
                                        int len, std::ptrdiff_t eltStride) {
    constexpr int line = unitsPerLine<T>();
    static_assert((line & (line - 1)) == 0, "a whole number of rows in a line, a power of two");
    if ((u & (line - 1)) != 0 || u >= n - rowLinesAhead * line) return;
    const T* q = first + (u + rowLinesAhead * line) * move;
    if constexpr (Len > 0) len = Len;
    for (int k = 0; k < len; ++k) TOLVANE_PREFETCH(q + static_cast<std::ptrdiff_t>(k) * eltStride);
}

// Hashing 8 rows at once pays from 8 elements a row on; narrower rows are
// hashed one at a time.
#ifndef TOLVANE_NO_BLOCKHASH
constexpr int blockMinLen = 8;
#else
constexpr int blockMinLen = 1 << 30;
#endif

// The length of a run of steady units, at most n, in which the bucket
// array read by the prefetch stages stays the table's. The table rehashes
// only on an insertion that takes it to max_load_factor() * bucket_count()
// entries, and each unit adds at most one; a unit's stages run before its
// insertion, so only the insertions before the run's last unit must keep
// the array, and then the scan looks at bucket_count() again. Looking at it
// every unit took 11 instructions a unit. At least 1.
template <typename Table>
inline Pos unitsBeforeRehash(const Table& table, const Pos n) {
    const double left = static_cast<double>(table.max_load_factor()) *
                            static_cast<double>(table.bucket_count()) -
                        static_cast<double>(table.size()) - 2.0;
    return left < 1.0 ? 1 : left >= static_cast<double>(n) ? n : static_cast<Pos>(left);
}

// Points the memo at the scan's view for the whole scan and clears it on
// every way out, exceptions included. Each unit's hash is filled in just
// before that unit's insertion, together with its position, so the memo
// answers only for the view at that position.
struct MemoScope {
    explicit MemoScope(const void* view) { hashMemo = HashMemo{view, nullptr, 0}; }
    ~MemoScope() { hashMemo = HashMemo{}; }
    MemoScope(const MemoScope&) = delete;
    MemoScope& operator=(const MemoScope&) = delete;
};

// Visits units plainly, from scan position s0, while the table holds fewer
// than aheadMinEntries entries. Returns the scan position reached, or -1
// when visit stopped the scan. A function of its own, with the table's
// insertion inlined into it: that saves the call and the reloading of the
// loop's state around it, about a tenth of a unit's time on a small table,
// while the look-ahead loop below runs slower with the insertion inlined.
// The state is local so that it stays in registers. That includes the view:
// the engine's own view is a member of a global object, which the compiler
// must keep in memory and read again after every store of a result (a
// store of an int may change its int fields), and that cost a fifth of a
// unit's time on a small table. The local copy is inserted in its place,
// so each entry is the same copy of the same view, and the engine's view is
// left where the copy ends. The visitor is copied for the same reason.
//
// Len, when not 0, is the units' length (the view's own), compiled in: the
// hash and the comparison then lose their loops, and the insertion keeps
// only the pointers that one length needs. Rows of two to four elements
// took 128 instructions a row on a table of 16 entries with the length read
// at run time, 78 with it compiled in. Each unit adds at most one entry, so
// the table's size is checked once per run of units that cannot reach the
// limit rather than once per unit.
template <int Len, typename Table, typename T, typename Visit>
TOLVANE_FLATTEN Pos scanSmallLen(const Table& table, rcVec<T>& v, const T* const first,
                                 const Pos s0, const std::ptrdiff_t move, const bool fromLast,
                                 Visit& visit) {
    const Pos n = v.nVec;
    const int step = fromLast ? -1 : 1;
    Pos s = s0;
    int i = static_cast<int>(fromLast ? n - 1 - s0 : s0);
    rcVec<T> view = v;
    Visit vis = visit;
    const bool rows = prefetchesRows<Len>(v);
    while (s < n && table.size() < aheadMinEntries) {
        const Pos room = static_cast<Pos>(aheadMinEntries - table.size());
        const Pos end = n - s < room ? n : s + room;
        for (; s < end; ++s, i += step) {
            if (rows) prefetchRows<Len>(first, s, n, move, v.len, v.eltStride);
            view.start = first + s * move;
            if constexpr (Len > 0) view.len = Len;
            if (!vis(i, view)) {
                v = view;
                return -1;
            }
        }
    }
    v = view;
    return s;
}

// The look-ahead scan, compiled like scanSmallLen() for units of Len
// elements when Len is not 0: the hash ahead and the prefetch of a
// candidate's elements are then written out, with no length read. On 1e6
// rows of four bytes that, with the units in flight aimed again only when
// the table rehashes, took the loop from 318 instructions a unit to 252.
template <int Len, typename Tag, typename Table, typename T, typename Visit>
inline void scanAheadLen(Table& table, rcVec<T>& v, bool fromLast, Visit visit) {
    using Layout = NodeLayout<Table>;
    using node = typename Layout::node;
    using base = std::__detail::_Hash_node_base;

    const Pos n = v.nVec;
    if (n <= 0) return;
    const std::ptrdiff_t move = fromLast ? -static_cast<std::ptrdiff_t>(v.vecStride)
                                         : v.vecStride;
    const T* const first = v.start;
    const int step = fromLast ? -1 : 1;
    Pos s = 0;
    int i = fromLast ? v.nVec - 1 : 0;
    const bool rows = prefetchesRows<Len>(v);
    const bool blocks = Len == 0 && rows && v.len >= blockMinLen;
    // A cold start: the units up to `limit` take the look-ahead; then the
    // scan goes on as for a fresh array.
    bool cold = table.bucket_count() >= coldMinBuckets;
    Pos limit = cold && n > coldUnits ? coldUnits : n;

    // A small table stays in the caches, where hashing ahead only adds work:
    // insert plainly until the table has grown. Wide rows are hashed in
    // blocks from the start, which pays whatever the table's size.
    if (!blocks && !cold) {
        s = scanSmallLen<Len>(table, v, first, 0, move, fromLast, visit);
        if (s < 0 || s == n) return;
        i = static_cast<int>(fromLast ? n - 1 - s : s);
    }

    // The ring of units in flight, one array per field so that an entry is
    // reached by its index alone.
    std::size_t hashes[ringSize];
    std::size_t slots[ringSize];   // bucket index in the array b
    const base* ats[ringSize];     // the slot's target, then the bucket's first node
    constexpr int mask = ringSize - 1;
    const Arena& arena = arenaOf<Tag>();

    // The bucket array that the units in flight are aimed at: the table's,
    // once the table is large enough for prefetching to pay (or during a
    // cold start) and the array is the one the allocator recorded; null
    // before that. When the table rehashes, the units in flight are aimed
    // again at the new array, so no stage needs to check its unit against
    // the table: a unit with a node to follow (at) or a slot in b is always
    // one of the current array.
    std::size_t bc = 0;
    bool sized = false;
    base* const* b = nullptr;
    // Scan positions [s, hashed) are hashed; no unit at or past limit is.
    Pos hashed = s;
    auto aim = [&](Pos k) TOLVANE_INLINE {
        ats[k] = nullptr;
        if (b) {
            slots[k] = hashes[k] % bc;
            TOLVANE_PREFETCH(b + slots[k]);
        }
    };
    auto refresh = [&]() {
        const bool had = b != nullptr;
        bc = table.bucket_count();
        sized = cold || table.size() >= aheadMinEntries;
        b = sized && arena.nBuckets == bc ? static_cast<base* const*>(arena.buckets) : nullptr;
        if (b || had)
            for (Pos k = s; k < hashed; ++k) aim(k & mask);
    };
    rcVec<T> w = v;
    auto hashNext = [&]() TOLVANE_INLINE {
        w.start = first + hashed * move;
        if (blocks && (hashed & 7) == 0 && hashed + 8 <= limit) {
            constexpr int line = unitsPerLine<T>();
            for (Pos u = hashed; u < hashed + 8; u += line < 8 ? line : 8)
                prefetchRows<Len>(first, u, n, move, w.len, w.eltStride);
            // The 8 rows lie in memory from the lowest address up, the
            // reverse of the scan order when scanning from the last.
            std::size_t h[8];
            viewHash8(fromLast ? w.start - 7 : w.start, w.len, w.eltStride, h);
            for (int k = 0; k < 8; ++k) {
                const Pos r = (hashed + k) & mask;
                hashes[r] = h[fromLast ? 7 - k : k];
                aim(r);
            }
            hashed += 8;
        } else {
            if (rows) prefetchRows<Len>(first, hashed, n, move, w.len, w.eltStride);
            const Pos r = hashed & mask;
            if constexpr (Len > 0) hashes[r] = viewHashFixedShifts<Len>(w.start, w.eltStride);
            else hashes[r] = viewHash(w);
            aim(r);
            ++hashed;
        }
    };
    // One unit's turn: hash one more unit ahead, advance the prefetch
    // stages, insert unit s. The stages run only in the steady state (the
    // table sized, the bucket array known, units hashed a full aheadHash
    // ahead and more to come), where each has its unit and none needs a
    // test: 254 -> 237 instructions a unit on 1e6 rows of four bytes, 2 %
    // fewer on rows of five integers. Outside it there is nothing to
    // prefetch (no bucket array yet: every unit in flight has at == null,
    // and all are aimed again when there is one) or too little (the last
    // units of a run, after which the ring is refilled from empty), and a
    // unit is only hashed ahead and inserted.
    auto unit = [&](auto steadyTag) TOLVANE_INLINE {
        constexpr bool steady = decltype(steadyTag)::value;
        if constexpr (!steady) {
            if (hashed < limit && hashed <= s + aheadHash) hashNext();
        } else {
            // A block of 8 can put the hashing more than one unit ahead.
            if (Len > 0 || hashed <= s + aheadHash) hashNext();
            {
                const Pos r = (s + aheadSlot) & mask;
                ats[r] = b[slots[r]];
                if (ats[r]) TOLVANE_PREFETCH(ats[r]);
            }
            {
                const base*& at = ats[(s + aheadNode) & mask];
                if (at) {
                    at = at->_M_nxt;
                    if (at) TOLVANE_PREFETCH(at);
                }
            }
            const Pos r = (s + aheadCheck) & mask;
            if (ats[r]) {
                const node* p = static_cast<const node*>(ats[r]);
                if (p->_M_hash_code == hashes[r]) {
                    // Most likely the unit's equal: the insertion will compare
                    // its elements, from the last one.
                    const rcVec<T>& k = Layout::key(p);
                    const T* const at = k.start;
                    const std::ptrdiff_t stride = k.eltStride;
                    if constexpr (Len > 0) {
                        static_assert(Len <= prefetchElts, "every element prefetched");
                        TOLVANE_PREFETCH(at + (Len - 1) * stride);
                        if constexpr (Len == 4) TOLVANE_PREFETCH(at + 2 * stride);
                        if constexpr (Len >= 3) TOLVANE_PREFETCH(at + stride);
                        TOLVANE_PREFETCH(at);
                    } else {
                        const int m = k.len < prefetchElts ? k.len : prefetchElts;
                        std::ptrdiff_t off = static_cast<std::ptrdiff_t>(k.len - 1) * stride;
                        for (int j = 0; j < m; ++j, off -= stride) TOLVANE_PREFETCH(at + off);
                    }
                } else if (p->_M_nxt) {
                    // The insertion will read the next node to see where the
                    // bucket ends.
                    TOLVANE_PREFETCH(p->_M_nxt);
                }
            }
        }
        v.start = first + s * move;
        hashMemo.start = v.start;
        hashMemo.hash = hashes[s & mask];
        return visit(i, v);
    };

    MemoScope memo(&v);
    for (;;) {
        refresh();
        while (hashed < limit && hashed < s + aheadHash) hashNext();

        while (s < limit) {
            if (table.bucket_count() != bc || !sized) refresh();
            // A run of the steady state ends before the table can rehash,
            // or where the units left no longer fill the stages (8 more for
            // a block); the bucket array is looked at between runs only.
            const Pos steadyEnd = limit - aheadHash - 8;
            if (b && s < steadyEnd && hashed >= s + aheadHash) {
                const Pos run = unitsBeforeRehash(table, n);
                const Pos end = steadyEnd - s < run ? steadyEnd : s + run;
                do {
                    if (!unit(std::true_type{})) return;
                    ++s, i += step;
                } while (s < end);
            } else {
                if (!unit(std::false_type{})) return;
                ++s, i += step;
            }
        }
        if (s == n) return;
        // The cold start is over, every unit hashed has been inserted. A table
        // still small now stays in the caches: plain inserts until it grows.
        cold = false;
        limit = n;
        if (!blocks && table.size() < aheadMinEntries) {
            s = scanSmallLen<Len>(table, v, first, s, move, fromLast, visit);
            if (s < 0 || s == n) return;
            i = static_cast<int>(fromLast ? n - 1 - s : s);
        }
        hashed = s;
    }
}

// Picks the scan compiled for the units' length.
template <typename Tag, typename Table, typename T, typename Visit>
inline void scanAhead(Table& table, rcVec<T>& v, bool fromLast, Visit visit) {
    // The scans for one length hash ahead with the shifts compiled in; other
    // shifts take the general scan, whose hash tests them.
    if (!fixedShifts()) return scanAheadLen<0, Tag>(table, v, fromLast, visit);
    switch (v.len) {
    case 2: return scanAheadLen<2, Tag>(table, v, fromLast, visit);
    case 3: return scanAheadLen<3, Tag>(table, v, fromLast, visit);
    case 4: return scanAheadLen<4, Tag>(table, v, fromLast, visit);
    default: return scanAheadLen<0, Tag>(table, v, fromLast, visit);
    }
}

#endif // TOLVANE_LOOKAHEAD

template <typename Tag, typename Table, typename T, typename Visit>
inline void scanUnits(Table& table, rcVec<T>& v, bool fromLast, Visit visit) {
#ifdef TOLVANE_LOOKAHEAD
    using Layout = NodeLayout<Table>;
    if constexpr (Layout::known) {
        static_assert(layoutAsAssumed<Layout>(), "libstdc++'s hash node layout has changed");
        scanAhead<Tag>(table, v, fromLast, visit);
        return;
    }
#endif
    (void)table;
    scanPlain(v, fromLast, visit);
}

} // namespace tolvane

#endif
