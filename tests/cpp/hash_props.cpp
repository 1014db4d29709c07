// Checks the view hash directly: equal views hash alike, NA and NaN hash
// apart, a length-0 view hashes to 0, and rows of small integers (as ints or
// doubles) do not collide.
// Built against the package's sources and run by test-hashing.R with an
// embedded R, which provides NA_STRING and the string cache.
#include <Rembedded.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "hashing.h"
#include "check.h"

static double fromBits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

template <typename T>
static std::size_t hashOf(const T* v, int len) {
    rcVec<T> r{v, len, 1, len, 1};
    return std::hash<rcVec<T>>{}(r);
}
template <typename T>
static bool equalViews(const T* a, const T* b, int len) {
    rcVec<T> ra{a, len, 1, len, 1}, rb{b, len, 1, len, 1};
    return std::equal_to<rcVec<T>>{}(ra, rb);
}

// R's NA and NaN, read once R is up; the other payloads from their bits.
static double na, nan1;
static const double na2 = fromBits(0xfff00000000007a2ULL), na3 = fromBits(0x7ff80000000007a2ULL);
static const double nan2 = fromBits(0xfff8000000000000ULL), nan3 = fromBits(0x7ff8000000000123ULL);

// Equal double views hash alike: -0/+0, every NA, every NaN payload.
static void equalDoubles() {
    CHECKS("equal doubles hash alike");
    const double pz[] = {1.0, 0.0}, nz[] = {1.0, -0.0};
    CHECK(equalViews(pz, nz, 2) && hashOf(pz, 2) == hashOf(nz, 2));
    const double nas[] = {na, na2, na3};
    const double nans[] = {nan1, nan2, nan3};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            CHECK(equalViews(&nas[i], &nas[j], 1) && hashOf(&nas[i], 1) == hashOf(&nas[j], 1));
            CHECK(equalViews(&nans[i], &nans[j], 1) && hashOf(&nans[i], 1) == hashOf(&nans[j], 1));
            // NA and NaN are different elements and hash apart.
            CHECK(!equalViews(&nas[i], &nans[j], 1) && hashOf(&nas[i], 1) != hashOf(&nans[j], 1));
        }
}

// Complex parts follow the double rule.
static void complexParts() {
    CHECKS("complex parts follow the double rule");
    Rcomplex c1[] = {{na, 0.0}}, c2[] = {{na2, -0.0}}, c3[] = {{1.0, nan1}}, c4[] = {{1.0, na}};
    CHECK(equalViews(c1, c2, 1) && hashOf(c1, 1) == hashOf(c2, 1));
    CHECK(!equalViews(c3, c4, 1) && hashOf(c3, 1) != hashOf(c4, 1));
}

// The same CHARSXP, reached twice through the cache, hashes alike; NA
// strings equal each other and differ from the text "NA".
static void stringReferences() {
    CHECKS("strings hash by their cached reference");
    SEXP a = Rf_protect(Rf_mkChar("abc"));
    SEXP a2 = Rf_protect(Rf_mkChar("abc"));
    SEXP b = Rf_protect(Rf_mkChar("NA"));
    CharSEXP s1[] = {a, NA_STRING}, s2[] = {a2, CharSEXP()}, s3[] = {a, b};
    CHECK(a == a2);
    CHECK(equalViews(s1, s2, 2) && hashOf(s1, 2) == hashOf(s2, 2));
    CHECK(!equalViews(s1, s3, 2));
    Rf_unprotect(3);
}

// A view of length 0 hashes to 0 for every element type.
static void emptyViews() {
    CHECKS("empty views hash to 0");
    const double dv[] = {1.0, 0.0};
    const Rcomplex cv[] = {{na, 0.0}};
    const CharSEXP sv[] = {CharSEXP(NA_STRING)};
    CHECK(hashOf(dv, 0) == 0 && hashOf(cv, 0) == 0 && hashOf(sv, 0) == 0);
    const int iv[] = {1, 2};
    const unsigned char rv[] = {0x61, 0x62, 0x63};
    CHECK(hashOf(iv, 0) == 0 && hashOf(rv, 0) == 0);
}

