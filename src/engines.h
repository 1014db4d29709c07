// The set engine (duplicate flags, first duplicate) and the map engine
// (group ids). One process-wide instance of each per element type keeps its
// table, and so its grown bucket array, from call to call.
#ifndef TOLVANE_ENGINES_H
#define TOLVANE_ENGINES_H

#include <unordered_map>
#include <unordered_set>
#include <type_traits>
#include <utility>

#include "config.h"
#include "hashing.h"
#include "scan.h"
#include "storage.h"

namespace tolvane TOLVANE_INTERNAL {

// The element types in the order of the engines.
template <typename T>
constexpr int typeIndex() {
    if constexpr (std::is_same<T, int>::value) return 0;
    else if constexpr (std::is_same<T, double>::value) return 1;
    else if constexpr (std::is_same<T, CharSEXP>::value) return 2;
    else if constexpr (std::is_same<T, Rcomplex>::value) return 3;
    else if constexpr (std::is_same<T, unsigned char>::value) return 4;
    else return -1;
}
// The set engines' arenas come first, then the map engines'.
constexpr int nTypes = 5;

// Erasing entry by entry visits the entries, clear() every bucket slot;
// below this many slots per entry the slots cost more.
constexpr std::size_t cheapEmptyRatio = 64;

// Empties a table on every way out of an engine method, a thrown bad_alloc
// included, since its entries point into data that the caller frees
// afterwards; then gives the arena's chunks back. The bucket array stays.
// A table holding few entries for its bucket array is emptied entry by
// entry, which resets only the buckets in use; clear() would rewrite every
// bucket head, which after one very large call costs milliseconds per call.
// While it lives, the table is the arena's: its nodes are relinked before
// each rehash (table_adapter.h), where the library is known, and the
// bucket arrays it lets go become node chunks (storage.h).
template <typename Tag, typename Table>
struct EmptyOnExit {
    Table& table;
    explicit EmptyOnExit(Table& t) noexcept : table(t) {
        if constexpr (useArena) {
            Arena& a = arenaOf<Tag>();
            a.table = &table;
#ifdef TOLVANE_RELINK
            if constexpr (TableAdapter<Table>::known) a.relink = &relinkInOrder<Table>;
#endif
        }
    }
    EmptyOnExit(const EmptyOnExit&) = delete;
    EmptyOnExit& operator=(const EmptyOnExit&) = delete;
    ~EmptyOnExit() {
        arenaOf<Tag>().relink = nullptr;
        arenaOf<Tag>().table = nullptr;
        if (table.size() < table.bucket_count() / cheapEmptyRatio)
            table.erase(table.begin(), table.end());
        else
            table.clear();
        arenaOf<Tag>().release();
    }
};

// The visitor f with every call it makes inlined into it. A type of the
// package's namespace, so that where a scan calls it out of line the call
// is internal: a lambda of an engine method is as exported as the method,
// and each unit's call to it would go through the procedure linkage table.
template <typename F>
struct InlineCalls {
    F f;
    template <typename View>
    TOLVANE_INLINE_CALLS bool operator()(int i, const View& view) const { return f(i, view); }
};

} // namespace tolvane

// Tags that give each engine its own node arena: the allocator finds it by
// the tag's arena(), an index into storage.h's engineArenas.
// flatScan: whether the engine's look-ahead scan inlines the table's
// insertion (scan.h, scanAheadFlat()).
template <typename T>
struct SetNodes {
    static constexpr int arena() { return tolvane::typeIndex<T>(); }
    static constexpr bool flatScan = true;
};
template <typename T>
struct MapNodes {
    static constexpr int arena() { return tolvane::nTypes + tolvane::typeIndex<T>(); }
    static constexpr bool flatScan = false;
};

template <typename T>
class vecSetHash {
public:
    using set_type = std::unordered_set<rcVec<T>, std::hash<rcVec<T>>, std::equal_to<rcVec<T>>,
                                        tolvane::TableAlloc<rcVec<T>, SetNodes<T>>>;

    rcVec<T> curVec{};
    set_type vecSet;

    void duplicatedMat(const T* x, const int* nrow, const int* ncol, int* out,
                       bool byRow, bool fromLast);
    void anyDuplicatedMat(const T* x, const int* nrow, const int* ncol, int* out,
                          bool byRow, bool fromLast);
};

