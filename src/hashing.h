// Element types, the row/column view, and the hash and equality that the
// engines' tables use to compare views.
#ifndef TOLVANE_HASHING_H
#define TOLVANE_HASHING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "config.h"

// Hash parameters, set once by initHash() while the library initialises.
extern "C" {
extern int lshift;
extern int rshift;
int initHash(void);
}
extern std::uint32_t mixConst TOLVANE_INTERNAL;

// For the few helpers that a long scan loop calls once per unit, where the
// compiler's own estimate keeps a call.
#if defined(__GNUC__) || defined(__clang__)
#define TOLVANE_ALWAYS_INLINE inline __attribute__((always_inline))
#define TOLVANE_NOINLINE __attribute__((noinline))
// A test that data seldom passes (a NaN), so that the code for the common
// case runs straight on rather than jumping out and back.
#define TOLVANE_RARELY(c) __builtin_expect(!!(c), 0)
#else
#define TOLVANE_ALWAYS_INLINE inline
#define TOLVANE_NOINLINE
#define TOLVANE_RARELY(c) (c)
#endif

namespace tolvane TOLVANE_INTERNAL {
// The hasher reads the shifts on every call. The exported names are reached
// through the global offset table, two dependent loads each; on ELF the
// library reads the same two variables through hidden aliases instead, one
// load each, which shows on a table that stays in the caches.
#ifdef TOLVANE_SHIFT_ALIASES
extern int lshiftHere;
extern int rshiftHere;
inline int leftShift() { return lshiftHere; }
inline int rightShift() { return rshiftHere; }
#else
inline int leftShift() { return lshift; }
inline int rightShift() { return rshift; }
#endif
} // namespace tolvane

// One reference to a cached R string. Laid out exactly like a SEXP, so an
// array of them is an array of string references.
struct CharSEXP {
    SEXP s;
    CharSEXP() : s(NA_STRING) {}
    CharSEXP(SEXP s_) : s(s_) {}
    CharSEXP& operator=(SEXP s_) { s = s_; return *this; }
};
static_assert(sizeof(CharSEXP) == sizeof(SEXP), "CharSEXP must be one SEXP");

namespace tolvane TOLVANE_INTERNAL {
// Reads, once at load, where R keeps a string's encoding marks, for the
// routine that tells whether a matrix's strings need enc2utf8().
void readStringMarks();
} // namespace tolvane

// A view of one row or one column of a column-major matrix. It owns nothing:
// the counts are 32-bit since each is bounded by one dimension, and element
// offsets are widened before use so that matrices of 2^31 or more elements
// are addressed correctly.
template <typename T>
struct rcVec {
    const T* start;
    int len;
    int eltStride;
    int vecStride;
    int nVec;

    const T& operator[](int k) const {
        return start[static_cast<std::ptrdiff_t>(k) * eltStride];
    }
};

