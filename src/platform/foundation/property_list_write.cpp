/*
 * Turns a library property-list node tree into the bytes of a settings file: XML when every value
 * can be carried in it, otherwise the binary form. XmlWriter walks the tree depth first, appending
 * one indented line per value, and stops at the first value XML cannot hold. settingsFileBytes
 * then drops that partial text and runs BinaryWriter, which lays out each value as an object,
 * parents before children, linked by object index. Each writer keeps a probe integer node of its
 * own to tell integers marked beyond the signed 64-bit range, and both read dates through a
 * one-object binary serialization so the exact double is kept. The node tree is only read.
 */
#include "platform/foundation/property_list_write.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/civil_date.h"

namespace platform::plist_write {
namespace {

// The code point of a UTF-8 sequence at `i`, advancing past it; -1 when the
// bytes there are not UTF-8.
std::int32_t nextCodePoint(std::string_view t, std::size_t& i) {
    // A byte below 0x80 is ASCII, a whole character in one byte.
    const auto b0 = static_cast<unsigned char>(t[i]);
    if (b0 < 0x80) return ++i, b0;
    std::size_t more = 0;
    std::uint32_t c = 0, least = 0;
    // The lead-byte ranges leave out C0 and C1, which could only start overlong ASCII, and F5 to
    // FF, which start values past 0x10FFFF; `least` is the smallest code point that needs this
    // many bytes, so overlong forms such as E0 80 80 fail below.
    if (b0 >= 0xC2 && b0 <= 0xDF) more = 1, c = b0 & 0x1F, least = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF) more = 2, c = b0 & 0x0F, least = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4) more = 3, c = b0 & 0x07, least = 0x10000;
    else return -1;
    // A sequence needs more + 1 bytes from i, so a lead byte cut off at the end answers -1 rather
    // than reading past the text: a lone E2 as the last byte leaves 1, which is not above 2.
    if (t.size() - i <= more) return -1;
    for (std::size_t k = 1; k <= more; ++k) {
        const auto b = static_cast<unsigned char>(t[i + k]);
        // Every continuation byte must have the form 10xxxxxx.
        if ((b & 0xC0) != 0x80) return -1;
        c = (c << 6) | (b & 0x3F);
    }
    // Worked: E2 82 AC gives c = 0x2, then 0x82, then 0x20AC, which is at least 0x800 and not a
    // surrogate, so the euro sign.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    // i moves only on success; after -1 it still points at the bad byte.
    i += more + 1;
    return static_cast<std::int32_t>(c);
}

// A character XML 1.0 allows in a document, raw or as a reference.
bool xmlCharacter(std::int32_t c) {
    // No upper bound is needed past 0x10000, as nextCodePoint never answers above 0x10FFFF; NUL,
    // other C0 controls, surrogates, U+FFFE and U+FFFF fail.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           c >= 0x10000;
}

void appendBigEndian(std::string& out, std::uint64_t value, std::size_t size) {
    // Only the low `size` bytes are written, most significant first: 0x1234 with size 2 gives 12
    // 34.
    for (std::size_t k = size; k-- > 0;) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

std::size_t bytesFor(std::uint64_t value) {
    // Only the sizes 1, 2, 4 and 8 are used, so 70000 takes 4 bytes, never 3.
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFF ? 4 : 8;
}

struct Free {
    // Releases the iterators and key copies the library hands over.
    void operator()(void* p) const { std::free(p); }
};

// Calls `f(key, item)` for each entry of a dictionary in order, and
// `f(item)` for each item of an array, until one answers false: false then.
template <class F>
bool forEachEntry(plist_t dictionary, F&& f) {
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dictionary, &iter);
    const std::unique_ptr<void, Free> ownedIter(iter);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dictionary, iter, &key, &item);
        // A null key marks the end of the dictionary.
        if (!key) return true;
        // The key is a copy owned here and freed once f returns, so f must not keep the pointer;
        // the item stays owned by the dictionary.
        const std::unique_ptr<char, Free> ownedKey(key);
        if (!f(static_cast<const char*>(key), item)) return false;
    }
}

// The array counterpart: a null item marks the end, and items stay owned by the array.
template <class F>
bool forEachItem(plist_t array, F&& f) {
    plist_array_iter iter = nullptr;
    plist_array_new_iter(array, &iter);
    const std::unique_ptr<void, Free> ownedIter(iter);
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, iter, &item);
        if (!item) return true;
        if (!f(item)) return false;
    }
}

