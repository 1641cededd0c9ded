#pragma once
// The user-defaults store: one property list per application domain, kept
// in memory and written through to its file. It is one store for every
// process of the user: a write takes an advisory lock on a file beside it
// (NAME.plist.lock, waited on for at most 10 s), reads the file as it is now,
// puts this process's change on it (each key changed, set or removed, and
// nothing else) and replaces the file whole (a temporary file renamed over
// it, so a crash never leaves half a file). Another process's keys are thus
// never lost to a write of ours. What a process reads is what it read at
// start and the changes it made itself: another process's later writes are
// seen at the next start.
//
// A value of the wrong type reads as absent, so each reader falls back to
// its own default. A settings file never stops the program and loses
// nothing. Entries of kinds the store does not read (dates, data, arrays,
// dictionaries, ...) are written back as they were. A file that is not a
// property list is set aside and the store starts empty; a file that cannot
// be read, or that could not be written back as it was, is left in place
// and never overwritten. Each case is told once at start, through the
// message sink; every change that then cannot reach the file (for that or
// any other reason: a write refused, a file that would be written out
// beyond what is read back) is told through the write-failure sink.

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
    // Holds the writes of every store: changes take effect in memory and
    // their keys are noted, until writeHeldChanges() writes each store's in
    // one merge, so that a write refused then writes none of them. Changes
    // that are never written (a run refused before running) leave the files
    // as they were. Reloading or emptying the stores ends the hold and drops
    // what it held.
    static void holdWrites();
    static void writeHeldChanges();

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
    // Whether changes reach the file: not with volatile storage, nor while
    // the file is left in place untouched (found so at start or at the last
    // write).
    bool persists() const;

    explicit UserDefaults(std::string domain);

private:
    void load();
    void leaveInPlace(const std::string& why);
    void setAside(const std::string& why);
    void removeStaleTemporaryFiles(const std::filesystem::path& path);
    // Writes these keys' changes (their values now, or their removal) onto
    // the file as it is on disk; a failure names them.
    void save(const std::vector<std::string>& keys);
    // Saves these keys' changes now, or notes them while writes are held.
    void write(std::vector<std::string> keys);
    void didChange(const std::string& key);
    // Sets a value in memory; answers whether the file is to be written.
    bool put(std::string_view key, DefaultsValue value);

    std::string domain_;
    std::map<std::string, DefaultsValue, std::less<>> values_;
    // Keys of entries of other kinds, which live only in the document.
    std::set<std::string, std::less<>> otherKeys_;
    // The file's dictionary as last read or written by this process, with
    // its bytes: when the file on disk still holds these bytes, the next
    // write starts from it without reading it afresh. Empty when unknown.
    std::shared_ptr<void> document_;
    std::string written_;
    // False when the file is left in place untouched.
    bool writable_ = true;
    // Keys changed while writes are held, in the order first changed.
    std::vector<std::string> held_;
    std::set<std::string, std::less<>> heldKeys_;
    // Temporary files left by killed processes are looked for once.
    bool staleFilesRemoved_ = false;
};

}  // namespace platform
