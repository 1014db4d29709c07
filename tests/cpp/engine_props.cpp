// Checks the engines' memory directly: the arena's chunks, the state every
// call leaves behind (no entry, no chunk, no memo, every bucket slot empty,
// so nothing a later look-ahead reads can point into released memory),
// results against an independent reference while the table grows, tiny
// calls after big ones, and a failure of every block allocation a call
// makes (arena chunks and bucket arrays, small and huge). Built with
// TOLVANE_TESTING against the package's sources by test-storage.R, with an
// embedded R for NA_STRING and the string cache.
#include <Rembedded.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__unix__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "engines.h"
#include "matching.h"
#include "check.h"

// The state every engine method must leave: no entry, no arena chunk, no
// memo, and, where the bucket array can be reached, every slot empty.
template <typename Tag, typename Table>
static bool leftEmpty(const Table& table) {
    const tolvane::Arena& a = tolvane::arenaOf<Tag>();
    bool ok = table.size() == 0 && a.last == nullptr && a.cur == 0 &&
              tolvane::hashMemo.view == nullptr;
    if (a.buckets && a.nBuckets == table.bucket_count()) {
        void* const* slots = static_cast<void* const*>(a.buckets);
        for (std::size_t k = 0; k < a.nBuckets; ++k) ok = ok && slots[k] == nullptr;
    }
    return ok;
}
#define CHECK_EMPTY_SET(e) CHECK((leftEmpty<SetNodes<int>>((e).vecSet)))
#define CHECK_EMPTY_MAP(e, T) CHECK((leftEmpty<MapNodes<T>>((e).groupMap)))

// Reference group ids: rows (or columns) compared as vectors in an ordered
// map, nothing shared with the engines.
static std::vector<int> refGroups(const std::vector<int>& x, int nr, int nc, bool byRow,
                                  bool fromLast) {
    const int n = byRow ? nr : nc, len = byRow ? nc : nr;
    std::map<std::vector<int>, int> seen;
    std::vector<int> out(n);
    for (int s = 0; s < n; ++s) {
        const int i = fromLast ? n - 1 - s : s;
        std::vector<int> u(len);
        for (int k = 0; k < len; ++k) u[k] = byRow ? x[i + static_cast<std::size_t>(k) * nr]
                                                   : x[k + static_cast<std::size_t>(i) * nr];
        auto it = seen.emplace(u, static_cast<int>(seen.size()) + 1).first;
        out[i] = it->second;
    }
    return out;
}

static std::vector<int> randomMatrix(int nr, int nc, int maxValue, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<int> x(static_cast<std::size_t>(nr) * nc);
    for (int& v : x) v = static_cast<int>(g() % static_cast<unsigned>(maxValue)) - maxValue / 2;
    return x;
}

// All three methods on one int matrix against the reference, each leaving
// its engine empty.
static void checkInt(const std::vector<int>& x, int nr, int nc, bool byRow, bool fromLast) {
    const int n = byRow ? nr : nc;
    const std::vector<int> ref = refGroups(x, nr, nc, byRow, fromLast);
    std::vector<int> ids(n), dup(n);
    const int groups = intVecMapHash.grpDuplicatedMat(x.data(), &nr, &nc, ids.data(), byRow,
                                                      fromLast);
    CHECK(ids == ref);
    int maxId = 0;
    for (int v : ref) maxId = v > maxId ? v : maxId;
    CHECK(groups == maxId);
    CHECK_EMPTY_MAP(intVecMapHash, int);

    intVecSetHash.duplicatedMat(x.data(), &nr, &nc, dup.data(), byRow, fromLast);
    // A unit repeats an earlier one exactly when its group was opened by a
    // unit earlier in the scan.
    std::vector<char> opened(maxId + 1, 0);
    std::vector<int> refDup(n);
    int firstRepeat = 0;
    for (int s = 0; s < n; ++s) {
        const int i = fromLast ? n - 1 - s : s;
        refDup[i] = opened[ref[i]];
        if (refDup[i] && !firstRepeat) firstRepeat = i + 1;
        opened[ref[i]] = 1;
    }
    CHECK(dup == refDup);
    CHECK_EMPTY_SET(intVecSetHash);

    int any = -1;
    intVecSetHash.anyDuplicatedMat(x.data(), &nr, &nc, &any, byRow, fromLast);
    CHECK(any == firstRepeat);
    CHECK_EMPTY_SET(intVecSetHash);
}

// Puts an engine's table back to its just-constructed state, so that the
// next call allocates its bucket arrays again.
template <typename Table>
static void rebuild(Table& t) {
    t.~Table();
    new (&t) Table();
}

// The block requests of one call, as (bytes, threshold for huge pages):
// bucket arrays are asked for with hugeBlockMin, arena chunks with
// noHugePages.
static std::vector<std::pair<std::size_t, std::size_t>> requests;
static void logRequest(std::size_t bytes, std::size_t hugeFrom) { requests.emplace_back(bytes, hugeFrom); }

