// Where the engines' tables get their memory: large blocks (huge pages on
// Linux), one node arena per engine, and the allocator that the tables take
// as their Alloc argument.
//
// Also the pages of the routines' own large arrays (the result, the
// temporary string array), asked for before they are written.
//
// Its techniques and their opt-outs are in config.h: the arena, huge pages,
// prefaulted arrays.
#ifndef TOLVANE_STORAGE_H
#define TOLVANE_STORAGE_H

#include "config.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

// Under AddressSanitizer (TOLVANE_ASAN, config.h) every block comes from
// malloc, so that a read of a released chunk is a reported use after free,
// and the unused part of each chunk is poisoned until a node is carved
// from it.
#ifdef TOLVANE_ASAN
#include <sanitizer/asan_interface.h>
#define TOLVANE_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TOLVANE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TOLVANE_POISON(p, n) ((void)0)
#define TOLVANE_UNPOISON(p, n) ((void)0)
#endif

// make valgrind builds with TOLVANE_VALGRIND, so that memcheck knows which
// parts of a chunk hold nodes.
#ifdef TOLVANE_VALGRIND
#include <valgrind/memcheck.h>
#define TOLVANE_VG_NOACCESS(p, n) VALGRIND_MAKE_MEM_NOACCESS((p), (n))
#define TOLVANE_VG_UNDEFINED(p, n) VALGRIND_MAKE_MEM_UNDEFINED((p), (n))
#else
#define TOLVANE_VG_NOACCESS(p, n) ((void)0)
#define TOLVANE_VG_UNDEFINED(p, n) ((void)0)
#endif

namespace tolvane TOLVANE_INTERNAL {

// Blocks of `hugeFrom` bytes or more are mappings on huge pages (Linux);
// bucket arrays take them from 8 MB on, arena chunks never (src/README.md
// says why).
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;
constexpr std::size_t hugeBlockMin = std::size_t(8) << 20;
constexpr std::size_t noHugePages = ~std::size_t(0);   // a threshold no block reaches

// At least `bytes` bytes, or std::bad_alloc. freeBlock() must be given the
// same size and threshold, which tell it how the block was made.
void* allocBlock(std::size_t bytes, std::size_t hugeFrom = hugeBlockMin);
void freeBlock(void* p, std::size_t bytes, std::size_t hugeFrom = hugeBlockMin) noexcept;

// Asks the kernel at once for the pages wholly inside a large fresh array
// that a routine is about to write in full, rather than one fault per 4 KB
// page, as huge pages where they lie wholly inside it and the kernel gives
// them on advice (src/README.md). Writes nothing; returns whether the kernel
// populated the pages.
constexpr std::size_t prefaultMin = std::size_t(256) << 10;
bool prefault(void* p, std::size_t bytes) noexcept;
// Whether the kernel's transparent huge pages are in "madvise" mode (read
// once).
bool hugePagesOnAdvice() noexcept;

#ifdef TOLVANE_TESTING
// Test programs built from these sources can see every block request and
// make the one that many requests from now fail (0: the next one; -1 never).
extern long failBlockAfter;
extern void (*blockHook)(std::size_t bytes, std::size_t hugeFrom);
// Rehashes whose nodes were relinked in memory order, and those that found
// the arena or the table other than assumed and left the list alone
// (table_adapter.h, relinkInOrder).
extern long relinkedRehashes, relinkSkipped;
// Lookups of matching that the absent filter answered (matching.h).
extern long filteredLookups;
#endif

// The nodes of one engine's table, carved in order from chunks and given
// back whole once the engine has emptied its table at the end of a call;
// how the chunks are sized, kept between calls and reused is in
// src/README.md. Also records the table's bucket array as last allocated,
// for the look-ahead and the relinking, which find it only while its count
// is the table's bucket_count(). Plain data, zero-initialised before any
// constructor runs, so it is valid however the library's static objects
// are ordered at load and unload.
struct Arena {
    struct Chunk {
        Chunk* prev;
        std::size_t bytes;
        std::uintptr_t used; // one past its last node, once a later chunk is started
        bool mapped;         // a mapping of its own, kept at release()
        bool donated;        // a former bucket array, freed as one at release()
    };
    Chunk* last;
    std::uintptr_t cur;      // next free byte of the last chunk
    std::uintptr_t end;      // one past its last byte
    std::size_t nextBytes;   // size of the next large chunk; 0 before the first
    std::size_t total;       // bytes of all chunks
    std::size_t taken;       // nodes carved since the last release()
    void* buckets;
    std::size_t nBuckets;
    // The table that the engine method running now fills, and what lays
    // its nodes out in memory order when it asks for a new bucket array
    // (table_adapter.h, relinkInOrder); null outside a method.
    void* table;
    bool (*relink)(void* table, Arena& a) noexcept;
    // The bucket array that the table's last rehash let go, kept as the
    // next chunk: its pages are there already, where a fresh chunk's would
    // each fault and be zeroed. A table about doubles its nodes between
    // rehashes, so the arena takes it before the next one comes.
    void* spare;
    std::size_t spareBytes;
    static constexpr std::size_t donateMin = std::size_t(64) << 10;
    // Takes a bucket array of `bytes` bytes (made by allocBlock()) as the
    // spare, giving back a spare not yet taken.
    void donate(void* p, std::size_t bytes) noexcept;
    // Large chunks that release() kept, with their sizes (a kept chunk's
    // header may have been reclaimed with its pages). The list is made on
    // the heap by the first release that keeps a chunk, so that the part of
    // the record that every call writes stays small: the library's records
    // then lie in the page of writable data that loading it wrote already,
    // and a first call faults no page of its own there (bench: peak memory
    // against the previous release).
    struct Kept {
        static constexpr int max = 16;
        int n;
        Chunk* chunk[max];
        std::size_t bytes[max];
    };
    Kept* kept;
    bool giveBackNext;       // the next release() keeps nothing
    int nKept() const noexcept { return kept ? kept->n : 0; }

