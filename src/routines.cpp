// The matrix routines that R calls through .Call, with the argument
// reading, the type dispatch and the character-matrix preparation they
// share; and two small helpers of the R methods: the encoding check on
// strings and the positions kept of a vector of duplicate flags.
//
// Each routine keeps R's longjmp and C++ apart: arguments are checked, the
// result is allocated and the data pointer is read while no C++ object is
// alive; the engine then runs inside runEngine(), which catches everything
// and returns only after every table is cleared and every C++ object is
// destroyed, and only then may the routine call Rf_error().
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include <Rversion.h>

#include "config.h"
#include "blocks.h"
#include "engines.h"
#include "matching.h"

namespace {

enum class Op { Dup, AnyDup, Grp };

struct MatArgs {
    const int* dim;   // rows, columns: points into x's own dim attribute
    int margin;       // 1 or 2; 0 for any other value (first duplicate only)
    bool byRow;
    bool fromLast;
};

// Checks what the routines would otherwise read blindly. When the margin
// picks the result length it must be 1 or 2; the first-duplicate routine
// only asks whether it is 1.
MatArgs readArgs(SEXP x, SEXP margin, SEXP fromLast, bool marginIndexesDim,
                 const char* name = "x") {
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    if (!Rf_isVector(x) || TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2)
        Rf_error("'%s' must be a matrix: a vector with an integer 'dim' attribute of length 2",
                 name);
    const int* d = INTEGER(dim);
    if (d[0] < 0 || d[1] < 0 ||
        static_cast<double>(d[0]) * d[1] != static_cast<double>(XLENGTH(x)))
        Rf_error("the 'dim' attribute of '%s' does not match its length", name);

    if ((TYPEOF(margin) != INTSXP && TYPEOF(margin) != REALSXP) || XLENGTH(margin) < 1)
        Rf_error("'margin' must be an integer or double vector of length at least 1");
    int m = 0;
    if (TYPEOF(margin) == INTSXP) {
        const int v = INTEGER(margin)[0];
        if (v == 1 || v == 2) m = v;
    } else {
        const double v = REAL(margin)[0];
        if (v == 1.0 || v == 2.0) m = static_cast<int>(v);
    }
    if (marginIndexesDim && m == 0)
        Rf_error("'margin' must be 1 (rows) or 2 (columns)");

    // No argument at all (a null pointer, not R's NULL): forwards.
    if (fromLast == nullptr) return MatArgs{d, m, m == 1, false};
    if (TYPEOF(fromLast) != LGLSXP || XLENGTH(fromLast) < 1)
        Rf_error("'fromLast' must be a logical vector of length at least 1");

    // NA, like TRUE, scans from the last.
    return MatArgs{d, m, m == 1, LOGICAL(fromLast)[0] != 0};
}

// The element data of x, or false for a storage type the engines do not
// take. Character data is read here through the vector's own pointer, so
// that an ALTREP vector is expanded before any C++ state exists.
bool elementData(SEXP x, const void** data) {
    switch (TYPEOF(x)) {
    case LGLSXP: *data = LOGICAL_RO(x); return true;
    case INTSXP: *data = INTEGER_RO(x); return true;
    case REALSXP: *data = REAL_RO(x); return true;
    case CPLXSXP: *data = COMPLEX_RO(x); return true;
    case STRSXP: *data = STRING_PTR_RO(x); return true;
    case RAWSXP: *data = RAW_RO(x); return true;
    default: return false;
    }
}

[[noreturn]] void unsupportedType(const char* routine) {
    Rf_error("C function '%s' only accepts REALSXP, LGLSXP, INTSXP and STRSXP", routine);
}

inline vecSetHash<int>& setEngine(const int*) { return intVecSetHash; }
inline vecSetHash<double>& setEngine(const double*) { return doubleVecSetHash; }
inline vecSetHash<CharSEXP>& setEngine(const CharSEXP*) { return charsexpVecSetHash; }
inline vecSetHash<Rcomplex>& setEngine(const Rcomplex*) { return cmplxVecSetHash; }
inline vecSetHash<unsigned char>& setEngine(const unsigned char*) { return rawVecSetHash; }
inline vecMapHash<int>& mapEngine(const int*) { return intVecMapHash; }
inline vecMapHash<double>& mapEngine(const double*) { return doubleVecMapHash; }
inline vecMapHash<CharSEXP>& mapEngine(const CharSEXP*) { return charsexpVecMapHash; }
inline vecMapHash<Rcomplex>& mapEngine(const Rcomplex*) { return cmplxVecMapHash; }
inline vecMapHash<unsigned char>& mapEngine(const unsigned char*) { return rawVecMapHash; }

// Returns the number of groups for Op::Grp, 0 otherwise.
template <typename T>
int callEngine(Op op, const T* data, const MatArgs& a, int* out) {
    switch (op) {
    case Op::Dup:
        setEngine(data).duplicatedMat(data, a.dim, a.dim + 1, out, a.byRow, a.fromLast);
        return 0;
    case Op::AnyDup:
        setEngine(data).anyDuplicatedMat(data, a.dim, a.dim + 1, out, a.byRow, a.fromLast);
        return 0;
    case Op::Grp:
        return mapEngine(data).grpDuplicatedMat(data, a.dim, a.dim + 1, out, a.byRow,
                                                a.fromLast);
    }
    return 0;
}

// Frees the temporary string array: its elements need no destructor.
struct FreeStrings {
    void operator()(CharSEXP* p) const noexcept { ::operator delete(p); }
};
using Strings = std::unique_ptr<CharSEXP, FreeStrings>;

// A new array of the references of units [lo, lo + count) of the nr x nc
// character matrix src, laid out as the matrix of those units alone; null
// when out of memory. The storage comes first, so that its pages can be
// asked for before anything is written. Each element is then constructed
// once, straight from the matrix's reference, from the last to the first,
// rather than filled with NA first and written twice. Nothing between the
// allocation and the copy can fail or read the array.
Strings copyUnits(const SEXP* src, R_xlen_t nr, R_xlen_t nc, bool byRow, R_xlen_t lo,
                  R_xlen_t count) {
    const R_xlen_t rows = byRow ? count : nr, cols = byRow ? nc : count;
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    const std::size_t bytes = n * sizeof(CharSEXP);
    Strings s(bytes / sizeof(CharSEXP) == n
                  ? static_cast<CharSEXP*>(::operator new(bytes ? bytes : 1, std::nothrow))
                  : nullptr);
    if (!s) return s;
    tolvane::prefault(s.get(), bytes);
    CharSEXP* dst = s.get();
    if (byRow && rows != nr) {
        // Some of the rows: a run of each column.
        for (R_xlen_t j = cols - 1; j >= 0; --j) {
            const SEXP* col = src + j * nr + lo;
            CharSEXP* out = dst + j * rows;
            for (R_xlen_t i = rows - 1; i >= 0; --i) ::new (out + i) CharSEXP(col[i]);
        }
    } else {
        // Whole columns lie next to each other.
        const SEXP* first = src + (byRow ? 0 : lo * nr);
        for (R_xlen_t i = static_cast<R_xlen_t>(n) - 1; i >= 0; --i)
            ::new (dst + i) CharSEXP(first[i]);
    }
    return s;
}

// The first repeat among the units of a character matrix. That scan
// usually stops after a few units, and a copy of every reference would be
// all but a few KB of the call's memory. So it copies a block of the units
// it reads first, each block larger than the last (blocks.h), and scans the
// next block only when one holds no repeat: the units the scan reads before
// a repeat are all in a block that holds it, so the block's first repeat is
// the matrix's. A block past a fixed fraction of the units is all of them,
// which bounds what the blocks before the last add to one scan of all
// (bench: anyDuplicated on chr_2e5x4). Returns false when out of memory.
bool firstRepeatOfStrings(const SEXP* src, const MatArgs& a, int* out) {
    const R_xlen_t nr = a.dim[0], nc = a.dim[1];
    const R_xlen_t units = a.byRow ? nr : nc, unitLen = a.byRow ? nc : nr;
    R_xlen_t count = unitLen > 0 ? tolvane::firstBlockStrings / unitLen : units;
    if (count < 1) count = 1;
    for (;;) {
        if (count > units / tolvane::wholeFromFraction) count = units;
        // The block's units, from where the scan starts.
        const R_xlen_t lo = a.fromLast ? units - count : 0;
        const Strings block = copyUnits(src, nr, nc, a.byRow, lo, count);
        if (!block) return false;
        const int dim[2] = {a.byRow ? static_cast<int>(count) : a.dim[0],
                            a.byRow ? a.dim[1] : static_cast<int>(count)};
        const MatArgs blockArgs{dim, a.margin, a.byRow, a.fromLast};
        callEngine(Op::AnyDup, block.get(), blockArgs, out);
        if (*out != 0) {
            *out += static_cast<int>(lo);
            return true;
        }
        if (count == units) return true;
        // The block is freed before the next is had, so the call holds one.
        count *= tolvane::blockGrowth;
    }
}

// The error boundary: runs body, which returns null or the name of what it
// could not allocate, and catches everything it throws. On failure it
// writes the message to msg and returns false; by then every C++ object of
// body's is destroyed, every table it filled is empty, and the caller may
// call Rf_error().
template <typename Body>
bool guarded(const char* routine, const char* tableWhat, const MatArgs& a, char* msg,
             std::size_t msgSize, Body body) noexcept {
    const char* what = nullptr;
    try {
        what = body();
    } catch (const std::bad_alloc&) {
        what = tableWhat;
    } catch (...) {
        std::snprintf(msg, msgSize, "%s: unexpected failure inside the engine", routine);
        return false;
    }
    if (!what) return true;
    std::snprintf(msg, msgSize,
                  "%s: out of memory while allocating %s (%lld rows x %lld columns, by %s)",
                  routine, what, static_cast<long long>(a.dim[0]),
                  static_cast<long long>(a.dim[1]), a.byRow ? "rows" : "columns");
    return false;
}

constexpr const char* stringsWhat = "the temporary array of string references";

// Runs op on the engine for the (supported) type.
bool runEngine(Op op, const char* routine, SEXPTYPE type, const void* data,
               const MatArgs& a, int* out, int* groups, char* msg,
               std::size_t msgSize) noexcept {
    const char* tableWhat = op == Op::Grp ? "the hash map of groups" : "the hash set of rows or columns";
    return guarded(routine, tableWhat, a, msg, msgSize, [&]() -> const char* {
        switch (type) {
        case LGLSXP:
        case INTSXP:
            *groups = callEngine(op, static_cast<const int*>(data), a, out);
            break;
        case REALSXP:
            *groups = callEngine(op, static_cast<const double*>(data), a, out);
            break;
        case CPLXSXP:
            *groups = callEngine(op, static_cast<const Rcomplex*>(data), a, out);
            break;
        case RAWSXP:
            *groups = callEngine(op, static_cast<const unsigned char*>(data), a, out);
            break;
        case STRSXP: {
            const SEXP* src = static_cast<const SEXP*>(data);
            if (op == Op::AnyDup)
                return firstRepeatOfStrings(src, a, out) ? nullptr : stringsWhat;
            const Strings strings = copyUnits(src, a.dim[0], a.dim[1], false, 0, a.dim[1]);
            if (!strings) return stringsWhat;
            *groups = callEngine(op, strings.get(), a, out);
            break;
        }
        // elementData() has already refused every other type.
        }
        return nullptr;
    });
}

// The part every routine shares once its result is allocated: the type
// check, then the engine. Errors are raised here, after runEngine() has
// returned, when no C++ object is alive.
int runRoutine(Op op, const char* routine, SEXP x, const MatArgs& a, int* out) {
    const void* data;
    if (!elementData(x, &data)) unsupportedType(routine);
    constexpr std::size_t msgSize = 512;
    char msg[msgSize];
    int groups = 0;
    if (op != Op::AnyDup)
        tolvane::prefault(out, sizeof(int) * static_cast<std::size_t>(a.dim[a.margin - 1]));
    if (!runEngine(op, routine, TYPEOF(x), data, a, out, &groups, msg, msgSize))
        Rf_error("%s", msg);
    return groups;
}

} // namespace