// Logs the block requests of one call, then makes a selection of them fail
// in turn, among them the first of each kind (small and large arena chunks,
// small and large bucket arrays): the call must throw bad_alloc and leave
// everything empty, and a small call afterwards must be right.
static void failBlocks(const std::vector<int>& x, int nr, int nc) {
    std::vector<int> out(nr);
    // Kept chunks would serve the large ones without a request.
    tolvane::Arena& arena = tolvane::arenaOf<MapNodes<int>>();
    arena.dropKept();
    rebuild(intVecMapHash.groupMap);
    requests.clear();
    tolvane::blockHook = logRequest;
    intVecMapHash.grpDuplicatedMat(x.data(), &nr, &nc, out.data(), true, false);
    tolvane::blockHook = nullptr;
    const long n = static_cast<long>(requests.size());
    std::vector<long> pick;
    const char* kinds[] = {"small chunk", "large chunk", "small bucket array", "large bucket array"};
    bool seen[4] = {false, false, false, false};
    for (long k = 0; k < n; ++k) {
        const bool chunk = requests[k].second != tolvane::hugeBlockMin;
        const std::size_t large = chunk ? tolvane::Arena::largeChunkMin : tolvane::hugeBlockMin;
        const int kind = (chunk ? 0 : 2) + (requests[k].first >= large ? 1 : 0);
        if (!seen[kind] || k < 3 || k % 500 == 0 || k >= n - 12) pick.push_back(k);
        seen[kind] = true;
    }
    // Without the arena, nodes do not come in blocks.
    for (int kind = tolvane::useArena ? 0 : 2; kind < 4; ++kind)
        if (!seen[kind]) std::printf("no %s requested\n", kinds[kind]);
    const bool arrays = seen[2] && seen[3];
    const bool chunks = (seen[0] && seen[1]) || !tolvane::useArena;
    CHECK(arrays);
    CHECK(chunks);
    int thrown = 0;
    for (long k : pick) {
        arena.dropKept();
        rebuild(intVecMapHash.groupMap);
        tolvane::failBlockAfter = k;
        try {
            intVecMapHash.grpDuplicatedMat(x.data(), &nr, &nc, out.data(), true, false);
        } catch (const std::bad_alloc&) {
            ++thrown;
        }
        tolvane::failBlockAfter = -1;
        CHECK_EMPTY_MAP(intVecMapHash, int);
        const std::vector<int> small = {1, 2, 1, 3, 4, 3};
        checkInt(small, 3, 2, true, false);
    }
    CHECK(thrown == static_cast<int>(pick.size()));
    std::printf("block requests per call: %ld; %zu of them failed in turn%s\n", n, pick.size(),
                arrays && chunks ? ", every kind among them" : "");
}

// Matching against a table of at most AbsentFilter::maxUnits units answers
// most absent units from its filter; a larger table is walked for every
// unit. Either way the answers are the reference's.
static void checkAbsentFilter() {
    CHECKS("matching's absent filter");
    const int maxUnits = static_cast<int>(tolvane::AbsentFilter::maxUnits);
    for (const int nt : {1, 10, maxUnits, maxUnits + 1}) {
        const int nx = std::max(50000, 3 * nt);
        const std::vector<int> x = randomMatrix(nx, 2, 1 << 30, 21);
        std::vector<int> table(2 * static_cast<std::size_t>(nt));
        std::map<std::pair<int, int>, int> first;
        for (int r = 0; r < nt; ++r) {
            table[r] = x[3 * r];   // every third row of x, so present units are spread
            table[nt + r] = x[nx + 3 * r];
            first.emplace(std::make_pair(table[r], table[nt + r]), r + 1);
        }
        std::vector<int> at(nx, -1);
        const long before = tolvane::filteredLookups;
        tolvane::matchUnitsMat(intVecMapHash, x.data(), nx, 2, table.data(), nt, 2, true, 0,
                               at.data());
        const long filtered = tolvane::filteredLookups - before;
        bool right = true;
        int absent = 0;
        for (int i = 0; i < nx; ++i) {
            const auto it = first.find(std::make_pair(x[i], x[nx + i]));
            right = right && at[i] == (it == first.end() ? 0 : it->second);
            absent += it == first.end();
        }
        CHECK(right);
        if (nt <= maxUnits) CHECK(filtered > absent / 2 && filtered <= absent);
        else CHECK(filtered == 0);
        CHECK_EMPTY_MAP(intVecMapHash, int);
    }
}