template <typename T>
class vecMapHash {
public:
    using map_type = std::unordered_map<rcVec<T>, int, std::hash<rcVec<T>>, std::equal_to<rcVec<T>>,
                                        tolvane::TableAlloc<std::pair<const rcVec<T>, int>, MapNodes<T>>>;

    rcVec<T> curVec{};
    std::pair<typename map_type::iterator, bool> lastInsert{};
    map_type groupMap;

    int grpDuplicatedMat(const T* x, const int* nrow, const int* ncol, int* out,
                         bool byRow, bool fromLast);
};

template <typename T>
void vecSetHash<T>::duplicatedMat(const T* x, const int* nrow, const int* ncol,
                                  int* out, bool byRow, bool fromLast) {
    tolvane::EmptyOnExit<SetNodes<T>, set_type> empty{vecSet};
    tolvane::placeView(curVec, x, *nrow, *ncol, byRow, fromLast);
    // out by value: the scan's copy of the visitor then holds the pointer
    // itself, which can stay in a register.
    tolvane::scanUnits<SetNodes<T>>(vecSet, curVec, fromLast, [&, out](int i, const rcVec<T>& view) {
        out[i] = !vecSet.insert(view).second;
        return true;
    });
}

template <typename T>
void vecSetHash<T>::anyDuplicatedMat(const T* x, const int* nrow, const int* ncol,
                                     int* out, bool byRow, bool fromLast) {
    tolvane::EmptyOnExit<SetNodes<T>, set_type> empty{vecSet};
    tolvane::placeView(curVec, x, *nrow, *ncol, byRow, fromLast);
    *out = 0;
    tolvane::scanUnits<SetNodes<T>>(vecSet, curVec, fromLast, [&](int i, const rcVec<T>& view) {
        if (vecSet.insert(view).second) return true;
        *out = i + 1;
        return false;
    });
}

template <typename T>
int vecMapHash<T>::grpDuplicatedMat(const T* x, const int* nrow, const int* ncol,
                                    int* out, bool byRow, bool fromLast) {
    tolvane::EmptyOnExit<MapNodes<T>, map_type> empty{groupMap};
    tolvane::placeView(curVec, x, *nrow, *ncol, byRow, fromLast);
    // The ids handed out so far: at most one per unit, so never past INT_MAX.
    int groups = 0;
    // The group id is read from the insertion's own result, which can stay
    // in registers; the last result goes to the member when the scan ends.
    // It starts value-initialized, not from the member: the member's
    // iterator points into entries that the previous call's emptying freed,
    // and even a copy of such an iterator is undefined.
    std::pair<typename map_type::iterator, bool> last{};
    // try_emplace hashes once and allocates a node only for a new group.
    const auto group = [&, out](int i, const rcVec<T>& view) {
        const auto r = groupMap.try_emplace(view, groups + 1);
        out[i] = r.second ? ++groups : r.first->second;
        last = r;
        return true;
    };
    // GCC's inlining of try_emplace's lookup and node insertion into the
    // visitor comes and goes with the rest of the file (it left them out of
    // line for complex rows, and for integer rows once the set engines'
    // scans were flattened); flattening the visitor takes them in for every
    // type.
    tolvane::scanUnits<MapNodes<T>>(groupMap, curVec, fromLast,
                                    tolvane::InlineCalls<decltype(group)>{group});
    lastInsert = last;
    return groups;
}

// The int methods are compiled once, in the engine-instance file, and
// exported from there.
extern template class vecSetHash<int>;
extern template class vecMapHash<int>;

// The ten process-wide engines.
extern vecSetHash<int> intVecSetHash;
extern vecSetHash<double> doubleVecSetHash;
extern vecSetHash<CharSEXP> charsexpVecSetHash;
extern vecSetHash<Rcomplex> cmplxVecSetHash;
extern vecSetHash<unsigned char> rawVecSetHash;
extern vecMapHash<int> intVecMapHash;
extern vecMapHash<double> doubleVecMapHash;
extern vecMapHash<CharSEXP> charsexpVecMapHash;
extern vecMapHash<Rcomplex> cmplxVecMapHash;
extern vecMapHash<unsigned char> rawVecMapHash;

#endif
