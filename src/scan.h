// How the engines walk a matrix: the order of the units and, where the
// standard library's table layout is known, hashing ahead with prefetches
// so that the table's cache misses overlap instead of adding up.
//
// scanUnits() calls visit(i, view) for every unit in scan order, i being
// the unit's own index and view the engine's view placed on that unit, or a
// local copy of it; it stops early when visit returns false. visit inserts
// view into `table`. The view never steps outside the matrix.
//
// Opt-out (config.h): TOLVANE_NO_LOOKAHEAD (the plain scan everywhere).
//
// The look-ahead hands each unit's hash to the table's hasher through a
// memo (hashMemo, declared in hashing.h, whose hasher reads it); it finds
// the table's bucket array in the allocator's record in the arena
// (storage.h); it reads the table through table_adapter.h only.
#ifndef TOLVANE_SCAN_H
#define TOLVANE_SCAN_H

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cache_fit.h"
#include "config.h"
#include "hashing.h"
#include "storage.h"
#include "table_adapter.h"

#if defined(__GNUC__) || defined(__clang__)
#define TOLVANE_PREFETCH(p) __builtin_prefetch((p), 0, 3)
#define TOLVANE_INLINE __attribute__((always_inline))
// Inlines everything a function calls; never inlined itself, since a copy
// inlined into its caller would not be flattened.
#define TOLVANE_FLATTEN __attribute__((noinline, flatten))
// Inlines everything a function calls, the function itself still inlined
// into its callers (for a visitor, whose calls are per unit).
#define TOLVANE_INLINE_CALLS __attribute__((flatten))
#else
#define TOLVANE_PREFETCH(p) ((void)(p))
#define TOLVANE_INLINE
#define TOLVANE_FLATTEN
#define TOLVANE_INLINE_CALLS
#endif

