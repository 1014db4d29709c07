// The rows (columns) of one matrix looked up among those of another, on the
// map engine of their element type, with the same scan as its own method.
#ifndef TOLVANE_MATCHING_H
#define TOLVANE_MATCHING_H

#include "engines.h"

namespace tolvane TOLVANE_INTERNAL {

// For each unit of x (xr x xc), the 1-based position of the first equal
// unit of table (tr x tc), or nomatch; written to out at the unit's index.
// The table's units go in first, each with its position: insertion only
// adds a unit not already there, so the first of equal units stays. Then
// each unit of x is inserted with 0, so that an entry found holds a
// position of table, or 0 when it came from x. Units of x and of table
// differ in stride when the matrices differ in height; the view's hash and
// equality read each view's own.
template <typename T>
void matchUnitsMat(vecMapHash<T>& e, const T* x, int xr, int xc, const T* table, int tr,
                   int tc, bool byRow, int nomatch, int* out) {
    using map_type = typename vecMapHash<T>::map_type;
    EmptyOnExit<MapNodes<T>, map_type> empty{e.groupMap};
    map_type& map = e.groupMap;
    placeView(e.curVec, table, tr, tc, byRow, false);
    scanUnits<MapNodes<T>>(map, e.curVec, false, [&](int i, const rcVec<T>& view) {
        map.try_emplace(view, i + 1);
        return true;
    });
    placeView(e.curVec, x, xr, xc, byRow, false);
    scanUnits<MapNodes<T>>(map, e.curVec, false, [&, out, nomatch](int i, const rcVec<T>& view) {
        const int at = map.try_emplace(view, 0).first->second;
        out[i] = at ? at : nomatch;
        return true;
    });
}

} // namespace tolvane

#endif
