// `pagrove session --defaults DIR` as a user meets it: two runs on one
// folder at once, a run interrupted while it writes, a settings file that
// cannot be read, a desktop whose settings fill a settings file, runs
// refused before running, and the file's permissions, links and lock.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/journal_lines.h"
#include "cli/run_program.h"
#include "platform/plist_builder.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kPlatform12Desktop = std::string(PAGROVE_FIXTURES) + "/platform-12.json";
const std::string kSettingsFile = "app.pagrove.Pagrove.plist";

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A script of `count` changes of the dimming's opacity, the last to 0.5.
std::string opacityScript(const std::string& folder, int count) {
    const std::string script = folder + "-script";
    std::ofstream out(script);
    for (int i = 1; i < count; ++i) out << "set hazeOverWindowOpacity 0." << (i % 9 + 1) << "\n";
    out << "set hazeOverWindowOpacity 0.5\n";
    return script;
}

// Waits until the program has written its settings file once.
bool waitForFile(const fs::path& file) {
    for (int i = 0; i < 20'000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fs::exists(file);
}

bool stillRunning(const StartedProgram& program) {
    int status = 0;
    return ::waitpid(program.pid, &status, WNOHANG) == 0;
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The value written under `key`, as the settings file spells it.
std::string storedValue(const std::string& file, const std::string& key) {
    const std::string tag = "<key>" + key + "</key>";
    const auto at = file.find(tag);
    if (at == std::string::npos) return "";
    const auto from = file.find('<', at + tag.size());
    const auto to = file.find('\n', from);
    return file.substr(from, to - from);
}

// Whether the program has `file` open (the lock file it waits on, say).
bool hasOpen(const StartedProgram& program, const fs::path& file) {
    std::error_code ec;
    // Not yet the program, the process holds the test's own files.
    if (fs::read_symlink("/proc/" + std::to_string(program.pid) + "/exe", ec) != fs::canonical(PAGROVE_BINARY, ec))
        return false;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(program.pid) + "/fd", ec))
        if (fs::read_symlink(fd.path(), ec) == file) return true;
    return false;
}

// Waits (at most 10 s) until the program has `file` open.
bool waitUntilOpen(const StartedProgram& program, const fs::path& file) {
    for (int i = 0; i < 10'000 && !hasOpen(program, file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return hasOpen(program, file);
}

// A lock on a file, as another writer of the settings takes it.
struct HeldLock {
    int fd = -1;
    explicit HeldLock(const fs::path& file) : fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) ::close(fd), fd = -1;
    }
    ~HeldLock() { release(); }
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

std::string settingsXml(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + entries +
           "</dict>\n</plist>\n";
}

}  // namespace