extern "C" SEXP dupVornHash(SEXP x, SEXP margin, SEXP fromLast) {
    const MatArgs a = readArgs(x, margin, fromLast, true);
    SEXP result = Rf_protect(Rf_allocVector(LGLSXP, a.dim[a.margin - 1]));
    runRoutine(Op::Dup, "dupVornHash", x, a, LOGICAL(result));
    Rf_unprotect(1);
    return result;
}

extern "C" SEXP anyDupVornHash(SEXP x, SEXP margin, SEXP fromLast) {
    const MatArgs a = readArgs(x, margin, fromLast, false);
    SEXP result = Rf_protect(Rf_allocVector(INTSXP, 1));
    runRoutine(Op::AnyDup, "anyDupVornHash", x, a, INTEGER(result));
    Rf_unprotect(1);
    return result;
}

// Strings are compared by reference, so text that is the same in two
// declared encodings must first be given one: enc2utf8() does that, and
// reads every string of the matrix to find that there is nothing to do.
// The routine below asks the same of only the strings that matter, each
// distinct string once: all of them before a full scan, and after a
// first-duplicate scan, which usually stops after a few of its units, only
// those of the units it read, since its answer stands unless one of them
// holds a string that enc2utf8() would replace.
namespace {

// A CHARSXP's encoding marks are bits of its LEVELS(): "bytes" 1 << 1,
// UTF-8 1 << 3, ASCII 1 << 6. From R 4.5 LEVELS() is outside the API that
// packages may use; there every string is given one encoding first, as
// with the opt-out.
#if defined(TOLVANE_WANT_LATEUTF8) && R_VERSION < R_Version(4, 5, 0)
#define TOLVANE_LATEUTF8 1
constexpr int keptMarks = (1 << 1) | (1 << 3) | (1 << 6);

// enc2utf8() keeps NA, UTF-8, ASCII and "bytes" strings as they are and
// replaces every other string with a UTF-8 copy, a different reference.
inline bool keptByEnc2utf8(SEXP s) { return s == NA_STRING || (LEVELS(s) & keptMarks); }

// Whether the marks are where keptByEnc2utf8() reads them, set once at
// load from one string of each kind; when not, the routine falls back to
// translating first.
bool marksAsExpected = false;

// True when an element of x[first + r * stride + i], r < runs, i < len,
// would be replaced. A small table of references already found kept makes
// each distinct string one call into R: the strings of a matrix repeat.
// The table of kept references: 2^keptBits slots, a slot being the top
// keptBits bits of a reference's Fibonacci hash.
constexpr int keptBits = 10;
bool anyReplaced(const SEXP* x, R_xlen_t first, R_xlen_t len, R_xlen_t runs,
                 R_xlen_t stride) {
    SEXP kept[std::size_t(1) << keptBits] = {};
    for (R_xlen_t r = 0; r < runs; ++r) {
        const SEXP* p = x + first + r * stride;
        for (R_xlen_t i = 0; i < len; ++i) {
            const SEXP s = p[i];
            const std::size_t slot =
                (reinterpret_cast<std::uintptr_t>(s) * UINT64_C(0x9E3779B97F4A7C15)) >> (64 - keptBits);
            if (kept[slot] == s) continue;
            if (!keptByEnc2utf8(s)) return true;
            kept[slot] = s;
        }
    }
    return false;
}
#endif

} // namespace