// The lookups' bucket index without a division must be the library's own,
// h % bucket_count(), for every bucket count a table takes and every hash.
static void checkFastMod() {
    CHECKS("bucket index without a division");
    std::vector<std::uint64_t> divisors = {1, 2, 3, 7, 13, 29, 64, 1000003, 4294967291ull,
                                           (1ull << 40) + 15, ~0ull};
    std::unordered_set<int> grown;
    for (int k = 0; k < 2000000; ++k) {
        grown.insert(k);
        if (divisors.back() != grown.bucket_count()) divisors.push_back(grown.bucket_count());
    }
    std::mt19937_64 g(42);
    bool same = true;
    for (const std::uint64_t d : divisors) {
        const tolvane::FastMod mod(d);
        const std::uint64_t edges[] = {0, 1, d - 1, d, d + 1, 2 * d - 1, ~0ull, ~0ull - d, 1ull << 63};
        for (const std::uint64_t h : edges) same = same && mod(h) == h % d;
        for (int k = 0; k < 20000; ++k) {
            const std::uint64_t h = g() >> (k % 64);
            same = same && mod(h) == h % d;
        }
    }
    CHECK(same);
    if (!same) std::printf("fast mod: a bucket index differs from h %% bucket_count()\n");
    std::printf("fast mod: %zu bucket counts checked\n", divisors.size());
}

// The relinking of a table's nodes before each rehash (table_adapter.h),
// on tables grown from nothing by each insertion path the engines take:
// the set's insert in the flattened scan, the map's try_emplace, the first
// repeat, and matching's table. Every rehash that met nodes must have
// found the arena holding exactly the table's nodes and the one being
// inserted, and relinked them; the answers must be the reference's.
static void checkRelink() {
    CHECKS("nodes relinked before each rehash");
    const long done0 = tolvane::relinkedRehashes, skipped0 = tolvane::relinkSkipped;
    const int nr = 150000, nc = 2;
    const std::vector<int> x = randomMatrix(nr, nc, 800, 11);   // repeats among mostly new rows
    for (bool fromLast : {false, true}) {
        rebuild(intVecMapHash.groupMap);
        rebuild(intVecSetHash.vecSet);
        checkInt(x, nr, nc, true, fromLast);
    }
    rebuild(intVecMapHash.groupMap);
    std::vector<int> at(nr, -1);
    tolvane::matchUnitsMat(intVecMapHash, x.data(), nr, nc, x.data(), nr, nc, true, 0, at.data());
    const std::vector<int> ids = refGroups(x, nr, nc, true, false);
    std::vector<int> firstOf(nr + 1, 0);
    for (int i = nr - 1; i >= 0; --i) firstOf[ids[i]] = i + 1;
    bool matched = true;
    for (int i = 0; i < nr; ++i) matched = matched && at[i] == firstOf[ids[i]];
    CHECK(matched);
    CHECK_EMPTY_MAP(intVecMapHash, int);
    const long done = tolvane::relinkedRehashes - done0, skipped = tolvane::relinkSkipped - skipped0;
#ifdef TOLVANE_RELINK
    const bool built = tolvane::useArena && tolvane::TableAdapter<vecSetHash<int>::set_type>::known;
#else
    const bool built = false;
#endif
    if (built) CHECK(done >= 5 * 10);   // five tables grown in full, ten rehashes each at least
    else CHECK(done == 0);
    CHECK(skipped == 0);
    if (skipped != 0) std::printf("relink: a rehash met nodes other than the table's\n");
    std::printf("relinked rehashes: %ld, left alone: %ld\n", done, skipped);
}

#if defined(TOLVANE_ASAN) && defined(__unix__)
// Runs f in a child process and returns what it wrote to stderr.
template <typename F>
static std::string childStderr(F f) {
    int fd[2];
    if (pipe(fd) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 2);
        close(fd[0]);
        f();
        _exit(0);
    }
    close(fd[1]);
    std::string err;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(got));
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return err;
}
#endif

// The kernel's transparent huge page mode ("always", "madvise", "never"),
// or "unknown".
static std::string thpMode() {
    std::string mode = "unknown";
#if defined(__linux__)
    if (FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
        char buf[128] = {};
        if (std::fgets(buf, sizeof buf, f)) {
            const char* open = std::strchr(buf, '[');
            const char* close = open ? std::strchr(open, ']') : nullptr;
            if (close) mode.assign(open + 1, close);
        }
        std::fclose(f);
    }
#endif
    return mode;
}

// The mapping (one line of /proc/self/smaps) that holds addr: its huge
// pages in kB and its flags. False when none holds it.
static bool mappingOf(const void* addr, long* hugeKb, std::string* flags) {
    bool found = false;
#if defined(__linux__)
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(addr);
    if (FILE* f = std::fopen("/proc/self/smaps", "r")) {
        char line[512];
        bool in = false;
        while (std::fgets(line, sizeof line, f)) {
            unsigned long lo = 0, hi = 0;
            char dash = 0;
            if (std::sscanf(line, "%lx%c%lx ", &lo, &dash, &hi) == 3 && dash == '-') {
                if (found) break;
                in = a >= lo && a < hi;
                found = in;
                continue;
            }
            if (!in) continue;
            if (std::strncmp(line, "AnonHugePages:", 14) == 0) *hugeKb = std::atol(line + 14);
            if (std::strncmp(line, "VmFlags:", 8) == 0) flags->assign(line + 8);
        }
        std::fclose(f);
    }
#else
    (void)addr;
    (void)hugeKb;
    (void)flags;
#endif
    return found;
}

