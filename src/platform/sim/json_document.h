#pragma once
// A compact, read-only JSON document for the desktop-file loader. A parsed
// general-purpose JSON tree takes several times its text; this one takes
// about twice: a value is one tagged word, every array, object and text is
// one exactly sized block, and object keys are kept once per document.
//
// Objects iterate in bytewise ascending key order and a key given twice
// keeps its last value, as an ordered map filled from the text would. Numbers
// keep the kind the parser gave them: whole numbers with a minus sign (-0
// too) are integers, other whole numbers unsigned, the rest floating.
//
// The reading side is named as the JSON library names it (is_object, find,
// get<T>, ...), so the loader reads the document as it read the library's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace platform::sim {

class JsonValue {
public:
    class const_iterator;

    JsonValue() = default;   // null

    bool is_null() const { return bits_ == 0; }
    bool is_boolean() const { return bits_ == falseBits || bits_ == trueBits; }
    bool is_number() const { return is_number_integer() || is_number_float(); }
    bool is_number_integer() const { return numberKind() == NumberKind::integer || numberKind() == NumberKind::unsigned_; }
    bool is_number_unsigned() const { return numberKind() == NumberKind::unsigned_; }
    bool is_number_float() const { return numberKind() == NumberKind::floating; }
    bool is_string() const { return tag() == Tag::string; }
    bool is_array() const { return tag() == Tag::array; }
    bool is_object() const { return tag() == Tag::object; }

    // Items of an array, members of an object; 0 for null, 1 for any other value.
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // A number as T (converted as a cast would), true/false, or a text.
    template <class T>
    T get() const {
        if constexpr (std::is_same_v<T, bool>) {
            return bits_ == trueBits;
        } else if constexpr (std::is_same_v<T, std::string>) {
            return std::string(text());
        } else {
            switch (numberKind()) {
                case NumberKind::integer: return static_cast<T>(integerValue());
                case NumberKind::unsigned_: return static_cast<T>(unsignedValue());
                case NumberKind::floating: return static_cast<T>(floatValue());
                case NumberKind::none: break;
            }
            return T{};
        }
    }
    // A text's bytes (NUL included); empty for any other value.
    std::string_view text() const;

    // An array's item; the index must be below size().
    const JsonValue& operator[](std::size_t index) const;
    const JsonValue& operator[](int index) const { return (*this)[static_cast<std::size_t>(index)]; }
    // An object's member; the key must be there (see contains).
    const JsonValue& operator[](std::string_view key) const;
    const JsonValue& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    bool contains(std::string_view key) const;
    const_iterator find(std::string_view key) const;

    // An array's items or an object's members (in key order); nothing for
    // any other value.
    const_iterator begin() const;
    const_iterator end() const;

private:
    friend class JsonDocument;

    // The low three bits say what the rest is: a number kept in place, or
    // a pointer to a block (blocks are at least 8-byte aligned).
    enum class Tag : std::uint8_t { nullOrBoolean, integer, unsigned_, floating, boxedNumber, string, array, object };
    enum class NumberKind : std::uint8_t { none, integer, unsigned_, floating };
    static constexpr std::uint64_t falseBits = 1 << 3;
    static constexpr std::uint64_t trueBits = 2 << 3;

    // A number that does not fit in place: a whole number of more than 61
    // bits, or a floating one whose lowest three bits are not 0.
    struct Box {
        NumberKind kind;
        std::uint64_t bits;
    };
    struct Member;

    explicit JsonValue(std::uint64_t bits) : bits_(bits) {}
    Tag tag() const { return static_cast<Tag>(bits_ & 7); }
    template <class T>
    T* block() const { return reinterpret_cast<T*>(bits_ & ~std::uint64_t{7}); }
    // A container's or a text's block starts with its count; an empty one
    // has no block.
    std::size_t count() const { return block<std::uint64_t>() ? *block<std::uint64_t>() : 0; }
    const JsonValue* items() const { return reinterpret_cast<const JsonValue*>(block<std::uint64_t>() + 1); }
    const Member* members() const { return reinterpret_cast<const Member*>(block<std::uint64_t>() + 1); }
    NumberKind numberKind() const;
    std::int64_t integerValue() const;
    std::uint64_t unsignedValue() const;
    double floatValue() const;

    std::uint64_t bits_ = 0;
};

struct JsonValue::Member {
    const std::string* key;   // owned by the document
    JsonValue value;
};

class JsonValue::const_iterator {
public:
    const JsonValue& operator*() const { return object_ ? static_cast<const Member*>(at_)->value : *static_cast<const JsonValue*>(at_); }
    const JsonValue* operator->() const { return &**this; }
    const JsonValue& value() const { return **this; }
    // An object member's key.
    const std::string& key() const { return *static_cast<const Member*>(at_)->key; }
    const_iterator& operator++() {
        at_ = object_ ? static_cast<const void*>(static_cast<const Member*>(at_) + 1)
                      : static_cast<const void*>(static_cast<const JsonValue*>(at_) + 1);
        return *this;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

private:
    friend class JsonValue;
    const_iterator(const void* at, bool object) : at_(at), object_(object) {}
    const void* at_ = nullptr;
    bool object_ = false;
};

// Owns a document's blocks and its keys. Values are read through root(); a
// part that is read can be given back at once with release().
class JsonDocument {
public:
    class Builder;

    JsonDocument() = default;
    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(JsonDocument&& other) noexcept;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ~JsonDocument();

    const JsonValue& root() const { return root_; }

    // Frees what `value` (a part of this document) holds and leaves null
    // in its place. Keys stay until the document goes: places name them.
    static void release(const JsonValue& value);

private:
    static void destroy(JsonValue value);

    JsonValue root_;
    std::unordered_set<std::string> keys_;
};

// Makes a document from a parser's events, without recursion. The members
// of open containers wait on one stack; each container's block is made
// when it closes, at its size.
class JsonDocument::Builder {
public:
    explicit Builder(JsonDocument& document) : document_(document) {}
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    ~Builder();   // frees what an unfinished document holds

    void null() { put(JsonValue()); }
    void boolean(bool b) { put(JsonValue(b ? trueBits : falseBits)); }
    void integer(std::int64_t n);
    void unsignedInteger(std::uint64_t n);
    void floating(double n);
    void string(std::string_view s);

    void openArray() { open_.push_back(Open{pending_.size(), false}); }
    void openObject() { open_.push_back(Open{pending_.size(), true}); }
    // The key of the next value in the innermost open object.
    void key(std::string_view k);
    // Closes the innermost open container.
    void close();
    // How many containers are open.
    std::size_t depth() const { return open_.size(); }

private:
    static constexpr std::uint64_t falseBits = JsonValue::falseBits;
    static constexpr std::uint64_t trueBits = JsonValue::trueBits;
    struct Open {
        std::size_t start;   // of its members on the stack
        bool object;
    };

    void put(JsonValue v);
    static JsonValue boxed(JsonValue::NumberKind kind, std::uint64_t bits);

    JsonDocument& document_;
    std::vector<Open> open_;
    std::vector<JsonValue> pending_;           // the values of open containers
    std::vector<const std::string*> keys_;     // the keys of open objects' values
};

}  // namespace platform::sim