// Element order matters: (1, 2) and (2, 1) hash apart.
static void elementOrder() {
    CHECKS("element order matters");
    const int iv[] = {1, 2}, iv2[] = {2, 1};
    CHECK(hashOf(iv, 2) != hashOf(iv2, 2));
}

// Rows of two small ids all get their own hash value.
static void smallIdsApart() {
    CHECKS("distinct small ids and whole doubles hash apart");
    std::unordered_set<std::size_t> seen;
    int pair[2];
    for (pair[0] = 1; pair[0] <= 1000; ++pair[0])
        for (pair[1] = 1; pair[1] <= 1000; ++pair[1]) seen.insert(hashOf(pair, 2));
    CHECK(seen.size() == 1000000u);
    // So do rows of integer-valued doubles, whose low bits are all zero:
    // two columns of 1 to 1000, and four of 0 to 31 (a mix without its fold
    // or without its multiply collides on both).
    seen.clear();
    double dpair[2];
    for (dpair[0] = 1; dpair[0] <= 1000; ++dpair[0])
        for (dpair[1] = 1; dpair[1] <= 1000; ++dpair[1]) seen.insert(hashOf(dpair, 2));
    CHECK(seen.size() == 1000000u);
    seen.clear();
    for (int r = 0; r < (1 << 20); ++r) {
        const double quad[] = {double(r & 31), double((r >> 5) & 31), double((r >> 10) & 31),
                               double(r >> 15)};
        seen.insert(hashOf(quad, 4));
    }
    CHECK(seen.size() == std::size_t(1) << 20);
}

// Hash quality beyond integers and whole numbers: rows of two strings
// from 1,000 distinct ones, and rows of two doubles with two decimals
// (and of doubles from rnorm()-like values), each get their own hash
// value and fill a prime number of buckets about as a random hash would
// (1 - 1/e of them when there are as many buckets as rows).
static void stringsAndFractions() {
    CHECKS("strings and fractional doubles hash apart and spread");
    const auto spread = [](const std::vector<std::size_t>& hs) {
        const std::size_t buckets = 1000003;   // a prime, about one a row
        std::vector<char> used(buckets, 0);
        for (std::size_t h : hs) used[h % buckets] = 1;
        std::size_t n = 0;
        for (char u : used) n += u;
        return static_cast<double>(n) / static_cast<double>(hs.size() < buckets ? hs.size() : buckets);
    };
    std::vector<SEXP> strs;
    SEXP keep = Rf_protect(Rf_allocVector(STRSXP, 1000));
    for (int k = 0; k < 1000; ++k) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "s%04d", k);
        SET_STRING_ELT(keep, k, Rf_mkChar(buf));
        strs.push_back(STRING_ELT(keep, k));
    }
    std::vector<std::size_t> hs;
    for (SEXP a : strs)
        for (SEXP b : strs) {
            const CharSEXP row[] = {CharSEXP(a), CharSEXP(b)};
            hs.push_back(hashOf(row, 2));
        }
    CHECK(std::unordered_set<std::size_t>(hs.begin(), hs.end()).size() == hs.size());
    CHECK(spread(hs) > 0.6);
    Rf_unprotect(1);
    hs.clear();
    for (int a = -500; a < 500; ++a)
        for (int b = -500; b < 500; ++b) {
            const double row[] = {a / 100.0, b / 100.0};
            hs.push_back(hashOf(row, 2));
        }
    CHECK(std::unordered_set<std::size_t>(hs.begin(), hs.end()).size() == hs.size());
    CHECK(spread(hs) > 0.6);
    hs.clear();
    std::uint64_t state = 12345;
    for (int k = 0; k < 1000000; ++k) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double row[] = {static_cast<double>(state >> 11) * 0x1p-53 - 0.5, 0.25};
        hs.push_back(hashOf(row, 2));
    }
    CHECK(std::unordered_set<std::size_t>(hs.begin(), hs.end()).size() == hs.size());
    CHECK(spread(hs) > 0.6);
}

