// The container's own cost: a bare loop of one insert-if-absent per row on a
// std::unordered_set of strided row views, with the same element mixing and
// combine step as the package's hasher, the row length compiled in, a flag
// written per row, and nothing else (no R, no look-ahead, no arena). Since
// the engines keep this container, it bounds how fast they can get on
// shapes where the table stays in the caches. Run with `make floor`; with
// arguments TYPE ROWS COLS DISTINCT ROUNDS [FILE HELD] (TYPE int or double;
// rows drawn from DISTINCT random rows, or all distinct when it is 0) it
// prints two medians in ns per row of one such shape, for bench/grid.R:
// with other work between the rounds, then with the rounds back to back.
// bench/grid.R also gives the FILE that holds its own matrix (the column-
// major elements, as writeBin() writes them), which is then scanned instead
// of rows drawn here, and the most entries (HELD) that the engine's table
// has held in its process, to which the set is grown first: the engines
// keep their bucket array from call to call, and on a table of a few rows
// which rows share a bucket decides much of the cost.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

template <typename T>
struct View {
    const T* start;
    int len;
    int eltStride;
};

// An element's bits: 32 of an int, 64 of a double (a -0 made 0, as the
// package's hash does).
inline std::uint64_t bits(int e) { return static_cast<std::uint32_t>(e); }
inline std::uint64_t bits(unsigned char e) { return e; }
inline std::uint64_t bits(double e) {
    std::uint64_t b;
    e += 0.0;
    std::memcpy(&b, &e, sizeof b);
    return b;
}

// Len is the rows' length.
template <typename T, int Len>
struct Hash {
    std::size_t operator()(const View<T>& v) const {
        std::size_t h = 0;
        const std::size_t mix = 0x183b2dea;   // the package's, set by initHash()
        for (std::ptrdiff_t k = Len - 1; k >= 0; --k) {
            std::uint64_t e = bits(v.start[k * v.eltStride]);
            e *= 0x9e3779b97f4a7c15ULL;
            e ^= e >> 32;
            h = h ^ ((h << 6) + (h >> 2) + (e ^ mix));
        }
        return h;
    }
};

template <typename T, int Len>
struct Equal {
    bool operator()(const View<T>& a, const View<T>& b) const {
        for (std::ptrdiff_t k = Len - 1; k >= 0; --k)
            if (a.start[k * a.eltStride] != b.start[k * b.eltStride]) return false;
        return true;
    }
};

// Other work between two rounds: a sort of random numbers, whose branches
// no predictor can learn and whose 64 KB leave the level 1 cache to it. The
// R bench runs a garbage collection and the other tools between two calls
// of one tool; without anything between them, rounds of 10,000 rows ran
// twice as fast as the same rows in a longer scan, the branch predictor
// having learnt the rounds' sequence (bench/PROFILE.md).
void otherWork(std::mt19937& g) {
    static std::vector<std::uint32_t> v(16384);
    for (auto& e : v) e = g();
    std::sort(v.begin(), v.end());
    volatile std::uint32_t keep = v[v.size() / 2];
    (void)keep;
}

// Median ns per row of `rounds` scans of the n x len column-major matrix x
// into `set`, which is emptied after each scan and keeps its bucket array;
// with otherWork() before each scan when `between`.
template <typename T, typename Set>
double scan(Set& set, const std::vector<T>& x, int n, int len, int rounds, bool between = false) {
    std::vector<int> out(n);
    std::vector<double> ns;
    std::mt19937 g(5);
    for (int r = 0; r < rounds; ++r) {
        if (between) otherWork(g);
        const auto t0 = std::chrono::steady_clock::now();
        View<T> v{x.data(), len, n};
        for (int i = 0; i < n; ++i, ++v.start) out[i] = !set.insert(v).second;
        const auto t1 = std::chrono::steady_clock::now();
        ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
        set.erase(set.begin(), set.end());
    }
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2];
}

