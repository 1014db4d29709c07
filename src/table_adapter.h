// The one place that knows how the standard library lays out its hash
// tables. The look-ahead scan reads a table's bucket slots, its nodes'
// links and their cached hash codes, for prefetch hints only, through the
// few accessors below. They are written for libstdc++ 11 to 14 with its
// release containers; with any other library, or its debug containers,
// TOLVANE_LOOKAHEAD stays undefined and the scan is the plain one.
//
// What the engines assume of the library, and where each assumption is
// made (each file names this one in turn):
// - every node keeps its hash code: asserted below; libstdc++ keeps it
//   because the view hash may throw (hashing.h, std::hash<rcVec<T>>);
// - a bucket array is the table's one allocation of an array of pointers,
//   which the allocator records in the arena (storage.h, TableAlloc), and
//   whose slot for a hash h is h % bucket_count();
// - a bucket slot points to the node before the bucket's first node, and a
//   node starts with the link to its successor.
#ifndef TOLVANE_TABLE_ADAPTER_H
#define TOLVANE_TABLE_ADAPTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "config.h"
#include "hashing.h"
#include "storage.h"

#if !defined(_GLIBCXX_DEBUG) && defined(__GLIBCXX__) && defined(_GLIBCXX_RELEASE) && \
    _GLIBCXX_RELEASE >= 11 && _GLIBCXX_RELEASE <= 14
#define TOLVANE_KNOWN_TABLES 1
#endif
#if defined(TOLVANE_KNOWN_TABLES) && defined(TOLVANE_WANT_LOOKAHEAD)
#define TOLVANE_LOOKAHEAD 1
#endif
// The relinking of the nodes before a rehash (relinkInOrder below) needs
// more of the library than the look-ahead: that a rehash gets its new
// bucket array before it reads the list, and that the node being inserted
// is made before the rehash. Both hold in the unique-key insertions of
// releases 11 and 12 (_M_rehash_aux, _M_insert_unique_node), the ones
// whose headers were read for it.
#if defined(TOLVANE_KNOWN_TABLES) && _GLIBCXX_RELEASE <= 12 && defined(TOLVANE_WANT_RELINK)
#define TOLVANE_RELINK 1
#endif

#if defined(__GLIBCXX__)
// The tables must keep every node's hash code: the look-ahead compares it
// with a unit's hash, and a rehash then never hashes a row again.
static_assert(std::__cache_default<rcVec<int>, std::hash<rcVec<int>>>::value,
              "the view hash must be cached in the table's nodes");
#endif

namespace tolvane TOLVANE_INTERNAL {

// h % d for one d and many h, by a multiply by d's reciprocal and a shift
// instead of a division, whose latency a lookup would wait on: the
// library's bucket index is h % bucket_count(), and a lookup takes it for
// its own unit and for each node it walks past. Exact for every 64-bit h
// (Granlund and Montgomery's method for unsigned division); without
// 128-bit arithmetic it divides.
struct FastMod {
    std::uint64_t d = 1, magic = 0;
    int shift = 0;
    bool add = false;
    explicit FastMod(std::uint64_t divisor);
    std::uint64_t operator()(std::uint64_t n) const {
#ifdef __SIZEOF_INT128__
        std::uint64_t q;
        if (magic == 0) {
            q = n >> shift;
        } else {
            q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(magic) * n) >> 64);
            q = add ? (((n - q) >> 1) + q) >> shift : q >> shift;
        }
        return n - q * d;
#else
        return n % d;
#endif
    }
};

