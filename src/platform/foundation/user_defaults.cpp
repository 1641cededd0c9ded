#include "platform/foundation/user_defaults.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/property_list_check.h"
#include "platform/foundation/property_list_write.h"
#include "platform/foundation/read_file.h"
#include "platform/printable_text.h"
#include "platform/foundation/replace_file.h"

namespace platform {
namespace {

struct Registry {
    std::optional<std::filesystem::path> directory;
    bool isVolatile = false;
    std::function<void(const std::string&)> sink;
    std::function<void(const std::string&)> writeFailureSink;
    bool holding = false;
    std::map<std::string, std::unique_ptr<UserDefaults>, std::less<>> stores;
    std::map<std::uint64_t, UserDefaults::ChangeObserver> observers;
    std::uint64_t nextObserver = 1;
};

Registry& registry() {
    static Registry* const r = new Registry;  // never destroyed, see WindowServer::shared()
    return *r;
}

void report(const std::string& message) {
    auto& r = registry();
    if (r.sink) {
        r.sink(message);
    } else {
        std::cerr << "pagrove: " << printableText(message) << "\n";
    }
}

// A change that did not reach the file.
void reportWriteFailure(const std::string& message) {
    auto& r = registry();
    if (r.writeFailureSink) r.writeFailureSink(message);
    else report(message);
}

using plist_check::kMaxFileSize;

std::shared_ptr<void> own(plist_t node) {
    return std::shared_ptr<void>(node, [](void* p) { plist_free(static_cast<plist_t>(p)); });
}

plist_t document(const std::shared_ptr<void>& d) { return static_cast<plist_t>(d.get()); }

// Removes every entry under `key`: a binary file may hold a key twice, and
// a stale copy left behind would be read in place of the new value.
void removeAll(plist_t dict, const std::string& key) {
    for (std::uint32_t guard = plist_dict_get_size(dict) + 1; guard-- && plist_dict_get_item(dict, key.c_str());)
        plist_dict_remove_item(dict, key.c_str());
}

plist_t node(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> plist_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) return plist_new_bool(v);
            else if constexpr (std::is_same_v<T, std::int64_t>) return plist_new_uint(static_cast<uint64_t>(v));
            else if constexpr (std::is_same_v<T, double>) return plist_new_real(v);
            else return plist_new_string(v.c_str());
        },
        value);
}

// The value of a node of a kind the store reads; absent for other kinds.
std::optional<DefaultsValue> scalar(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return DefaultsValue(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // The library keeps integers as 64 unsigned bits and marks the
            // ones beyond the signed range; such a one compares unequal to a
            // plain integer of the same bits, and is not an integer we read.
            auto probe = own(plist_new_uint(u));
            if (!plist_compare_node_value(node, document(probe))) return std::nullopt;
            return DefaultsValue(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return DefaultsValue(d);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return DefaultsValue(text ? std::string(text, static_cast<std::size_t>(length)) : std::string());
        }
        default:
            return std::nullopt;
    }
}

// The dictionary with one entry per key, the last of each: the one every
// reader takes. The library keeps repeated keys of a binary file as they
// are, and would write them out only for the next read to drop all but one.
std::shared_ptr<void> withoutRepeatedKeys(plist_t dict) {
    auto out = own(plist_new_dict());
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dict, iter, &key, &item);
        if (!key) break;
        plist_dict_set_item(document(out), key, plist_copy(item));
        std::free(key);
    }
    std::free(iter);
    return out;
}

// Why the reader would refuse a file of these bytes (completing "would be
// written out ..."), or nothing. Every limit of the reader is checked, so a
// file the store writes is one it reads and writes again.
std::optional<std::string> refusedOnReading(std::string_view bytes) {
    using namespace plist_check;
    if (bytes.size() > kMaxFileSize)
        return "as " + std::to_string(bytes.size()) + " bytes, larger than the " + std::to_string(kMaxFileSize >> 20) +
               " MiB this program reads";
    const Finding finding = isBinary(bytes) ? readBinary(bytes).finding : checkXml(bytes);
    if (finding.verdict != Verdict::sound)
        return "holding " + finding.detail + ", which this program would not read back as it was";
    return std::nullopt;
}