// A count from /proc/vmstat, or -1.
static long vmstat(const char* key) {
    long v = -1;
#if defined(__linux__)
    if (FILE* f = std::fopen("/proc/vmstat", "r")) {
        char name[128];
        long n = 0;
        while (std::fscanf(f, "%127s %ld", name, &n) == 2)
            if (std::strcmp(name, key) == 0) v = n;
        std::fclose(f);
    }
#else
    (void)key;
#endif
    return v;
}

#if defined(__linux__)
// A fresh mapping of len bytes, from m on, that starts on a huge page; raw
// is what to unmap, len + hugePageBytes bytes. Null when none can be had.
static unsigned char* mapOnHugePage(std::size_t len, void** raw) {
    const std::size_t huge = tolvane::hugePageBytes;
    *raw = mmap(nullptr, len + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (*raw == MAP_FAILED) return nullptr;
    return reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(*raw) + huge - 1) &
                                            ~(huge - 1));
}
#endif

// The lines a unit spans: one per element of a tall matrix's row, the
// stretch of a column's elements, and the table size from which the
// look-ahead is taken stays within its bounds, shrinking as units widen.
static void checkAheadThresholds() {
    CHECKS("the look-ahead's size thresholds");
    using tolvane::unitLines;
    CHECK(unitLines(5, 1000, sizeof(int)) == 5);
    CHECK(unitLines(5, 16, sizeof(int)) == 5);
    CHECK(unitLines(5, 1, sizeof(int)) == 1);
    CHECK(unitLines(17, 1, sizeof(int)) == 2);
    CHECK(unitLines(3, 4, sizeof(double)) == 2);
    std::size_t last = tolvane::aheadMaxEntries;
    for (std::size_t lines = 1; lines <= 64; lines *= 2) {
        const std::size_t k = tolvane::aheadEntries(lines);
        CHECK(k >= tolvane::aheadMinEntries && k <= tolvane::aheadMaxEntries && k <= last);
        last = k;
    }
    if (tolvane::levelTwoBytes() == 0)
        CHECK(tolvane::aheadEntries(2) == tolvane::aheadMinEntries);
    // Plain inserts go on past the hand-over only while nearly every
    // unit was new and the table is set to end within the cache.
    using tolvane::aheadEntriesAt;
    const std::size_t k = tolvane::aheadEntries(2), cache = tolvane::levelTwoBytes();
    const std::size_t fit = cache / (tolvane::entryBytes + 2 * tolvane::lineBytes / 8);
    const bool goesOn = fit > k;
    CHECK(aheadEntriesAt(2, k, k, k + 1) == (goesOn ? fit : k));
    CHECK(aheadEntriesAt(2, k, k + k / 8, fit) == (goesOn ? fit : k));   // 8 in 9 new
    CHECK(aheadEntriesAt(2, k, k + k / 6, k + 1000) == k);               // 6 in 7 new
    CHECK(aheadEntriesAt(2, k, k, fit + 1) == k);                        // ends past it
    CHECK(aheadEntriesAt(2, k, k, k) == k);                              // nothing left
    CHECK(aheadEntriesAt(2, k + 1, k, 10 * k) == k);                    // more than scanned
    if (goesOn) std::printf("plain inserts past the hand-over: %zu entries\n", fit);
}

// The facts about the standard library from which the test decides
// whether the look-ahead should be on, independently of its guard.
static void printStandardLibrary() {
#if defined(_GLIBCXX_RELEASE)
#if defined(_GLIBCXX_DEBUG)
    std::printf("standard library: libstdc++ %d debug\n", _GLIBCXX_RELEASE);
#else
    std::printf("standard library: libstdc++ %d release\n", _GLIBCXX_RELEASE);
#endif
#elif defined(_LIBCPP_VERSION)
    std::printf("standard library: libc++ %d release\n", _LIBCPP_VERSION);
#else
    std::printf("standard library: other 0 release\n");
#endif
}