// The integer and whether the library holds it as one beyond the signed
// 64-bit range (it keeps 64 unsigned bits and marks those): a plain integer
// of the same bits, `probe`, compares unequal to such a one.
std::pair<std::uint64_t, bool> integerOf(plist_t node, plist_t probe) {
    std::uint64_t u = 0;
    // The raw 64 bits, whatever sign the library marks them with.
    plist_get_uint_val(node, &u);
    plist_set_uint_val(probe, u);
    // Worked: 2^63 marked as unsigned compares unequal to the probe and is later written
    // 9223372036854775808; the same bits unmarked are written -9223372036854775808.
    return {u, !plist_compare_node_value(node, probe)};
}

// A node owned for the life of a writer.
struct Owned {
    plist_t node;
    explicit Owned(plist_t n) : node(n) {}
    // Copying is deleted so the node is freed exactly once.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { plist_free(node); }
};

// A date's seconds from 2001-01-01 exactly as held: the library answers
// them only in whole seconds and microseconds, but writes the double it
// holds into a binary property list, whose one object is read back here.
double dateSeconds(plist_t node) {
    char* bin = nullptr;
    std::uint32_t length = 0;
    // A single node serialized alone is object 0 and sits right after the 8-byte header.
    plist_to_bin(node, &bin, &length);
    const std::unique_ptr<char, void (*)(char*)> owned(bin, plist_to_bin_free);
    // "bplist00", then the date's marker and its 8 bytes.
    if (bin && length >= 17 && static_cast<unsigned char>(bin[8]) == 0x33) {
        std::uint64_t bits = 0;
        // The double's 8 bytes follow the 0x33 marker, big-endian.
        for (int k = 0; k < 8; ++k) bits = (bits << 8) | static_cast<unsigned char>(bin[9 + k]);
        return std::bit_cast<double>(bits);
    }
    std::int32_t sec = 0, usec = 0;
    // Without that binary form, only microsecond precision is kept.
    plist_get_date_val(node, &sec, &usec);
    return sec + usec / 1e6;
}

// Civil dates back from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Counts days from 0000-03-01 instead, so each year runs March to February and the leap day
    // falls last.
    z += 719468;
    // Eras are 400-year cycles of 146097 days; the subtraction makes the division round down for
    // dates before the year 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // yoe is 0 to 399, after taking out the leap days of the 4-, 100- and 400-year rules.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0 to 11; five months hold 153 days.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Worked: z = 0 gives era 4, doe 135080, yoe 369, doy 306, mp 10, so day 1, month 1, year 369
    // + 1600 + 1 = 1970; January and February belong to the next year.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// The difference cancels whatever day daysFromCivil counts from: 31 years with 8 leap days, 11323
// days.
constexpr std::int64_t kDays1970To2001 = -daysFromCivil(1970, 1, 1) + daysFromCivil(2001, 1, 1);

// "YYYY-MM-DDTHH:MM:SSZ", the one form every XML reader takes: whole
// seconds of the years 1000 to 9999. None for any other date.
std::optional<std::string> xmlDate(double seconds) {
    constexpr double kFirst = (daysFromCivil(1000, 1, 1) - daysFromCivil(2001, 1, 1)) * 86400.0;
    constexpr double kPast = (daysFromCivil(10000, 1, 1) - daysFromCivil(2001, 1, 1)) * 86400.0;
    // NaN fails both comparisons, so it is rejected too; a fraction has no place in the form.
    if (!(seconds >= kFirst && seconds < kPast) || seconds != std::floor(seconds)) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(seconds);
    // Rounds down for times before 2001: -1 gives day -1 and 86399 seconds into it,
    // 2000-12-31T23:59:59Z.
    const std::int64_t dayOf = whole >= 0 ? whole / 86400 : (whole - 86399) / 86400;
    const std::int64_t inDay = whole - dayOf * 86400;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    // Shifts the day count to 1970, the base civilFromDays takes: 0 seconds is
    // 2001-01-01T00:00:00Z.
    civilFromDays(dayOf + kDays1970To2001, y, m, d);
    char out[96];
    // Years in the accepted range always fill the four digits.
    std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                  static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                  static_cast<long long>(inDay % 60));
    return std::string(out);
}