const char* kLeftAsItIs = "; it is left as it is, and no change to a setting can be stored while it stays so";
const char* kNotADictionary = "holds a property list whose top level is not a dictionary";

// What a settings file's bytes hold, as the store takes them.
struct Contents {
    enum class Kind {
        dictionary,       // read, and the base of a write
        notPropertyList,  // `why` says what is wrong
        keptAsIs,         // read or not, never to be written over; `why` completes "settings file F ..."
    };
    Kind kind = Kind::dictionary;
    std::shared_ptr<void> document;
    // The top-level entries in file order, a later one under the same key
    // winning; absent values are of kinds the store does not read.
    std::vector<std::pair<std::string, std::optional<DefaultsValue>>> entries;
    std::string why;
    // Whether the file was read at all (kept as is for a limit of the reader).
    bool unread = false;
};

Contents keptAsIs(std::string why, Contents contents = {}) {
    contents.kind = Contents::Kind::keptAsIs;
    contents.why = std::move(why);
    contents.document.reset();
    return contents;
}

Contents notPropertyList(std::string why) {
    Contents contents;
    contents.kind = Contents::Kind::notPropertyList;
    contents.why = std::move(why);
    return contents;
}

Contents beyondWhatIsRead(const std::string& detail) {
    Contents contents = keptAsIs("holds " + detail + ", which this program does not read");
    contents.unread = true;
    return contents;
}

Contents examine(const std::string& data) {
    using namespace plist_check;
    if (data.empty()) return notPropertyList("the file is empty");
    Contents out;
    plist_t root = nullptr;
    if (isBinary(data)) {
        auto contents = readBinary(data);
        if (contents.finding.verdict == Verdict::notPropertyList) return notPropertyList(contents.finding.detail);
        if (contents.finding.verdict == Verdict::beyondLimits) return beyondWhatIsRead(contents.finding.detail);
        if (!contents.topIsDictionary) return keptAsIs(kNotADictionary);
        for (auto& entry : contents.entries) out.entries.emplace_back(std::move(entry.key), std::move(entry.value));
        if (contents.finding.verdict == Verdict::notRewritable)
            return keptAsIs("holds " + contents.finding.detail + ", which would not be written back as it was",
                            std::move(out));
        plist_from_bin(data.data(), static_cast<uint32_t>(data.size()), &root);
        if (!root || plist_get_node_type(root) != PLIST_DICT) {
            if (root) plist_free(root);
            return keptAsIs("could not be taken up by the property-list library to be written back", std::move(out));
        }
        out.document = own(root);
        std::set<std::string_view> keys;
        for (const auto& [key, _] : out.entries) keys.insert(key);
        if (keys.size() != out.entries.size()) out.document = withoutRepeatedKeys(root);
        return out;
    }

    // A byte-order mark is allowed in XML, but the library does not take it.
    std::string_view xml(data);
    if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
    const Finding finding = checkXml(xml);
    if (finding.verdict == Verdict::notPropertyList) return notPropertyList(finding.detail);
    if (finding.verdict == Verdict::beyondLimits) return beyondWhatIsRead(finding.detail);
    std::string prepared;
    if (const Finding encoding = prepareXml(xml, prepared); encoding.verdict != Verdict::sound)
        return beyondWhatIsRead(encoding.detail);
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (!root) return notPropertyList("it is not a well-formed property list");
    auto owner = own(root);
    if (plist_get_node_type(root) != PLIST_DICT) return keptAsIs(kNotADictionary);
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root, &iter);
    for (;;) {
        // Keys are safe to take as texts: the check let no NUL through.
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(root, iter, &key, &item);
        if (!key) break;
        std::string name(key);
        std::free(key);
        out.entries.emplace_back(std::move(name), scalar(item));
    }
    std::free(iter);
    if (finding.verdict == Verdict::notRewritable)
        return keptAsIs("holds " + finding.detail + ", which would not be written back as it was", std::move(out));
    out.document = std::move(owner);
    return out;
}

