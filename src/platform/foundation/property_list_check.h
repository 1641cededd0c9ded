#pragma once
// Checks on a settings file's bytes made before the property-list library
// sees them. The library aborts on a text or key holding a NUL byte, recurses
// once per level of nesting (reading, freeing and writing), copies an object
// once for every reference to it, takes time in the square of a
// dictionary's entries, and writes some values back changed (dates outside
// the years 1000 to 9999, integers in other bases or beyond 64 bits, texts
// cut short at a NUL byte). Files with such things are kept away from it,
// and the finding says what was found and where.
//
// Binary files are also read here, entry by entry, so that their values are
// read without the library's text accessors.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/user_defaults.h"

namespace platform::plist_check {

// The reader's limits, all in one place. The store writes nothing that
// breaks one of them, so that what it writes it reads again.
//
// Larger files are not read: no settings file comes near it, and the
// library reads the whole file into memory several times over.
inline constexpr std::uint64_t kMaxFileSize = std::uint64_t{16} << 20;
// Deeper files are not read: a settings file has no need of such depth, and
// the library's recursion must stay well inside the stack.
inline constexpr std::size_t kMaxDepth = 512;
// Values after every shared object is copied once per reference to it.
inline constexpr std::uint64_t kMaxValues = 1'000'000;
// Entries of one dictionary: the library's time to take up a dictionary
// grows with the square of its entries.
inline constexpr std::size_t kMaxEntries = 10'000;

enum class Verdict {
    sound,            // read and written back as it was
    notRewritable,    // read, but writing it back would change or lose something
    beyondLimits,     // a property list, as far as checked, that is not read
    notPropertyList,  // not a property list at all
};

struct Finding {
    Verdict verdict = Verdict::sound;
    std::string detail;  // what was found and where, e.g. "a NUL byte at byte 12"
};

// A binary property list starts with these six bytes; anything else is
// taken for XML.
bool isBinary(std::string_view data);

Finding checkXml(std::string_view data);

// The XML text as XML readers read it, for the library, which takes bytes
// as they are: every line end (a carriage return, alone or before a line
// feed) read as a line feed, and a file declared in ISO-8859-1 turned into
// UTF-8. `xml` is pointed at the text to give the library (held in
// `buffer` when it changed). Found beyond limits: a file declared in another
// encoding, which is not read.
Finding prepareXml(std::string_view& xml, std::string& buffer);

struct Entry {
    std::string key;
    // The value when it is of a kind the store reads (Boolean, integer
    // within 64 signed bits, real, text); absent for every other kind.
    std::optional<DefaultsValue> value;
};

struct BinaryContents {
    Finding finding;
    bool topIsDictionary = false;
    // The top-level entries in file order, when the top is a dictionary and
    // the finding is sound or notRewritable.
    std::vector<Entry> entries;
    // The least the store's XML for the whole file comes to, in bytes,
    // when the walk got through (a file larger than kMaxFileSize once
    // written is notRewritable).
    std::uint64_t xmlBytesAtLeast = 0;
};

BinaryContents readBinary(std::string_view data);

}  // namespace platform::plist_check