// A real at its shortest form that reads back as the same double; the
// infinities and NaN in the words XML property-list readers take.
std::string xmlReal(double value) {
    // to_chars would write "inf" and "nan", which differ from these words.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
    char out[64];
    // The shortest digits that read back as the same double, e.g. 0.1 as "0.1"; an error from
    // to_chars gives the empty string.
    const auto [end, ec] = std::to_chars(out, out + sizeof out, value);
    return std::string(out, ec == std::errc() ? end : out);
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for every three bytes, a last partial group rounded up.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        // Worked: "Ma" makes group 0x4D6100, digits 19, 22 and 4, so "TWE" and one pad, "TWE=".
        out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

std::string_view textOf(plist_t node) {
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    // The view borrows the node's bytes with the library's length, so a NUL inside the text is
    // kept, and text() then rejects it.
    return text ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}

// The XML form, laid out a value to a line with a tab per level, as the
// reader's least size of a file written out reckons it. Stops, answering
// false, at the first value XML cannot carry.
class XmlWriter {
public:
    bool write(plist_t top) {
        // Assigning rather than appending clears any earlier output.
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        // On false, out_ keeps the partial text; settingsFileBytes discards it.
        if (!value(top, 0)) return false;
        out_ += "</plist>\n";
        return true;
    }
    std::string& bytes() { return out_; }

private:
    void indent(std::size_t depth) { out_.append(depth, '\t'); }

    // Escaped: markup characters, and a carriage return, which an XML
    // reader would read raw as a line feed.
    bool text(std::string_view t) {
        for (std::size_t i = 0; i < t.size();) {
            // A run of printable ASCII that needs no escape, appended whole.
            std::size_t plain = i;
            // Runs of printable ASCII other than markup are copied with one append.
            while (plain < t.size() && t[plain] >= 0x20 && t[plain] < 0x7F && t[plain] != '&' && t[plain] != '<' &&
                   t[plain] != '>')
                ++plain;
            out_.append(t.substr(i, plain - i));
            if ((i = plain) == t.size()) break;
            const std::size_t at = i;
            const std::int32_t c = nextCodePoint(t, i);
            // Bytes that are not UTF-8 or a character XML 1.0 forbids, such as NUL or another
            // control byte, fail the whole XML form.
            if (c < 0 || !xmlCharacter(c)) return false;
            switch (c) {
                case '&': out_ += "&amp;"; break;
                case '<': out_ += "&lt;"; break;
                case '>': out_ += "&gt;"; break;
                // A character reference keeps the carriage return through reading.
                case '\r': out_ += "&#13;"; break;
                // Tab, line feed, DEL and multibyte characters go out as they were.
                default: out_.append(t.substr(at, i - at));
            }
        }
        return true;
    }

    // escape is false only for text built here (digits, reals, dates), which holds no markup.
    bool element(std::size_t depth, const char* name, std::string_view content, bool escape) {
        indent(depth);
        out_ += '<';
        out_ += name;
        out_ += '>';
        if (escape) {
            if (!text(content)) return false;
        } else {
            out_ += content;
        }
        out_ += "</";
        out_ += name;
        out_ += ">\n";
        return true;
    }

    bool value(plist_t node, std::size_t depth) {
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                std::uint8_t b = 0;
                plist_get_bool_val(node, &b);
                indent(depth);
                out_ += b ? "<true/>\n" : "<false/>\n";
                return true;
            }
            case PLIST_UINT: {
                const auto [u, beyondSigned] = integerOf(node, probe_.node);
                const std::string digits =
                    beyondSigned ? std::to_string(u) : std::to_string(static_cast<std::int64_t>(u));
                return element(depth, "integer", digits, false);
            }
            case PLIST_REAL: {
                double d = 0;
                plist_get_real_val(node, &d);
                return element(depth, "real", xmlReal(d), false);
            }
            case PLIST_DATE: {
                const auto date = xmlDate(dateSeconds(node));
                // A date outside the years 1000 to 9999, or with a fraction of a second, fails the
                // XML form.
                return date && element(depth, "date", *date, false);
            }
            case PLIST_STRING:
                return element(depth, "string", textOf(node), true);
            case PLIST_DATA: {
                std::uint64_t length = 0;
                const char* bytes = plist_get_data_ptr(node, &length);
                indent(depth);
                out_ += "<data>\n";
                // Empty data becomes "<data>" and "</data>" with no line between.
                if (length) {
                    indent(depth);
                    out_ += base64(std::string_view(bytes, static_cast<std::size_t>(length)));
                    out_ += '\n';
                }
                indent(depth);
                out_ += "</data>\n";
                return true;
            }
            case PLIST_ARRAY:
                return container(node, depth, false);
            case PLIST_DICT:
                return container(node, depth, true);
            default:
                // An identifier: XML readers differ on what it is.
                return false;
        }
    }

    bool container(plist_t node, std::size_t depth, bool dictionary) {
        const char* name = dictionary ? "dict" : "array";
        // The size alone decides the self-closing form for an empty container.
        const std::uint32_t size = dictionary ? plist_dict_get_size(node) : plist_array_get_size(node);
        indent(depth);
        if (size == 0) {
            out_ += dictionary ? "<dict/>\n" : "<array/>\n";
            return true;
        }
        out_ += '<';
        out_ += name;
        out_ += ">\n";
        const bool written =
            dictionary ? forEachEntry(node, [&](const char* key, plist_t item) {
                // Each key is escaped like any text; as a C string it ends at its first NUL.
                return element(depth + 1, "key", key, true) && value(item, depth + 1);
            })
                       : forEachItem(node, [&](plist_t item) { return value(item, depth + 1); });
        // A failure below leaves the opening tag and earlier entries in out_; the whole result is
        // dropped.
        if (!written) return false;
        indent(depth);
        out_ += "</";
        out_ += name;
        out_ += ">\n";
        return true;
    }

    std::string out_;
    // One probe per writer, reset for each integer.
    Owned probe_{plist_new_uint(0)};
};