// Shifts other than the ones initHash() sets take the general combine
// step, which must give what combine() gives.
static void otherShifts() {
    CHECKS("other shifts take the general combine step");
    const int sl = lshift, sr = rshift;
    lshift = 5; rshift = 3;
    const int row[] = {7, -2, 1 << 30, 0};
    std::size_t h = 0;
    for (int k = 3; k >= 0; --k) h = tolvane::combine(h, tolvane::mix32(static_cast<std::uint32_t>(row[k])));
    CHECK(hashOf(row, 4) == h);
    lshift = sl; rshift = sr;
    h = 0;
    for (int k = 3; k >= 0; --k) h = tolvane::combine(h, tolvane::mix32(static_cast<std::uint32_t>(row[k])));
    CHECK(hashOf(row, 4) == h);
}

// A byte's element hash is read from a table: it must be the mixed
// value of every byte.
static void byteTable() {
    CHECKS("the byte table holds every byte's mix");
    const tolvane::AnyShifts c{static_cast<std::size_t>(mixConst), lshift, rshift};
    bool same = true;
    for (int b = 0; b < 256; ++b)
        same = same && tolvane::eltHash(static_cast<unsigned char>(b), c) ==
                           tolvane::mix32(static_cast<std::uint32_t>(b));
    CHECK(same);
}

// The view hash writes out units of two to five elements and, in a scan,
// takes the standard parameters as constants; every length, stride and
// element type must give the combine step's value either way.
static void shortHashes() {
    CHECKS("written-out and constant-parameter hashes agree with the combine step");
    const double dv[] = {1.5, -0.0, na, nan2, 3.0, 1e300, -7.25, 0.1, na3, 2.0, 5.0, 6.0,
                         8.0, 9.0, 10.0, 11.0, 12.0, 13.0};
    const int ivs[] = {7, -2, 1 << 30, 0, NA_INTEGER, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const unsigned char rvs[] = {1, 255, 0, 7, 9, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17};
    Rcomplex cv[18];
    CharSEXP sv[18];
    SEXP strs = Rf_protect(Rf_allocVector(STRSXP, 18));
    for (int k = 0; k < 18; ++k) {
        cv[k].r = dv[k];
        cv[k].i = dv[17 - k];
        char buf[8];
        std::snprintf(buf, sizeof buf, "s%d", k % 5);
        SET_STRING_ELT(strs, k, k == 4 ? NA_STRING : Rf_mkChar(buf));
        sv[k] = STRING_ELT(strs, k);
    }
    auto agrees = [](const auto* x, int len, int stride) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(x)>>;
        rcVec<T> v{x, len, stride, 1, 1};
        const tolvane::AnyShifts c{static_cast<std::size_t>(mixConst), lshift, rshift};
        std::size_t h = 0;
        for (int k = len - 1; k >= 0; --k) h = tolvane::combine(h, tolvane::eltHash(x[k * stride], c));
        const bool same = std::hash<rcVec<T>>{}(v) == h && tolvane::viewHash(v) == h;
        // In a scan with initHash()'s parameters they are constants.
        const tolvane::ParamsScope scan;
        return same && tolvane::standardParams && std::hash<rcVec<T>>{}(v) == h;
    };
    // Pairs of doubles read their bits as integers: every pair of
    // values at the edges of the NaN and zero tests, both ways round.
    const double edges[] = {1.5, 0.0, -0.0, na, na2, na3, nan1, nan2, nan3, R_PosInf, R_NegInf,
                            fromBits(0x7ff0000000000001ULL), fromBits(0xfff0000000000001ULL),
                            fromBits(1), fromBits(0x8000000000000001ULL), 1.7976931348623157e308};
    for (double a : edges)
        for (double b : edges) {
            const double pair[] = {a, b};
            CHECK(agrees(pair, 2, 1));
        }
    for (int len = 1; len <= 6; ++len)
        for (int stride = 1; stride <= 3; ++stride) {
            CHECK(agrees(ivs, len, stride));
            CHECK(agrees(dv, len, stride));
            CHECK(agrees(cv, len, stride));
            CHECK(agrees(rvs, len, stride));
            CHECK(agrees(sv, len, stride));
        }
    Rf_unprotect(1);
}

