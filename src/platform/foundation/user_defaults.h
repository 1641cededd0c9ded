#pragma once
// The user-defaults store: one property list per application domain, kept
// in memory and written through to its file (a temporary file renamed over
// the old one, so a crash never leaves half a file). A value of the wrong
// type reads as absent, so each reader falls back to its own default.
//
// A settings file never stops the program and loses nothing. Entries of
// kinds the store does not read (dates, data, arrays, dictionaries, ...) are
// written back as they were. A file that is not a property list is set
// aside and the store starts empty; a file that cannot be read, or that
// could not be written back as it was, is left in place and never
// overwritten: changes are then kept for this run only. Each case is told
// once, through the message sink.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/bundle.h"

namespace platform {

using DefaultsValue = std::variant<bool, std::int64_t, double, std::string>;

class UserDefaults {
public:
    // The store of the running application's own domain.
    static UserDefaults& standard();
    // A store for another domain (the same object for the same domain).
    static UserDefaults& forDomain(const std::string& domain);

    // Where the stores live: $PAGROVE_DEFAULTS_DIR, else
    // $XDG_CONFIG_HOME/pagrove, else ~/.config/pagrove. Tests and sessions
    // point it at a folder of their own; every store is reloaded from there.
    static void setStorageDirectory(const std::filesystem::path& dir);
    static std::filesystem::path storageDirectory();
    // Keeps values in memory only (no file), every store emptied.
    static void useVolatileStorage();
    // Where messages about unreadable stores go (stderr by default, escaped).
    static void setMessageSink(std::function<void(const std::string&)> sink);
    // Where a change that did not reach its file is told instead (the file
    // could not be written, or would not be read back as written), so that
    // whoever made the change can take it as its own failure; none: the
    // message sink.
    static void setWriteFailureSink(std::function<void(const std::string&)> sink);

    // Told after every change of a value of any store (set, removal), with
    // its key; when a store is reloaded or emptied, with an empty key. The
    // value is in place when the observer runs. Answers a token for removal.
    using ChangeObserver = std::function<void(UserDefaults& store, const std::string& key)>;
    static std::uint64_t addChangeObserver(ChangeObserver observer);
    static void removeChangeObserver(std::uint64_t token);

    const std::string& domain() const { return domain_; }
    std::filesystem::path filePath() const;

    std::optional<bool> boolValue(std::string_view key) const;
    // Integers and reals both read as numbers; Booleans and texts do not.
    std::optional<double> numberValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<DefaultsValue> object(std::string_view key) const;
    bool hasValue(std::string_view key) const;

    void set(std::string_view key, DefaultsValue value);
    void set(std::string_view key, const char* text) { set(key, DefaultsValue(std::string(text))); }
    void set(std::string_view key, int number) { set(key, DefaultsValue(std::int64_t{number})); }
    // Spelled out so a Boolean is not taken for the integer overload.
    void set(std::string_view key, bool flag) { set(key, DefaultsValue(flag)); }
    void set(std::string_view key, double number) { set(key, DefaultsValue(number)); }
    // Each value set as set() sets it, with one write of the file for all.
    void setValues(const std::map<std::string, DefaultsValue>& values);
    void removeObject(std::string_view key);

    // The entries of the kinds the store reads.
    const std::map<std::string, DefaultsValue, std::less<>>& values() const { return values_; }
    // Every key held, of whatever kind, in order.
    std::vector<std::string> allKeys() const;
    // Whether changes reach the file (not when the file is left in place
    // untouched, nor with volatile storage).
    bool persists() const;

    explicit UserDefaults(std::string domain);

private:
    void load();
    void decode(const std::string& data);
    void leaveInPlace(const std::string& why);
    void leaveUnread(const std::string& what);
    void setAside(const std::string& why);
    // Writes the file after a change of `what` ("the setting \"KEY\""),
    // which a message names if it fails.
    void save(const std::string& what);
    void didChange(const std::string& key);
    // Sets a value in memory and in the document; answers whether the file
    // is to be written.
    bool put(std::string_view key, DefaultsValue value);

    std::string domain_;
    std::map<std::string, DefaultsValue, std::less<>> values_;
    // Keys of entries of other kinds, which live only in the document.
    std::set<std::string, std::less<>> otherKeys_;
    // The file's dictionary as read, the base of every write, so that what
    // the store does not read is written back as it was. Empty until there
    // is a file or a first write.
    std::shared_ptr<void> document_;
    // False when the file was left in place: it is then never overwritten.
    bool writable_ = true;
};

}  // namespace platform