void tolvane::readStringMarks() {
#ifdef TOLVANE_LATEUTF8
    // Each string is read before the next allocation, so needs no protection.
    const bool ascii = keptByEnc2utf8(Rf_mkCharCE("a", CE_NATIVE));
    const bool utf8 = keptByEnc2utf8(Rf_mkCharCE("\xc3\xa9", CE_UTF8));
    const bool bytes = keptByEnc2utf8(Rf_mkCharCE("\xe9", CE_BYTES));
    const bool latin1 = keptByEnc2utf8(Rf_mkCharCE("\xe9", CE_LATIN1));
    marksAsExpected = ascii && utf8 && bytes && !latin1;
#endif
}

// Whether x's strings must be given one encoding (enc2utf8()) before a scan
// on them. found NULL: asked before a first-duplicate scan, of the first
// unit it reads, so that a matrix of strings in another encoding is not
// scanned twice. found 0: of every unit, for a scan that reads them all.
// found k: after a first-duplicate scan that answered k, of the units it
// read. Always TRUE for strings when the check is opted out.
extern "C" SEXP utf8Needed(SEXP x, SEXP margin, SEXP fromLast, SEXP found) {
    const MatArgs a = readArgs(x, margin, fromLast, false);
    const R_xlen_t nr = a.dim[0], nc = a.dim[1];
    const R_xlen_t units = a.byRow ? nr : nc;
    if (!Rf_isNull(found) && (TYPEOF(found) != INTSXP || XLENGTH(found) != 1 ||
                              INTEGER(found)[0] < 0 || INTEGER(found)[0] > units))
        Rf_error("'found' must be NULL or a unit number of 'x', 0 for none");
    if (TYPEOF(x) != STRSXP) return Rf_ScalarLogical(FALSE);
#ifdef TOLVANE_LATEUTF8
    if (!marksAsExpected) return Rf_ScalarLogical(TRUE);
    // The units read: from the scan's start up to and including the repeat.
    R_xlen_t lo = 0, hi = units;
    const R_xlen_t k = Rf_isNull(found) ? (units > 0 ? (a.fromLast ? units : 1) : 0)
                                        : INTEGER(found)[0];
    if (k > 0) {
        if (a.fromLast) lo = k - 1;
        else hi = k;
    }
    const SEXP* s = STRING_PTR_RO(x);
    return Rf_ScalarLogical(a.byRow ? anyReplaced(s, lo, hi - lo, nc, nr)
                                    : anyReplaced(s, lo * nr, (hi - lo) * nr, 1, 0));
#else
    return Rf_ScalarLogical(TRUE);
#endif
}