    static constexpr std::size_t holeChunk = std::size_t(1) << 10;
    static constexpr std::size_t largeChunkMin = std::size_t(10) << 20;
    static constexpr std::size_t holeFill = std::size_t(1) << 20;
    static constexpr std::size_t smallChunk = std::size_t(4) << 10;
    static constexpr std::size_t maxChunk = std::size_t(64) << 20;
    // Chunks above this size are the ones kept (where the technique is
    // on): malloc serves smaller ones from its heap again, call after call,
    // without fresh pages, and giving their pages back lazily made calls of
    // a million rows slower (bench: the techniques, keepchunks); from 32 MB
    // on, malloc maps every block afresh.
    static constexpr std::size_t keepFrom = std::size_t(32) << 20;

    void* take(std::size_t bytes, std::size_t align) {
        std::uintptr_t p = (cur + (align - 1)) & ~static_cast<std::uintptr_t>(align - 1);
        if (!cur || p > end || bytes > end - p) p = grow(bytes, align);
        cur = p + bytes;
        ++taken;
        TOLVANE_UNPOISON(reinterpret_cast<void*>(p), bytes);
        TOLVANE_VG_UNDEFINED(reinterpret_cast<void*>(p), bytes);
        return reinterpret_cast<void*>(p);
    }
    // Starts a new chunk big enough for `bytes`; returns the aligned start.
    std::uintptr_t grow(std::size_t bytes, std::size_t align);
    // The smallest kept chunk of at least `bytes` bytes, off the list, with
    // its size in `bytes`; null when none is.
    Chunk* takeKept(std::size_t& bytes) noexcept;
    // Gives every chunk back, the largest ones lazily (kept for the next
    // call) unless giveBackNext is set. Only once no table entry lives in
    // them.
    void release() noexcept;
    // Unmaps the kept chunks and frees their list.
    void dropKept() noexcept;
};

// One arena per engine, defined once in the library: a variable template
// would be a GNU-unique symbol, which the dynamic linker shares between
// libraries and which keeps the library from ever being unloaded. The
// allocator reaches its engine's arena through the tag it is typed with
// (engines.h: SetNodes, MapNodes), whose arena() is an index here.
constexpr int nArenas = 10;
extern Arena engineArenas[nArenas];
// Unmaps every engine's kept chunks (before a caller's own large copy, and
// at the library's unload); between calls no table holds a node in them.
void dropKeptChunks() noexcept;
template <typename Tag>
inline Arena& arenaOf() {
    static_assert(Tag::arena() >= 0 && Tag::arena() < nArenas, "one arena per engine");
    return engineArenas[Tag::arena()];
}

// The arena needs a table that allocates nothing but its nodes and bucket
// arrays and holds no node once it is empty, as libstdc++ and libc++ do.
#if defined(__GLIBCXX__) || defined(_LIBCPP_VERSION)
constexpr bool useArena = config::arena;
#else
constexpr bool useArena = false;
#endif

// A stateless allocator tagged by its engine. Node requests go to that
// engine's arena (deallocation does nothing, which also lets the table's
// clear() skip its walk over the nodes); arrays of pointers, which are the
// bucket arrays (a fact of the library: table_adapter.h), go to
// allocBlock() and are recorded in the arena.
template <typename U, typename Tag>
struct TOLVANE_EXPORTED TableAlloc {
    using value_type = U;
    template <typename V>
    struct rebind { using other = TableAlloc<V, Tag>; };

    TableAlloc() noexcept = default;
    template <typename V>
    TOLVANE_LOCAL TableAlloc(const TableAlloc<V, Tag>&) noexcept {}

    TOLVANE_LOCAL U* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(U)) throw std::bad_array_new_length();
        if constexpr (std::is_pointer<U>::value) {
            void* p = allocBlock(n * sizeof(U));
            Arena& a = arenaOf<Tag>();
            // Only once the array is had, so that a failure leaves the list
            // as it was; and while the record still names the old array.
            if (a.relink) a.relink(a.table, a);
            a.buckets = p;
            a.nBuckets = n;
            return static_cast<U*>(p);
        } else if constexpr (useArena) {
            return static_cast<U*>(arenaOf<Tag>().take(n * sizeof(U), alignof(U)));
        } else {
            return std::allocator<U>().allocate(n);
        }
    }
    TOLVANE_LOCAL void deallocate(U* p, std::size_t n) noexcept {
        if constexpr (std::is_pointer<U>::value) {
            Arena& a = arenaOf<Tag>();
            if (a.buckets == p) { a.buckets = nullptr; a.nBuckets = 0; }
            // Inside an engine method (a table registered) the arena's
            // release at its end frees what it was given.
            if (useArena && a.table && n * sizeof(U) >= Arena::donateMin) {
                a.donate(p, n * sizeof(U));
                return;
            }
            freeBlock(p, n * sizeof(U));
        } else if constexpr (!useArena) {
            std::allocator<U>().deallocate(p, n);
        }
    }
};

template <typename A, typename B, typename Tag>
bool operator==(const TableAlloc<A, Tag>&, const TableAlloc<B, Tag>&) noexcept { return true; }
template <typename A, typename B, typename Tag>
bool operator!=(const TableAlloc<A, Tag>&, const TableAlloc<B, Tag>&) noexcept { return false; }

} // namespace tolvane

#endif
