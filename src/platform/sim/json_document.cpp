/*
 * Implements the compact JSON value's readers and the document's ownership and building. A
 * JsonValue is one 64-bit word whose low three bits are its tag: small numbers live in the upper
 * bits, and anything else points to an 8-byte-aligned block that starts with a count. The Builder
 * takes parser events. Scalars go onto pending_, and keys are interned once in the document's set.
 * close() packs the innermost container's pending values into one exactly sized block, orders
 * object members by key, and then puts the result into its parent, or makes it the root. destroy
 * frees blocks recursively, while keys live as long as the document.
 */
#include "platform/sim/json_document.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace platform::sim {

namespace {

// Whole numbers kept in place have 61 bits.
constexpr std::int64_t kLeastInPlace = -(std::int64_t{1} << 60);
// An integer kept in place is shifted left three bits, so only -2^60 to 2^60-1 survive the shift;
// an arithmetic right shift brings the sign back, for example -5 stored as -40 with tag 1.
constexpr std::int64_t kMostInPlace = (std::int64_t{1} << 60) - 1;
// Unsigned values have no sign bit to keep, so they get the full 61 bits.
constexpr std::uint64_t kMostUnsignedInPlace = (std::uint64_t{1} << 61) - 1;

// A block of `count` things of `size` bytes after its count.
std::uint64_t* newBlock(std::size_t count, std::size_t size) {
    // The count is written into the first word and the payload follows it; operator new throws on
    // failure and returns memory aligned to at least 8, which leaves the tag bits free.
    auto* block = static_cast<std::uint64_t*>(::operator new(sizeof(std::uint64_t) + count * size));
    *block = count;
    return block;
}

}  // namespace

JsonValue::NumberKind JsonValue::numberKind() const {
    switch (tag()) {
        case Tag::integer: return NumberKind::integer;
        case Tag::unsigned_: return NumberKind::unsigned_;
        case Tag::floating: return NumberKind::floating;
        // A boxed number carries its own kind, because the tag alone only says the number is
        // boxed.
        case Tag::boxedNumber: return block<Box>()->kind;
        default: return NumberKind::none;
    }
}

std::int64_t JsonValue::integerValue() const {
    if (tag() == Tag::boxedNumber) return static_cast<std::int64_t>(block<Box>()->bits);
    // The cast to signed makes the shift arithmetic, which restores negative values.
    return static_cast<std::int64_t>(bits_) >> 3;
}

std::uint64_t JsonValue::unsignedValue() const {
    if (tag() == Tag::boxedNumber) return block<Box>()->bits;
    return bits_ >> 3;
}

double JsonValue::floatValue() const {
    if (tag() == Tag::boxedNumber) return std::bit_cast<double>(block<Box>()->bits);
    // A double is kept in place only when its low three bits were already 0, so clearing the tag
    // gives back the exact bits.
    return std::bit_cast<double>(bits_ & ~std::uint64_t{7});
}

std::size_t JsonValue::size() const {
    if (is_null()) return 0;
    if (is_array() || is_object()) return count();
    return 1;
}

std::string_view JsonValue::text() const {
    // An empty text has no block, only the string tag, so it reads as an empty view.
    if (!is_string() || !block<std::uint64_t>()) return {};
    return {reinterpret_cast<const char*>(block<std::uint64_t>() + 1), count()};
}

const JsonValue& JsonValue::operator[](std::size_t index) const { return items()[index]; }

const JsonValue& JsonValue::operator[](std::string_view key) const { return *find(key); }

bool JsonValue::contains(std::string_view key) const { return find(key) != end(); }

JsonValue::const_iterator JsonValue::find(std::string_view key) const {
    if (!is_object() || !block<std::uint64_t>()) return end();
    const Member* first = members();
    const Member* last = first + count();
    // close() leaves members sorted bytewise by key with no duplicates, which lets a binary search
    // find the single match.
    const Member* at = std::lower_bound(first, last, key, [](const Member& m, std::string_view k) { return *m.key < k; });
    if (at == last || *at->key != key) return end();
    return const_iterator(at, true);
}