// The changes of one write, in words: the setting "a"; 2 settings ("a" and
// "b"); 5 settings ("a", "b" and 3 more).
std::string changedSettings(const std::vector<std::string>& keys) {
    if (keys.size() == 1) return "the setting \"" + keys[0] + "\"";
    std::string out = std::to_string(keys.size()) + " settings (\"" + keys[0] + "\"";
    if (keys.size() == 2) return out + " and \"" + keys[1] + "\")";
    return out + ", \"" + keys[1] + "\" and " + std::to_string(keys.size() - 2) + " more)";
}

// How long a write waits for another process's write to end. A write holds
// the lock for the time of one read and one write of a small file; one held
// for longer is a process that is stuck or not a store at all.
constexpr auto kLockWait = std::chrono::seconds(10);

// Whether two stats are of one file.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The lock beside a settings file, held while it lives. Every process that
// writes the file takes it for the whole of a read, merge and replace, so
// no write is based on a file that another is about to replace.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile) {
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        if (!lockTheFile(lockFile, deadline)) return;
        lockTheFolder(lockFile, deadline);
    }
    ~FileLock() {
        // Closing lets go of the locks.
        if (folder_ >= 0) ::close(folder_);
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Why the lock is not held, or nothing when it is.
    const std::optional<std::string>& problem() const { return problem_; }

private:
    // Polled rather than waited on, so that a lock never let go does not
    // hang the program; the pause grows from 50 microseconds to 5 ms.
    // Answers whether it may go on polling (else problem_ says why not).
    bool pause(std::chrono::steady_clock::time_point deadline, std::chrono::microseconds& wait,
               const std::string& heldBy) {
        if (std::chrono::steady_clock::now() >= deadline) {
            problem_ = heldBy + " has been locked by another process for " + std::to_string(kLockWait.count()) +
                       " seconds";
            return false;
        }
        std::this_thread::sleep_for(wait);
        wait = std::min(wait * 2, std::chrono::microseconds(5000));
        return true;
    }

    bool lockTheFile(const std::filesystem::path& lockFile, std::chrono::steady_clock::time_point deadline) {
        const std::string named = "its lock file " + lockFile.string();
        auto wait = std::chrono::microseconds(50);
        for (;;) {
            if (fd_ < 0) {
                // Read only: a lock needs no more, and a lock file made by
                // another user (root, say) is then still one to lock.
                fd_ = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
                if (fd_ < 0) {
                    problem_ = named + " cannot be opened: " + std::generic_category().message(errno);
                    return false;
                }
            }
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                // A lock file removed (or replaced) while this one waited is
                // no longer the one the next process takes: it would come in
                // beside us. Only the file at the name counts.
                struct stat locked {}, named_ {};
                if (::fstat(fd_, &locked) == 0 && ::lstat(lockFile.c_str(), &named_) == 0 && sameFile(locked, named_))
                    return true;
                ::close(fd_);
                fd_ = -1;
                if (std::chrono::steady_clock::now() >= deadline) {
                    problem_ = named + " kept being removed while it was locked";
                    return false;
                }
                continue;
            }
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                problem_ = named + " cannot be locked: " + std::generic_category().message(errno);
                return false;
            }
            if (!pause(deadline, wait, named)) return false;
        }
    }

    // The folder is locked too, by our own processes: a process that
    // removes the lock file while it is held lets the next writer lock a
    // new one, but the folder stays. A file system that does not lock
    // folders leaves the lock file alone to keep writers apart.
    void lockTheFolder(const std::filesystem::path& lockFile, std::chrono::steady_clock::time_point deadline) {
        const std::filesystem::path folder = lockFile.has_parent_path() ? lockFile.parent_path() : ".";
        folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) return;
        auto wait = std::chrono::microseconds(50);
        for (;;) {
            if (::flock(folder_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                ::close(folder_);
                folder_ = -1;
                return;
            }
            if (!pause(deadline, wait, "its folder " + folder.string())) return;
        }
    }

    int fd_ = -1;
    int folder_ = -1;
    std::optional<std::string> problem_;
};

