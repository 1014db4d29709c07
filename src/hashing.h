// Element types, the row/column view, and the hash and equality that the
// engines' tables use to compare views.
#ifndef TOLVANE_HASHING_H
#define TOLVANE_HASHING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

// Hash parameters, set once by initHash() while the library initialises.
extern "C" {
extern int lshift;
extern int rshift;
int initHash(void);
}
// Shared by every translation unit of the library but not exported from it.
#if defined(__GNUC__) && !defined(_WIN32)
#define TOLVANE_INTERNAL __attribute__((visibility("hidden")))
#else
#define TOLVANE_INTERNAL
#endif
extern std::uint32_t mixConst TOLVANE_INTERNAL;

// One reference to a cached R string. Laid out exactly like a SEXP, so an
// array of them is an array of string references.
struct CharSEXP {
    SEXP s;
    CharSEXP() : s(NA_STRING) {}
    CharSEXP(SEXP s_) : s(s_) {}
    CharSEXP& operator=(SEXP s_) { s = s_; return *this; }
};
static_assert(sizeof(CharSEXP) == sizeof(SEXP), "CharSEXP must be one SEXP");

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

namespace tolvane {

// Opt-outs: TOLVANE_NO_FASTHASH hashes doubles through std::hash and
// strings through R_CHAR(), as the first release did; TOLVANE_NO_LOOKAHEAD
// drops the memo below along with the look-ahead scan that fills it.

// R's NA is the NaN whose low 32 bits are 1954; this is R_IsNA()'s own test,
// inlined because the hash asks it of every NaN it meets.
inline bool isNA(double v) {
#ifndef TOLVANE_NO_FASTHASH
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return v != v && static_cast<std::uint32_t>(b) == 1954u;
#else
    return R_IsNA(v);
#endif
}
inline bool isNaNnotNA(double v) { return v != v && !isNA(v); }

// Equality of single elements.
// we want all NaNs except NA equal, and all NAs equal; +0 and -0 are equal.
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

// Fixed values for the two kinds of NaN, before mixing.
constexpr std::uint64_t naHashValue = 0x7ff00000000007a2ULL;
constexpr std::uint64_t nanHashValue = 0x7ff8000000000000ULL;

inline std::size_t dblHash(double v) {
    if (v != v) {
        // Hash all NAs to one value and all other NaNs to another, whatever
        // their sign or payload bits.
        return isNA(v) ? fmix(naHashValue) : fmix(nanHashValue);
    }
    // Treat positive and negative zero as equivalent.
    if (v == 0.0) return 0;
#ifndef TOLVANE_NO_FASTHASH
    // Any other double equals only itself bit for bit, so its bits are mixed
    // directly.
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return fmix(b);
#else
    return fmix(std::hash<double>{}(v));
#endif
}

// One combine step: fold element hash e into the running value h.
inline std::size_t combine(std::size_t h, std::size_t e) {
    return h ^ ((h << lshift) + (h >> rshift) + (e ^ static_cast<std::size_t>(mixConst)));
}

inline std::size_t eltHash(int v) { return fmix(static_cast<std::size_t>(v)); }
inline std::size_t eltHash(unsigned char v) { return fmix(v); }
inline std::size_t eltHash(double v) { return dblHash(v); }
inline std::size_t eltHash(const Rcomplex& v) {
    return combine(dblHash(v.r), dblHash(v.i));
}
// Equal strings are one cached CHARSXP, so the reference itself identifies
// the string.
inline std::size_t eltHash(const CharSEXP& v) {
#ifndef TOLVANE_NO_FASTHASH
    return fmix(reinterpret_cast<std::uintptr_t>(v.s));
#else
    return fmix(reinterpret_cast<std::uintptr_t>(R_CHAR(v.s)));
#endif
}

// The view hash: the combine step over the elements, last to first.
template <typename T>
inline std::size_t viewHash(const rcVec<T>& v) {
    std::size_t h = 0;
    for (int k = v.len - 1; k >= 0; --k) h = combine(h, eltHash(v[k]));
    return h;
}

// The view hash of 8 units at once: v and the units `step`, 2 `step`, ...
// elements after it. For rows, whose elements lie a column apart, the 8
// elements read per column share a cache line, and the 8 running values are
// independent, so the work overlaps. Same result as viewHash() on each.
template <typename T>
inline void viewHash8(const rcVec<T>& v, std::ptrdiff_t step, std::size_t* out) {
    std::size_t h0 = 0, h1 = 0, h2 = 0, h3 = 0, h4 = 0, h5 = 0, h6 = 0, h7 = 0;
    for (int k = v.len - 1; k >= 0; --k) {
        const T* p = &v[k];
        h0 = combine(h0, eltHash(p[0]));
        h1 = combine(h1, eltHash(p[step]));
        h2 = combine(h2, eltHash(p[2 * step]));
        h3 = combine(h3, eltHash(p[3 * step]));
        h4 = combine(h4, eltHash(p[4 * step]));
        h5 = combine(h5, eltHash(p[5 * step]));
        h6 = combine(h6, eltHash(p[6 * step]));
        h7 = combine(h7, eltHash(p[7 * step]));
    }
    out[0] = h0; out[1] = h1; out[2] = h2; out[3] = h3;
    out[4] = h4; out[5] = h5; out[6] = h6; out[7] = h7;
}

// The hash of the one unit being inserted, computed ahead of its insertion
// by the look-ahead scan, so that the table's own call of the hasher costs
// nothing. Set just before that unit's insertion and cleared just after it,
// exceptions included; it answers only for that view at that position.
template <typename T>
struct HashMemo {
    const rcVec<T>* view;
    const T* start;
    std::size_t hash;
};
template <typename T>
inline HashMemo<T> hashMemo{};

} // namespace tolvane

namespace std {

// The call operators are deliberately not noexcept: libstdc++ keeps each
// node's hash code only when the hasher may throw (or is marked slow), and
// the engines rely on stored codes both to skip element comparisons and to
// rehash without hashing rows again.
template <typename T>
struct hash<rcVec<T>> {
    std::size_t operator()(const rcVec<T>& v) const {
#ifndef TOLVANE_NO_LOOKAHEAD
        const tolvane::HashMemo<T>& m = tolvane::hashMemo<T>;
        if (&v == m.view && v.start == m.start) return m.hash;
#endif
        return tolvane::viewHash(v);
    }
};

// Compares from the last element to the first and stops at the first
// difference. Lengths are not compared: within one call every view comes
// from the same matrix and margin.
template <typename T>
struct equal_to<rcVec<T>> {
    bool operator()(const rcVec<T>& a, const rcVec<T>& b) const {
        for (int k = a.len - 1; k >= 0; --k)
            if (!tolvane::eltEqual(a[k], b[k])) return false;
        return true;
    }
};

} // namespace std

#endif
