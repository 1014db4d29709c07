// The set engine (duplicate flags, first duplicate) and the map engine
// (group ids). One process-wide instance of each per element type keeps its
// table, and so its grown bucket array, from call to call.
#ifndef TOLVANE_ENGINES_H
#define TOLVANE_ENGINES_H

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "hashing.h"

#if defined(__GLIBCXX__)
// The tables must keep every node's hash code (see the hasher).
static_assert(std::__cache_default<rcVec<int>, std::hash<rcVec<int>>>::value,
              "the view hash must be cached in the table's nodes");
#endif

namespace tolvane {

// Clears a table on every way out of an engine method, a thrown bad_alloc
// included: its entries point into data that the caller frees afterwards.
template <typename Table>
struct ClearOnExit {
    Table& table;
    ~ClearOnExit() { table.clear(); }
};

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

// Visits every unit in scan order with its own index i, moving v.start from
// unit to unit; stops early when visit returns false. The view never steps
// outside the matrix.
template <typename T, typename Visit>
inline void scanUnits(rcVec<T>& v, bool fromLast, Visit visit) {
    const int n = v.nVec;
    if (n <= 0) return;
    const int step = fromLast ? -1 : 1;
    const std::ptrdiff_t move = fromLast ? -static_cast<std::ptrdiff_t>(v.vecStride)
                                         : v.vecStride;
    int i = fromLast ? n - 1 : 0;
    for (int done = 1;; ++done, i += step, v.start += move) {
        if (!visit(i) || done == n) return;
    }
}

} // namespace tolvane

template <typename T>
class vecSetHash {
public:
    rcVec<T> curVec{};
    std::unordered_set<rcVec<T>> vecSet;

    void duplicatedMat(const T* x, const int* nrow, const int* ncol, int* out,
                       bool byRow, bool fromLast);
    void anyDuplicatedMat(const T* x, const int* nrow, const int* ncol, int* out,
                          bool byRow, bool fromLast);
};

template <typename T>
class vecMapHash {
public:
    using map_type = std::unordered_map<rcVec<T>, int>;

    rcVec<T> curVec{};
    std::pair<typename map_type::iterator, bool> lastInsert{};
    map_type groupMap;

    int grpDuplicatedMat(const T* x, const int* nrow, const int* ncol, int* out,
                         bool byRow, bool fromLast);
};

template <typename T>
void vecSetHash<T>::duplicatedMat(const T* x, const int* nrow, const int* ncol,
                                  int* out, bool byRow, bool fromLast) {
    tolvane::ClearOnExit<decltype(vecSet)> clear{vecSet};
    tolvane::placeView(curVec, x, *nrow, *ncol, byRow, fromLast);
    tolvane::scanUnits(curVec, fromLast, [&](int i) {
        out[i] = !vecSet.insert(curVec).second;
        return true;
    });
}

template <typename T>
void vecSetHash<T>::anyDuplicatedMat(const T* x, const int* nrow, const int* ncol,
                                     int* out, bool byRow, bool fromLast) {
    tolvane::ClearOnExit<decltype(vecSet)> clear{vecSet};
    tolvane::placeView(curVec, x, *nrow, *ncol, byRow, fromLast);
    *out = 0;
    tolvane::scanUnits(curVec, fromLast, [&](int i) {
        if (vecSet.insert(curVec).second) return true;
        *out = i + 1;
        return false;
    });
}

template <typename T>
int vecMapHash<T>::grpDuplicatedMat(const T* x, const int* nrow, const int* ncol,
                                    int* out, bool byRow, bool fromLast) {
    tolvane::ClearOnExit<decltype(groupMap)> clear{groupMap};
    tolvane::placeView(curVec, x, *nrow, *ncol, byRow, fromLast);
    int nextId = 1;
    // try_emplace hashes once and allocates a node only for a new group.
    tolvane::scanUnits(curVec, fromLast, [&](int i) {
        lastInsert = groupMap.try_emplace(curVec, nextId);
        out[i] = lastInsert.second ? nextId++ : lastInsert.first->second;
        return true;
    });
    return nextId - 1;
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