extern "C" SEXP grpDupVornHash(SEXP x, SEXP margin, SEXP fromLast) {
    const MatArgs a = readArgs(x, margin, fromLast, true);
    SEXP result = Rf_protect(Rf_allocVector(INTSXP, a.dim[a.margin - 1]));
    const int groups = runRoutine(Op::Grp, "grpDupVornHash", x, a, INTEGER(result));
    SEXP nlevels = Rf_protect(Rf_allocVector(INTSXP, 1));
    INTEGER(nlevels)[0] = groups;
    Rf_setAttrib(result, Rf_install("nlevels"), nlevels);
    Rf_unprotect(2);
    return result;
}

namespace {

template <typename T>
void callMatch(const T* x, const MatArgs& ax, const T* table, const MatArgs& at, int nomatch,
               int* out) {
    tolvane::matchUnitsMat(mapEngine(x), x, ax.dim[0], ax.dim[1], table, at.dim[0], at.dim[1],
                           ax.byRow, nomatch, out);
}

// Logical and integer data are both int elements, so either matches the other.
SEXPTYPE engineType(SEXP x) { return TYPEOF(x) == LGLSXP ? INTSXP : TYPEOF(x); }

// Runs f(x, table) on the two matrices' elements as the engines' type T:
// strings through temporary arrays of their references. Returns null, or
// the name of what could not be allocated.
template <typename F>
const char* onPair(SEXPTYPE type, const void* xd, const MatArgs& ax, const void* td,
                   const MatArgs& at, F f) {
    switch (type) {
    case INTSXP: f(static_cast<const int*>(xd), static_cast<const int*>(td)); break;
    case REALSXP: f(static_cast<const double*>(xd), static_cast<const double*>(td)); break;
    case CPLXSXP: f(static_cast<const Rcomplex*>(xd), static_cast<const Rcomplex*>(td)); break;
    case RAWSXP:
        f(static_cast<const unsigned char*>(xd), static_cast<const unsigned char*>(td));
        break;
    case STRSXP: {
        const Strings xs = copyUnits(static_cast<const SEXP*>(xd), ax.dim[0], ax.dim[1], false, 0,
                                     ax.dim[1]);
        if (!xs) return stringsWhat;
        const Strings ts = copyUnits(static_cast<const SEXP*>(td), at.dim[0], at.dim[1], false, 0,
                                     at.dim[1]);
        if (!ts) return stringsWhat;
        f(static_cast<const CharSEXP*>(xs.get()), static_cast<const CharSEXP*>(ts.get()));
        break;
    }
    }
    return nullptr;
}

// The two matrices of a pair routine, checked: one engine type and units
// of one length. Errors name the R function, which is what users call.
void checkPair(const char* fun, SEXP x, SEXP y, const MatArgs& ax, const MatArgs& ay,
               const void** xd, const void** yd, const char* yName) {
    if (!elementData(x, xd) || !elementData(y, yd) || engineType(x) != engineType(y))
        Rf_error("%s: 'x' and '%s' must be atomic matrices of one type", fun, yName);
    const int other = ax.byRow ? 1 : 0;
    if (ax.dim[other] != ay.dim[other])
        Rf_error("%s: the units of 'x' and '%s' differ in length", fun, yName);
}

} // namespace