inline FastMod::FastMod(std::uint64_t divisor) : d(divisor ? divisor : 1) {
#ifdef __SIZEOF_INT128__
    int log2d = 63;
    while (!((d >> log2d) & 1)) --log2d;
    shift = log2d;
    if ((d & (d - 1)) == 0) return;   // a power of two: a shift alone
    // m = floor(2^(64 + log2d) / d): if d - (2^(64 + log2d) mod d) is below
    // 2^log2d, m + 1 rounds well enough; otherwise one bit more is needed,
    // 2m + 1 or 2m + 2, of which the 2^64 is added back by the shifted sum.
    const unsigned __int128 num = static_cast<unsigned __int128>(1) << (64 + log2d);
    std::uint64_t m = static_cast<std::uint64_t>(num / d);
    const std::uint64_t rem = static_cast<std::uint64_t>(num % d);
    if (d - rem >= (std::uint64_t(1) << log2d)) {
        m += m;
        const std::uint64_t twice = rem + rem;
        if (twice >= d || twice < rem) m += 1;
        add = true;
    }
    magic = m + 1;
#endif
}


// A table the adapter does not know: no look-ahead.
template <typename Table>
struct TableAdapter { static constexpr bool known = false; };

#ifdef TOLVANE_KNOWN_TABLES

namespace adapter {

using Link = const std::__detail::_Hash_node_base*;

template <typename Handle>
struct NodeAllocOf;
template <typename K, typename V, typename NA>
struct NodeAllocOf<std::_Node_handle<K, V, NA>> { using type = NA; };

// The table's node type is the caching node of Value: the layout below.
template <typename Table, typename Value>
constexpr bool nodeTypeIs() {
    using alloc = typename NodeAllocOf<typename Table::node_type>::type;
    return std::is_same<typename std::allocator_traits<alloc>::value_type,
                        std::__detail::_Hash_node<Value, true>>::value;
}

// The accessors for tables whose nodes hold Value, Key being its key part.
template <typename Table, typename Value, typename Key>
struct Nodes {
    using Link = adapter::Link;
    using Node = std::__detail::_Hash_node<Value, true>;
    static constexpr bool known = nodeTypeIs<Table, Value>();

    // A node starts with its link, then holds the value and the hash code.
    static constexpr bool layoutAsAssumed() {
        using Base = std::__detail::_Hash_node_base;
        return std::is_base_of<Base, Node>::value &&
               std::is_same<decltype(Base::_M_nxt), Base*>::value &&
               std::is_same<decltype(Node::_M_hash_code), std::size_t>::value &&
               sizeof(Node) >= sizeof(Base) + sizeof(Value) + sizeof(std::size_t);
    }

    // The table's bucket array as the allocator recorded it, or null when
    // the record is not the table's current array.
    static const void* buckets(const Table& t, const Arena& a) {
        return a.nBuckets == t.bucket_count() ? a.buckets : nullptr;
    }
    // The slot of hash h in an array of bc buckets.
    static std::size_t slotOf(std::size_t h, std::size_t bc) { return h % bc; }
    // The address of a slot, to prefetch it.
    static const void* slotAddress(const void* b, std::size_t slot) {
        return static_cast<Link const*>(b) + slot;
    }
    // What a slot points to: the node before the bucket's first node, or
    // null for an empty bucket.
    static Link slotTarget(const void* b, std::size_t slot) {
        return static_cast<Link const*>(b)[slot];
    }
    // A node's successor, null after the last node.
    static Link next(Link n) { return n->_M_nxt; }
    static std::size_t cachedHash(Link n) { return static_cast<const Node*>(n)->_M_hash_code; }
    static std::size_t cachedHash(typename Table::const_iterator it) { return cachedHash(it._M_cur); }
    static const Key& key(Link n);

    // The node of a key whose hash is h, or null: what the table's find()
    // does, its bucket indexes taken by mod. Only while the arena's record
    // is the table's bucket array, and mod is for its bucket count.
    static Node* lookup(const Table& t, const Arena& a, const Key& k, std::size_t h,
                        const tolvane::FastMod& mod) {
        const void* const b = buckets(t, a);
        if (!b || mod.d != t.bucket_count()) {
            const auto it = t.find(k);
            return it == t.end() ? nullptr : it._M_cur;
        }
        const std::size_t slot = mod(h);
        Link p = slotTarget(b, slot);
        if (!p) return nullptr;
        for (p = next(p); p; p = next(p)) {
            if (cachedHash(p) == h && std::equal_to<Key>{}(k, key(p)))
                return const_cast<Node*>(static_cast<const Node*>(p));
            const Link q = next(p);
            if (!q || mod(cachedHash(q)) != slot) return nullptr;
        }
        return nullptr;
    }
};

template <typename Table, typename Value, typename Key>
inline const Key& Nodes<Table, Value, Key>::key(Link n) {
    if constexpr (std::is_same<Value, Key>::value) return static_cast<const Node*>(n)->_M_v();
    else return static_cast<const Node*>(n)->_M_v().first;
}

} // namespace adapter