std::filesystem::path lockFileOf(const std::filesystem::path& settingsFile) {
    auto lockFile = settingsFile;
    lockFile += ".lock";
    return lockFile;
}

}  // namespace

UserDefaults& UserDefaults::standard() { return forDomain(kPagroveBundleIdentifier); }

UserDefaults& UserDefaults::forDomain(const std::string& domain) {
    auto& r = registry();
    auto it = r.stores.find(domain);
    if (it == r.stores.end()) {
        it = r.stores.emplace(domain, std::make_unique<UserDefaults>(domain)).first;
    }
    return *it->second;
}

std::filesystem::path UserDefaults::storageDirectory() {
    auto& r = registry();
    if (r.directory) return *r.directory;
    if (const char* dir = std::getenv("PAGROVE_DEFAULTS_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "pagrove";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config" / "pagrove";
}

void UserDefaults::setStorageDirectory(const std::filesystem::path& dir, bool holdWrites) {
    auto& r = registry();
    r.directory = dir;
    r.isVolatile = false;
    r.holding = holdWrites;
    for (auto& [_, store] : r.stores) store->load();
    for (auto& [_, store] : r.stores) store->didChange("");
}

void UserDefaults::useVolatileStorage() {
    auto& r = registry();
    r.isVolatile = true;
    r.holding = false;
    for (auto& [_, store] : r.stores) {
        store->held_.clear();
        store->heldKeys_.clear();
        store->values_.clear();
        store->otherKeys_.clear();
        store->document_.reset();
        store->written_.clear();
        store->writable_ = true;
    }
    for (auto& [_, store] : r.stores) store->didChange("");
}

void UserDefaults::setMessageSink(std::function<void(const std::string&)> sink) {
    registry().sink = std::move(sink);
}

void UserDefaults::setWriteFailureSink(std::function<void(const std::string&)> sink) {
    registry().writeFailureSink = std::move(sink);
}

void UserDefaults::holdWrites() { registry().holding = true; }

void UserDefaults::writeHeldChanges() {
    auto& r = registry();
    r.holding = false;
    for (auto& [_, store] : r.stores) {
        if (store->setAsideWhenWritten_) {
            // Read again, now not holding: the file is set aside under the
            // lock (or another run has since written a good one), and the
            // held changes go over what that leaves.
            std::map<std::string, std::optional<DefaultsValue>> changed;
            for (const auto& key : store->held_) {
                const auto it = store->values_.find(key);
                changed[key] = it == store->values_.end() ? std::nullopt : std::optional<DefaultsValue>(it->second);
            }
            auto keys = std::move(store->held_);
            store->load();
            for (auto& [key, value] : changed) {
                if (value) store->values_[key] = std::move(*value);
                else store->values_.erase(key);
            }
            store->held_ = std::move(keys);
        }
        if (store->held_.empty()) continue;
        const auto keys = std::move(store->held_);
        store->held_.clear();
        store->heldKeys_.clear();
        store->save(keys);
    }
}

UserDefaults::UserDefaults(std::string domain) : domain_(std::move(domain)) { load(); }

std::uint64_t UserDefaults::addChangeObserver(ChangeObserver observer) {
    auto& r = registry();
    const std::uint64_t token = r.nextObserver++;
    r.observers.emplace(token, std::move(observer));
    return token;
}

void UserDefaults::removeChangeObserver(std::uint64_t token) { registry().observers.erase(token); }

void UserDefaults::didChange(const std::string& key) {
    // An observer may add or remove observers, itself included: each one
    // registered now is told unless it is removed before its turn.
    auto& r = registry();
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, _] : r.observers) tokens.push_back(token);
    for (std::uint64_t token : tokens) {
        auto it = r.observers.find(token);
        if (it == r.observers.end()) continue;
        const ChangeObserver observer = it->second;
        if (observer) observer(*this, key);
    }
}