// The arena: aligned, ordered, non-overlapping nodes; 1 KB chunks for
// the first 1 MB, 4 KB ones up to 10 MB, then chunks doubling from
// 10 MB to 64 MB, all on small pages; a request above the largest chunk
// gets its own; nothing left after release().
static void checkArenaChunks() {
    CHECKS("arena chunks");
    tolvane::Arena& a = tolvane::arenaOf<SetNodes<double>>();
    std::uintptr_t prev = 0;
    std::size_t lastChunk = 0, smallBytes = 0, prevBytes = 0;
    const tolvane::Arena::Chunk* chunk = nullptr;
    bool ordered = true, aligned = true, sizes = true;
    requests.clear();
    tolvane::blockHook = logRequest;
    for (int k = 0; k < 62000; ++k) {
        // Small nodes while 1 KB chunks are handed out, so that they hold several.
        const std::size_t bytes = a.total < tolvane::Arena::holeFill ? 200 : 3000;
        const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(a.take(bytes, 8));
        aligned = aligned && p % 8 == 0;
        if (a.last == chunk) ordered = ordered && p >= prev + prevBytes;
        else {
            chunk = a.last;
            const std::size_t b = a.last->bytes;
            if (smallBytes < tolvane::Arena::largeChunkMin) {
                sizes = sizes && b == (smallBytes < tolvane::Arena::holeFill ? tolvane::Arena::holeChunk
                                                                              : tolvane::Arena::smallChunk);
                smallBytes += b;
            } else {
                sizes = sizes && (lastChunk < tolvane::Arena::largeChunkMin
                                      ? b == tolvane::Arena::largeChunkMin
                                      : b == 2 * lastChunk || b == tolvane::Arena::maxChunk);
            }
            lastChunk = b;
        }
        if (k % 97 == 0) std::memset(reinterpret_cast<void*>(p), 0x5a, 16);
        prev = p;
        prevBytes = bytes;
    }
    CHECK(aligned && ordered && sizes);
    CHECK(lastChunk == tolvane::Arena::maxChunk);
    void* big = a.take(tolvane::Arena::maxChunk + 100, 8);
    tolvane::blockHook = nullptr;
    bool smallPages = !requests.empty();
    for (const auto& r : requests) smallPages = smallPages && r.second == tolvane::noHugePages;
    CHECK(smallPages);
    CHECK(big != nullptr && a.last->bytes >= tolvane::Arena::maxChunk + 100);
    a.release();
    CHECK(a.last == nullptr && a.cur == 0 && a.end == 0 && a.nextBytes == 0 && a.total == 0);
}

// Where the largest chunks are kept, the next call's chunks of that
// size are the kept ones, asked of nobody, and release() keeps them
// again; dropKept() gives them all back.
static void checkKeptChunks() {
    CHECKS("kept chunks");
    tolvane::Arena& a = tolvane::arenaOf<SetNodes<double>>();
    std::vector<tolvane::Arena::Chunk*> kept;
    if (a.kept) kept.assign(a.kept->chunk, a.kept->chunk + a.kept->n);
#ifdef TOLVANE_KEEPCHUNKS
    CHECK(!kept.empty());
    requests.clear();
    tolvane::blockHook = logRequest;
    while (a.last == nullptr || a.last->bytes <= tolvane::Arena::keepFrom) a.take(3000, 8);
    tolvane::blockHook = nullptr;
    bool reused = std::find(kept.begin(), kept.end(), a.last) != kept.end();
    for (const auto& r : requests) reused = reused && r.first <= tolvane::Arena::keepFrom;
    CHECK(reused);
    a.release();
    CHECK(a.nKept() == static_cast<int>(kept.size()));
    std::printf("large chunks kept: %zu, reused\n", kept.size());
#else
    CHECK(kept.empty());
    std::printf("large chunks kept: 0\n");
#endif
    a.dropKept();
    CHECK(a.nKept() == 0 && a.kept == nullptr);
}

// A bucket array let go during a call is the arena's next chunk,
// asked of nobody, and release() frees it; a second one given
// before the first was taken replaces it.
static void checkDonatedArrays() {
    CHECKS("donated bucket arrays");
    tolvane::Arena& a = tolvane::arenaOf<SetNodes<double>>();
    void* first = tolvane::allocBlock(tolvane::Arena::donateMin);
    void* second = tolvane::allocBlock(2 * tolvane::Arena::donateMin);
    a.donate(first, tolvane::Arena::donateMin);
    a.donate(second, 2 * tolvane::Arena::donateMin);
    requests.clear();
    tolvane::blockHook = logRequest;
    a.take(64, 8);
    tolvane::blockHook = nullptr;
    CHECK(static_cast<void*>(a.last) == second && a.last->donated && requests.empty());
    CHECK(a.spare == nullptr);
    a.release();
    CHECK(a.last == nullptr && a.spare == nullptr);
}

// A release asked to give back at once keeps nothing, once.
static void checkGiveBackAtOnce() {
    CHECKS("a release that gives back at once");
    tolvane::Arena& a = tolvane::arenaOf<SetNodes<double>>();
    while (a.last == nullptr || a.last->bytes <= tolvane::Arena::keepFrom) a.take(3000, 8);
    a.giveBackNext = true;
    a.release();
    CHECK(a.nKept() == 0 && !a.giveBackNext);
}

#ifdef TOLVANE_LOOKAHEAD
// The look-ahead's steady runs read the bucket array without looking at
// bucket_count(): of a run of unitsBeforeRehash() units, all but the
// last are inserted before the array is read again, and those
// insertions must leave it as it is. On a fresh table, after one
// emptied by erase(begin, end) and after clear(); the rehash policy is
// that of every unordered container, whatever the allocator.
static void checkSteadyRuns() {
    CHECKS("steady runs never span a rehash");
    std::unordered_set<long> t;
    long next = 0;
    bool kept = true;
    for (int round = 0; round < 3; ++round) {
        while (t.size() < 150000) {
            const std::size_t bc = t.bucket_count();
            const int run = tolvane::unitsBeforeRehash(t, 1 << 30);
            for (int k = 1; k < run; ++k) t.insert(next++);
            kept = kept && t.bucket_count() == bc;
            t.insert(next++);  // the run's last unit: may rehash
        }
        if (round == 0) t.erase(t.begin(), t.end());
        else t.clear();
    }
    CHECK(kept);
}
#endif