// The settings store is one for every process: while one run changes the
// opacity 10,000 times, another run's change of the speed is kept, and so
// is the first run's last opacity.
TEST(SettingsFolder, TwoRunsAtOnceKeepEachOthersChanges) {
    const std::string folder = freshFolder("two-runs");
    auto busy = startProgram({"session", "--defaults", folder, "--script", opacityScript(folder, 10'000)}, {}, "",
                             "/dev/null");
    ASSERT_TRUE(waitForFile(folder + "/" + kSettingsFile));
    auto quick = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed fastest"});
    EXPECT_TRUE(stillRunning(busy)) << "the long run ended before the short one wrote: it proves nothing";
    const auto ended = finishProgram(busy);
    EXPECT_EQ(quick.status, 0) << quick.err;
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(quick.err + ended.err, "");
    const std::string file = contents(folder + "/" + kSettingsFile);
    EXPECT_EQ(storedValue(file, "scrollingSpeed"), "<string>fastest</string>") << file;
    EXPECT_EQ(storedValue(file, "hazeOverWindowOpacity"), "<real>0.5</real>") << file;
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
}

// An interrupt while a run writes its settings waits until the file is
// replaced, so no temporary file is left behind; one left by a run killed
// outright (SIGKILL cannot be waited out) is removed by the next run.
TEST(SettingsFolder, AnInterruptedRunLeavesNoTemporaryFile) {
    const std::string folder = freshFolder("interrupted");
    const std::string script = opacityScript(folder, 20'000);
    const fs::path file = folder + "/" + kSettingsFile;
    int round = 0;
    for (int signal : {SIGINT, SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM}) {
        SCOPED_TRACE("round " + std::to_string(++round));
        fs::remove(file);
        auto run = startProgram({"session", "--defaults", folder, "--script", script}, {}, "", "/dev/null");
        ASSERT_TRUE(waitForFile(file));
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
        ASSERT_TRUE(stillRunning(run));
        ::kill(run.pid, signal);
        EXPECT_EQ(finishProgram(run).status, -1);  // ended by the signal
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
    }
    const std::string left = kSettingsFile + ".partial-Ab12Cd";
    std::ofstream(folder + "/" + left) << "<?xml";
    auto next = runProgram({"session", "--desktop", kPlatform12Desktop, "--defaults", folder, "--steps", "wait 1"});
    EXPECT_TRUE(fs::exists(folder + "/" + left)) << "removed by a run that wrote nothing";
    next = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed fastest"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
}

// A settings file that cannot be read is told once at start and left as it
// is; every change then fails its step, as a refused write does, and the
// launch fails where it stores a setting of its own (platform 13 on).
TEST(SettingsFolder, ChangesToAFileThatCannotBeReadFailTheirStep) {
    std::string tooMany = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    for (int i = 0; i <= 10'000; ++i) tooMany += "<key>k" + std::to_string(i) + "</key><true/>";
    tooMany += "</dict>\n</plist>\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string why;  // as the message at start says it
        std::string whenWriting;  // as a refused change says it
    } cases[] = {
        {"a FIFO", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "could not be read (it is not a regular file)",
         "it could not be read (it is not a regular file)"},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); },
         "could not be read (it is a folder)", "it could not be read (it is a folder)"},
        {"10,001 keys", [&](const fs::path& f) { std::ofstream(f) << tooMany; },
         "was not read: it holds a dictionary of more than 10000 entries at byte 228957, which this program does not "
         "read",
         "it holds a dictionary of more than 10000 entries at byte 228957, which this program does not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = freshFolder("unreadable");
        const fs::path file = folder + "/" + kSettingsFile;
        c.make(file);
        const auto before = fs::symlink_status(file).type();
        const std::string bytes = fs::is_regular_file(file) ? contents(file) : "";
        const std::string atStart = "pagrove: settings file " + file.string() + " " + c.why +
                                    "; it is left as it is, and no change to a setting can be stored while it stays "
                                    "so\n";

        auto set = runProgram({"session", "--desktop", kPlatform12Desktop, "--defaults", folder, "--steps",
                               "wait 1; set scrollingSpeed fastest; wait 1"});
        EXPECT_EQ(set.status, 1);
        EXPECT_EQ(set.err, atStart + "pagrove: --steps: step 2: could not write the setting \"scrollingSpeed\" to "
                                     "settings file " + file.string() + ": " + c.whenWriting +
                               "; the file is left as it was\n");
        EXPECT_EQ(set.out.find("1s  wait 1"), std::string::npos) << set.out;  // nothing ran after it

        // Nothing changed, nothing refused.
        auto look = runProgram({"session", "--desktop", kPlatform12Desktop, "--defaults", folder, "--steps", "wait 1"});
        EXPECT_EQ(look.status, 0);
        EXPECT_EQ(look.err, atStart);

        auto launch = runProgram({"session", "--defaults", folder, "--steps", "wait 1"});
        EXPECT_EQ(launch.status, 1);
        EXPECT_EQ(launch.err.rfind(atStart + "pagrove: --steps: launch: could not write the setting "
                                             "\"loginItem.migrated\"", 0),
                  0u)
            << launch.err;

        EXPECT_EQ(fs::symlink_status(file).type(), before);
        if (!bytes.empty()) {
            EXPECT_EQ(contents(file), bytes);
        }
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
    }
}

// A settings file holds at most 10,000 keys, and Pagrove stores some of its
// own beside a desktop's: a desktop may give 9,900, one at the limit
// launches and every setting Pagrove reads can still be changed, and one
// past it is a mistake found before running.
TEST(SettingsFolder, ADesktopsSettingsLeaveRoomForPagrovesOwn) {
    const std::string folder = freshFolder("full");
    auto desktopOf = [&](int keys) {
        std::string json = R"({"defaults": {)";
        for (int i = 0; i < keys; ++i) json += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": true";
        const std::string path = folder + "-desktop-" + std::to_string(keys) + ".json";
        std::ofstream(path) << json << "}}";
        return path;
    };
    const std::string atLimit = desktopOf(9'900);
    // Every key Pagrove reads, from `pagrove --help`.
    const std::string steps =
        "set allowCyclingThroughAreas true; set allowPassthroughWhenUsingModifierKeys true; "
        "set allowTemporaryHidingOfMenuBarIcon true; set areasColor blue; set areasCustomColorHue 0.5; "
        "set hazeOverWindowOpacity 0.5; set hideMenuBarIcon false; set ignoreAreasWithoutScrollBars true; "
        "set loginItem.migrated true; set nonPrimaryAreasOpacity 0.5; set scrollingSpeed fastest; "
        "set shortcut.toggleWith false; set toggleHazeOverWindow false; set updates.automaticChecks false";
    auto full = runProgram({"session", "--desktop", atLimit, "--defaults", folder, "--steps", steps});
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.err, "");
    auto again = runProgram({"session", "--desktop", atLimit, "--defaults", folder, "--steps", "set scrollingSpeed slowest"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(storedValue(contents(folder + "/" + kSettingsFile), "scrollingSpeed"), "<string>slowest</string>");

    const std::string past = desktopOf(9'901);
    auto refused = runProgram({"session", "--desktop", past, "--defaults", folder, "--steps", "wait 1"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "pagrove: " + past + ": at /defaults: holds 9901 settings, more than the 9900 a desktop "
                                                "may give (a settings file holds at most 10000, and the rest is "
                                                "kept for the application's own)\n");
    EXPECT_EQ(refused.out, "");
}

// A run refused before running (a bad script, desktop, option or --out)
// writes nothing: not the desktop's settings into an existing file, nor a
// --defaults folder that is missing. Each exit-2 road of both commands.
TEST(SettingsFolder, ARunRefusedBeforeRunningLeavesTheSettingsAsTheyWere) {
    const std::string folder = freshFolder("refused-run");
    const std::string settings = folder + "/settings";
    const fs::path file = settings + "/" + kSettingsFile;
    auto first = runProgram({"session", "--defaults", settings, "--steps", "set scrollingSpeed slowest"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string bytes = contents(file);
    const auto names = namesIn(settings);
    ASSERT_EQ(storedValue(bytes, "scrollingSpeed"), "<string>slowest</string>");

    // A desktop whose settings would change the file, were they written.
    const std::string fastest = folder + "/fastest.json";
    std::ofstream(fastest) << R"({"defaults": {"scrollingSpeed": "fastest", "hazeOverWindowOpacity": 0.5}})";
    const std::string broken = folder + "/broken.json";
    std::ofstream(broken) << R"({"defaults": {"scrollingSpeed": "fastest"}, "screens": 3})";
    const std::string aFile = folder + "/a-file";
    std::ofstream(aFile) << "not a folder";
    const std::vector<std::vector<std::string>> runs = {
        {"session", "--desktop", fastest, "--steps", "tap Tabb"},
        {"session", "--desktop", fastest, "--steps", "set scrollingSpeeed fastest"},
        {"session", "--desktop", fastest, "--script", folder + "/no-such-script"},
        {"session", "--desktop", fastest, "--steps", "screenshot s", "--out", aFile},
        {"session", "--desktop", fastest, "--steps", "picture looks", "--out", aFile + "/pictures"},
        {"session", "--desktop", fastest, "--steps", "wait 1", "--no-such-option"},
        {"session", "--desktop", broken, "--steps", "wait 1"},
        {"areas", "--desktop", broken},
        {"areas", "--desktop", fastest, "--no-such-option"},
        {"areas", "--desktop", fastest, "--out", folder},
    };
    const std::string missing = folder + "/missing/settings";
    for (const auto& run : runs) {
        for (const std::string& where : {settings, missing}) {
            auto arguments = run;
            arguments.insert(arguments.begin() + 1, {"--defaults", where});
            std::string command;
            for (const auto& a : arguments) command += a + " ";
            SCOPED_TRACE(command);
            auto refused = runProgram(arguments);
            EXPECT_EQ(refused.status, 2) << refused.err;
            EXPECT_EQ(textLines(refused.err).size(), 1u) << refused.err;
            EXPECT_EQ(contents(file), bytes);
            EXPECT_EQ(namesIn(settings), names);
            EXPECT_FALSE(fs::exists(folder + "/missing"));
        }
    }
    // The same desktop and a sound script: the desktop's settings are written.
    auto ran = runProgram({"session", "--defaults", settings, "--desktop", fastest, "--steps", "wait 1"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(storedValue(contents(file), "scrollingSpeed"), "<string>fastest</string>");
    auto listed = runProgram({"areas", "--defaults", missing, "--desktop", fastest});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(storedValue(contents(missing + "/" + kSettingsFile), "hazeOverWindowOpacity"), "<real>0.5</real>");

    // A settings file that is not a property list stays where it is, under
    // its name, through every refused run; the first run that runs sets it
    // aside.
    std::ofstream(file, std::ios::trunc) << "not a property list";
    const auto brokenNames = namesIn(settings);
    for (const auto& run : runs) {
        auto arguments = run;
        arguments.insert(arguments.begin() + 1, {"--defaults", settings});
        std::string command;
        for (const auto& a : arguments) command += a + " ";
        SCOPED_TRACE(command);
        auto refused = runProgram(arguments);
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_EQ(contents(file), "not a property list");
        EXPECT_EQ(namesIn(settings), brokenNames);
    }
    auto setAside = runProgram({"session", "--defaults", settings, "--desktop", fastest, "--steps", "wait 1"});
    EXPECT_EQ(setAside.status, 0) << setAside.err;
    EXPECT_NE(setAside.err.find("is not a property list"), std::string::npos) << setAside.err;
    EXPECT_NE(setAside.err.find("set aside as"), std::string::npos) << setAside.err;
    EXPECT_EQ(storedValue(contents(file), "scrollingSpeed"), "<string>fastest</string>");
    EXPECT_EQ(namesIn(settings).size(), brokenNames.size() + 1);
}

// The desktop's settings are written at the launch; when they cannot
// reach their file the launch fails, and the message names them as a
// sentence does, one or many.
TEST(SettingsFolder, ADesktopsSettingsThatDoNotReachTheirFileFailTheLaunch) {
    const std::string folder = freshFolder("refused");
    auto desktopWith = [&](const std::vector<std::string>& keys) {
        std::string json = R"({"platformVersion": "12.7", "defaults": {)";
        for (std::size_t i = 0; i < keys.size(); ++i) json += (i ? ", \"" : "\"") + keys[i] + "\": 0.5";
        const std::string path = folder + "-desktop-" + std::to_string(keys.size()) + ".json";
        std::ofstream(path) << json << "}}";
        return path;
    };
    const std::string file = "/proc/self/" + kSettingsFile;
    struct Case {
        std::vector<std::string> keys;
        std::string named;
    } cases[] = {
        {{"areasColor"}, "the setting \"areasColor\""},
        {{"areasColor", "hazeOverWindowOpacity"}, "2 settings (\"areasColor\" and \"hazeOverWindowOpacity\")"},
        {{"areasColor", "hazeOverWindowOpacity", "toggleHazeOverWindow"},
         "3 settings (\"areasColor\", \"hazeOverWindowOpacity\" and 1 more)"},
        {{"a", "b", "c", "d"}, "4 settings (\"a\", \"b\" and 2 more)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        auto run = runProgram({"session", "--desktop", desktopWith(c.keys), "--defaults", "/proc/self", "--steps", "wait 1"});
        EXPECT_EQ(run.status, 1);
        const std::string said = "pagrove: --steps: launch: could not write " + c.named + " to settings file " + file + " (";
        EXPECT_EQ(run.err.rfind(said, 0), 0u) << run.err;
        EXPECT_EQ(textLines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.ends_with("; the file is left as it was\n")) << run.err;
        EXPECT_EQ(run.out.find("wait 1"), std::string::npos) << run.out;
    }

    // A file that the desktop's settings would fill past what is read back:
    // nothing is written, and the file is read as before.
    std::string nearlyFull = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    for (int i = 0; i < 9'990; ++i) nearlyFull += "<key>kept" + std::to_string(i) + "</key><true/>";
    nearlyFull += "</dict>\n</plist>\n";
    std::ofstream(folder + "/" + kSettingsFile) << nearlyFull;
    std::vector<std::string> keys;
    for (int i = 0; i < 20; ++i) keys.push_back("new" + std::to_string(i));
    auto full = runProgram({"session", "--desktop", desktopWith(keys), "--defaults", folder, "--steps", "wait 1"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "pagrove: --steps: launch: could not write 20 settings (\"new0\", \"new1\" and 18 more) to "
                        "settings file " + folder + "/" + kSettingsFile +
                            ": it would be written out holding a dictionary of more than 10000 entries at byte "
                            "299017, which this program would not read back as it was; the file is left as it was\n");
    EXPECT_EQ(contents(folder + "/" + kSettingsFile), nearlyFull);

    // The launch stores a setting of its own (platform 13 on) with the
    // desktop's, in the same write: 9,900 of them onto a file of 200 other
    // keys is past what is read back, and the launch that fails on it leaves
    // the file as it says, byte for byte.
    std::string others = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    for (int i = 0; i < 200; ++i) others += "<key>other" + std::to_string(i) + "</key><integer>1</integer>";
    others += "</dict>\n</plist>\n";
    const std::string shared = freshFolder("shared");
    std::ofstream(shared + "/" + kSettingsFile) << others;
    std::string many = R"({"defaults": {)";
    for (int i = 0; i < 9'900; ++i) many += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": true";
    std::ofstream(shared + "-desktop.json") << many << "}}";
    auto launch = runProgram({"session", "--desktop", shared + "-desktop.json", "--defaults", shared, "--steps", "wait 1"});
    EXPECT_EQ(launch.status, 1);
    EXPECT_EQ(launch.err.rfind("pagrove: --steps: launch: could not write 9901 settings (", 0), 0u) << launch.err;
    EXPECT_EQ(textLines(launch.err).size(), 1u) << launch.err;
    EXPECT_TRUE(launch.err.ends_with("; the file is left as it was\n")) << launch.err;
    EXPECT_EQ(contents(shared + "/" + kSettingsFile), others);
    EXPECT_EQ(launch.out.find("wait 1"), std::string::npos) << launch.out;
}

// A write keeps the settings file as private as it was, its owner and group
// too (the tests run as root, which may keep another user's); a new file is
// its owner's alone, whatever the umask lets through.
TEST(SettingsFolder, AWriteKeepsTheFilesPermissionsAndOwner) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::optional<fs::perms> before;  // none: no file yet
        uid_t owner;
        gid_t group;
    } cases[] = {
        {"no file yet", std::nullopt, 0, 0},
        {"the owner's alone", fs::perms(0600), 0, 0},
        {"another user's, the group may read", fs::perms(0640), 65534, 65534},
        {"read only", fs::perms(0444), 0, 0},
    };
    const mode_t umask = ::umask(0);  // the program inherits it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != 0 && !root) continue;
        const std::string folder = freshFolder("permissions");
        const fs::path file = folder + "/" + kSettingsFile;
        if (c.before) {
            std::ofstream(file) << settingsXml("<key>theirs</key><true/>");
            fs::permissions(file, *c.before);
            ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
        }
        auto run = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed fastest"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, static_cast<mode_t>(c.before.value_or(fs::perms(0600))));
        EXPECT_EQ(after.st_uid, root ? c.owner : ::geteuid());
        EXPECT_EQ(after.st_gid, root ? c.group : ::getegid());
        const std::string written = contents(file);
        EXPECT_EQ(storedValue(written, "scrollingSpeed"), "<string>fastest</string>") << written;
        if (c.before) {
            EXPECT_EQ(storedValue(written, "theirs"), "<true/>") << written;
        }
    }
    ::umask(umask);
}

// A settings file that is a link is not written through (what it points to
// may be anyone's file): the write replaces the link with a file, the target
// is left as it was, and the run says so once.
TEST(SettingsFolder, ALinkedSettingsFileIsReplacedByAFileAndTheUserIsTold) {
    const std::string original = settingsXml("<key>theirs</key><true/>");
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& file, const fs::path& elsewhere)> make;  // answers the target
        std::string told;  // after "settings file F "
        bool targetExists;
    } cases[] = {
        {"a symbolic link",
         [&](const fs::path& file, const fs::path& elsewhere) {
             std::ofstream(elsewhere) << original;
             fs::create_symlink(elsewhere, file);
             return elsewhere;
         },
         "was a symbolic link to TARGET; it is now a file of its own holding the settings, and that file is left as "
         "it was",
         true},
        {"a hard link",
         [&](const fs::path& file, const fs::path& elsewhere) {
             std::ofstream(elsewhere) << original;
             fs::create_hard_link(elsewhere, file);
             return elsewhere;
         },
         "was one of 2 names of one file (hard links); it is now a file of its own holding the settings, and the "
         "other names keep the file as it was",
         true},
        {"a symbolic link to nothing",
         [&](const fs::path& file, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere, file);
             return elsewhere;
         },
         "was a symbolic link to TARGET, which does not exist; it is now a file of its own holding the settings, and "
         "nothing is made there",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = freshFolder("linked");
        const fs::path file = folder + "/" + kSettingsFile;
        const fs::path target = c.make(file, freshFolder("linked-elsewhere") + "/settings.plist");
        std::string told = c.told;
        if (const auto at = told.find("TARGET"); at != std::string::npos) told.replace(at, 6, target.string());

        // Two writes in one run: told once, at the first.
        auto run = runProgram({"session", "--defaults", folder, "--steps",
                               "set scrollingSpeed fastest; set hazeOverWindowOpacity 0.5"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "pagrove: settings file " + file.string() + " " + told + "\n");
        EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular);
        EXPECT_EQ(fs::hard_link_count(file), 1u);
        const std::string written = contents(file);
        EXPECT_EQ(storedValue(written, "scrollingSpeed"), "<string>fastest</string>") << written;
        EXPECT_EQ(storedValue(written, "hazeOverWindowOpacity"), "<real>0.5</real>") << written;
        if (c.targetExists) {
            EXPECT_EQ(storedValue(written, "theirs"), "<true/>") << written;
            EXPECT_EQ(contents(target), original);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        }

        auto next = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed slowest"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err, "");  // a file of its own by now
    }
}

// A settings file that is not a property list, and two runs started
// together: each reads it, but only one sets it aside, under the lock, and
// the other reads what is there once it has the lock (the first run's new
// file, or none), so it never sets aside a valid file of the first's.
TEST(SettingsFolder, OnlyTheFileReadIsSetAsideWhenRunsStartTogether) {
    const std::string broken = "not a property list";
    struct Case {
        const char* name;
        std::vector<std::string> second;
        std::vector<std::string> stored;  // the keys both runs' changes leave
    } cases[] = {
        {"two changes", {"session", "--steps", "set hazeOverWindowOpacity 0.25"},
         {"<string>fastest</string>", "<real>0.25</real>"}},
        {"a change and a look at the areas", {"areas"}, {"<string>fastest</string>", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = freshFolder("set-aside");
        const fs::path file = folder + "/" + kSettingsFile;
        std::ofstream(file) << broken;
        // The lock held, as by a third run writing: both runs have read the
        // file and wait.
        HeldLock held(file.string() + ".lock");
        ASSERT_GE(held.fd, 0);
        auto first = startProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed fastest"}, {}, "",
                                  "/dev/null");
        std::vector<std::string> arguments = c.second;
        arguments.insert(arguments.begin() + 1, {"--defaults", folder});
        auto second = startProgram(arguments, {}, "", "/dev/null");
        EXPECT_TRUE(waitUntilOpen(first, file.string() + ".lock"));
        EXPECT_TRUE(waitUntilOpen(second, file.string() + ".lock"));
        EXPECT_EQ(contents(file), broken) << "set aside without the lock";
        held.release();
        const auto one = finishProgram(first), two = finishProgram(second);
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(two.status, 0) << two.err;
        // One of them tells where the file went.
        EXPECT_EQ(textLines(one.err + two.err).size(), 1u) << one.err << two.err;
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(kSettingsFile + ".not-a-property-list-"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(contents(aside[0]), broken);
        const std::string written = contents(file);
        EXPECT_EQ(storedValue(written, "scrollingSpeed"), c.stored[0]) << written;
        EXPECT_EQ(storedValue(written, "hazeOverWindowOpacity"), c.stored[1]) << written;
    }
}

// Another writer that removes the lock file when it is done, as a clean-up
// may: a run that was waiting on the removed file takes the lock on the one
// now at the name, and so still waits for a writer that came in meanwhile.
TEST(SettingsFolder, ARunWaitingOnARemovedLockFileTakesTheOneAtItsName) {
    const std::string folder = freshFolder("lock-removed");
    const fs::path file = folder + "/" + kSettingsFile;
    const fs::path lockFile = file.string() + ".lock";
    HeldLock removed(lockFile);
    ASSERT_GE(removed.fd, 0);
    // A desktop whose launch writes nothing: the step's change is the one write.
    auto run = startProgram({"session", "--desktop", kPlatform12Desktop, "--defaults", folder, "--steps",
                             "set scrollingSpeed fastest"},
                            {}, "", "/dev/null");
    ASSERT_TRUE(waitUntilOpen(run, lockFile));
    fs::remove(lockFile);
    HeldLock current(lockFile);  // the next writer, on a new lock file
    ASSERT_GE(current.fd, 0);
    removed.release();
    // The run goes over to the new file, and writes nothing while it is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(file)) << "written while another writer held the lock";
    EXPECT_TRUE(hasOpen(run, lockFile));
    current.release();
    const auto ended = finishProgram(run);
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(storedValue(contents(file), "scrollingSpeed"), "<string>fastest</string>");
}

// A process that keeps removing the lock file (every 0.5 ms) while three
// runs write, each its own setting many times: every run succeeds, and each
// setting ends with its run's last value, none older.
TEST(SettingsFolder, RunsWritingWhileTheLockFileKeepsBeingRemovedLoseNothing) {
    const std::string folder = freshFolder("lock-deleted");
    const fs::path lockFile = folder + "/" + kSettingsFile + ".lock";
    const std::vector<std::string> keys = {"hazeOverWindowOpacity", "nonPrimaryAreasOpacity", "areasCustomColorHue"};
    std::vector<StartedProgram> runs;
    std::atomic<bool> done{false};
    std::thread remover([&] {
        while (!done) {
            std::error_code ec;
            fs::remove(lockFile, ec);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    for (const auto& key : keys) {
        const std::string script = folder + "-" + key;
        std::ofstream out(script);
        for (int i = 0; i < 150; ++i) out << "set " << key << " 0." << (i % 9 + 1) << "\n";
        out << "set " << key << " 0.625\n";  // a value none before it has
        out.close();
        runs.push_back(startProgram({"session", "--defaults", folder, "--script", script}, {}, "", "/dev/null"));
    }
    std::vector<ProgramRun> ended;
    for (auto& run : runs) ended.push_back(finishProgram(run));
    done = true;
    remover.join();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(ended[i].status, 0) << ended[i].err;
        EXPECT_EQ(ended[i].err, "");
        EXPECT_EQ(storedValue(contents(folder + "/" + kSettingsFile), keys[i]), "<real>0.625</real>");
    }
}

// What a power loss would find cannot be shown here, but the order of what
// reaches the disk can, seen from inside the program: every new settings
// file is flushed before it is renamed over the old, and the folder, which
// holds the rename, after. A flush that fails fails the write, and the old
// file stays.
TEST(SettingsFolder, ANewSettingsFileIsOnTheDiskBeforeItReplacesTheOld) {
    const std::string folder = freshFolder("flushed");
    const fs::path file = folder + "/" + kSettingsFile;
    const std::string log = folder + "-flushes";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::pair<std::string, std::string>> loaded = {
        {"LD_PRELOAD", PAGROVE_FLUSH_LOG},
        {"PAGROVE_FLUSH_LOG_TO", log},
        // The library comes ahead of the sanitizers' runtime in a sanitizer build.
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0"},
    };
    // Two writes of the file: the launch's own setting, then the step's.
    auto run = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed fastest"}, loaded);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = textLines(contents(log));
    int replaced = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string suffix = " " + file.string();
        if (!lines[i].starts_with("rename ") || !lines[i].ends_with(suffix)) continue;
        ++replaced;
        const std::string temporary = lines[i].substr(7, lines[i].size() - 7 - suffix.size());
        EXPECT_TRUE(i > 0 && lines[i - 1] == "flush " + temporary) << contents(log);
        EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1] == "flush " + folder) << contents(log);
    }
    EXPECT_EQ(replaced, 2) << contents(log);
    EXPECT_EQ(storedValue(contents(file), "scrollingSpeed"), "<string>fastest</string>");

    std::vector<std::pair<std::string, std::string>> failing = loaded;
    failing.emplace_back("PAGROVE_FLUSH_FAILS", "1");
    const std::string before = contents(file);
    auto failed = runProgram({"session", "--desktop", kPlatform12Desktop, "--defaults", folder, "--steps",
                              "set scrollingSpeed slowest"},
                             failing);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "pagrove: --steps: step 1: could not write the setting \"scrollingSpeed\" to settings file " +
                              file.string() + " (Input/output error); the file is left as it was\n");
    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{kSettingsFile, kSettingsFile + ".lock"}));
}

namespace {

// What another program reads in a settings file: Python's property-list
// reader (XML through a conforming XML parser, or the binary form), each
// key's value as Python spells it, one to a line; or what it says when it
// cannot read the file. Keys are given in hexadecimal, bytes as they are.
std::string readByPython(const std::string& file, const std::vector<std::string>& keys) {
    std::string command = "python3 -c 'import plistlib, sys\n"
                          "d = plistlib.load(open(sys.argv[1], \"rb\"))\n"
                          "for k in sys.argv[2:]: print(repr(d.get(bytes.fromhex(k).decode(), \"(none)\")))' " +
                          file;
    for (const auto& key : keys) {
        command += ' ';
        for (unsigned char c : key) {
            static const char kHex[] = "0123456789abcdef";
            command += kHex[c >> 4];
            command += kHex[c & 15];
        }
    }
    command += " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

std::string xmlFile(const std::string& entries, const std::string& encoding = "UTF-8") {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<plist version=\"1.0\">\n<dict>" + entries +
           "</dict>\n</plist>\n";
}

}  // namespace

// The settings file is shared with other programs: after a run sets a
// setting, what another property-list reader reads in the file is what was
// there before, each value exactly, and the value set.
TEST(SettingsFolder, AnotherReaderReadsEveryValueAsItWas) {
    using namespace platform::testing;
    // A binary file of one entry beside the speed, which the run sets.
    auto binaryWith = [](const std::string& key, const std::string& value) {
        return binaryPlist({dictionary({1, 2}, {3, 4}), key, ascii("scrollingSpeed"), value, ascii("slower")});
    };
    const struct {
        const char* name;
        std::string before;  // the file before the run, if any
        std::string set;     // the value the run sets the speed to
        std::string key;     // and the key of the value looked at
        std::string read;    // as Python reads it
    } cases[] = {
        {"a control character set", "", "\"a\x01" "b\"", "scrollingSpeed", "'a\\x01b'"},
        {"a key with a control character", binaryWith(ascii("a\x19" "b"), ascii("kept")), "fastest", "a\x19" "b",
         "'kept'"},
        {"a key in ISO-8859-1", xmlFile("<key>user.\xE9</key><string>kept</string>", "ISO-8859-1"), "fastest",
         "user.\xC3\xA9", "'kept'"},
        {"a carriage return as a reference", xmlFile("<key>cr</key><string>v&#13;w</string>"), "fastest", "cr",
         "'v\\rw'"},
        {"a carriage return in a binary text", binaryWith(ascii("cr"), ascii("x\ry")), "fastest", "cr", "'x\\ry'"},
        {"raw line ends, read as line feeds", xmlFile("<key>lines</key><string>a\r\nb\rc</string>"), "fastest",
         "lines", "'a\\nb\\nc'"},
        // 2004-03-03T09:46:40 is 100,000,000 seconds after 2001-01-01.
        {"a date with a fraction", binaryWith(ascii("when"), date(100'000'000.5)), "fastest", "when",
         "datetime.datetime(2004, 3, 3, 9, 46, 40, 500000)"},
        {"a real of negative zero", xmlFile("<key>zero</key><real>-0.0</real>"), "fastest", "zero", "-0.0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = freshFolder("another-reader-" + std::to_string(++n));
        const std::string file = folder + "/" + kSettingsFile;
        if (!c.before.empty()) std::ofstream(file, std::ios::binary) << c.before;
        auto run = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed " + c.set});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readByPython(file, {c.key}), c.read + "\n");
        // And this program reads it again as it was, and keeps it on the
        // next write.
        auto again = runProgram({"session", "--defaults", folder, "--steps", "set hazeOverWindowOpacity 0.5"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(readByPython(file, {c.key, "hazeOverWindowOpacity"}), c.read + "\n0.5\n");
    }

    // A value that no form of the file keeps as text is refused before
    // running, and the file is left as it was.
    const std::string folder = freshFolder("another-reader-refused");
    const std::string file = folder + "/" + kSettingsFile;
    const std::string before = xmlFile("<key>scrollingSpeed</key><string>slower</string>");
    std::ofstream(file, std::ios::binary) << before;
    auto refused = runProgram({"session", "--defaults", folder, "--steps", "set scrollingSpeed \"a\xFF" "b\""});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "pagrove: --steps: step 1: a setting cannot hold bytes that are not UTF-8\n");
    EXPECT_EQ(contents(file), before);
}