// For each row (column) of x, the position of the first equal row (column)
// of table, or nomatch. Both are matrices of one element type, logical and
// integer counting as one, with units of one length; the R function brings
// them to that. Errors name the R function, which is what users call.
extern "C" SEXP matchVornHash(SEXP x, SEXP table, SEXP margin, SEXP nomatch) {
    const MatArgs ax = readArgs(x, margin, nullptr, true, "x");
    const MatArgs at = readArgs(table, margin, nullptr, true, "table");
    if (TYPEOF(nomatch) != INTSXP || XLENGTH(nomatch) != 1)
        Rf_error("matchRows(): 'nomatch' must be a single integer or NA");
    const void* xd;
    const void* td;
    checkPair("matchRows()", x, table, ax, at, &xd, &td, "table");
    const int n = ax.dim[ax.margin - 1];
    SEXP result = Rf_protect(Rf_allocVector(INTSXP, n));
    int* out = INTEGER(result);
    const int nm = INTEGER(nomatch)[0];
    constexpr std::size_t msgSize = 512;
    char msg[msgSize];
    const bool ok = guarded("matchRows()", "the hash map of the rows or columns of 'table'", at,
                            msg, msgSize, [&]() -> const char* {
        return onPair(engineType(x), xd, ax, td, at, [&](auto xp, auto tp) {
            callMatch(xp, ax, tp, at, nm, out);
        });
    });
    if (!ok) Rf_error("%s", msg);
    Rf_unprotect(1);
    return result;
}