JsonValue::const_iterator JsonValue::begin() const {
    if (!block<std::uint64_t>()) return end();
    if (is_array()) return const_iterator(items(), false);
    if (is_object()) return const_iterator(members(), true);
    return end();
}

JsonValue::const_iterator JsonValue::end() const {
    // Empty containers have no block, so begin() falls through to this null end and a loop over
    // them runs zero times.
    if (!block<std::uint64_t>()) return const_iterator(nullptr, is_object());
    if (is_array()) return const_iterator(items() + count(), false);
    if (is_object()) return const_iterator(members() + count(), true);
    return const_iterator(nullptr, false);
}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept : root_(other.root_), keys_(std::move(other.keys_)) {
    // Leaving the source null means its destructor frees nothing that this document now owns.
    other.root_ = JsonValue();
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    if (this != &other) {
        // This document's own tree is freed first, before it takes over the other's.
        destroy(root_);
        root_ = other.root_;
        other.root_ = JsonValue();
        keys_ = std::move(other.keys_);
    }
    return *this;
}

JsonDocument::~JsonDocument() { destroy(root_); }

void JsonDocument::release(const JsonValue& value) {
    destroy(value);
    // Writing null into the slot stops the document's destructor from freeing the same block a
    // second time.
    const_cast<JsonValue&>(value) = JsonValue();
}

// Documents are parsed with their nesting bounded (a desktop file's is), and
// so is this recursion.
void JsonDocument::destroy(JsonValue value) {
    using Tag = JsonValue::Tag;
    void* block = value.block<void>();
    // Null and empty texts or containers have no block. Booleans and in-place numbers have
    // non-zero upper bits, but they reach the default case and return without freeing anything.
    if (!block) return;
    switch (value.tag()) {
        case Tag::array:
            for (const JsonValue& item : value) destroy(item);
            break;
        case Tag::object:
            for (std::size_t i = 0; i < value.count(); ++i) destroy(value.members()[i].value);
            break;
        case Tag::boxedNumber:
        case Tag::string:
            break;
        default:
            return;   // kept in place
    }
    ::operator delete(block);
}

JsonDocument::Builder::~Builder() {
    // Values still waiting in open containers belong to no document yet; a root that was already
    // put belongs to the document.
    for (JsonValue v : pending_) destroy(v);
}

JsonValue JsonDocument::Builder::boxed(JsonValue::NumberKind kind, std::uint64_t bits) {
    auto* box = new JsonValue::Box{kind, bits};
    // Box is allocated with new, so its address is aligned and the tag can be OR-ed in and masked
    // off again.
    return JsonValue(reinterpret_cast<std::uint64_t>(box) | static_cast<std::uint64_t>(JsonValue::Tag::boxedNumber));
}

void JsonDocument::Builder::integer(std::int64_t n) {
    if (n >= kLeastInPlace && n <= kMostInPlace)
        put(JsonValue((static_cast<std::uint64_t>(n) << 3) | static_cast<std::uint64_t>(JsonValue::Tag::integer)));
    else
        put(boxed(JsonValue::NumberKind::integer, static_cast<std::uint64_t>(n)));
}

void JsonDocument::Builder::unsignedInteger(std::uint64_t n) {
    if (n <= kMostUnsignedInPlace)
        put(JsonValue((n << 3) | static_cast<std::uint64_t>(JsonValue::Tag::unsigned_)));
    else
        put(boxed(JsonValue::NumberKind::unsigned_, n));
}

void JsonDocument::Builder::floating(double n) {
    const auto bits = std::bit_cast<std::uint64_t>(n);
    // For example, 1.0 (low bits 0) stays in place, while 0.1 (low bits 010) is boxed.
    if ((bits & 7) == 0)
        put(JsonValue(bits | static_cast<std::uint64_t>(JsonValue::Tag::floating)));
    else
        put(boxed(JsonValue::NumberKind::floating, bits));
}

