// Fuzzes the settings store: any bytes as a settings file in a folder of its
// own, opened as the store of one domain. Besides crashes, hangs, aborts and
// sanitizer reports, these count as faults:
//   - a file set aside that is not kept byte for byte under its new name;
//   - a file left in place, or one the store declines to write over (what
//     it would write is beyond what it reads), that a write changes;
//   - a write that loses or changes an entry it did not touch: the written
//     file, read back, must hold every key held before plus the one written,
//     each value the same, and writing the same value again must give the
//     same bytes;
//   - a binary file whose XML the reader reckons larger than the store
//     writes it (the reader refuses early, by that reckoning, what the store
//     could not write);
//   - a written XML file that an XML reader not ours (libxml2) refuses, or
//     in which it reads a top-level key or text other than the store holds.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <plist/plist.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/property_list_check.h"
#include "platform/foundation/property_list_write.h"
#include "platform/foundation/user_defaults.h"

namespace fs = std::filesystem;
using platform::DefaultsValue;
using platform::UserDefaults;

namespace {

constexpr const char* kDomain = "org.example.Fuzzed";
constexpr const char* kWritten = "fuzz.written";

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "settings fuzz: %s\n", what);
    std::abort();
}

// Made on first use and removed at exit (never destroyed before that).
const fs::path& folder() {
    static const fs::path* const path = [] {
        std::string name = (fs::temp_directory_path() / "pagrove-settings-fuzz-XXXXXX").string();
        require(::mkdtemp(name.data()) != nullptr, "cannot make a temporary folder");
        // Quiet: most inputs are not property lists, and each says so.
        UserDefaults::setMessageSink([](const std::string&) {});
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return new fs::path(name);
    }();
    return *path;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reals compare as numbers, so a NaN matches a NaN (its payload is not kept).
bool same(const DefaultsValue& a, const DefaultsValue& b) {
    if (a.index() != b.index()) return false;
    if (const double* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return (std::isnan(*x) && std::isnan(y)) || *x == y;
    }
    return a == b;
}

void readEveryKind(const UserDefaults& store, const std::string& key) {
    (void)store.boolValue(key);
    (void)store.numberValue(key);
    (void)store.integerValue(key);
    (void)store.stringValue(key);
    (void)store.object(key);
    (void)store.hasValue(key);
}

// A binary file the store would read and write whole, reckoned at more
// XML than this, is only read here: a few hundred bytes of shared objects
// make megabytes, which the library copies object by object, slowly under
// the sanitizers. The settings tests write such files.
constexpr std::uint64_t kMostXmlBytes = std::uint64_t{256} << 10;

// Whether to put the input through the store. For a binary file, the
// reader's least size of its XML, by which it refuses early what the store
// could not write, must never exceed what the store writes.
bool worthStoring(const std::string& bytes) {
    using namespace platform::plist_check;
    if (!isBinary(bytes)) return true;
    const auto contents = readBinary(bytes);
    // Refused or left unread: the store stops before the library copies it.
    if (contents.finding.verdict != Verdict::sound) return true;
    if (contents.xmlBytesAtLeast > kMostXmlBytes) return false;
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return true;
    const std::string written = platform::plist_write::settingsFileBytes(root);
    plist_free(root);
    // The reckoning is of the XML; a file written in binary is not held to it.
    if (!platform::plist_check::isBinary(written))
        require(written.size() >= contents.xmlBytesAtLeast, "the reader's least size of the XML is more than written");
    return true;
}

std::string textIn(xmlNodePtr node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out(text ? reinterpret_cast<const char*>(text) : "");
    xmlFree(text);
    return out;
}

xmlNodePtr firstElement(xmlNodePtr node) {
    while (node && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

// A written XML file as libxml2 reads it: well-formed XML 1.0, whose
// top-level keys and texts are the store's, character for character.
void checkWithAnotherReader(const std::string& written, const UserDefaults& store) {
    if (platform::plist_check::isBinary(written)) return;
    const xmlDocPtr doc = xmlReadMemory(written.data(), static_cast<int>(written.size()), "settings.plist", nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    require(doc != nullptr, "libxml2 does not read a file the store wrote");
    std::vector<std::string> keys;
    const xmlNodePtr plist = xmlDocGetRootElement(doc);
    const xmlNodePtr dict = plist ? firstElement(plist->children) : nullptr;
    for (xmlNodePtr key = dict ? firstElement(dict->children) : nullptr; key;) {
        const xmlNodePtr value = firstElement(key->next);
        require(value != nullptr, "a key without a value in a file the store wrote");
        keys.push_back(textIn(key));
        if (xmlStrEqual(value->name, BAD_CAST "string")) {
            const auto held = store.stringValue(keys.back());
            require(held && *held == textIn(value), "libxml2 reads a text other than the store holds");
        }
        key = firstElement(value->next);
    }
    xmlFreeDoc(doc);
    std::sort(keys.begin(), keys.end());
    require(keys == store.allKeys(), "libxml2 reads keys other than the store holds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = folder();
    struct Emptied {
        const fs::path& dir;
        ~Emptied() {
            for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        }
    } emptied{dir};
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!worthStoring(bytes)) return 0;
    const fs::path file = dir / (std::string(kDomain) + ".plist");
    std::ofstream(file, std::ios::binary) << bytes;

    auto& store = UserDefaults::forDomain(kDomain);
    UserDefaults::setStorageDirectory(dir);
    for (const auto& key : store.allKeys()) readEveryKind(store, key);
    readEveryKind(store, "scrollingSpeed");
    const auto before = store.values();
    const auto keys = store.allKeys();
    const bool persists = store.persists();
    const bool leftInPlace = fs::exists(file);

    store.set(kWritten, true);
    // Refused at the write: what would be written is beyond what is read.
    if (!persists || !store.persists()) {
        require(leftInPlace, "a file neither set aside nor written to");
        require(contents(file) == bytes, "a file left in place was changed");
        return 0;
    }
    if (!leftInPlace) {
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find(".not-a-property-list-") != std::string::npos)
                aside.push_back(entry.path());
        require(aside.size() == 1 && contents(aside[0]) == bytes, "a file set aside was not kept as it was");
        require(keys.empty(), "a file set aside left entries behind");
    }

    // What was written reads back as it was, with the one setting added.
    UserDefaults::setStorageDirectory(dir);
    require(store.persists(), "a file the store wrote is not one it can write again");
    auto expected = keys;
    if (std::find(expected.begin(), expected.end(), kWritten) == expected.end()) {
        expected.push_back(kWritten);
        std::sort(expected.begin(), expected.end());
    }
    require(store.allKeys() == expected, "a write lost or added a key");
    for (const auto& [key, value] : before) {
        if (key == kWritten) continue;
        const auto now = store.object(key);
        require(now && same(*now, value), "a write changed a value it did not touch");
    }
    require(store.boolValue(kWritten) == true, "the setting written did not read back");
    const std::string written = contents(file);
    checkWithAnotherReader(written, store);
    store.set(kWritten, true);
    require(contents(file) == written, "writing the same again changed the file");
    return 0;
}