namespace {

// Writes the positions, from 1, of the k units whose flag is 0 to out.
// Without a branch on the flag: with units kept at random, a branch
// mispredicts on half of them. Each step writes the next free slot and
// moves on only past a kept unit, so it ends at the last one and never
// writes past k.
void fillKept(const int* f, R_xlen_t k, int* out) {
    tolvane::prefault(out, sizeof(int) * static_cast<std::size_t>(k));
    R_xlen_t j = 0;
    for (int i = 0; j < k; ++i) {
        out[j] = i + 1;
        j += f[i] == 0;
    }
}

void freeFlags(SEXP holder) {
    std::free(R_ExternalPtrAddr(holder));
    R_ClearExternalPtr(holder);
}

// The positions of the n flags' kept units as an R vector; the flags'
// block, owned by holder, is freed before the caller's copy of those units.
SEXP keptPositions(const int* f, int n, SEXP holder) {
    R_xlen_t k = 0;
    for (int i = 0; i < n; ++i) k += f[i] == 0;
    SEXP result = Rf_protect(Rf_allocVector(INTSXP, k));
    fillKept(f, k, INTEGER(result));
    freeFlags(holder);
    Rf_unprotect(1);
    return result;
}

} // namespace

// The positions, from 1, of the FALSE elements of a duplicate-flags vector:
// the units that a set operation keeps. R's own route, !flags and then a
// logical subscript, allocates a second vector as long as the flags; on a
// matrix of a few groups its fresh pages cost more than the scan did. NA
// is not FALSE, so not kept, as with which(!flags).
extern "C" SEXP keptUnits(SEXP flags) {
    if (TYPEOF(flags) != LGLSXP) Rf_error("'flags' must be a logical vector");
    const R_xlen_t n = XLENGTH(flags);
    if (n > INT_MAX) Rf_error("'flags' is too long: its positions do not fit in an integer");
    const int* f = LOGICAL_RO(flags);
    R_xlen_t k = 0;
    for (R_xlen_t i = 0; i < n; ++i) k += f[i] == 0;
    SEXP result = Rf_protect(Rf_allocVector(INTSXP, k));
    fillKept(f, k, INTEGER(result));
    Rf_unprotect(1);
    return result;
}

