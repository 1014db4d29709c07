// Large blocks, the arenas' chunks and the routines' prefaulted arrays.
#include "config.h"
#include "storage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef TOLVANE_HUGEPAGES
#include <sys/mman.h>
#endif
#if defined(TOLVANE_PREFAULT) || defined(TOLVANE_KEEPCHUNKS)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_FREE
#define MADV_FREE 8              // Linux 4.5; older kernels answer EINVAL
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23   // Linux 5.14; older kernels answer EINVAL
#endif
#ifndef MADV_HUGEPAGE
#define MADV_HUGEPAGE 14
#endif
#ifndef MADV_NOHUGEPAGE
#define MADV_NOHUGEPAGE 15
#endif
#endif

namespace tolvane TOLVANE_INTERNAL {

Arena engineArenas[nArenas];

namespace {
#if defined(TOLVANE_HUGEPAGES) || defined(TOLVANE_PREFAULT)
inline std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
#endif
} // namespace

#ifdef TOLVANE_TESTING
long failBlockAfter = -1;
void (*blockHook)(std::size_t, std::size_t) = nullptr;
long relinkedRehashes = 0, relinkSkipped = 0;
long filteredLookups = 0;
#endif

namespace {
// Every block request passes here, so that test programs see it.
inline void onRequest(std::size_t bytes, std::size_t hugeFrom) {
#ifdef TOLVANE_TESTING
    if (blockHook) blockHook(bytes, hugeFrom);
    if (failBlockAfter >= 0 && failBlockAfter-- == 0) throw std::bad_alloc();
#else
    (void)bytes;
    (void)hugeFrom;
#endif
}
} // namespace

void* allocBlock(std::size_t bytes, std::size_t hugeFrom) {
    onRequest(bytes, hugeFrom);
#ifdef TOLVANE_HUGEPAGES
    if (bytes >= hugeFrom) {
        // Map one huge page more than needed, keep the aligned part.
        const std::size_t len = roundUp(bytes, hugePageBytes);
        if (len < bytes || len + hugePageBytes < len) throw std::bad_alloc();
        void* raw = mmap(nullptr, len + hugePageBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const std::uintptr_t r = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t a = roundUp(r, hugePageBytes);
        if (a > r) munmap(raw, a - r);
        const std::uintptr_t tail = a + len, rawEnd = r + len + hugePageBytes;
        if (rawEnd > tail) munmap(reinterpret_cast<void*>(tail), rawEnd - tail);
        void* p = reinterpret_cast<void*>(a);
        // Advice only: without transparent huge pages the block still works.
        (void)madvise(p, len, MADV_HUGEPAGE);
        return p;
    }
#else
    (void)hugeFrom;
#endif
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void freeBlock(void* p, std::size_t bytes, std::size_t hugeFrom) noexcept {
    if (!p) return;
#ifdef TOLVANE_HUGEPAGES
    if (bytes >= hugeFrom) {
        munmap(p, roundUp(bytes, hugePageBytes));
        return;
    }
#else
    (void)bytes;
    (void)hugeFrom;
#endif
    std::free(p);
}

namespace {
#ifdef TOLVANE_KEEPCHUNKS
// A large chunk is a mapping of its own, so that its pages can be given
// back lazily and it can be unmapped whole, whatever malloc does meanwhile.
void* mapChunk(std::size_t bytes) {
    onRequest(bytes, noHugePages);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}
#endif
} // namespace

Arena::Chunk* Arena::takeKept(std::size_t& bytes) noexcept {
    if (!kept) return nullptr;
    Kept& k = *kept;
    int best = -1;
    for (int i = 0; i < k.n; ++i)
        if (k.bytes[i] >= bytes && (best < 0 || k.bytes[i] < k.bytes[best])) best = i;
    if (best < 0) return nullptr;
    Chunk* c = k.chunk[best];
    bytes = k.bytes[best];
    --k.n;
    k.chunk[best] = k.chunk[k.n];
    k.bytes[best] = k.bytes[k.n];
    return c;
}

std::uintptr_t Arena::grow(std::size_t bytes, std::size_t align) {
    const bool large = total >= largeChunkMin;
    std::size_t size = large ? (nextBytes ? nextBytes : largeChunkMin)
                       : total < holeFill ? holeChunk : smallChunk;
    const std::size_t header = (sizeof(Chunk) + align - 1) / align * align;
    if (bytes > maxChunk || header + bytes > size) {
        size = header + bytes;
        if (size < bytes) throw std::bad_alloc();
    }
    Chunk* c = nullptr;
    bool donated = false;
    if (spare && spareBytes >= header + bytes) {
        // The spare's size is its own, and the chunks that follow keep the
        // sizes they would have had.
        c = static_cast<Chunk*>(spare);
        size = spareBytes;
        spare = nullptr;
        donated = true;
    }
#ifdef TOLVANE_KEEPCHUNKS
    if (!c && large && size > keepFrom) {
        c = takeKept(size);
        if (!c) c = static_cast<Chunk*>(mapChunk(size));
    }
#endif
    const bool mapped = c != nullptr && !donated;
    if (!c) c = static_cast<Chunk*>(allocBlock(size, noHugePages));
    if (last) last->used = cur;
    c->prev = last;
    c->bytes = size;
    c->mapped = mapped;
    c->donated = donated;
    last = c;
    total += size;
    if (large && !donated) nextBytes = size < maxChunk / 2 ? size * 2 : maxChunk;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(c);
    cur = base + header;
    end = base + size;
    TOLVANE_POISON(reinterpret_cast<void*>(cur), end - cur);
    TOLVANE_VG_NOACCESS(reinterpret_cast<void*>(cur), end - cur);
    return cur;
}

bool hugePagesOnAdvice() noexcept {
#ifdef __linux__
    static const bool on = [] {
        std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
        if (!f) return false;
        char mode[128] = {0};
        const bool read = std::fgets(mode, sizeof mode, f) != nullptr;
        std::fclose(f);
        return read && std::strstr(mode, "[madvise]") != nullptr;
    }();
    return on;
#else
    return false;
#endif
}

bool prefault(void* p, std::size_t bytes) noexcept {
#ifdef TOLVANE_PREFAULT
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (bytes < prefaultMin || page == 0 || (page & (page - 1))) return false;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t b = roundUp(a, page), e = (a + bytes) & ~(page - 1);
    if (b < a || e <= b) return false;
    unsigned char resident = 0;
    if (mincore(reinterpret_cast<void*>(b), page, &resident) != 0 || (resident & 1)) return false;
#ifdef TOLVANE_HUGERESULT
    // The huge pages whose every 4 KB page holds some of the array: the
    // writes would fault each of those pages, so they hold no more memory.
    const std::uintptr_t hb = roundUp(a & ~(page - 1), hugePageBytes);
    const std::uintptr_t he = roundUp(a + bytes, page) & ~(hugePageBytes - 1);
    const bool huge = he > hb && hugePagesOnAdvice();
    if (huge) (void)madvise(reinterpret_cast<void*>(hb), he - hb, MADV_HUGEPAGE);
#endif
    const bool populated = madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE) == 0;
#ifdef TOLVANE_HUGERESULT
    // In "madvise" mode a range advised against huge pages is treated as
    // one never advised, so the mapping's later faults are as before.
    if (huge) (void)madvise(reinterpret_cast<void*>(hb), he - hb, MADV_NOHUGEPAGE);
#endif
    return populated;
#else
    (void)p;
    (void)bytes;
    return false;
#endif
}

void Arena::release() noexcept {
#ifdef TOLVANE_KEEPCHUNKS
    const bool keep = !giveBackNext;
#endif
    giveBackNext = false;
    while (last) {
        Chunk* prev = last->prev;
        const std::size_t bytes = last->bytes;
        TOLVANE_UNPOISON(last, bytes);
#ifdef TOLVANE_KEEPCHUNKS
        if (last->mapped) {
            // Kept while there is room in the list and the kernel takes the
            // advice (MADV_FREE: it may reclaim the pages when it needs
            // memory, and then they read as zero).
            // Without memory for the list the chunk is not kept.
            if (keep && !kept) kept = static_cast<Kept*>(std::calloc(1, sizeof(Kept)));
            if (keep && kept && kept->n < Kept::max && madvise(last, bytes, MADV_FREE) == 0) {
                kept->chunk[kept->n] = last;
                kept->bytes[kept->n] = bytes;
                ++kept->n;
            } else {
                munmap(last, bytes);
            }
            last = prev;
            continue;
        }
#endif
        freeBlock(last, bytes, last->donated ? hugeBlockMin : noHugePages);
        last = prev;
    }
    if (spare) freeBlock(spare, spareBytes, hugeBlockMin);
    spare = nullptr;
    spareBytes = 0;
    cur = end = 0;
    nextBytes = 0;
    total = 0;
    taken = 0;
}

void Arena::donate(void* p, std::size_t bytes) noexcept {
    if (spare) freeBlock(spare, spareBytes, hugeBlockMin);
    spare = p;
    spareBytes = bytes;
}

void Arena::dropKept() noexcept {
    if (!kept) return;
#ifdef TOLVANE_KEEPCHUNKS
    for (int i = 0; i < kept->n; ++i) munmap(kept->chunk[i], kept->bytes[i]);
#endif
    std::free(kept);
    kept = nullptr;
}

void dropKeptChunks() noexcept {
    for (Arena& a : engineArenas) a.dropKept();
}

} // namespace tolvane