template <typename V, typename A>
struct TableAdapter<std::unordered_set<V, std::hash<V>, std::equal_to<V>, A>>
    : adapter::Nodes<std::unordered_set<V, std::hash<V>, std::equal_to<V>, A>, V, V> {};

template <typename K, typename M, typename A>
struct TableAdapter<std::unordered_map<K, M, std::hash<K>, std::equal_to<K>, A>>
    : adapter::Nodes<std::unordered_map<K, M, std::hash<K>, std::equal_to<K>, A>,
                     std::pair<const K, M>, K> {};

#endif // TOLVANE_KNOWN_TABLES

#ifdef TOLVANE_RELINK
#ifdef TOLVANE_TESTING
#define TOLVANE_COUNT(c) (++(c))
#else
#define TOLVANE_COUNT(c) ((void)0)
#endif

// Called by the allocator when `table` asks for a new bucket array, right
// before its rehash walks the node list, one dependent load per node: in
// insertion order after a rehash, that is random memory order, a cache
// miss each. So the list is rebuilt here in the order of the nodes'
// addresses, chunk by chunk, and the walk becomes a stream. Any order
// visits every node once, which is all the walk needs; the old bucket
// array, which no longer matches the list, is only freed after it.
//
// Exactly the table's nodes are linked: every node carved since the arena
// was emptied but the last, which is the node being inserted, not linked
// yet. Anything else unexpected (a count that is not the table's size plus
// that node, a list head outside the table) leaves the list untouched.
// For known tables whose nodes come from the arena only.
template <typename Table>
bool relinkInOrder(void* tablePtr, Arena& a) noexcept {
    using A = TableAdapter<Table>;
    using Node = typename A::Node;
    using Base = std::__detail::_Hash_node_base;
    const Table& t = *static_cast<const Table*>(tablePtr);
    const std::size_t n = t.size();
    if (n == 0) return false;
    if (a.taken != n + 1 || !a.buckets || a.nBuckets != t.bucket_count() || !a.last) {
        TOLVANE_COUNT(relinkSkipped);
        return false;
    }
    // The head: the slot of the first node's bucket points to the node
    // before it, which for the first node is the table's own.
    Base* const first = t.begin()._M_cur;
    Base* const head = static_cast<Base* const*>(a.buckets)[A::cachedHash(first) % a.nBuckets];
    const char* const lo = reinterpret_cast<const char*>(&t);
    const char* const h = reinterpret_cast<const char*>(head);
    if (h < lo || h >= lo + sizeof(Table) || head->_M_nxt != first) {
        TOLVANE_COUNT(relinkSkipped);
        return false;
    }
    // Newest chunk first and each from its end, every node put in front:
    // the list then runs up through each chunk, oldest chunk first.
    constexpr std::uintptr_t sz = sizeof(Node);
    constexpr std::uintptr_t header =
        (sizeof(Arena::Chunk) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
    Base* next = nullptr;
    std::uintptr_t skip = sz;   // the node being inserted
    for (const Arena::Chunk* c = a.last; c; c = c->prev) {
        const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(c) + header;
        for (std::uintptr_t p = (c == a.last ? a.cur : c->used) - skip; p > b;) {
            p -= sz;
            Base* const node = reinterpret_cast<Base*>(p);
            node->_M_nxt = next;
            next = node;
        }
        skip = 0;
    }
    head->_M_nxt = next;
    TOLVANE_COUNT(relinkedRehashes);
    return true;
}
#undef TOLVANE_COUNT
#endif // TOLVANE_RELINK

} // namespace tolvane

#endif