// One scan into an empty set, as a first call of a session meets it: ns a
// row, the time of the insertions that rehashed the table, and the share
// of links in the nodes' list that point more than 4 KB away, just before
// the last rehash. A rehash walks that list, so each such link is a miss
// that no prefetch can start early.
struct Growth { double ns, rehashSeconds, farLinks; int rehashes; };
template <typename Set>
Growth growFresh(Set& set, const std::vector<int>& x, int n) {
    using clock = std::chrono::steady_clock;
    std::vector<int> out(n);
    Growth r{0, 0, 0, 0};
    View<int> v{x.data(), 2, n};
    clock::duration looking{};
    const auto t0 = clock::now();
    for (int i = 0; i < n; ++i, ++v.start) {
        if (set.size() + 1 <= set.bucket_count() * set.max_load_factor()) {
            out[i] = !set.insert(v).second;
            continue;
        }
        if (4 * set.size() > static_cast<std::size_t>(n)) {
            // One of the last rehashes (the last one's figure is kept),
            // looked at outside the timing.
            const auto m0 = clock::now();
            std::size_t far = 0;
            const char* prev = nullptr;
            for (const auto& e : set) {
                const char* p = reinterpret_cast<const char*>(&e);
                if (prev && (p - prev > 4096 || prev - p > 4096)) ++far;
                prev = p;
            }
            r.farLinks = static_cast<double>(far) / static_cast<double>(set.size());
            looking += clock::now() - m0;
        }
        const auto a = clock::now();
        out[i] = !set.insert(v).second;
        r.rehashSeconds += std::chrono::duration<double>(clock::now() - a).count();
        ++r.rehashes;
    }
    r.ns = std::chrono::duration<double, std::nano>(clock::now() - t0 - looking).count() / n;
    return r;
}

// Values from `from` to from + values - 1, as sample.int() or as.raw() give.
template <typename T>
std::vector<T> randomMatrix(std::mt19937& g, std::size_t size, unsigned values, unsigned from) {
    std::vector<T> x(size);
    for (auto& e : x) e = static_cast<T>(from + g() % values);
    return x;
}

void report(const char* what, double ns, std::size_t buckets) {
    std::printf("%-42s %5.1f ns/row (%zu buckets)\n", what, ns, buckets);
}

// The medians of one grid shape, with other work between the rounds and
// back to back.
struct Medians { double between, backToBack; };

// One grid shape: rows drawn from a pool of `distinct` random rows (every
// row random when distinct is 0), as bench/grid.R draws them; a set grown
// by a first scan, as the engines keep their bucket array from call to
// call, then the medians of the rounds.
template <typename T, int Len>
Medians gridShape(int n, unsigned distinct, int rounds, const char* file, long held) {
    std::vector<T> x(static_cast<std::size_t>(n) * Len);
    if (file) {
        std::FILE* f = std::fopen(file, "rb");
        if (!f || std::fread(x.data(), sizeof(T), x.size(), f) != x.size()) {
            std::fprintf(stderr, "cannot read %zu elements from %s\n", x.size(), file);
            std::exit(1);
        }
        std::fclose(f);
    } else {
        std::mt19937 g(1);
        auto value = [&] { return static_cast<T>(g() % (1u << 30)); };
        const std::size_t pool = distinct ? distinct : static_cast<std::size_t>(n);
        std::vector<T> p(pool * Len);
        for (auto& e : p) e = value();
        for (int i = 0; i < n; ++i) {
            const std::size_t r = distinct ? g() % distinct : static_cast<std::size_t>(i);
            for (int k = 0; k < Len; ++k) x[static_cast<std::size_t>(k) * n + i] = p[k * pool + r];
        }
    }
    std::unordered_set<View<T>, Hash<T, Len>, Equal<T, Len>> set;
    if (held > 0) {
        // The bucket array that `held` entries grow, as the container's own
        // policy grows it whatever the entries are: rows of one value
        // repeated (a stride of 0), so that this takes `held` values
        // whatever the row length.
        std::vector<T> grow(static_cast<std::size_t>(held));
        for (std::size_t k = 0; k < grow.size(); ++k) grow[k] = static_cast<T>(k);
        for (const T& e : grow) set.insert(View<T>{&e, Len, 0});
        set.erase(set.begin(), set.end());
    }
    scan(set, x, n, Len, 1);
    const double between = scan(set, x, n, Len, rounds, true);
    return {between, scan(set, x, n, Len, rounds)};
}