void JsonDocument::Builder::string(std::string_view s) {
    std::uint64_t* block = nullptr;
    // The empty string gets no block; the tag alone marks it.
    if (!s.empty()) {
        block = newBlock(s.size(), 1);
        std::memcpy(block + 1, s.data(), s.size());
    }
    put(JsonValue(reinterpret_cast<std::uint64_t>(block) | static_cast<std::uint64_t>(JsonValue::Tag::string)));
}

void JsonDocument::Builder::key(std::string_view k) {
    auto& keys = document_.keys_;
    const std::string text(k);
    // Each distinct key is stored once. unordered_set nodes do not move when the set rehashes, so
    // the pointers kept in members stay valid.
    auto found = keys.find(text);
    if (found == keys.end()) found = keys.insert(text).first;
    keys_.push_back(&*found);
}

void JsonDocument::Builder::put(JsonValue v) {
    // With no container open, the value becomes the whole document and replaces any earlier root.
    if (open_.empty()) {
        destroy(document_.root_);
        document_.root_ = v;
        return;
    }
    // If push_back throws, nothing holds v any more, so its block is freed here before the
    // exception is rethrown.
    try {
        pending_.push_back(v);
    } catch (...) {
        destroy(v);
        throw;
    }
}

void JsonDocument::Builder::close() {
    using Member = JsonValue::Member;
    const Open container = open_.back();
    // This counts every value pushed since the container opened; values of nested containers have
    // already been folded into one each.
    const std::size_t n = pending_.size() - container.start;
    const std::size_t size = container.object ? sizeof(Member) : sizeof(JsonValue);
    // Made before anything is taken off the stacks, so that nothing is lost
    // or freed twice if there is no room.
    std::uint64_t* block = n > 0 ? newBlock(n, size) : nullptr;
    const JsonValue* values = pending_.data() + container.start;
    if (!container.object) {
        if (n > 0) std::memcpy(block + 1, values, n * sizeof(JsonValue));
    } else if (n > 0) {
        // The last n interned keys were pushed in the same order as this object's n values.
        const std::string* const* keys = keys_.data() + keys_.size() - n;
        auto* members = reinterpret_cast<Member*>(block + 1);
        for (std::size_t i = 0; i < n; ++i) members[i] = Member{keys[i], values[i]};
    }
    open_.pop_back();
    pending_.resize(container.start);
    if (container.object) keys_.resize(keys_.size() - n);
    const auto tag = container.object ? JsonValue::Tag::object : JsonValue::Tag::array;
    JsonValue made(reinterpret_cast<std::uint64_t>(block) | static_cast<std::uint64_t>(tag));

    if (container.object && n > 1) {
        // In key order, as an ordered map would keep them; most files write
        // them so already.
        auto* members = reinterpret_cast<Member*>(block + 1);
        auto before = [](const Member& a, const Member& b) { return *a.key < *b.key; };
        bool ascending = true;
        // The comparison is strict, so a repeated key also counts as not ascending and leads into
        // the sort.
        for (std::size_t i = 1; i < n && ascending; ++i) ascending = before(members[i - 1], members[i]);
        if (!ascending) {
            // Stable sorting keeps equal keys in text order. For keys b, a, b it gives a, b1, b2;
            // b1's value is then destroyed and two members are kept.
            std::stable_sort(members, members + n, before);
            // A key given twice keeps its last value. Keys are kept once per
            // document, so equal keys are the same key.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (i + 1 < n && members[i + 1].key == members[i].key) destroy(members[i].value);
                else members[kept++] = members[i];
            }
            *block = kept;
            // The block is shrunk to the exact size only when duplicates were dropped.
            if (kept < n) {
                std::uint64_t* exact = nullptr;
                try {
                    exact = newBlock(kept, sizeof(Member));
                } catch (...) {
                    // The block's count has already been set to kept, so this frees only the
                    // surviving members and the oversized block.
                    destroy(made);
                    throw;
                }
                std::memcpy(exact + 1, members, kept * sizeof(Member));
                ::operator delete(block);
                made = JsonValue(reinterpret_cast<std::uint64_t>(exact) | static_cast<std::uint64_t>(tag));
            }
        }
    }
    // The finished container goes into its parent's pending values, or it becomes the root.
    put(made);
}

}  // namespace platform::sim