// The same positions for the units of x, from its duplicate flags, which
// here live in a block of the routine's own that is freed before it
// returns: as an R vector they would stay resident until a garbage
// collection, under the copy of the kept units that unique() makes next.
// The block is a plain malloc() owned by an external pointer, so that an
// R error (an allocation failing) leaves it to the pointer's finalizer.
extern "C" SEXP keptVornHash(SEXP x, SEXP margin, SEXP fromLast) {
    const MatArgs a = readArgs(x, margin, fromLast, true);
    // The caller copies the kept units next: the engines' kept node memory
    // goes first, and this call's own at once.
    tolvane::dropKeptChunks();
    for (int k = 0; k < tolvane::nTypes; ++k) tolvane::engineArenas[k].giveBackNext = true;
    const int n = a.dim[a.margin - 1];
    SEXP holder = Rf_protect(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(holder, freeFlags, TRUE);
    int* const f = static_cast<int*>(std::malloc(sizeof(int) * (n > 0 ? n : 1)));
    if (!f)
        Rf_error("keptVornHash: out of memory while allocating the duplicate flags (%lld rows x "
                 "%lld columns, by %s)",
                 static_cast<long long>(a.dim[0]), static_cast<long long>(a.dim[1]),
                 a.byRow ? "rows" : "columns");
    R_SetExternalPtrAddr(holder, f);
    runRoutine(Op::Dup, "keptVornHash", x, a, f);
    SEXP result = keptPositions(f, n, holder);
    Rf_unprotect(1);
    return result;
}

namespace {

template <typename T>
void callSetOp(const T* x, const MatArgs& ax, const T* y, const MatArgs& ay,
               tolvane::SetOp op, int* drop) {
    if (op == tolvane::SetOp::Intersect) tolvane::arenaOf<MapNodes<T>>().giveBackNext = true;
    else tolvane::arenaOf<SetNodes<T>>().giveBackNext = true;
    tolvane::setOpUnitsMat(setEngine(x), mapEngine(x), x, ax.dim[0], ax.dim[1], y, ay.dim[0],
                           ay.dim[1], ax.byRow, op, drop);
}

} // namespace

// The positions, from 1, of the units a set operation keeps: for op 1
// (intersection) and 2 (difference) positions in x; for op 3 (union)
// positions in x, then in y counted on from x's last. The caller copies
// those units next, so the node chunks that the engines keep go first and
// this call gives its own back at once.
extern "C" SEXP setOpVornHash(SEXP x, SEXP y, SEXP margin, SEXP op) {
    const MatArgs ax = readArgs(x, margin, nullptr, true, "x");
    const MatArgs ay = readArgs(y, margin, nullptr, true, "y");
    if (TYPEOF(op) != INTSXP || XLENGTH(op) != 1 || INTEGER(op)[0] < 1 || INTEGER(op)[0] > 3)
        Rf_error("'op' must be 1 (intersection), 2 (difference) or 3 (union)");
    const tolvane::SetOp which = static_cast<tolvane::SetOp>(INTEGER(op)[0]);
    const char* fun = which == tolvane::SetOp::Intersect ? "intersectRows()"
                      : which == tolvane::SetOp::Difference ? "setdiffRows()" : "unionRows()";
    const void* xd;
    const void* yd;
    checkPair(fun, x, y, ax, ay, &xd, &yd, "y");
    const int nx = ax.dim[ax.margin - 1], ny = ay.dim[ay.margin - 1];
    const double units = static_cast<double>(nx) + (which == tolvane::SetOp::Union ? ny : 0);
    if (units > INT_MAX) Rf_error("%s: 'x' and 'y' have too many units for integer positions", fun);
    const int n = static_cast<int>(units);
    SEXP holder = Rf_protect(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(holder, freeFlags, TRUE);
    int* const f = static_cast<int*>(std::malloc(sizeof(int) * (n > 0 ? n : 1)));
    if (!f)
        Rf_error("%s: out of memory while allocating the flags of %d rows or columns", fun, n);
    R_SetExternalPtrAddr(holder, f);
    tolvane::dropKeptChunks();
    constexpr std::size_t msgSize = 512;
    char msg[msgSize];
    const bool ok = guarded(fun, "the hash table of the rows or columns of 'x' and 'y'", ax, msg,
                            msgSize, [&]() -> const char* {
        return onPair(engineType(x), xd, ax, yd, ay, [&](auto xp, auto yp) {
            callSetOp(xp, ax, yp, ay, which, f);
        });
    });
    if (!ok) {
        freeFlags(holder);
        Rf_error("%s", msg);
    }
    SEXP result = keptPositions(f, n, holder);
    Rf_unprotect(1);
    return result;
}

// Unmaps the node chunks that the engines keep between calls, and has the
// set engines' next call give its own back at once, for a caller that
// allocates a large copy of its own after that call.
extern "C" SEXP dropKept(void) {
    tolvane::dropKeptChunks();
    for (int k = 0; k < tolvane::nTypes; ++k) tolvane::engineArenas[k].giveBackNext = true;
    return R_NilValue;
}

// What this build of the library does, for the tests and the build scripts
// to check against what they expect: whether the engines' tables take the
// look-ahead scan, whether their nodes come from the arena, whether the
// arena's unused and released memory is poisoned for AddressSanitizer,
// whether the arena keeps its large chunks for the next call, and whether
// it relinks a table's nodes before a rehash.
extern "C" SEXP buildInfo(void) {
#ifdef TOLVANE_LOOKAHEAD
    const bool lookahead = tolvane::TableAdapter<vecSetHash<int>::set_type>::known &&
                           tolvane::TableAdapter<vecMapHash<int>::map_type>::known;
#else
    const bool lookahead = false;
#endif
#ifdef TOLVANE_ASAN
    const bool poisoned = tolvane::useArena;
#else
    const bool poisoned = false;
#endif
#ifdef TOLVANE_KEEPCHUNKS
    const bool keep = tolvane::useArena;
#else
    const bool keep = false;
#endif
#ifdef TOLVANE_RELINK
    const bool relink = tolvane::useArena &&
                        tolvane::TableAdapter<vecSetHash<int>::set_type>::known &&
                        tolvane::TableAdapter<vecMapHash<int>::map_type>::known;
#else
    const bool relink = false;
#endif
    const char* names[] = {"lookahead", "arena", "arenaPoisoned", "keepChunks", "relink"};
    const bool values[] = {lookahead, tolvane::useArena, poisoned, keep, relink};
    constexpr int n = 5;
    SEXP result = Rf_protect(Rf_allocVector(LGLSXP, n));
    SEXP nm = Rf_protect(Rf_allocVector(STRSXP, n));
    for (int k = 0; k < n; ++k) {
        LOGICAL(result)[k] = values[k];
        SET_STRING_ELT(nm, k, Rf_mkChar(names[k]));
    }
    Rf_setAttrib(result, R_NamesSymbol, nm);
    Rf_unprotect(2);
    return result;
}

#ifdef TOLVANE_ASAN
// Sanitizer builds only: reads a node's memory after its arena chunk was
// given back, so that a test can see AddressSanitizer report it. A
// sanitizer run that would not see this sees nothing.
extern "C" SEXP staleArenaRead(void) {
    tolvane::Arena& a = tolvane::arenaOf<SetNodes<int>>();
    volatile int* p = static_cast<int*>(a.take(sizeof(int), alignof(int)));
    *p = 7;
    a.release();
    return Rf_ScalarInteger(*p);
}
#endif
