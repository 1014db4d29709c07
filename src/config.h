// The switchboard: each technique of the engines, the define that opts out
// of it, and the one constant (or, where an #include or a platform call
// depends on it, the one derived macro) that the code asks. Every source
// file includes this first. The list of techniques for the build scripts
// and the benchmark is scripts/techniques.txt, one line per define below.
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

// TOLVANE_NO_FASTHASH, kept for builds that used it, opts out of all eight
// element-hashing techniques at once.
#ifdef TOLVANE_NO_FASTHASH
#ifndef TOLVANE_NO_SHIFTALIAS
#define TOLVANE_NO_SHIFTALIAS
#endif
#ifndef TOLVANE_NO_INLINENA
#define TOLVANE_NO_INLINENA
#endif
#ifndef TOLVANE_NO_MIX32
#define TOLVANE_NO_MIX32
#endif
#ifndef TOLVANE_NO_DBLBITS
#define TOLVANE_NO_DBLBITS
#endif
#ifndef TOLVANE_NO_DBLFOLD
#define TOLVANE_NO_DBLFOLD
#endif
#ifndef TOLVANE_NO_BYTETABLE
#define TOLVANE_NO_BYTETABLE
#endif
#ifndef TOLVANE_NO_STRREF
#define TOLVANE_NO_STRREF
#endif
#ifndef TOLVANE_NO_SHORTHASH
#define TOLVANE_NO_SHORTHASH
#endif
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

#ifdef TOLVANE_NO_INLINENA
constexpr bool inlineNA = false;
#else
// R's NA among NaNs told by an inlined test of its payload (off: R_IsNA()).
constexpr bool inlineNA = true;
#endif

#ifdef TOLVANE_NO_MIX32
constexpr bool mix32 = false;
#else
// 32-bit elements mixed by one multiply and fold (off: the 64-bit finalizer).
constexpr bool mix32 = true;
#endif

#ifdef TOLVANE_NO_DBLBITS
constexpr bool dblBits = false;
#else
// Doubles hashed by their bits (off: through std::hash<double>).
constexpr bool dblBits = true;
#endif

#ifdef TOLVANE_NO_DBLFOLD
constexpr bool dblFold = false;
#else
// A double's bits mixed by one multiply and fold (off: the 64-bit
// finalizer).
constexpr bool dblFold = true;
#endif

#ifdef TOLVANE_NO_DBLEQ
constexpr bool dblEq = false;
#else
// Units of up to five doubles or complex numbers first compared by their
// bits, without a loop (off: element by element).
constexpr bool dblEq = true;
#endif

#ifdef TOLVANE_NO_DBLINT
constexpr bool dblInt = false;
#else
// Pairs of doubles hashed from their bits as integers, NaN test and -0
// included (off: through a floating-point register, as longer rows are).
constexpr bool dblInt = true;
#endif

#ifdef TOLVANE_NO_STAGESELECT
constexpr bool stageSelect = false;
#else
// The look-ahead's slot and link stages prefetch without branching on an
// empty bucket, and the candidate stage lets the hash pick its addresses
// (off: a branch on each).
constexpr bool stageSelect = true;
#endif

#ifdef TOLVANE_NO_BYTETABLE
constexpr bool byteTable = false;
#else
// Bytes hashed by a table of their 256 mixed values (off: mixed each time).
constexpr bool byteTable = true;
#endif

#ifdef TOLVANE_NO_STRREF
constexpr bool strRef = false;
#else
// Strings hashed by their cached reference (off: by R_CHAR()'s pointer).
constexpr bool strRef = true;
#endif

#ifdef TOLVANE_NO_SHORTHASH
constexpr bool shortHash = false;
#else
// Units of two to five elements hashed by written-out forms in the table's
// hasher (off: the general loop).
constexpr bool shortHash = true;
#endif

#ifdef TOLVANE_NO_BLOCKHASH
constexpr bool blockHash = false;
#else
// Wide rows hashed 8 at a time by the look-ahead (off: one at a time).
constexpr bool blockHash = true;
#endif

#ifdef TOLVANE_NO_CACHEFIT
constexpr bool cacheFit = false;
#else
// The look-ahead taken from the table size that outgrows the core's level 2
// cache, by the cache size the system reports, and a call's cold start
// only on a bucket array that outgrows it too (off: from aheadMinEntries,
// and cold from coldMinBuckets slots).
constexpr bool cacheFit = true;
#endif

#ifdef TOLVANE_NO_CHEAPEMPTY
constexpr bool cheapEmpty = false;
#else
// A table with few entries for its bucket array emptied entry by entry
// (off: always clear()).
constexpr bool cheapEmpty = true;
#endif

#ifdef TOLVANE_NO_FLATSCAN
constexpr bool flatScan = false;
#else
// The set engines' look-ahead scan with the table's insertion and every
// other call inlined (off: the insertion a call).
constexpr bool flatScan = true;
#endif

#ifdef TOLVANE_NO_CONSTPARAMS
constexpr bool constParams = false;
#else
// While a scan runs with the hash parameters that initHash() sets, the
// table's hasher for integer units takes them as constants and tests one
// flag (off: it reads the parameters at every unit).
constexpr bool constParams = true;
#endif

#ifdef TOLVANE_NO_BLOCKCOPY
constexpr bool blockCopy = false;
#else
// The first repeat among strings copies the blocks of units its scan
// reaches (off: every string reference first).
constexpr bool blockCopy = true;
#endif

} // namespace config
} // namespace tolvane

// The techniques that platform facts decide as well, as macros, since
// declarations or #includes depend on them.

// The shifts of the hash read through hidden aliases of the exported
// variables, on ELF with GCC's alias attribute (off: the exported names).
#if !defined(TOLVANE_NO_SHIFTALIAS) && defined(__ELF__) && defined(__GNUC__)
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
