#include "platform/foundation/property_list_check.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/foundation/civil_date.h"
#include "platform/foundation/property_list_write.h"
#include "platform/utf8.h"

namespace platform::plist_check {
namespace {

std::string where(std::size_t offset) { return " at byte " + std::to_string(offset); }

// Property-list dates count seconds from 2001-01-01. The library writes a
// date as its year in four digits or more and no sign, so only the years
// 1000 to 9999 come back as they were.
constexpr double kSecondsPerDay = 86400;
constexpr double kFirstWritable = (daysFromCivil(1000, 1, 1) - daysFromCivil(2001, 1, 1)) * kSecondsPerDay;
constexpr double kPastWritable = (daysFromCivil(10000, 1, 1) - daysFromCivil(2001, 1, 1)) * kSecondsPerDay;

bool writableDate(double seconds) { return seconds >= kFirstWritable && seconds < kPastWritable; }

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool digitsAt(std::string_view t, std::size_t from, std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(t[i] - '0');
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SSZ" naming a real instant of the years 1000 to 9999:
// the one form the library reads and writes back unchanged.
bool keepsAsWritten(std::string_view date) {
    if (date.size() != 20 || date[4] != '-' || date[7] != '-' || date[10] != 'T' || date[13] != ':' ||
        date[16] != ':' || date[19] != 'Z')
        return false;
    unsigned y, mo, d, h, mi, s;
    if (!digitsAt(date, 0, 4, y) || !digitsAt(date, 5, 2, mo) || !digitsAt(date, 8, 2, d) ||
        !digitsAt(date, 11, 2, h) || !digitsAt(date, 14, 2, mi) || !digitsAt(date, 17, 2, s))
        return false;
    if (y < 1000 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[mo - 1] + (mo == 2 && leap);
}

// Decimal without leading zeros, within 64 bits (signed when negative): the
// library reads other forms in other bases or clamps them.
bool keepsAsWritten(std::string_view integer, bool) {
    bool negative = false;
    if (!integer.empty() && (integer[0] == '-' || integer[0] == '+')) {
        negative = integer[0] == '-';
        integer.remove_prefix(1);
    }
    if (integer.empty() || (integer.size() > 1 && integer[0] == '0')) return false;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(integer.data(), integer.data() + integer.size(), magnitude);
    if (ec != std::errc() || end != integer.data() + integer.size()) return false;
    return !negative || magnitude <= (std::uint64_t{1} << 63);
}

// A number in full, or one of the words for infinities and NaN.
bool readsAsReal(std::string_view real) {
    real = trimmed(real);
    if (!real.empty() && real[0] == '+') real.remove_prefix(1);
    if (real.empty()) return false;
    double value = 0;
    auto [end, ec] = std::from_chars(real.data(), real.data() + real.size(), value);
    // Out of range still reads, as an infinity or zero, the same as the library.
    return (ec == std::errc() || ec == std::errc::result_out_of_range) && end == real.data() + real.size();
}

bool startsWith(std::string_view d, std::size_t i, std::string_view prefix) {
    return d.size() - i >= prefix.size() && d.compare(i, prefix.size(), prefix) == 0;
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// What the store writes around the top object: the XML declaration and the
// plist element.
constexpr std::uint64_t kXmlFrame =
    sizeof "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n</plist>\n" - 1;

// The message for a file whose XML, as the store writes it, would be
// larger than the store reads.
std::string writtenTooLarge(std::uint64_t bytes) {
    return "values that come to at least " + std::to_string(bytes) + " bytes written out as XML, larger than the " +
           std::to_string(kMaxFileSize >> 20) + " MiB this program reads";
}

}  // namespace

bool isBinary(std::string_view data) { return data.substr(0, 6) == "bplist"; }

// XML is checked on its markup alone. Every '<' must open something whose
// extent all readers agree on: a tag ends at its first '>' (no quoted '>'),
// and comments, processing instructions, character data and declarations
// hold no '<'. The tags then nest the same for any reader, the library
// included, and the depth counted here bounds the depth it builds.
Finding checkXml(std::string_view d) {
    Finding kept;  // the first thing that would not be written back as it was
    auto notRewritable = [&](std::string detail) {
        if (kept.verdict == Verdict::sound) kept = {Verdict::notRewritable, std::move(detail)};
    };
    if (auto nul = d.find('\0'); nul != std::string_view::npos)
        return {Verdict::notPropertyList, "a NUL byte" + where(nul) + ", which XML does not allow"};

    // An open <date>, <integer> or <real> whose text is checked at its close.
    struct Checked {
        std::string name;
        std::size_t tag;
        std::size_t text;
        bool plain = true;  // nothing but text inside so far
    };
    std::optional<Checked> open;
    // The open elements, each with the keys it holds when a dictionary.
    struct Level {
        bool dictionary;
        std::size_t keys = 0;
        // For the least size of the XML the store writes back: each value
        // on a line of its own, a tab deeper per array or dictionary around
        // it, texts counted as nothing.
        bool value = false;  // one of the library's kinds, not plist or another
        bool container = false;
        bool hasChild = false;
        std::uint64_t tabs = 0;
    };
    std::uint64_t written = kXmlFrame, containersOpen = 0;
    auto isValue = [](std::string_view name) {
        static constexpr std::string_view kValues[] = {"dict", "array", "key",  "string", "integer",
                                                       "real", "date",  "data", "true",   "false"};
        return std::find(std::begin(kValues), std::end(kValues), name) != std::end(kValues);
    };
    std::vector<Level> levels;
    std::size_t i = 0;
    const std::size_t n = d.size();
    while (i < n) {
        const char c = d[i];
        if (c == '&') {
            // A character reference to NUL or to no character at all would
            // reach the library's text accessors as a broken text.
            if (startsWith(d, i, "&#")) {
                std::size_t j = i + 2;
                const bool hex = j < n && (d[j] == 'x' || d[j] == 'X');
                j += hex;
                std::uint64_t value = 0;
                std::size_t digits = 0;
                for (; j < n && d[j] != ';'; ++j, ++digits) {
                    int v = -1;
                    if (d[j] >= '0' && d[j] <= '9') v = d[j] - '0';
                    else if (hex && d[j] >= 'a' && d[j] <= 'f') v = d[j] - 'a' + 10;
                    else if (hex && d[j] >= 'A' && d[j] <= 'F') v = d[j] - 'A' + 10;
                    if (v < 0) break;
                    value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<unsigned>(v), 0x110000);
                }
                if (digits == 0 || j >= n || d[j] != ';')
                    return {Verdict::notPropertyList, "a malformed character reference" + where(i)};
                if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                    return {Verdict::notPropertyList, "a character reference" + where(i) + " to no XML character"};
            }
            ++i;
            continue;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        // Comments, processing instructions and character data: skipped whole.
        struct Skipped {
            std::string_view start, end, what;
        };
        static constexpr Skipped kSkipped[] = {{"<!--", "-->", "a comment"},
                                               {"<![CDATA[", "]]>", "a character-data section"},
                                               {"<?", "?>", "a processing instruction"}};
        bool skipped = false;
        for (const auto& s : kSkipped) {
            if (!startsWith(d, i, s.start)) continue;
            const std::size_t end = d.find(s.end, i + s.start.size());
            if (end == std::string_view::npos)
                return {Verdict::notPropertyList, std::string(s.what) + where(i) + " that is never closed"};
            if (d.substr(i + 1, end - i - 1).find('<') != std::string_view::npos)
                return {Verdict::beyondLimits, std::string(s.what) + where(i) + " holding a '<'"};
            if (open) open->plain = false;
            i = end + s.end.size();
            skipped = true;
            break;
        }
        if (skipped) continue;

        const std::size_t close = d.find('>', i + 1);
        if (close == std::string_view::npos)
            return {Verdict::notPropertyList, "a tag" + where(i) + " that is never closed"};
        const std::string_view tag = d.substr(i + 1, close - i - 1);
        // A document type declaration with an internal subset is XML, but
        // its declarations are not read.
        if (tag.starts_with('!') && tag.find('[') != std::string_view::npos)
            return {Verdict::beyondLimits, "a document type declaration" + where(i) + " with an internal subset"};
        if (tag.find('<') != std::string_view::npos)
            return {Verdict::notPropertyList, "a '<' inside the tag" + where(i)};
        if (std::count(tag.begin(), tag.end(), '"') % 2 || std::count(tag.begin(), tag.end(), '\'') % 2)
            return {Verdict::beyondLimits, "a tag" + where(i) + " with a quoted '>'"};
        if (tag.starts_with('!')) {
            i = close + 1;
            continue;
        }
        if (tag.starts_with('/')) {
            const std::string_view name = trimmed(tag.substr(1));
            if (levels.empty())
                return {Verdict::notPropertyList, "a closing tag" + where(i) + " with no element open"};
            const Level closed = levels.back();
            levels.pop_back();
            if (closed.container) {
                --containersOpen;
                // </array> on a line of its own, or <array/> for an empty one.
                written += closed.hasChild ? closed.tabs + (closed.dictionary ? 8 : 9) : 1;
            }
            if (open) {
                const std::string_view text = d.substr(open->text, i - open->text);
                const bool same = name == open->name;
                if (open->name == "date" && !(same && open->plain && keepsAsWritten(text)))
                    notRewritable("a date" + where(open->tag) +
                                  " not in the form YYYY-MM-DDTHH:MM:SSZ of the years 1000 to 9999");
                else if (open->name == "integer" && !(same && open->plain && keepsAsWritten(trimmed(text), true)))
                    notRewritable("an integer" + where(open->tag) + " not in decimal or beyond 64 bits");
                else if (open->name == "real" && !(same && open->plain && readsAsReal(text)))
                    notRewritable("a real" + where(open->tag) + " that is not a number");
                open.reset();
            }
            i = close + 1;
            continue;
        }
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && isNameChar(tag[nameEnd])) ++nameEnd;
        const std::string_view name = tag.substr(0, nameEnd);
        if (name.empty()) return {Verdict::notPropertyList, "a '<'" + where(i) + " that starts no tag"};
        if (open) open->plain = false;
        if (name == "key" && !levels.empty() && levels.back().dictionary && ++levels.back().keys > kMaxEntries)
            return {Verdict::beyondLimits,
                    "a dictionary of more than " + std::to_string(kMaxEntries) + " entries" + where(i)};
        const bool empty = tag.ends_with('/');
        // Counted only where the library takes a value: at the top, in the
        // plist element or in a container.
        const bool value = isValue(name) && (levels.empty() || !levels.back().value || levels.back().container);
        const bool container = value && !empty && (name == "dict" || name == "array");
        if (value) {
            if (!levels.empty()) levels.back().hasChild = true;
            const bool flag = name == "true" || name == "false";
            // <true/>, <array> opening, or <string></string>; a line break each.
            written += containersOpen + name.size() + (empty || flag ? 4 : container ? 3 : name.size() + 6);
        }
        if (empty) {
            // The library reads an empty date or number as some value and
            // would write that value where there was none.
            if (name == "date" || name == "integer" || name == "real")
                notRewritable("an empty <" + std::string(name) + ">" + where(i));
        } else {
            if (levels.size() == kMaxDepth)
                return {Verdict::beyondLimits,
                        "elements nested deeper than " + std::to_string(kMaxDepth) + " levels" + where(i)};
            levels.push_back(Level{name == "dict", 0, value, container, false, containersOpen});
            containersOpen += container;
            if (name == "date" || name == "integer" || name == "real")
                open = Checked{std::string(name), i, close + 1};
        }
        i = close + 1;
    }
    if (!levels.empty())
        return {Verdict::notPropertyList,
                "the end of the file with " + std::to_string(levels.size()) + " elements still open"};
    // Written back, it would be more than the store reads; the store would
    // refuse the write, so it is known now.
    if (written > kMaxFileSize) notRewritable(writtenTooLarge(written));
    return kept;
}

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The encoding named in the XML declaration at the start, or empty.
std::string_view declaredEncoding(std::string_view xml) {
    if (!xml.starts_with("<?xml")) return {};
    const std::size_t end = xml.find("?>");
    const std::string_view declaration = xml.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos) return {};
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos) return {};
    return declaration.substr(at + 1, close - at - 1);
}

}  // namespace

