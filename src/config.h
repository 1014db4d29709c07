// The switchboard: each technique of the engines that a platform, standard
// library, kernel or R version may lack, the define that opts out of it,
// and the one constant or macro that the code asks. Every source file
// includes this first. scripts/techniques.txt lists them for the build
// scripts and the benchmark, one line per define below.
#ifndef TOLVANE_CONFIG_H
#define TOLVANE_CONFIG_H

// Shared by every translation unit of the library but not exported from it:
// the library then reaches it directly rather than through the global
// offset table or, for a function, the procedure linkage table, whose
// entries a process also binds on its first call. The package's namespace
// carries it, so its functions and variables are all internal.
// TOLVANE_EXPORTED marks a type of that namespace that the exported hash
// sets and maps take as an argument, which keeps their members exported.
// TOLVANE_LOCAL keeps such a type's own members internal all the same,
// which a compiler that does not inline them would otherwise export.
#if defined(__GNUC__) && !defined(_WIN32)
#define TOLVANE_INTERNAL __attribute__((visibility("hidden")))
#define TOLVANE_EXPORTED __attribute__((visibility("default")))
#define TOLVANE_LOCAL __attribute__((visibility("hidden")))
#else
#define TOLVANE_INTERNAL
#define TOLVANE_EXPORTED
#define TOLVANE_LOCAL
#endif

namespace tolvane TOLVANE_INTERNAL {
namespace config {

#ifdef TOLVANE_NO_ARENA
constexpr bool arena = false;
#else
// Table nodes from a bump arena per engine, given back whole after each
// call (off: std::allocator). The arena also needs a library whose tables
// allocate nothing but nodes and bucket arrays: see storage.h.
constexpr bool arena = true;
#endif

} // namespace config
} // namespace tolvane

// The techniques that platform facts decide as well, as macros, since
// declarations or #includes depend on them.

// The shifts of the hash read through hidden aliases of the exported
// variables, where ELF and GCC's alias attribute allow it.
#if defined(__ELF__) && defined(__GNUC__)
#define TOLVANE_SHIFT_ALIASES 1
#endif

// Hashing ahead with prefetches, through the table adapter, where it knows
// the standard library's table layout (off: the plain scan). The adapter
// (table_adapter.h) decides which libraries it admits.
#ifndef TOLVANE_NO_LOOKAHEAD
#define TOLVANE_WANT_LOOKAHEAD 1
#endif

// A table's nodes relinked in memory order before each rehash walks them,
// through the table adapter, where it knows the library (off: the walk in
// the list's own order).
#ifndef TOLVANE_NO_RELINK
#define TOLVANE_WANT_RELINK 1
#endif

// Blocks of 8 MB or more on huge pages, on Linux; never under
// AddressSanitizer, whose checks need every block from malloc
// (off: malloc).
#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_ASAN 1
#endif
#endif
#if defined(__linux__) && !defined(TOLVANE_NO_HUGEPAGES) && !defined(TOLVANE_ASAN)
#define TOLVANE_HUGEPAGES 1
#endif

// The arena's large chunks kept from call to call, their pages given back
// to the kernel lazily (MADV_FREE, Linux 4.5), so that a later call writes
// into pages that are still there instead of faulting fresh ones; never
// under AddressSanitizer or memcheck, which must see a released chunk as
// gone (off: every chunk given back at the end of each call).
#if defined(__linux__) && !defined(TOLVANE_NO_KEEPCHUNKS) && !defined(TOLVANE_ASAN) && \
    !defined(TOLVANE_VALGRIND)
#define TOLVANE_KEEPCHUNKS 1
#endif

// A large fresh result's pages asked for in one request, on Linux
// (off: they fault one by one).
#if defined(__linux__) && !defined(TOLVANE_NO_PREFAULT)
#define TOLVANE_PREFAULT 1
#endif

// Those pages asked for as huge pages where the array covers them whole,
// when the kernel gives huge pages on advice (off: 4 KB pages).
#if defined(TOLVANE_PREFAULT) && !defined(TOLVANE_NO_HUGERESULT)
#define TOLVANE_HUGERESULT 1
#endif

// Strings given one encoding only when their marks show one that needs it,
// read with LEVELS(), which R 4.5 took out of the API for packages
// (off: every character matrix through enc2utf8() first).
#ifndef TOLVANE_NO_LATEUTF8
#define TOLVANE_WANT_LATEUTF8 1
#endif

#endif