// The binary form: "bplist00", the objects, a table of their offsets and a
// 32-byte trailer. Every value is an object of its own, the top first.
class BinaryWriter {
public:
    std::string write(plist_t top) {
        // The top is object 0, which the trailer's top-object field of 0 relies on.
        add(top);
        // Reference width comes from the largest index; add always pushes at least one object.
        const std::size_t refSize = bytesFor(objects_.size() - 1);
        std::string out = "bplist00";
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const auto& o : objects_) {
            // Offsets count from the start of the file, header included.
            offsets.push_back(out.size());
            out += o.head;
            for (std::uint64_t ref : o.refs) appendBigEndian(out, ref, refSize);
        }
        const std::uint64_t table = out.size();
        // The table starts after every object, so its offset bounds every entry and sets their
        // width.
        const std::size_t offsetSize = bytesFor(table);
        for (std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
        out.append(6, '\0');
        out += static_cast<char>(offsetSize);
        out += static_cast<char>(refSize);
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, 0, 8);
        // Worked: a top dictionary {"a": true} gives D1 01 02 at 8, 51 61 at 11, 09 at 13, a table
        // 08 0B 0D at 14, and sizes of 1 in the trailer.
        appendBigEndian(out, table, 8);
        return out;
    }

private:
    struct Object {
        std::string head;  // marker, count and content
        std::vector<std::uint64_t> refs;
    };

    static std::string marker(unsigned type, std::uint64_t count) {
        std::string out;
        // Counts up to 14 fit in the marker's low nibble; larger ones set it to F and follow with
        // an integer object: a 20-byte ASCII text starts 5F 10 14.
        if (count < 15) {
            out += static_cast<char>(type << 4 | count);
        } else {
            out += static_cast<char>(type << 4 | 0xF);
            const std::size_t size = bytesFor(count);
            // The integer marker's low nibble is the power of two of its byte count: 1, 2, 4 or 8
            // bytes give 0 to 3.
            out += static_cast<char>(0x10 | std::countr_zero(size));
            appendBigEndian(out, count, size);
        }
        return out;
    }

    std::uint64_t text(std::string_view t) {
        bool ascii = true;
        for (char c : t) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        Object o;
        // Pure ASCII texts, as well as bytes that are not UTF-8, are written as ASCII-text
        // objects.
        if (ascii || !isUtf8(t)) {
            // Bytes that are not UTF-8 go back as the ASCII-text object they
            // came from, byte for byte.
            o.head = marker(0x5, t.size()) + std::string(t);
        } else {
            std::u16string units;
            for (std::size_t i = 0; i < t.size();) {
                // isUtf8 has already accepted t, so no -1 reaches the cast.
                const auto c = static_cast<std::uint32_t>(nextCodePoint(t, i));
                if (c >= 0x10000) {
                    // Worked: U+1F600 minus 0x10000 is 0xF600, giving the pair D83D DE00.
                    units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                    units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    units += static_cast<char16_t>(c);
                }
            }
            // The count is in UTF-16 units, not bytes or code points.
            o.head = marker(0x6, units.size());
            for (char16_t u : units) appendBigEndian(o.head, u, 2);
        }
        objects_.push_back(std::move(o));
        return objects_.size() - 1;
    }

    std::uint64_t add(plist_t node) {
        // Texts go through text(), which pushes their object itself.
        if (plist_get_node_type(node) == PLIST_STRING) return text(textOf(node));
        const std::uint64_t index = objects_.size();
        // The slot is reserved before any child is added, so a parent's index precedes its
        // descendants'; objects_[index] is looked up again later because the children's pushes may
        // move the vector.
        objects_.emplace_back();
        std::string head;
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                std::uint8_t b = 0;
                plist_get_bool_val(node, &b);
                head = b ? "\x09" : "\x08";
                break;
            }
            case PLIST_UINT: {
                const auto [u, beyondSigned] = integerOf(node, probe_.node);
                if (beyondSigned) {
                    // Marker 0x14 is a 16-byte integer: eight zero bytes, then the 64 bits.
                    head = "\x14";
                    appendBigEndian(head, 0, 8);
                    appendBigEndian(head, u, 8);
                } else {
                    // Negative integers take all 8 bytes; others the fewest.
                    const std::size_t size = static_cast<std::int64_t>(u) < 0 ? 8 : bytesFor(u);
                    head = static_cast<char>(0x10 | std::countr_zero(size));
                    appendBigEndian(head, u, size);
                }
                break;
            }
            case PLIST_REAL: {
                double d = 0;
                plist_get_real_val(node, &d);
                // Marker 0x23 is an 8-byte real.
                head = "\x23";
                appendBigEndian(head, std::bit_cast<std::uint64_t>(d), 8);
                break;
            }
            case PLIST_DATE:
                head = "\x33";
                // The exact double is written, fraction and all.
                appendBigEndian(head, std::bit_cast<std::uint64_t>(dateSeconds(node)), 8);
                break;
            case PLIST_DATA: {
                std::uint64_t length = 0;
                const char* bytes = plist_get_data_ptr(node, &length);
                head = marker(0x4, length);
                head.append(bytes ? bytes : "", static_cast<std::size_t>(length));
                break;
            }
            case PLIST_UID: {
                std::uint64_t uid = 0;
                plist_get_uid_val(node, &uid);
                const std::size_t size = bytesFor(uid);
                // The low nibble holds the byte count less one: UID 5 gives 80 05, and 300 gives
                // 81 01 2C.
                head = static_cast<char>(0x80 | (size - 1));
                appendBigEndian(head, uid, size);
                break;
            }
            case PLIST_ARRAY: {
                std::vector<std::uint64_t> refs;
                forEachItem(node, [&](plist_t item) {
                    // Children are added depth first; the lambda never stops the walk, so its
                    // answer is ignored.
                    refs.push_back(add(item));
                    return true;
                });
                objects_[index].head = marker(0xA, refs.size());
                objects_[index].refs = std::move(refs);
                return index;
            }
            case PLIST_DICT: {
                std::vector<std::uint64_t> keys, values;
                forEachEntry(node, [&](const char* key, plist_t item) {
                    // Each key's text object is pushed just before its value's objects.
                    keys.push_back(text(key));
                    values.push_back(add(item));
                    return true;
                });
                objects_[index].head = marker(0xD, keys.size());
                // All key references come first, then all value references, in the same order.
                keys.insert(keys.end(), values.begin(), values.end());
                objects_[index].refs = std::move(keys);
                return index;
            }
            default:
                break;
        }
        objects_[index].head = std::move(head);
        return index;
    }

    std::vector<Object> objects_;
    Owned probe_{plist_new_uint(0)};
};

}  // namespace

bool isUtf8(std::string_view text) {
    // nextCodePoint moves i past each sequence; an empty text answers true.
    for (std::size_t i = 0; i < text.size();)
        if (nextCodePoint(text, i) < 0) return false;
    return true;
}

std::string settingsFileBytes(plist_t dictionary) {
    XmlWriter xml;
    // The text is moved out rather than copied.
    if (xml.write(dictionary)) return std::move(xml.bytes());
    // Reached when the XML form stopped, e.g. at a text with a control byte, a date with a
    // fraction of a second or a UID.
    return BinaryWriter().write(dictionary);
}

}  // namespace platform::plist_write