// Results and the state left behind: growing tables, both margins and
// directions, wide rows (hashed in blocks), tiny calls after big ones.
static void checkResults() {
    CHECKS("results and the state left behind");
    const std::vector<int> big = randomMatrix(200000, 2, 600, 1);       // grows, some repeats
    const std::vector<int> wide = randomMatrix(5003, 12, 2, 2);         // block hashing
    const std::vector<int> cols = randomMatrix(3, 60000, 40, 3);        // units are columns
    const std::vector<int> tiny = {5, 5, 6, 7, 7, 8};
    for (bool fromLast : {false, true}) {
        checkInt(big, 200000, 2, true, fromLast);
        checkInt(tiny, 3, 2, true, fromLast);            // a sparse table after a full one
        checkInt(wide, 5003, 12, true, fromLast);
        checkInt(cols, 3, 60000, false, fromLast);
        checkInt(tiny, 3, 2, false, fromLast);
        // No units, and units of no elements (R's empty vectors still
        // have a data pointer, hence the one-element buffer).
        checkInt(std::vector<int>(1), 0, 4, true, fromLast);
        checkInt(std::vector<int>(1), 4, 0, true, fromLast);
    }
}

// Shifts other than initHash()'s send units of two to five elements
// to the general scan, whose hash tests the shifts. On fresh tables
// the first units are inserted plainly and hashed by the table, the
// later ones hashed ahead: the two must agree, or repeats across
// them are missed.
static void checkOtherShifts() {
    CHECKS("other shifts: table and look-ahead agree");
    const int sl = lshift, sr = rshift;
    lshift = 5; rshift = 3;
    const std::vector<int> big = randomMatrix(200000, 2, 600, 1);
    const std::vector<int> cols = randomMatrix(3, 60000, 40, 3);
    const std::vector<int> fours = randomMatrix(50000, 4, 8, 5);
    const std::vector<int> fives = randomMatrix(50000, 5, 6, 7);
    for (int len = 2; len <= 5; ++len) {
        rebuild(intVecMapHash.groupMap);
        rebuild(intVecSetHash.vecSet);
        if (len == 2) checkInt(big, 200000, 2, true, false);
        if (len == 3) checkInt(cols, 3, 60000, false, true);
        if (len == 4) checkInt(fours, 50000, 4, true, false);
        if (len == 5) checkInt(fives, 50000, 5, true, true);
    }
    lshift = sl; rshift = sr;
}

// While a scan runs with initHash()'s parameters the hash takes them
// as constants. Its hashes, the table's and the ones computed ahead,
// must be what the parameters give outside a scan; other parameters
// must keep the constants off; the flag must not outlive the scan.
static void checkStandardParams() {
    CHECKS("the standard parameters as constants in a scan");
    const int nr = 100000;
    const std::vector<int> x = randomMatrix(nr, 2, 1 << 30, 6);
    auto& set = intVecSetHash.vecSet;
    const auto scanHashes = [&](bool expectConst) {
        std::vector<std::size_t> hashes(nr);
        bool flagAsExpected = true;
        rcVec<int> v{};
        {
            tolvane::EmptyOnExit<SetNodes<int>, decltype(intVecSetHash.vecSet)> empty{set};
            tolvane::placeView(v, x.data(), nr, 2, true, false);
            tolvane::scanUnits<SetNodes<int>>(set, v, false, [&](int i, const rcVec<int>& u) {
                flagAsExpected = flagAsExpected && tolvane::standardParams == expectConst;
                hashes[i] = std::hash<rcVec<int>>{}(u);
                set.insert(u);
                return true;
            });
        }
        CHECK(flagAsExpected);
        CHECK(!tolvane::standardParams);
        bool same = true;
        rcVec<int> w{};
        tolvane::placeView(w, x.data(), nr, 2, true, false);
        for (int i = 0; i < nr; ++i, w.start += 1)
            same = same && hashes[i] == std::hash<rcVec<int>>{}(w);
        CHECK(same);
        CHECK_EMPTY_SET(intVecSetHash);
    };
    scanHashes(true);
    const int sl = lshift, sr = rshift;
    lshift = 5; rshift = 3;
    scanHashes(false);
    lshift = sl; rshift = sr;
}

// The first-duplicate method stops at the first repeat: still empty after.
static void checkFirstDuplicate() {
    CHECKS("the first duplicate stops the scan");
    std::vector<int> x = randomMatrix(100000, 3, 1 << 30, 4);
    x[99990] = x[5]; x[99990 + 100000] = x[5 + 100000]; x[99990 + 200000] = x[5 + 200000];
    int nr = 100000, nc = 3, any = -1;
    intVecSetHash.anyDuplicatedMat(x.data(), &nr, &nc, &any, true, false);
    CHECK(any == 99991);
    CHECK_EMPTY_SET(intVecSetHash);
}