template <typename T>
Medians gridOf(int n, int cols, unsigned distinct, int rounds, const char* file, long held) {
    switch (cols) {
    case 2: return gridShape<T, 2>(n, distinct, rounds, file, held);
    case 3: return gridShape<T, 3>(n, distinct, rounds, file, held);
    case 4: return gridShape<T, 4>(n, distinct, rounds, file, held);
    case 5: return gridShape<T, 5>(n, distinct, rounds, file, held);
    case 50: return gridShape<T, 50>(n, distinct, rounds, file, held);
    default: return {-1, -1};
    }
}

int main(int argc, char** argv) {
    if (argc == 6 || argc == 8) {
        const int n = std::atoi(argv[2]), cols = std::atoi(argv[3]), rounds = std::atoi(argv[5]);
        const unsigned distinct = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
        const char* file = argc == 8 ? argv[6] : nullptr;
        const long held = argc == 8 ? std::atol(argv[7]) : 0;
        const Medians ns = std::string(argv[1]) == "double"
                               ? gridOf<double>(n, cols, distinct, rounds, file, held)
                               : gridOf<int>(n, cols, distinct, rounds, file, held);
        if (ns.between < 0) {
            std::fprintf(stderr, "columns must be 2, 3, 4, 5 or 50\n");
            return 1;
        }
        std::printf("%.2f\n%.2f\n", ns.between, ns.backToBack);
        return 0;
    }
    std::mt19937 g(1);
    const int n = 1000000;

    // 1e6 rows of 2 ints drawn from 1 to 4: 16 groups.
    const std::vector<int> few = randomMatrix<int>(g, 2 * std::size_t(n), 4, 1);
    std::unordered_set<View<int>, Hash<int, 2>, Equal<int, 2>> ints;
    double ns = scan(ints, few, n, 2, 15);
    report("1e6 x 2 int, 16 groups, fresh table:", ns, ints.bucket_count());
    // A large earlier call leaves a large bucket array, in which every group
    // gets a bucket of its own.
    const int m = 2000000;
    const std::vector<int> big = randomMatrix<int>(g, 2 * std::size_t(m), 1u << 30, 1);
    scan(ints, big, m, 2, 1);
    ns = scan(ints, few, n, 2, 15);
    report("1e6 x 2 int, 16 groups, after 2e6 rows:", ns, ints.bucket_count());

    // 1e6 rows of 4 raw bytes drawn from 0 to 15: 65,536 distinct rows, in
    // a table grown by a first scan.
    const std::vector<unsigned char> raw =
        randomMatrix<unsigned char>(g, 4 * std::size_t(n), 16, 0);
    std::unordered_set<View<unsigned char>, Hash<unsigned char, 4>, Equal<unsigned char, 4>> raws;
    scan(raws, raw, n, 4, 1);
    ns = scan(raws, raw, n, 4, 21);
    report("1e6 x 4 raw, 65,536 distinct, grown:", ns, raws.bucket_count());

    // 1e7 rows of 2 random ints, all but a few distinct: the first scan
    // grows the table from nothing through the container's own rehashes, as
    // an engine's first call of a session does; later scans find the grown
    // bucket array.
    const int big7 = 10000000;
    const std::vector<int> rnd = randomMatrix<int>(g, 2 * std::size_t(big7), 1u << 30, 1);
    std::unordered_set<View<int>, Hash<int, 2>, Equal<int, 2>> fresh;
    const Growth grown = growFresh(fresh, rnd, big7);
    report("1e7 x 2 int, random, fresh table:", grown.ns, fresh.bucket_count());
    std::printf("  of which %.2f s in the %d insertions that rehashed; before the last, %.0f %%\n"
                "  of the nodes' list links led more than 4 KB away\n",
                grown.rehashSeconds, grown.rehashes, 100 * grown.farLinks);
    fresh.erase(fresh.begin(), fresh.end());
    ns = scan(fresh, rnd, big7, 2, 3);
    report("1e7 x 2 int, random, grown:", ns, fresh.bucket_count());
    return 0;
}