std::filesystem::path UserDefaults::filePath() const {
    return storageDirectory() / (domain_ + ".plist");
}

void UserDefaults::load() {
    held_.clear();
    heldKeys_.clear();
    values_.clear();
    otherKeys_.clear();
    document_.reset();
    written_.clear();
    writable_ = true;
    setAsideWhenWritten_.reset();
    staleFilesRemoved_ = false;
    if (registry().isVolatile) return;
    const auto path = filePath();
    // Taken only to set a file aside: another run may be doing the same,
    // and then writing a new file in its place.
    std::optional<FileLock> lock;
    for (int attempt = 0;; ++attempt) {
        std::error_code ec;
        const auto status = std::filesystem::status(path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            leaveInPlace("could not be read (" + ec.message() + ")");
            return;
        }
        if (!std::filesystem::exists(status)) return;
        // Read into the buffer that keeps the file's bytes, whose room a
        // reread reuses: a buffer of its own each time, the old one freed
        // after the new one is filled, has the allocator hand memory back to
        // the system and fault it in again on every read.
        std::string& data = written_;
        struct stat read {};
        if (auto failure = readRegularFile(path, static_cast<std::size_t>(kMaxFileSize), data, &read)) {
            data.clear();
            leaveInPlace(failure->tooLarge() ? "was not read: " + failure->reason
                                           : "could not be read (" + failure->reason + ")");
            return;
        }
        Contents contents = examine(data);
        if (contents.kind != Contents::Kind::dictionary) data.clear();
        if (contents.kind == Contents::Kind::notPropertyList && registry().holding) {
            // Nothing may change the folder yet: start from defaults, and
            // set the file aside when the held changes are written.
            setAsideWhenWritten_ = contents.why;
            return;
        }
        if (contents.kind == Contents::Kind::notPropertyList) {
            // Set aside under the lock, and only the file read under it:
            // what was read before may since have been set aside by another
            // run, and a valid file written in its place.
            if (!lock) {
                lock.emplace(lockFileOf(path));
                if (lock->problem()) {
                    writable_ = false;
                    report("settings file " + path.string() + " is not a property list (" + contents.why +
                           ") and could not be set aside (" + *lock->problem() + ")" + kLeftAsItIs);
                    return;
                }
                continue;
            }
            // Replaced again between the read and now, by a writer that
            // does not take the lock: read what is there now.
            struct stat now {};
            if (::stat(path.c_str(), &now) != 0 || !sameFile(now, read)) {
                if (attempt < 5) continue;
                writable_ = false;
                report("settings file " + path.string() + " is not a property list (" + contents.why +
                       ") and kept being replaced while it was set aside" + kLeftAsItIs);
                return;
            }
            return setAside(contents.why);
        }
        for (auto& [key, value] : contents.entries) {
            // A later entry under the same key wins, as in the library.
            if (value) {
                values_[key] = std::move(*value);
                otherKeys_.erase(key);
            } else {
                values_.erase(key);
                otherKeys_.insert(key);
            }
        }
        if (contents.kind == Contents::Kind::keptAsIs)
            return leaveInPlace((contents.unread ? "was not read: it " : "") + contents.why);
        document_ = std::move(contents.document);
        return;
    }
}