// The equality reads every element of a view and nothing else: views
// that differ in any one element compare unequal, either way round, and
// a difference between the elements of a strided view goes unseen; an
// element that equals another by R's rule but not bit for bit (-0, NA
// and NaN payloads) leaves the views equal wherever it is. Integer and
// byte units of up to five elements take a comparison without a loop,
// doubles and complex numbers their bits first, the other lengths and
// types the loop.
static void equalityReadsAll() {
    CHECKS("equality reads every element and nothing else");
    auto comparesAll = [](auto one, auto other, bool alike = false) {
        using T = decltype(one);
        const std::equal_to<rcVec<T>> eq;
        bool ok = true;
        for (int len = 1; len <= 6; ++len)
            for (int stride = 1; stride <= 3; ++stride) {
                std::vector<T> a(static_cast<std::size_t>(len) * stride, one), b = a;
                const rcVec<T> ra{a.data(), len, stride, 1, 1}, rb{b.data(), len, stride, 1, 1};
                ok = ok && eq(ra, rb);
                for (int k = 0; k < len; ++k) {
                    b[k * stride] = other;
                    ok = ok && eq(ra, rb) == alike && eq(rb, ra) == alike;
                    b[k * stride] = one;
                }
                if (stride > 1) {
                    b[1] = other;
                    ok = ok && eq(ra, rb);
                }
            }
        return ok;
    };
    CHECK(comparesAll(7, 8));
    CHECK(comparesAll(static_cast<unsigned char>(7), static_cast<unsigned char>(200)));
    CHECK(comparesAll(1.5, 2.5));
    CHECK(comparesAll(1.5, 1.5 + 0x1p-52));
    CHECK(comparesAll(na, nan1));
    CHECK(comparesAll(0.0, -0.0, true));
    CHECK(comparesAll(na, na2, true));
    CHECK(comparesAll(nan3, nan2, true));
    auto cplx = [](double r, double i) {
        Rcomplex z;
        z.r = r;
        z.i = i;
        return z;
    };
    CHECK(comparesAll(cplx(1.0, 2.0), cplx(1.0, 3.0)));
    CHECK(comparesAll(cplx(na, 0.0), cplx(nan1, 0.0)));
    CHECK(comparesAll(cplx(-0.0, nan1), cplx(0.0, nan3), true));
}

int main() {
    char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-echo";
    char* argv[] = {arg0, arg1, arg2, arg3};
    Rf_initEmbeddedR(4, argv);
    CHECK(initHash() == 1);
    CHECK(lshift == 6 && rshift == 2);
    na = NA_REAL;
    nan1 = R_NaN;
    CHECK(R_IsNA(na2) && R_IsNA(na3) && R_IsNaN(nan2) && R_IsNaN(nan3));

    equalDoubles();
    complexParts();
    stringReferences();
    emptyViews();
    elementOrder();
    smallIdsApart();
    stringsAndFractions();
    otherShifts();
    byteTable();
    shortHashes();
    equalityReadsAll();

    CHECKS("done");
    std::printf("%s: %d failures\n", failures ? "hash-props-failed" : "hash-props-ok", failures);
    Rf_endEmbeddedR(0);
    return failures != 0;
}