namespace tolvane TOLVANE_INTERNAL {

// A visitor that only looks units up, with every call it makes inlined:
// the table cannot grow under it, so the look-ahead's steady runs need not
// end where an insertion might rehash.
template <typename F>
struct LookupOnly {
    F f;
    template <typename View>
    TOLVANE_INLINE_CALLS bool operator()(int i, const View& view) const { return f(i, view); }
};
template <typename Visit>
struct addsUnits : std::true_type {};
template <typename F>
struct addsUnits<LookupOnly<F>> : std::false_type {};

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

// The look-ahead starts at aheadEntries() entries (cache_fit.h): below,
// the table and the units it compares against stay in the caches.
// A bucket array left long by an earlier call is mostly out of the caches
// when a call starts, so that even a small table's inserts miss on their
// bucket slots: the first coldUnits units then take the look-ahead
// whatever the table's size. Long means more slots than coldBuckets()
// (cache_fit.h); a cold start covers twice the smallest table that takes
// the look-ahead (bench: small calls after a big one).
constexpr int coldUnits = 2 * static_cast<int>(aheadMinEntries);

#ifdef TOLVANE_LOOKAHEAD

// Distances, in units ahead of the one being inserted, at which a unit is
// hashed (and its bucket slot prefetched), its slot read (and the node it
// points to prefetched), that node's link followed (and the bucket's first
// node prefetched), and that node checked (the elements of its view
// prefetched when its hash code is the unit's, its successor otherwise).
// Each stage waits on a miss of the one before, so the gaps must cover a
// trip to memory (bench: the techniques, int_1e6x5 with the caches swept).
constexpr int aheadHash = 32;
constexpr int aheadSlot = 20;
constexpr int aheadNode = 10;
constexpr int aheadCheck = 3;
constexpr int ringSize = 64;   // > aheadHash + 8: a block of 8 may be hashed at once
static_assert((ringSize & (ringSize - 1)) == 0 && ringSize > aheadHash + 8 &&
                  aheadHash > aheadSlot && aheadSlot > aheadNode && aheadNode > aheadCheck &&
                  aheadCheck > 0,
              "the stages in order, inside a ring indexed by a mask");

// Elements of a candidate view prefetched before it is compared.
constexpr int prefetchElts = 4;
// The elements of a row lie one in each column, each column a stream of
// its own through memory, and with several columns the hardware
// prefetchers fall behind. So each column's line rowLinesAhead lines past
// the unit being hashed is prefetched, once per line, for rows of
// rowStreamsMin elements or more; rows of two to four, whose streams the
// prefetchers follow, only pay for it, and their scans leave it out
// (bench: the techniques, lgl_1e6x8).
constexpr int rowLinesAhead = 8;
constexpr int rowStreamsMin = 5;
template <typename T>
constexpr int unitsPerLine() { return sizeof(T) >= 64 ? 1 : static_cast<int>(64 / sizeof(T)); }
// Whether a scan of units of Len elements (0: read from v) over v prefetches
// the rows ahead: never for the lengths 2 to 4.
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
constexpr int blockMinLen = 8;

// The length of a run of steady units, at most n, in which the bucket
// array read by the prefetch stages stays the table's. The table rehashes
// only on an insertion that takes it to max_load_factor() * bucket_count()
// entries, and each unit adds at most one; a unit's stages run before its
// insertion, so only the insertions before the run's last unit must keep
// the array, and then the scan looks at bucket_count() again, rather than
// every unit. At least 1. The margin covers the rounding of the limit in
// double and the insertion that reaches it.
constexpr double rehashMargin = 2.0;
template <typename Table>
inline Pos unitsBeforeRehash(const Table& table, const Pos n) {
    const double left = static_cast<double>(table.max_load_factor()) *
                            static_cast<double>(table.bucket_count()) -
                        static_cast<double>(table.size()) - rehashMargin;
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
// than aheadFrom entries. Returns the scan position reached, or -1
// when visit stopped the scan. A function of its own, with the table's
// insertion inlined into it, which saves the call and the reloading of the
// loop's state around it on a small table (the look-ahead loop runs slower
// with it inlined). The state is local so that it stays in registers; that
// includes the view, since the engine's own is a member of a global object
// that the compiler must read again after every store of a result. The
// local copy is inserted in its place, and the engine's view is left where
// the copy ends. The visitor is copied for the same reason.
//
// Len, when not 0, is the units' length (the view's own), compiled in: the
// hash and the comparison then lose their loops. Each unit adds at most
// one entry, so the table's size is checked once per run of units that
// cannot reach the limit rather than once per unit.
template <int Len, typename Table, typename T, typename Visit>
TOLVANE_FLATTEN Pos scanSmallLen(const Table& table, rcVec<T>& v, const T* const first,
                                 const Pos s0, const std::ptrdiff_t move, const bool fromLast,
                                 const std::size_t aheadFrom, Visit& visit) {
    const Pos n = v.nVec;
    const int step = fromLast ? -1 : 1;
    Pos s = s0;
    int i = static_cast<int>(fromLast ? n - 1 - s0 : s0);
    rcVec<T> view = v;
    Visit vis = visit;
    const bool rows = prefetchesRows<Len>(v);
    while (s < n && table.size() < aheadFrom) {
        const Pos room = static_cast<Pos>(aheadFrom - table.size());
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

// ---- the look-ahead's stages -------------------------------------------
//
// Each unit passes four stages before its insertion, each some units ahead
// of it (the distances above), so that the memory each stage waits on is
// on its way while other units are inserted:
//   hashAhead      hash the unit, aim it at its bucket's slot (prefetched);
//   readSlot       read the slot: the node before the bucket's first node;
//   followNode     follow that node's link to the bucket's first node;
//   checkCandidate that node is the unit's likely match when its cached
//                  hash is the unit's: prefetch its elements; else its
//                  successor, which the insertion reads to find the end.
// A unit's slot and link live in the ring at its scan position modulo
// ringSize, with its hash.

template <typename Link>
struct Ring {
    static constexpr Pos mask = ringSize - 1;
    std::size_t hash[ringSize];
    std::size_t slot[ringSize];   // in the bucket array aimed at
    Link link[ringSize];          // the slot's target, then the bucket's first node
    // A node with no successor, for the stages to read and prefetch in
    // place of a null link: whether a bucket is empty follows the data,
    // and a branch on it is mispredicted at random.
    std::remove_const_t<std::remove_pointer_t<Link>> none{};
    const void* orNone(Link p) const { return p ? static_cast<const void*>(p) : &none; }
};

// The bucket array that the units in flight are aimed at: the table's,
// once it is large enough for prefetching to pay (or during a cold start)
// and the allocator's record of it is current; null before that. When the
// table rehashes, every unit in flight is aimed again, so no stage needs
// to check its unit against the table.
struct Aim {
    const void* buckets = nullptr;
    std::size_t count = 0;
    bool sized = false;
};

// What a scan walks: units of len elements, eltStride apart, unit s of the
// scan starting at first + s * move.
template <typename T>
struct Walk {
    const T* first;
    std::ptrdiff_t move;
    Pos n;
    int len;
    std::ptrdiff_t eltStride;
    bool fromLast;
    bool rows;     // rows of several columns, whose lines are prefetched
    bool blocks;   // wide rows, hashed 8 at a time
    const T* at(Pos s) const { return first + s * move; }
};

template <int Len, typename T>
inline Walk<T> walkOf(const rcVec<T>& v, bool fromLast) {
    Walk<T> w{v.start, fromLast ? -static_cast<std::ptrdiff_t>(v.vecStride) : v.vecStride,
              v.nVec, Len > 0 ? Len : v.len, v.eltStride, fromLast, prefetchesRows<Len>(v), false};
    w.blocks = Len == 0 && w.rows && v.len >= blockMinLen;
    return w;
}

// Plain inserts while the table and its units fit in the core's cache.
// Asked again where it is needed rather than kept, so that it holds no
// register through the look-ahead's loop.
template <typename T>
inline std::size_t aheadFromOf(const Walk<T>& w) {
    return aheadEntries(unitLines(static_cast<std::size_t>(w.len), w.eltStride, sizeof(T)));
}

// Plain inserts from scan position s, on past aheadFromOf(w) entries while
// the table is set to end within the cache (aheadEntriesAt). Returns the
// position reached, or -1 when visit stopped the scan.
template <int Len, typename Table, typename T, typename Visit>
inline Pos insertWhileFits(const Table& table, rcVec<T>& v, const Walk<T>& w, Pos s,
                           Visit& visit) {
    s = scanSmallLen<Len>(table, v, w.first, s, w.move, w.fromLast, aheadFromOf(w), visit);
    if (s <= 0 || s >= w.n) return s;
    const std::size_t more =
        aheadEntriesAt(unitLines(static_cast<std::size_t>(w.len), w.eltStride, sizeof(T)),
                       table.size(), static_cast<std::size_t>(s), static_cast<std::size_t>(w.n));
    if (more <= table.size()) return s;
    return scanSmallLen<Len>(table, v, w.first, s, w.move, w.fromLast, more, visit);
}

template <typename A, typename Link>
TOLVANE_INLINE inline void aimUnit(Ring<Link>& ring, const Aim& aim, Pos k) {
    ring.link[k] = nullptr;
    if (aim.buckets) {
        ring.slot[k] = A::slotOf(ring.hash[k], aim.count);
        TOLVANE_PREFETCH(A::slotAddress(aim.buckets, ring.slot[k]));
    }
}

// Looks at the table again: aims the units in flight, [s, hashed), at its
// bucket array when there is one to aim at, or away from a former one.
template <typename A, typename Table, typename Link>
TOLVANE_INLINE inline void reaim(const Table& table, const Arena& arena, bool cold, Ring<Link>& ring, Aim& aim,
                  Pos s, Pos hashed) {
    const bool had = aim.buckets != nullptr;
    aim.count = table.bucket_count();
    aim.sized = cold || table.size() >= aheadMinEntries;
    aim.buckets = aim.sized ? A::buckets(table, arena) : nullptr;
    if (aim.buckets || had)
        for (Pos k = s; k < hashed; ++k) aimUnit<A>(ring, aim, k & Ring<Link>::mask);
}

// Stage 1 for the unit at scan position `hashed` (for 8 wide rows, when
// they start a block and all lie before `limit`).
template <int Len, typename A, typename T, typename Link>
TOLVANE_INLINE inline void hashAhead(Ring<Link>& ring, const Aim& aim, const Walk<T>& w,
                                     Pos& hashed, Pos limit) {
    // Units of two to four elements have neither blocks nor row prefetches:
    // known at compile time, so their scans carry no test of either.
    constexpr bool mayPrefetchRows = Len == 0 || Len >= rowStreamsMin;
    const T* p = w.at(hashed);
    if (Len == 0 && w.blocks && (hashed & 7) == 0 && hashed + 8 <= limit) {
        constexpr int line = unitsPerLine<T>();
        for (Pos u = hashed; u < hashed + 8; u += line < 8 ? line : 8)
            prefetchRows<Len>(w.first, u, w.n, w.move, w.len, w.eltStride);
        // The 8 rows lie in memory from the lowest address up, the
        // reverse of the scan order when scanning from the last.
        std::size_t h[8];
        viewHash8(w.fromLast ? p - 7 : p, w.len, w.eltStride, h);
        for (int k = 0; k < 8; ++k) {
            const Pos r = (hashed + k) & Ring<Link>::mask;
            ring.hash[r] = h[w.fromLast ? 7 - k : k];
            aimUnit<A>(ring, aim, r);
        }
        hashed += 8;
        return;
    }
    if (mayPrefetchRows && w.rows) prefetchRows<Len>(w.first, hashed, w.n, w.move, w.len, w.eltStride);
    const Pos r = hashed & Ring<Link>::mask;
    ring.hash[r] = viewHash<Len>(p, w.len, w.eltStride);
    aimUnit<A>(ring, aim, r);
    ++hashed;
}

// Stage 2: the slot's target, prefetched.
template <typename A, typename Link>
TOLVANE_INLINE inline void readSlot(Ring<Link>& ring, const void* buckets, Pos k) {
    const Link at = A::slotTarget(buckets, ring.slot[k]);
    ring.link[k] = at;
    TOLVANE_PREFETCH(ring.orNone(at));
}

// Stage 3: the bucket's first node, prefetched.
template <typename A, typename Link>
TOLVANE_INLINE inline void followNode(Ring<Link>& ring, Pos k) {
    Link& at = ring.link[k];
    at = A::next(at ? at : &ring.none);
    TOLVANE_PREFETCH(ring.orNone(at));
}

// Stage 4: the candidate's elements, which the insertion compares from the
// last one, or its successor.
template <int Len, typename A, typename Link>
TOLVANE_INLINE inline void checkCandidate(const Ring<Link>& ring, Pos k) {
    const Link p = ring.link[k];
    if (!p) return;
    if constexpr (Len > 0) {
        // The view and the successor's link lie in the node's one line:
        // read both, and let the hash pick which addresses to prefetch.
        const bool same = A::cachedHash(p) == ring.hash[k];
        const auto& key = A::key(p);
        const void* const other = ring.orNone(A::next(p));
        const auto* at = key.start;
        const std::ptrdiff_t stride = key.eltStride;
        constexpr int m = Len < prefetchElts ? Len : prefetchElts;
        static_assert(m >= 2 && m <= 4, "written out for two to four prefetches");
        TOLVANE_PREFETCH(same ? static_cast<const void*>(at + (Len - 1) * stride) : other);
        TOLVANE_PREFETCH(same ? static_cast<const void*>(at + (Len - 2) * stride) : other);
        if constexpr (m >= 3)
            TOLVANE_PREFETCH(same ? static_cast<const void*>(at + (Len - 3) * stride) : other);
        if constexpr (m >= 4)
            TOLVANE_PREFETCH(same ? static_cast<const void*>(at + (Len - 4) * stride) : other);
    } else {
        if (A::cachedHash(p) != ring.hash[k]) {
            if (const Link q = A::next(p)) TOLVANE_PREFETCH(q);
            return;
        }
        const auto& key = A::key(p);
        const auto* at = key.start;
        const std::ptrdiff_t stride = key.eltStride;
        const int m = key.len < prefetchElts ? key.len : prefetchElts;
        std::ptrdiff_t off = static_cast<std::ptrdiff_t>(key.len - 1) * stride;
        for (int j = 0; j < m; ++j, off -= stride) TOLVANE_PREFETCH(at + off);
    }
}

// Stages 2 to 4, each for its unit ahead of the one at scan position s.
template <int Len, typename A, typename Link>
TOLVANE_INLINE inline void advanceStages(Ring<Link>& ring, const void* buckets, Pos s) {
    constexpr Pos mask = Ring<Link>::mask;
    readSlot<A>(ring, buckets, (s + aheadSlot) & mask);
    followNode<A>(ring, (s + aheadNode) & mask);
    checkCandidate<Len, A>(ring, (s + aheadCheck) & mask);
}

// The insertion of unit s, its hash handed to the table through the memo.
template <typename T, typename Link, typename Visit>
TOLVANE_INLINE inline bool insertUnit(rcVec<T>& v, const Walk<T>& w, const Ring<Link>& ring,
                                      Pos s, int i, Visit& visit) {
    v.start = w.at(s);
    hashMemo.start = v.start;
    hashMemo.hash = ring.hash[s & Ring<Link>::mask];
    return visit(i, v);
}

// ---- the look-ahead scan ----------------------------------------------
//
// Phases: while the table is small it stays in the caches, and units are
// inserted plainly (scanSmallLen); from aheadFrom entries on, every
// unit takes the stages. A call that meets a long bucket array left by an
// earlier call takes the stages from its first unit (a cold start) for
// coldUnits units, then goes on as a fresh call would. Within the stages,
// a steady run is a stretch in which every stage has its unit and the
// bucket array cannot change (see unitsBeforeRehash()); at its edges (the
// array not known yet, the last units of a phase) a unit is only hashed
// ahead and inserted. Compiled for units of Len elements when Len is not
// 0: the hash ahead and the candidate's prefetch then read no length.

// Units [s, end) in the steady state. False when visit stopped the scan.
template <int Len, typename A, typename T, typename Link, typename Visit>
TOLVANE_INLINE inline bool steadyRun(rcVec<T>& v, const Walk<T>& w, Ring<Link>& ring,
                                     const Aim& aim, Pos& s, int& i, Pos& hashed, Pos end,
                                     Pos limit, int step, Visit& visit) {
    do {
        // A block of 8 can put the hashing more than one unit ahead.
        if (Len > 0 || hashed <= s + aheadHash) hashAhead<Len, A>(ring, aim, w, hashed, limit);
        advanceStages<Len, A>(ring, aim.buckets, s);
        if (!insertUnit(v, w, ring, s, i, visit)) return false;
        ++s, i += step;
    } while (s < end);
    return true;
}

// Units [s0, limit) with the stages. Returns the scan position reached, or
// -1 when visit stopped the scan. Inlined into the scan, with all the state
// local: the table's insertion is a call, and state that a call might see
// would be stored and loaded again around every insertion.
template <int Len, typename Tag, typename A, typename Table, typename T, typename Link,
          typename Visit>
TOLVANE_INLINE inline Pos aheadPhase(Table& table, rcVec<T>& v, const Walk<T>& w,
                                     Ring<Link>& ring, bool cold, const Pos s0, Pos limit,
                                     Visit& visit) {
    const int step = w.fromLast ? -1 : 1;
    const Arena& arena = arenaOf<Tag>();
    Aim aim;
    Pos s = s0, hashed = s0;
    int i = static_cast<int>(w.fromLast ? w.n - 1 - s0 : s0);
    reaim<A>(table, arena, cold, ring, aim, s, hashed);
    while (hashed < limit && hashed < s + aheadHash) hashAhead<Len, A>(ring, aim, w, hashed, limit);
    // The steady state ends where the units left no longer fill the stages
    // (8 more for a block); the bucket array is looked at between runs only.
    const Pos steadyEnd = limit - aheadHash - 8;
    while (s < limit) {
        if (table.bucket_count() != aim.count || !aim.sized)
            reaim<A>(table, arena, cold, ring, aim, s, hashed);
        if (aim.buckets && s < steadyEnd && hashed >= s + aheadHash) {
            const Pos run = addsUnits<Visit>::value ? unitsBeforeRehash(table, w.n) : w.n;
            const Pos end = steadyEnd - s < run ? steadyEnd : s + run;
            if (!steadyRun<Len, A>(v, w, ring, aim, s, i, hashed, end, limit, step, visit))
                return -1;
            continue;
        }
        if (hashed < limit && hashed <= s + aheadHash) hashAhead<Len, A>(ring, aim, w, hashed, limit);
        if (!insertUnit(v, w, ring, s, i, visit)) return -1;
        ++s, i += step;
    }
    return s;
}

template <int Len, typename Tag, typename Table, typename T, typename Visit>
inline void scanAheadLen(Table& table, rcVec<T>& v, bool fromLast, Visit visit) {
    using A = TableAdapter<Table>;
    const Walk<T> w = walkOf<Len>(v, fromLast);
    const Pos n = w.n;
    if (n <= 0) return;
    Pos s = 0;
    bool cold = table.bucket_count() >= coldBuckets();
    Pos limit = cold && n > coldUnits ? coldUnits : n;
    // Wide rows are hashed in blocks from the start, which pays whatever
    // the table's size.
    if (!w.blocks && !cold) {
        s = insertWhileFits<Len>(table, v, w, 0, visit);
        if (s < 0 || s == n) return;
    }
    Ring<typename A::Link> ring;
    MemoScope memo(&v);
    for (;;) {
        s = aheadPhase<Len, Tag, A>(table, v, w, ring, cold, s, limit, visit);
        if (s < 0 || s == n) return;
        // The cold start is over and every unit hashed has been inserted. A
        // table still small now stays in the caches: plain inserts until it
        // grows.
        cold = false;
        limit = n;
        if (!w.blocks && table.size() < aheadFromOf(w)) {
            s = insertWhileFits<Len>(table, v, w, s, visit);
            if (s < 0 || s == n) return;
        }
    }
}

// The set engines' scan with every call in it inlined, the table's
// insertion among them: the loop then calls nothing for a unit that is
// already in the table. On the bench machine it was faster and its speed
// depended much less on where the library's code was loaded
// (bench/PROFILE.md). Not for the group engines, some of whose scans came
// out slower so.
template <int Len, typename Tag, typename Table, typename T, typename Visit>
TOLVANE_FLATTEN void scanAheadFlat(Table& table, rcVec<T>& v, bool fromLast, Visit visit) {
    scanAheadLen<Len, Tag>(table, v, fromLast, visit);
}

template <int Len, typename Tag, typename Table, typename T, typename Visit>
inline void scanAheadOf(Table& table, rcVec<T>& v, bool fromLast, Visit visit) {
    if constexpr (Tag::flatScan || !addsUnits<Visit>::value)
        scanAheadFlat<Len, Tag>(table, v, fromLast, visit);
    else
        scanAheadLen<Len, Tag>(table, v, fromLast, visit);
}

// Picks the scan compiled for the units' length. Each length compiled in
// adds much to the library's code, so they stop at five, the last width
// measured to pay for its own (bench/PROFILE.md).
template <typename Tag, typename Table, typename T, typename Visit>
inline void scanAhead(Table& table, rcVec<T>& v, bool fromLast, Visit visit) {
    // The scans for one length hash with the standard parameters compiled
    // in; other parameters take the general scan.
    if (!standardParams) return scanAheadOf<0, Tag>(table, v, fromLast, visit);
    switch (v.len) {
    case 2: return scanAheadOf<2, Tag>(table, v, fromLast, visit);
    case 3: return scanAheadOf<3, Tag>(table, v, fromLast, visit);
    case 4: return scanAheadOf<4, Tag>(table, v, fromLast, visit);
    case 5: return scanAheadOf<5, Tag>(table, v, fromLast, visit);
    default: return scanAheadOf<0, Tag>(table, v, fromLast, visit);
    }
}

// ---- lookups in batches ------------------------------------------------
//
// k lookups gathered beforehand, lookup j of a unit whose hash is hash[j];
// look(j) makes it. They take the stages as a scan's units do, in the
// batch's order, the table staying as it is.
template <typename A, typename Table, typename Look>
TOLVANE_INLINE inline void lookUpBatchAhead(const Table& table, const Arena& arena,
                                            const std::size_t* hash, const Pos k, Look& look) {
    using Link = typename A::Link;
    constexpr Pos mask = Ring<Link>::mask;
    Aim aim;
    aim.count = table.bucket_count();
    aim.sized = true;
    aim.buckets = A::buckets(table, arena);
    Pos s = 0;
    if (aim.buckets && k > aheadHash) {
        Ring<Link> ring;
        for (Pos j = 0; j < aheadHash; ++j) {
            ring.hash[j] = hash[j];
            aimUnit<A>(ring, aim, j);
        }
        for (; s + aheadHash < k; ++s) {
            const Pos a = (s + aheadHash) & mask;
            ring.hash[a] = hash[s + aheadHash];
            aimUnit<A>(ring, aim, a);
            advanceStages<0, A>(ring, aim.buckets, s);
            look(s);
        }
    }
    for (; s < k; ++s) look(s);
}

#endif // TOLVANE_LOOKAHEAD

template <typename Tag, typename Table, typename Look>
inline void lookUpBatch(const Table& table, const std::size_t* hash, Pos k, Look look) {
#ifdef TOLVANE_LOOKAHEAD
    using A = TableAdapter<Table>;
    if constexpr (A::known) {
        lookUpBatchAhead<A>(table, arenaOf<Tag>(), hash, k, look);
        return;
    }
#endif
    (void)table;
    (void)hash;
    for (Pos s = 0; s < k; ++s) look(s);
}

template <typename Tag, typename Table, typename T, typename Visit>
inline void scanUnits(Table& table, rcVec<T>& v, bool fromLast, Visit visit) {
    const ParamsScope params;
#ifdef TOLVANE_LOOKAHEAD
    using A = TableAdapter<Table>;
    if constexpr (A::known) {
        static_assert(A::layoutAsAssumed(), "libstdc++'s hash node layout has changed");
        scanAhead<Tag>(table, v, fromLast, visit);
        return;
    }
#endif
    (void)table;
    scanPlain(v, fromLast, visit);
}

} // namespace tolvane

#endif