void UserDefaults::leaveInPlace(const std::string& why) {
    writable_ = false;
    report("settings file " + filePath().string() + " " + why + kLeftAsItIs);
}

void UserDefaults::setAside(const std::string& why) {
    // Never overwrite what is not ours to read: move it aside, start empty.
    // Called with the lock held.
    const auto path = filePath();
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    auto aside = path;
    aside += ".not-a-property-list-" + std::to_string(stamp);
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    values_.clear();
    otherKeys_.clear();
    if (ec) {
        writable_ = false;
        report("settings file " + path.string() + " is not a property list (" + why + ") and could not be set aside (" +
               ec.message() + ")" + kLeftAsItIs);
        return;
    }
    report("settings file " + path.string() + " is not a property list (" + why + "); set aside as " + aside.string() +
           ", starting with defaults");
}

namespace {

// What replacing the settings file at `path` does to a link standing there
// (completing "settings file F ..."), or "" when it is none; `read` is what
// was read through it, none when nothing was.
std::string linkReplaced(const std::filesystem::path& path, const struct stat* read) {
    const std::string own = "; it is now a file of its own holding the settings, and ";
    struct stat at {};
    if (::lstat(path.c_str(), &at) != 0) return "";
    if (S_ISLNK(at.st_mode)) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(path, ec);
        return "was a symbolic link to " + target.string() + (read ? "" : ", which does not exist") + own +
               (read ? "that file is left as it was" : "nothing is made there");
    }
    if (read && read->st_nlink > 1)
        return "was one of " + std::to_string(read->st_nlink) + " names of one file (hard links)" + own +
               "the other names keep the file as it was";
    return "";
}

}  // namespace

void UserDefaults::removeStaleTemporaryFiles(const std::filesystem::path& path) {
    // Called with the lock held: no write is under way, so a temporary file
    // of ours is one a killed process left.
    if (staleFilesRemoved_) return;
    staleFilesRemoved_ = true;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (isTemporaryFileOf(path, it->path()) && it->symlink_status(kind).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(it->path(), kind);
    }
}

void UserDefaults::save(const std::vector<std::string>& keys) {
    // The changes this process made (each key's value now, or its removal)
    // go onto what is on disk now, under the lock, so that a change another
    // process wrote meanwhile is kept.
    const auto path = filePath();
    const auto fail = [&](const std::string& why) {
        // What was kept of the file is no longer known to be on disk.
        document_.reset();
        written_.clear();
        writable_ = false;
        reportWriteFailure("could not write " + changedSettings(keys) + " to settings file " + path.string() + why +
                           "; the file is left as it was");
    };
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const FileLock lock(lockFileOf(path));
    if (lock.problem()) return fail(" (" + *lock.problem() + ")");
    removeStaleTemporaryFiles(path);

    std::string data;
    struct stat read {};
    const auto failure = readRegularFile(path, static_cast<std::size_t>(kMaxFileSize), data, &read);
    // No file yet (a link to nothing included: the rename replaces the link).
    const bool missing = failure && !std::filesystem::exists(path, ec) && !ec;
    // A link is replaced by a file, never written through (what it points
    // to may be anyone's file); the user is told, as it happens.
    const std::string replacedLink = linkReplaced(path, missing ? nullptr : &read);
    if (failure && !missing)
        return fail(failure->tooLarge() ? ": " + failure->reason + ", more than this program reads"
                                        : ": it could not be read (" + failure->reason + ")");
    if (missing) {
        document_ = own(plist_new_dict());
    } else if (!document_ || data != written_) {
        // Changed on disk since this process read or wrote it.
        Contents contents = examine(data);
        if (contents.kind == Contents::Kind::notPropertyList)
            return fail(": it is not a property list (" + contents.why + ")");
        if (contents.kind == Contents::Kind::keptAsIs) return fail(": it " + contents.why);
        document_ = std::move(contents.document);
    }
    for (const auto& key : keys) {
        removeAll(document(document_), key);
        if (auto it = values_.find(key); it != values_.end())
            plist_dict_set_item(document(document_), key.c_str(), node(it->second));
    }

    std::string bytes = plist_write::settingsFileBytes(document(document_));
    // What the next start would refuse is not written: the file stays as it
    // was, read as before.
    if (auto refusal = refusedOnReading(bytes)) return fail(": it would be written out " + *refusal);
    // The file stays as private as it was, and a new one is its owner's
    // alone, as a per-user settings store is.
    NewFileAttributes attributes;
    attributes.mode = 0600;
    if (!missing) attributes = sameAttributesAs(read);
    if (const auto problem =
            replaceFile(path, [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); }, attributes))
        return fail(" (" + *problem + ")");
    if (!replacedLink.empty()) report("settings file " + path.string() + " " + replacedLink);
    written_ = std::move(bytes);
    writable_ = true;
}