// Strings: equal references share an id; the map engine ends empty.
static void checkStringIds() {
    CHECKS("strings share an id by reference");
    SEXP a = Rf_protect(Rf_mkChar("a")), b = Rf_protect(Rf_mkChar("b"));
    std::vector<CharSEXP> s = {a, b, CharSEXP(), a, b, CharSEXP()};
    int snr = 6, snc = 1;
    std::vector<int> ids(6);
    CHECK(charsexpVecMapHash.grpDuplicatedMat(s.data(), &snr, &snc, ids.data(), true, false) == 3);
    CHECK((ids == std::vector<int>{1, 2, 3, 1, 2, 3}));
    CHECK_EMPTY_MAP(charsexpVecMapHash, CharSEXP);
    Rf_unprotect(2);
}

#if defined(__unix__) && !defined(TOLVANE_ASAN)
// A huge-page mapping the address space has no room for.
static void checkHugeMappingWithoutRoom() {
    CHECKS("a huge-page mapping without room");
    rlimit old;
    getrlimit(RLIMIT_AS, &old);
    rlimit low = old;
    low.rlim_cur = 512UL << 20;
    if (setrlimit(RLIMIT_AS, &low) == 0) {
        bool threw = false;
        try {
            void* p = tolvane::allocBlock(std::size_t(1) << 30);
            tolvane::freeBlock(p, std::size_t(1) << 30);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        setrlimit(RLIMIT_AS, &old);
        CHECK(threw);
    }
}
#endif

#if defined(__linux__)
// Prefaulting a routine's array: only the pages wholly inside it, only
// while its first such page is not resident, never a byte changed. The
// mapping starts on a huge page, so that a huge page faulted for the
// array would show as resident pages outside it.
static void checkPrefault() {
    CHECKS("prefaulted result pages");
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t huge = tolvane::hugePageBytes, len = 6 * huge;
    void* raw = nullptr;
    unsigned char* m = mapOnHugePage(len, &raw);
    CHECK(m != nullptr);
    if (m) {
        const std::size_t pages = len / page;
        // It starts inside page 1 and ends inside page pages - 2; one
        // page in its middle already holds data.
        unsigned char* p = m + page + 100;
        const std::size_t bytes = len - 3 * page;
        unsigned char* mid = p + bytes / 2;
        *mid = 5;
        const bool populated = tolvane::prefault(p, bytes);
        std::vector<unsigned char> res(pages);
        CHECK(mincore(m, len, res.data()) == 0);
        std::size_t inside = 0;
        for (std::size_t k = 2; k < pages - 2; ++k) inside += res[k] & 1;
        // Where the kernel gives anonymous memory huge pages whenever it
        // can (THP "always"), a page faulted in, by prefault() or by a
        // write, is a whole huge page: pages outside the array that
        // share a huge page with it may then be resident too. Here
        // every page outside it shares one.
        const bool thpAlways = thpMode() == "always";
        if (!thpAlways)
            CHECK(!(res[0] & 1) && !(res[1] & 1) && !(res[pages - 2] & 1) && !(res[pages - 1] & 1));
        CHECK(populated ? inside == pages - 4 : thpAlways ? inside >= 1 : inside == 1);
        CHECK(*mid == 5 && p[0] == 0 && p[bytes - 1] == 0);
        // Its first inner page is resident now: a second call leaves it.
        CHECK(!tolvane::prefault(p, bytes));
        // Too small an array is left alone.
        CHECK(munmap(m + 2 * page, tolvane::prefaultMin) == 0);
        CHECK(mmap(m + 2 * page, tolvane::prefaultMin, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == m + 2 * page);
        CHECK(!tolvane::prefault(m + 2 * page, tolvane::prefaultMin - 1));
        CHECK(mincore(m + 2 * page, page, res.data()) == 0 && !(res[0] & 1));
#ifdef TOLVANE_NO_PREFAULT
        CHECK(!populated);
#endif
        std::printf("prefault: %s\n", populated ? "on" : "off");
        std::printf("transparent huge pages: %s\n", thpMode().c_str());
        munmap(raw, len + huge);
    }
}
#endif

#if defined(__linux__)
// Where the kernel gives huge pages on advice, the array's pages are
// asked for as huge ones in the stretches of 2 MB that it covers whole
// (each of their 4 KB pages holding some of it), and the advice is taken
// back. Here it runs from inside page 1 to inside the first page of
// huge page 5: huge pages 1 to 4.
static void checkHugeResultPages() {
    CHECKS("huge result pages");
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t huge = tolvane::hugePageBytes, len = 7 * huge;
    void* raw = nullptr;
    unsigned char* m = mapOnHugePage(len, &raw);
    CHECK(m != nullptr);
    if (m) {
        unsigned char* p = m + page + 100;
        const std::size_t bytes = 5 * huge - page;
        const long fallbacks = vmstat("thp_fault_fallback");
        const bool populated = tolvane::prefault(p, bytes);
        long hugeKb = 0;
        std::string flags;
        CHECK(mappingOf(m + 2 * huge, &hugeKb, &flags));
        // The count is the whole system's: another process's fallback
        // may show here too, so it only ever excuses missing pages.
        const bool fellBack = fallbacks >= 0 && vmstat("thp_fault_fallback") > fallbacks;
#ifdef TOLVANE_NO_HUGERESULT
        (void)fellBack;
        const bool advised = hugeKb > 0;
#else
        const bool advised = hugeKb > 0 || fellBack;
#endif
        std::vector<unsigned char> res(len / page);
        CHECK(mincore(m, len, res.data()) == 0);
        // Nothing outside the array's own pages: not page 0, nor the
        // pages after the one its last byte is in.
        CHECK(!(res[0] & 1));
        const std::size_t lastPage = (5 * huge + 100) / page;
        for (std::size_t k = lastPage + 1; k < len / page; ++k) CHECK(!(res[k] & 1));
        CHECK(p[0] == 0 && p[bytes - 1] == 0 && m[3 * huge] == 0);
        if (populated && tolvane::hugePagesOnAdvice()) {
#ifdef TOLVANE_NO_HUGERESULT
            CHECK(hugeKb == 0);
#else
            // All four, unless the kernel had none to give.
            CHECK(hugeKb == 4 * 2048 || fellBack);
            CHECK(hugeKb <= 4 * 2048);
            // The advice is taken back: the stretch is marked against
            // huge pages, which in this mode means the same as no mark.
            CHECK(flags.find(" hg") == std::string::npos);
            CHECK(flags.find(" nh") != std::string::npos);
#endif
        }
        if (thpMode() == "never") CHECK(hugeKb == 0);
        std::printf("huge result pages: %s\n", populated && advised && thpMode() == "madvise" ? "on" : "off");
        munmap(raw, len + huge);
    }
}
#endif

#if defined(TOLVANE_ASAN) && defined(__unix__)
// Under AddressSanitizer a read of a released chunk, or of the unused
// part of a live one, is reported.
static void checkStaleReads() {
    CHECKS("stale arena reads reported");
    const int before = failures;
    const std::string freed = childStderr([] {
        tolvane::Arena& a = tolvane::arenaOf<SetNodes<unsigned char>>();
        volatile int* p = static_cast<int*>(a.take(sizeof(int), alignof(int)));
        *p = 1;
        a.release();
        std::printf("%d\n", *p);
    });
    CHECK(freed.find("heap-use-after-free") != std::string::npos);
    const std::string tail = childStderr([] {
        tolvane::Arena& a = tolvane::arenaOf<SetNodes<unsigned char>>();
        volatile int* p = static_cast<int*>(a.take(sizeof(int), alignof(int)));
        *p = 1;
        std::printf("%d\n", p[64]);
    });
    CHECK(tail.find("use-after-poison") != std::string::npos);
    std::printf("sanitizer sees stale arena reads: %s\n", failures == before ? "yes" : "no");
}
#endif

int main() {
    char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-echo";
    char* argv[] = {arg0, arg1, arg2, arg3};
    Rf_initEmbeddedR(4, argv);
    CHECK(initHash() == 1);

#ifdef TOLVANE_LOOKAHEAD
    std::printf("look-ahead scan: %s\n",
                tolvane::TableAdapter<vecSetHash<int>::set_type>::known ? "on" : "off");
#else
    std::printf("look-ahead scan: off\n");
#endif
    std::printf("node arena: %s\n", tolvane::useArena ? "on" : "off");

    checkAheadThresholds();
    printStandardLibrary();
    checkArenaChunks();
    checkKeptChunks();
    checkDonatedArrays();
    checkGiveBackAtOnce();
#ifdef TOLVANE_LOOKAHEAD
    checkSteadyRuns();
#endif
    checkResults();
    checkOtherShifts();
    checkStandardParams();
    checkFirstDuplicate();
    checkStringIds();
    // Block allocations of a call failing in turn: a million groups need
    // chunks beyond 10 MB and a bucket array beyond 8 MB.
    CHECKS("block allocations failing in turn");
    failBlocks(randomMatrix(1000000, 2, 1 << 30, 5), 1000000, 2);
    checkRelink();
    checkFastMod();
    checkAbsentFilter();
#if defined(__unix__) && !defined(TOLVANE_ASAN)
    checkHugeMappingWithoutRoom();
#endif
#if defined(__linux__)
    checkPrefault();
    checkHugeResultPages();
#endif
#if defined(TOLVANE_ASAN) && defined(__unix__)
    checkStaleReads();
#endif

    CHECKS("done");
    std::printf("%s: %d failures\n", failures ? "engine-props-failed" : "engine-props-ok", failures);
    Rf_endEmbeddedR(0);
    return failures != 0;
}