namespace tolvane TOLVANE_INTERNAL {

inline std::uint64_t bitsOf(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// R's NA is the NaN whose low 32 bits are 1954; this is R_IsNA()'s own test,
// inlined because the hash asks it of every NaN it meets.
inline bool isNA(double v) {
    return v != v && static_cast<std::uint32_t>(bitsOf(v)) == 1954u;
}
inline bool isNaNnotNA(double v) { return v != v && !isNA(v); }

// Equality of single elements. Doubles: R's NA is one value and every
// other NaN another, whatever their payload or sign; zero has no sign.
inline bool eltEqual(double a, double b) {
    if (a == b) return true;              // also +0 == -0; NaN never passes
    if (isNA(a) && isNA(b)) return true;
    return isNaNnotNA(a) && isNaNnotNA(b);
}
inline bool eltEqual(const Rcomplex& a, const Rcomplex& b) {
    return eltEqual(a.r, b.r) && eltEqual(a.i, b.i);
}
// Strings are the same when they are the same cached CHARSXP.
inline bool eltEqual(const CharSEXP& a, const CharSEXP& b) { return a.s == b.s; }
// NA is INT_MIN, so NA equals NA by plain comparison.
inline bool eltEqual(int a, int b) { return a == b; }
inline bool eltEqual(unsigned char a, unsigned char b) { return a == b; }

// A strong bijective 64-bit finalizer. Raw small integers fed straight into
// the combine step below collide in whole families (rows of small ids share
// full hash values), so every element hash is mixed first. Bijective, so
// elements that hash alike before mixing still hash alike after it, and 0
// stays 0.
constexpr std::size_t fmix(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
}

// One odd 64-bit product spreads the low and middle bits of k upwards, and
// folding the high half back brings the well-mixed high bits down.
constexpr std::size_t mulFold(std::uint64_t k) {
    k *= 0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(k ^ (k >> 32));
}

// A 32-bit element needs no more than mulFold (one-to-one on 32-bit
// values): a quarter of fmix's work, and integer rows are hashed more than
// any other kind.
inline std::size_t mix32(std::uint32_t v) {
    return mulFold(v);
}

// Where two elements' bits differ: none when they are the same double (or
// the same pair of doubles).
inline std::uint64_t bitsDiffer(double a, double b) { return bitsOf(a) ^ bitsOf(b); }
inline std::uint64_t bitsDiffer(const Rcomplex& a, const Rcomplex& b) {
    return bitsDiffer(a.r, b.r) | bitsDiffer(a.i, b.i);
}

// Fixed values for the two kinds of NaN, before mixing.
constexpr std::uint64_t naHashValue = 0x7ff00000000007a2ULL;
constexpr std::uint64_t nanHashValue = 0x7ff8000000000000ULL;
constexpr std::uint64_t negativeZeroBits = 0x8000000000000000ULL;

inline std::size_t dblHash(double v) {
    if (TOLVANE_RARELY(v != v)) {
        // Hash all NAs to one value and all other NaNs to another, whatever
        // their sign or payload bits.
        return isNA(v) ? fmix(naHashValue) : fmix(nanHashValue);
    }
    // Any other double equals only itself bit for bit, so its bits are mixed
    // directly, by one multiply and fold: over the tables' prime bucket
    // counts it spreads integer-valued, decimal and random doubles about as
    // evenly as the finalizer, and rows of small integer-valued doubles
    // still hash apart (hash_props).
    std::uint64_t b = bitsOf(v);
    // -0 equals +0: its bits become +0's, 0, without a branch.
    b = b == negativeZeroBits ? 0 : b;
    return mulFold(b);
}

// dblHash() read from the element's bits alone, with the NaN test and the
// folding of -0 done on the integer: on pairs of doubles this beat the
// trip through a floating-point register (bench/PROFILE.md), and on longer
// rows it did not, its constant being built again for every element.
// Twice the bits drop the sign: above an infinity's is a NaN, 0 is a zero.
TOLVANE_ALWAYS_INLINE std::size_t dblHashInt(const double& v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    const std::uint64_t twice = b << 1;
    if (TOLVANE_RARELY(twice > 0xffe0000000000000ULL))
        return isNA(v) ? fmix(naHashValue) : fmix(nanHashValue);
    b = twice == 0 ? 0 : b;
    return mulFold(b);
}

// One combine step: fold element hash e into the running value h, with the
// shifts held by the process-wide parameters.
inline std::size_t combine(std::size_t h, std::size_t e) {
    return h ^ ((h << lshift) + (h >> rshift) + (e ^ static_cast<std::size_t>(mixConst)));
}

// The combine step with the shifts and the mixing constant as values read
// from the parameters, and with initHash()'s values compiled in: shifts by
// constants cost far fewer instructions than shifts by a count in a
// register.
struct AnyShifts {
    std::size_t mix;
    int l, r;
    std::size_t operator()(std::size_t h, std::size_t e) const {
        return h ^ ((h << l) + (h >> r) + (e ^ mix));
    }
};
// The parameters as initHash() sets them.
constexpr int standardLshift = 6, standardRshift = 2;
constexpr std::uint32_t standardMix = 0x183b2deaU;
struct StandardShifts {
    std::size_t operator()(std::size_t h, std::size_t e) const {
        return h ^ ((h << standardLshift) + (h >> standardRshift) +
                    (e ^ static_cast<std::size_t>(standardMix)));
    }
};
// The same shifts with the mixing constant as read, for the element types
// other than integers: on doubles, complex numbers and bytes a constant
// mix came out slower (bench/PROFILE.md).
struct StandardShiftsReadMix {
    std::size_t mix;
    std::size_t operator()(std::size_t h, std::size_t e) const {
        return h ^ ((h << standardLshift) + (h >> standardRshift) + (e ^ mix));
    }
};
template <typename T>
inline auto standardCombine() {
    if constexpr (std::is_same<T, int>::value) return StandardShifts{};
    else return StandardShiftsReadMix{static_cast<std::size_t>(mixConst)};
}

// True only while a scan runs (ParamsScope) with the standard parameters:
// the view hash then takes them as constants. The flag is tested rather
// than the parameters because the parameters are ints, read again after
// every store of an int (a result, an id) in the scan's loop; outside a
// scan the hash reads them, so code that changes them between scans is
// served.
extern bool standardParams;
struct ParamsScope {
    const bool was = standardParams;
    ParamsScope() {
        standardParams = leftShift() == standardLshift &&
                         rightShift() == standardRshift && mixConst == standardMix;
    }
    ~ParamsScope() { standardParams = was; }
    ParamsScope(const ParamsScope&) = delete;
    ParamsScope& operator=(const ParamsScope&) = delete;
};

template <typename C> inline std::size_t eltHash(int v, C) { return mix32(static_cast<std::uint32_t>(v)); }
// A byte has 256 values, so its mixed hash is read from a table: one load
// per element in place of a multiply and a fold.
struct ByteHashes {
    std::size_t h[256];
    constexpr ByteHashes() : h() {
        for (int v = 0; v < 256; ++v) h[v] = mulFold(static_cast<std::uint64_t>(v));
    }
};
// Internal linkage on purpose: an inline variable would be a GNU-unique
// symbol, which keeps the library from ever being unloaded.
constexpr ByteHashes byteHashes{};
template <typename C> inline std::size_t eltHash(unsigned char v, C) {
    return byteHashes.h[v];
}
template <typename C> inline std::size_t eltHash(double v, C) { return dblHash(v); }
template <typename C> inline std::size_t eltHash(const Rcomplex& v, C c) {
    return c(dblHash(v.r), dblHash(v.i));
}
// Equal strings are one cached CHARSXP, so the reference itself identifies
// the string. Its entropy is in the middle bits of the address, which
// mulFold spreads: all the mixing an aligned pointer needs.
template <typename C> inline std::size_t eltHash(const CharSEXP& v, C) {
    return mulFold(reinterpret_cast<std::uintptr_t>(v.s));
}

// The combine step c over the elements of a unit, last to first. Len is
// the units' length where the caller is compiled for one (2 to 5): the
// steps are then written out, with no loop and no length to read. Len 0
// reads the length and still writes out units of two to five elements.
template <int Len, typename T, typename C>
TOLVANE_ALWAYS_INLINE std::size_t combineElts(const T* const p, const int len,
                                              const std::ptrdiff_t stride, const C c) {
    if constexpr (Len == 0) {
        switch (len) {
        case 2: return combineElts<2>(p, 2, stride, c);
        case 3: return combineElts<3>(p, 3, stride, c);
        case 4: return combineElts<4>(p, 4, stride, c);
        case 5: return combineElts<5>(p, 5, stride, c);
        default: break;
        }
        std::size_t h = 0;
        for (std::ptrdiff_t off = (len - 1) * stride, k = len; k > 0; --k, off -= stride)
            h = c(h, eltHash(p[off], c));
        return h;
    } else {
        static_assert(Len >= 2 && Len <= 5, "written out for two to five elements");
        (void)len;
        if constexpr (Len == 2 && std::is_same<T, double>::value)
            return c(c(0, dblHashInt(p[stride])), dblHashInt(p[0]));
        std::size_t h = c(0, eltHash(p[(Len - 1) * stride], c));
        if constexpr (Len == 5) h = c(h, eltHash(p[3 * stride], c));
        if constexpr (Len >= 4) h = c(h, eltHash(p[2 * stride], c));
        if constexpr (Len >= 3) h = c(h, eltHash(p[stride], c));
        return c(h, eltHash(p[0], c));
    }
}

// Outside a scan with the standard parameters every unit hashes here, out
// of line: one copy of that code rather than a second copy of every
// inlined hash.
template <typename T>
TOLVANE_NOINLINE std::size_t viewHashAnyParams(const T* const p, const int len,
                                               const std::ptrdiff_t stride) {
    return combineElts<0>(p, len, stride,
                          AnyShifts{static_cast<std::size_t>(mixConst), leftShift(), rightShift()});
}

// The view hash, of the table's hasher and of the look-ahead alike, for a
// unit of len elements stride apart from p (Len as in combineElts). The
// scans compiled for one length run only with the standard parameters
// (scanAhead), so their hash tests nothing.
template <int Len = 0, typename T>
TOLVANE_ALWAYS_INLINE std::size_t viewHash(const T* const p, const int len,
                                           const std::ptrdiff_t stride) {
    if (Len > 0 || standardParams) return combineElts<Len>(p, len, stride, standardCombine<T>());
    return viewHashAnyParams(p, len, stride);
}
template <int Len = 0, typename T>
TOLVANE_ALWAYS_INLINE std::size_t viewHash(const rcVec<T>& v) {
    return viewHash<Len>(v.start, v.len, v.eltStride);
}

// The view hashes of the 8 units that start at p[0], ..., p[7], each of len
// elements eltStride apart: 8 consecutive rows. The 8 elements read per
// column share a cache line, and the 8 running values are independent, so
// their work overlaps. Same result as viewHash() on each.
template <typename T>
inline void viewHash8(const T* p, int len, std::ptrdiff_t eltStride, std::size_t* out) {
    if (!standardParams) {
        for (int k = 0; k < 8; ++k) out[k] = viewHashAnyParams(p + k, len, eltStride);
        return;
    }
    const auto c = standardCombine<T>();
    std::size_t h0 = 0, h1 = 0, h2 = 0, h3 = 0, h4 = 0, h5 = 0, h6 = 0, h7 = 0;
    for (std::ptrdiff_t k = len - 1; k >= 0; --k) {
        const T* e = p + k * eltStride;
        h0 = c(h0, eltHash(e[0], c));
        h1 = c(h1, eltHash(e[1], c));
        h2 = c(h2, eltHash(e[2], c));
        h3 = c(h3, eltHash(e[3], c));
        h4 = c(h4, eltHash(e[4], c));
        h5 = c(h5, eltHash(e[5], c));
        h6 = c(h6, eltHash(e[6], c));
        h7 = c(h7, eltHash(e[7], c));
    }
    out[0] = h0; out[1] = h1; out[2] = h2; out[3] = h3;
    out[4] = h4; out[5] = h5; out[6] = h6; out[7] = h7;
}

// The hash of the one unit being inserted, computed ahead of its insertion
// by the look-ahead scan (scan.h: MemoScope and insertUnit() write it; the
// table's hasher below reads it, since the table calls a hasher of a fixed
// type that can be handed nothing else), so that the table's own call of the hasher costs
// nothing and each unit is still hashed once. It answers only for the
// scan's own view standing at that unit (the position is filled in with
// the hash just before the insertion), and the scan clears it on every way
// out, exceptions included.
struct HashMemo {
    const void* view;
    const void* start;
    std::size_t hash;
};
extern HashMemo hashMemo;

// Elements len-1 down to 0 of two units whose elements lie sa and sb apart
// (std::equal_to<rcVec<T>> below).
template <typename T>
inline bool elementsEqual(const T* const pa, const T* const pb, const int len,
                          const std::ptrdiff_t sa, const std::ptrdiff_t sb) {
    std::ptrdiff_t oa = static_cast<std::ptrdiff_t>(len - 1) * sa;
    std::ptrdiff_t ob = static_cast<std::ptrdiff_t>(len - 1) * sb;
    for (int k = len; k > 0; --k, oa -= sa, ob -= sb)
        if (!eltEqual(pa[oa], pb[ob])) return false;
    return true;
}

} // namespace tolvane

namespace std {

// The call operators are deliberately not noexcept: libstdc++ keeps each
// node's hash code only when the hasher may throw (or is marked slow), and
// the engines rely on stored codes both to skip element comparisons and to
// rehash without hashing rows again (table_adapter.h asserts it).
template <typename T>
struct hash<rcVec<T>> {
    std::size_t operator()(const rcVec<T>& v) const {
#ifdef TOLVANE_WANT_LOOKAHEAD
        const tolvane::HashMemo& m = tolvane::hashMemo;
        if (&v == m.view && v.start == m.start) return m.hash;
#endif
        return tolvane::viewHash(v);
    }
};

// Compares from the last element to the first and stops at the first
// difference. Lengths are not compared: every view of one table has the
// units' length. Strides are each view's own, since the matching routine
// puts views of two matrices of different heights in one table.
// Integer and byte units of up to five elements are compared without a
// loop: on rows of four bytes the loop's counting took half of the
// comparison's instructions. So are the bits of such units of doubles and
// complex numbers, since equal bits are an equal element: the element rule
// is needed only where some bits differ (a difference, a -0, a NaN's
// payload), and a table of few rows finds its rows equal at nearly every
// insertion. Strings and longer units keep the loop, which keeps the
// library small (the unrolled forms are inlined into every table).
template <typename T>
struct equal_to<rcVec<T>> {
    bool operator()(const rcVec<T>& a, const rcVec<T>& b) const {
        using tolvane::eltEqual;
        const std::ptrdiff_t sa = a.eltStride, sb = b.eltStride;
        const T* const pa = a.start;
        const T* const pb = b.start;
        if constexpr (std::is_same<T, int>::value || std::is_same<T, unsigned char>::value) {
            switch (a.len) {
            case 5: if (!eltEqual(pa[4 * sa], pb[4 * sb])) return false; [[fallthrough]];
            case 4: if (!eltEqual(pa[3 * sa], pb[3 * sb])) return false; [[fallthrough]];
            case 3: if (!eltEqual(pa[2 * sa], pb[2 * sb])) return false; [[fallthrough]];
            case 2: if (!eltEqual(pa[sa], pb[sb])) return false; [[fallthrough]];
            case 1: return eltEqual(pa[0], pb[0]);
            default: break;
            }
        }
        if constexpr (std::is_same<T, double>::value || std::is_same<T, Rcomplex>::value) {
            using tolvane::bitsDiffer;
            std::uint64_t d = 0;
            switch (a.len) {
            case 5: d |= bitsDiffer(pa[4 * sa], pb[4 * sb]); [[fallthrough]];
            case 4: d |= bitsDiffer(pa[3 * sa], pb[3 * sb]); [[fallthrough]];
            case 3: d |= bitsDiffer(pa[2 * sa], pb[2 * sb]); [[fallthrough]];
            case 2: d |= bitsDiffer(pa[sa], pb[sb]); [[fallthrough]];
            case 1:
                d |= bitsDiffer(pa[0], pb[0]);
                if (d == 0) return true;
                break;
            default: break;
            }
        }
        // Views of one matrix share their stride; the loop then steps one
        // offset instead of two.
        if (sa == sb) return tolvane::elementsEqual(pa, pb, a.len, sa, sa);
        return tolvane::elementsEqual(pa, pb, a.len, sa, sb);
    }
};

} // namespace std

#endif