void UserDefaults::write(std::vector<std::string> keys) {
    if (!registry().holding) return save(keys);
    for (auto& key : keys)
        if (heldKeys_.insert(key).second) held_.push_back(std::move(key));
}

std::vector<std::string> UserDefaults::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size() + otherKeys_.size());
    for (const auto& [key, _] : values_) keys.push_back(key);
    keys.insert(keys.end(), otherKeys_.begin(), otherKeys_.end());
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool UserDefaults::persists() const { return !registry().isVolatile && writable_; }

std::optional<DefaultsValue> UserDefaults::object(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::hasValue(std::string_view key) const { return values_.find(key) != values_.end(); }

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto b = std::get_if<bool>(&it->second)) return *b;
    return std::nullopt;
}

std::optional<double> UserDefaults::numberValue(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto d = std::get_if<double>(&it->second)) return *d;
    if (auto i = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto i = std::get_if<std::int64_t>(&it->second)) return *i;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (auto s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

bool UserDefaults::put(std::string_view key, DefaultsValue value) {
    std::string name(key);
    const auto* text = std::get_if<std::string>(&value);
    // What no form of the file keeps as text: the library cuts a text at a
    // NUL byte, and bytes that are not UTF-8 are no text at all.
    const char* unkeepable = nullptr;
    if (name.find('\0') != std::string::npos || (text && text->find('\0') != std::string::npos))
        unkeepable = "a NUL byte";
    else if (!plist_write::isUtf8(name) || (text && !plist_write::isUtf8(*text)))
        unkeepable = "bytes that are not UTF-8";
    values_[name] = std::move(value);
    otherKeys_.erase(name);
    didChange(name);
    if (registry().isVolatile) return false;
    if (unkeepable) {
        reportWriteFailure("the setting \"" + name + "\" holds " + unkeepable +
                           ", which a settings file cannot keep; it lasts for this run only");
        return false;
    }
    return true;
}

void UserDefaults::set(std::string_view key, DefaultsValue value) {
    std::string name(key);
    if (put(key, std::move(value))) write({std::move(name)});
}

void UserDefaults::setValues(const std::map<std::string, DefaultsValue>& values) {
    // One write for them all: a write per value would rewrite the whole
    // file each time.
    std::vector<std::string> changed;
    for (const auto& [key, value] : values)
        if (put(key, value)) changed.push_back(key);
    if (!changed.empty()) write(std::move(changed));
}

void UserDefaults::removeObject(std::string_view key) {
    const auto value = values_.find(key);
    const auto other = otherKeys_.find(key);
    if (value == values_.end() && other == otherKeys_.end()) return;
    if (value != values_.end()) values_.erase(value);
    if (other != otherKeys_.end()) otherKeys_.erase(other);
    std::string name(key);
    didChange(name);
    // A key with a NUL byte is in no file this store writes.
    if (registry().isVolatile || name.find('\0') != std::string::npos) return;
    write({std::move(name)});
}

}  // namespace platform