Finding prepareXml(std::string_view& xml, std::string& buffer) {
    const std::string_view encoding = declaredEncoding(xml);
    static constexpr std::string_view kLatin1[] = {"ISO-8859-1", "ISO_8859-1", "ISO_8859-1:1987", "latin1",
                                                   "l1",         "ISO-IR-100", "IBM819",          "CP819"};
    const bool latin1 = std::any_of(std::begin(kLatin1), std::end(kLatin1),
                                    [&](std::string_view name) { return sameName(name, encoding); });
    const bool ascii = sameName(encoding, "US-ASCII") || sameName(encoding, "ASCII");
    if (!encoding.empty() && !latin1 && !sameName(encoding, "UTF-8") && !sameName(encoding, "UTF8")) {
        const bool beyondAscii =
            std::any_of(xml.begin(), xml.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (!ascii || beyondAscii)
            return {Verdict::beyondLimits, "text declared in the encoding \"" + std::string(encoding) + "\"" +
                                               (ascii ? " with bytes beyond it" : "")};
    }
    const bool lineEnds = xml.find('\r') != std::string_view::npos;
    if (!latin1 && !lineEnds) return {};
    std::string out;
    out.reserve(xml.size() + (latin1 ? xml.size() / 8 : 0));
    for (std::size_t i = 0; i < xml.size(); ++i) {
        const auto c = static_cast<unsigned char>(xml[i]);
        if (c == '\r') {
            out += '\n';
            if (i + 1 < xml.size() && xml[i + 1] == '\n') ++i;
        } else if (latin1 && c >= 0x80) {
            appendUTF8(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    buffer = std::move(out);
    xml = buffer;
    return {};
}

namespace {

// The binary format: "bplist00", the objects, a table of their offsets and a
// 32-byte trailer giving the sizes of offsets and references, the number of
// objects, the top object and where the table starts. Numbers are big-endian.
class BinaryReader {
public:
    explicit BinaryReader(std::string_view d) : d_(d) {}
    BinaryContents read();

private:
    struct Object {
        std::size_t at = 0;       // its marker
        std::uint8_t type = 0;    // high nibble of the marker
        std::uint8_t info = 0;    // low nibble
        std::uint64_t count = 0;  // bytes, UTF-16 units or entries
        std::size_t body = 0;     // its content
        std::uint64_t refs = 0;   // references in the content (containers)
    };
    // What an object comes to once every object it shares is copied, as the
    // library copies them: values, and the lines and bytes of the store's XML when
    // written at the top level (each level deeper adds a tab to each line).
    // The bytes are a lower bound: texts are counted unescaped, reals and
    // data at their shortest.
    struct Copied {
        std::uint64_t values = 0, lines = 0, bytes = 0;
    };
    struct Frame {
        std::uint64_t index;
        Object object;
        std::uint64_t next = 0;
        Copied copied;  // itself and what is walked below it so far
    };
    enum : std::uint8_t { unseen, walking, done };

    std::uint64_t number(std::size_t at, std::size_t size) const {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < size; ++k) v = (v << 8) | static_cast<unsigned char>(d_[at + k]);
        return v;
    }
    std::uint64_t reference(const Object& o, std::uint64_t k) const {
        return number(o.body + static_cast<std::size_t>(k) * refSize_, refSize_);
    }
    // Ends the read with what was found; false, for callers to pass on.
    bool fail(Verdict verdict, std::string detail) {
        result_.finding = {verdict, std::move(detail)};
        return false;
    }
    bool parse(std::uint64_t index, Object& o);
    bool enter(std::uint64_t index, Copied& copied);
    bool add(Copied& into, const Copied& child, std::size_t at);
    Copied leaf(const Object& o) const;
    void checkContent(const Object& o);
    std::string text(const Object& o) const;
    std::optional<DefaultsValue> scalar(const Object& o) const;

    std::string_view d_;
    std::size_t offsetSize_ = 0, refSize_ = 0, table_ = 0;
    std::uint64_t objects_ = 0, top_ = 0;
    std::vector<std::uint8_t> state_, types_;
    std::vector<Copied> copied_;
    std::vector<Frame> stack_;
    std::string firstLoss_;
    BinaryContents result_;
};

bool BinaryReader::parse(std::uint64_t index, Object& o) {
    const std::uint64_t offset = number(table_ + static_cast<std::size_t>(index) * offsetSize_, offsetSize_);
    if (offset < 8 || offset >= table_)
        return fail(Verdict::notPropertyList, "object " + std::to_string(index) + " placed outside the objects");
    o = Object{};
    o.at = static_cast<std::size_t>(offset);
    const auto marker = static_cast<unsigned char>(d_[o.at]);
    o.type = marker >> 4;
    o.info = marker & 0xF;
    std::size_t p = o.at + 1;
    auto counted = [&]() -> bool {
        if (o.info != 0xF) {
            o.count = o.info;
            return true;
        }
        // A longer count follows as an integer object of 1, 2, 4 or 8 bytes.
        if (p >= table_) return fail(Verdict::notPropertyList, "an object" + where(o.at) + " cut short");
        const auto m = static_cast<unsigned char>(d_[p]);
        if (m < 0x10 || m > 0x13)
            return fail(Verdict::notPropertyList, "an object" + where(o.at) + " with a malformed count");
        const std::size_t size = std::size_t{1} << (m & 0xF);
        if (table_ - p - 1 < size) return fail(Verdict::notPropertyList, "an object" + where(o.at) + " cut short");
        o.count = number(p + 1, size);
        p += 1 + size;
        return true;
    };
    std::uint64_t unit = 0;  // bytes per counted item
    switch (o.type) {
        case 0x0:
            if (o.info == 0x8 || o.info == 0x9) break;
            if (o.info == 0x0 || o.info == 0xF)
                return fail(Verdict::beyondLimits, "a null or fill object" + where(o.at));
            return fail(Verdict::notPropertyList, "an unknown object" + where(o.at));
        case 0x1:
            if (o.info > 4) return fail(Verdict::notPropertyList, "an integer" + where(o.at) + " of an unknown size");
            o.count = std::uint64_t{1} << o.info;
            unit = 1;
            break;
        case 0x2:
            if (o.info != 2 && o.info != 3)
                return fail(Verdict::notPropertyList, "a real" + where(o.at) + " of an unknown size");
            o.count = std::uint64_t{1} << o.info;
            unit = 1;
            break;
        case 0x3:
            if (o.info != 3) return fail(Verdict::notPropertyList, "a date" + where(o.at) + " of an unknown size");
            o.count = 8;
            unit = 1;
            break;
        case 0x4:
        case 0x5:
            if (!counted()) return false;
            unit = 1;
            break;
        case 0x6:
            if (!counted()) return false;
            unit = 2;
            break;
        case 0x8:
            if (o.info > 7)
                return fail(Verdict::beyondLimits, "an identifier" + where(o.at) + " wider than 64 bits");
            o.count = o.info + 1u;
            unit = 1;
            break;
        case 0xA:
            if (!counted()) return false;
            o.refs = o.count;
            break;
        case 0xD:
            if (!counted()) return false;
            if (o.count > kMaxEntries)
                return fail(Verdict::beyondLimits,
                            "a dictionary of more than " + std::to_string(kMaxEntries) + " entries" + where(o.at));
            o.refs = 2 * o.count;
            break;
        case 0x7:
        case 0xB:
        case 0xC:
            return fail(Verdict::beyondLimits, "a UTF-8 text or a set" + where(o.at));
        default:
            return fail(Verdict::notPropertyList, "an unknown object" + where(o.at));
    }
    o.body = p;
    const std::uint64_t room = table_ - p;
    if ((unit && o.count > room / unit) || (o.refs && o.refs > room / refSize_))
        return fail(Verdict::notPropertyList, "an object" + where(o.at) + " that runs past the objects");
    types_[static_cast<std::size_t>(index)] = o.type;
    return true;
}

// What the library would not write back as it was; the first one is told.
void BinaryReader::checkContent(const Object& o) {
    if (!firstLoss_.empty()) return;
    const char* body = d_.data() + o.body;
    switch (o.type) {
        case 0x1:
            if (o.count == 16 && number(o.body, 8) != 0) firstLoss_ = "an integer" + where(o.at) + " beyond 64 bits";
            break;
        case 0x3:
            if (!writableDate(std::bit_cast<double>(number(o.body, 8))))
                firstLoss_ = "a date" + where(o.at) + " outside the years 1000 to 9999";
            break;
        case 0x5: {
            const std::string_view bytes(body, static_cast<std::size_t>(o.count));
            if (bytes.find('\0') != std::string_view::npos) {
                firstLoss_ = "a text with a NUL byte" + where(o.at);
            } else if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }) &&
                       plist_write::isUtf8(bytes)) {
                // Bytes that are not UTF-8 are written back as they are; these
                // would be written as the UTF-8 text they spell.
                firstLoss_ = "an ASCII text with bytes beyond ASCII" + where(o.at);
            }
            break;
        }
        case 0x6: {
            for (std::uint64_t k = 0; k < o.count; ++k) {
                const auto unit = number(o.body + 2 * k, 2);
                if (unit == 0) {
                    firstLoss_ = "a text with a NUL character" + where(o.at);
                    return;
                }
                const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
                const bool paired = high && k + 1 < o.count && number(o.body + 2 * (k + 1), 2) >= 0xDC00 &&
                                    number(o.body + 2 * (k + 1), 2) <= 0xDFFF;
                if ((high && !paired) || low) {
                    firstLoss_ = "a text with a broken UTF-16 pair" + where(o.at);
                    return;
                }
                k += paired;
            }
            break;
        }
        default:
            break;
    }
}

// The XML the store writes for an object without containers inside, as in
//     <integer>12</integer>
// with a line break after each line.
BinaryReader::Copied BinaryReader::leaf(const Object& o) const {
    auto digits = [](std::uint64_t magnitude) {
        std::uint64_t n = 1;
        while (magnitude >= 10) magnitude /= 10, ++n;
        return n;
    };
    switch (o.type) {
        case 0x0:
            return {1, 1, o.info == 0x9 ? sizeof "<true/>\n" - 1 : sizeof "<false/>\n" - 1};
        case 0x1: {
            std::uint64_t shown = 1;  // wider integers at their shortest
            if (o.count < 8) shown = digits(number(o.body, static_cast<std::size_t>(o.count)));
            else if (o.count == 8) {
                const auto v = std::bit_cast<std::int64_t>(number(o.body, 8));
                shown = v < 0 ? 1 + digits(0 - static_cast<std::uint64_t>(v)) : digits(static_cast<std::uint64_t>(v));
            }
            return {1, 1, sizeof "<integer></integer>\n" - 1 + shown};
        }
        case 0x2:
            return {1, 1, sizeof "<real>0</real>\n" - 1};
        case 0x3:
            return {1, 1, sizeof "<date>2001-01-01T00:00:00Z</date>\n" - 1};
        case 0x4:  // base64 on lines of its own between the tags, indented
            // less than them when deep: counted without tabs
            if (o.count == 0) return {1, 2, sizeof "<data>\n</data>\n" - 1};
            return {1, 2, sizeof "<data>\n\n</data>\n" - 1 + (o.count + 2) / 3 * 4};
        case 0x5:
        case 0x6:  // a UTF-16 unit takes a byte or more in UTF-8
            return {1, 1, sizeof "<string></string>\n" - 1 + o.count};
        case 0x8:  // a dictionary with a CF$UID key and an integer
            return {1, 4, sizeof "<dict>\n\t<key>CF$UID</key>\n\t<integer>0</integer>\n</dict>\n" - 1};
        case 0xA:
            return {1, 1, sizeof "<array/>\n" - 1};
        case 0xD:
            return {1, 1, sizeof "<dict/>\n" - 1};
        default:
            return {1, 1, 0};
    }
}

bool BinaryReader::add(Copied& into, const Copied& child, std::size_t at) {
    // Far beyond any limit, and far from overflowing.
    constexpr std::uint64_t kEnough = std::uint64_t{1} << 60;
    into.lines = std::min(into.lines + child.lines, kEnough);
    into.bytes = std::min(into.bytes + child.bytes + child.lines, kEnough);  // a tab deeper
    const std::uint64_t values = into.values = std::min(into.values + child.values, kMaxValues + 1);
    if (values > kMaxValues)
        return fail(Verdict::beyondLimits, "more than " + std::to_string(kMaxValues) +
                                               " values once shared objects are copied, by the container" + where(at));
    return true;
}

// Starts the walk of one object: a leaf or an object already walked adds
// its values at once; a container is pushed and adds them when finished.
bool BinaryReader::enter(std::uint64_t index, Copied& copied) {
    copied = {};
    const auto i = static_cast<std::size_t>(index);
    if (state_[i] == done) {
        copied = copied_[i];
        return true;
    }
    Object o;
    if (state_[i] == walking) {
        parse(index, o);
        return fail(Verdict::notPropertyList, "an object" + where(o.at) + " that contains itself");
    }
    if (!parse(index, o)) return false;
    checkContent(o);
    if (o.refs == 0) {
        state_[i] = done;
        copied_[i] = copied = leaf(o);
        return true;
    }
    if (stack_.size() >= kMaxDepth)
        return fail(Verdict::beyondLimits,
                    "containers nested deeper than " + std::to_string(kMaxDepth) + " levels" + where(o.at));
    state_[i] = walking;
    // Its opening and closing lines: <array> and </array>, <dict> and </dict>.
    const Copied own{1, 2, o.type == 0xA ? sizeof "<array>\n</array>\n" - 1 : sizeof "<dict>\n</dict>\n" - 1};
    stack_.push_back(Frame{index, o, 0, own});
    return true;
}

BinaryContents BinaryReader::read() {
    const std::size_t n = d_.size();
    if (n < 8 || d_.substr(0, 8) != "bplist00") {
        fail(Verdict::notPropertyList, "a binary property list of an unknown version");
        return result_;
    }
    if (n < 8 + 1 + 32) {
        fail(Verdict::notPropertyList, "a binary property list cut short");
        return result_;
    }
    const std::size_t t = n - 32;
    offsetSize_ = static_cast<unsigned char>(d_[t + 6]);
    refSize_ = static_cast<unsigned char>(d_[t + 7]);
    objects_ = number(t + 8, 8);
    top_ = number(t + 16, 8);
    const std::uint64_t table = number(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
        fail(Verdict::notPropertyList, "a trailer" + where(t) + " with offset or reference sizes out of range");
        return result_;
    }
    if (table < 9 || table > t || objects_ == 0 || objects_ > (t - table) / offsetSize_ || top_ >= objects_) {
        fail(Verdict::notPropertyList, "a trailer" + where(t) + " that does not fit the file");
        return result_;
    }
    table_ = static_cast<std::size_t>(table);
    const auto count = static_cast<std::size_t>(objects_);
    state_.assign(count, unseen);
    types_.assign(count, 0xF);
    copied_.assign(count, Copied{});

    // Depth first, with a stack of our own, each object walked once; shared
    // objects count once per reference, as the library copies them.
    Copied whole;
    if (!enter(top_, whole)) return result_;
    while (!stack_.empty()) {
        if (stack_.back().next < stack_.back().object.refs) {
            const Object container = stack_.back().object;
            const std::uint64_t k = stack_.back().next++;
            const std::uint64_t child = reference(container, k);
            if (child >= objects_) {
                fail(Verdict::notPropertyList,
                     "a reference" + where(container.body + static_cast<std::size_t>(k) * refSize_) + " to no object");
                return result_;
            }
            const std::size_t depth = stack_.size();
            Copied more;
            if (!enter(child, more)) return result_;
            const auto type = types_[static_cast<std::size_t>(child)];
            if (container.type == 0xD && k < container.count) {
                if (type != 0x5 && type != 0x6) {
                    fail(Verdict::notPropertyList, "a dictionary key" + where(container.at) + " that is not a text");
                    return result_;
                }
                // A key is written as <key>text</key>.
                Object key;
                parse(child, key);
                more.lines = 1;
                more.bytes = sizeof "<key></key>\n" - 1 + key.count;
            }
            if (stack_.size() == depth && !add(stack_.back().copied, more, container.at)) return result_;
            continue;
        }
        const Frame finished = stack_.back();
        stack_.pop_back();
        state_[static_cast<std::size_t>(finished.index)] = done;
        copied_[static_cast<std::size_t>(finished.index)] = finished.copied;
        if (stack_.empty()) break;
        if (!add(stack_.back().copied, finished.copied, stack_.back().object.at)) return result_;
    }

    // Written out, the whole would be more than the store reads back; it
    // would refuse the write, so it is known now.
    const std::uint64_t written = result_.xmlBytesAtLeast = kXmlFrame + copied_[static_cast<std::size_t>(top_)].bytes;
    if (firstLoss_.empty() && written > kMaxFileSize) firstLoss_ = writtenTooLarge(written);

    if (!firstLoss_.empty()) result_.finding = {Verdict::notRewritable, firstLoss_};
    Object top;
    parse(top_, top);
    result_.topIsDictionary = top.type == 0xD;
    if (!result_.topIsDictionary) return result_;
    for (std::uint64_t k = 0; k < top.count; ++k) {
        Object key, value;
        parse(reference(top, k), key);
        parse(reference(top, top.count + k), value);
        result_.entries.push_back(Entry{text(key), scalar(value)});
    }
    return result_;
}

std::string BinaryReader::text(const Object& o) const {
    const auto count = static_cast<std::size_t>(o.count);
    if (o.type == 0x5) return std::string(d_.substr(o.body, count));
    std::string out;
    out.reserve(count);
    auto put = [&out](std::uint32_t c) { appendUTF8(out, c); };
    for (std::size_t k = 0; k < count; ++k) {
        auto c = static_cast<std::uint32_t>(number(o.body + 2 * k, 2));
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < count) {
            const auto next = static_cast<std::uint32_t>(number(o.body + 2 * (k + 1), 2));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                put(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                ++k;
                continue;
            }
        }
        put(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    return out;
}

std::optional<DefaultsValue> BinaryReader::scalar(const Object& o) const {
    switch (o.type) {
        case 0x0:
            return DefaultsValue(o.info == 0x9);
        case 0x1: {
            if (o.count < 8) return DefaultsValue(static_cast<std::int64_t>(number(o.body, o.count)));
            if (o.count == 8) return DefaultsValue(std::bit_cast<std::int64_t>(number(o.body, 8)));
            const std::uint64_t low = number(o.body + 8, 8);
            if (number(o.body, 8) != 0 || low > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            return DefaultsValue(static_cast<std::int64_t>(low));
        }
        case 0x2:
            if (o.count == 4)
                return DefaultsValue(
                    static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(number(o.body, 4)))));
            return DefaultsValue(std::bit_cast<double>(number(o.body, 8)));
        case 0x5:
        case 0x6:
            return DefaultsValue(text(o));
        default:
            return std::nullopt;
    }
}

}  // namespace

BinaryContents readBinary(std::string_view data) { return BinaryReader(data).read(); }

}  // namespace platform::plist_check
