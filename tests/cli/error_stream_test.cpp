// What the program says on its error stream quotes what the user gave it:
// file names and script text. Whatever bytes those hold, a message is one
// line with control characters escaped, so nothing reaches the terminal raw.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_program.h"

using namespace testing_support;

namespace {

// The bytes a terminal would act on: C0 controls and DEL.
bool hasControlCharacters(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

TEST(ErrorStream, MessagesQuotingTheUsersInputAreEscapedOnOneLine) {
    const std::string folder = freshFolder("error-stream");
    // A script under a name with a line break in it, whose second step fails
    // while running.
    const std::string scriptWithNewline = folder + "/two\nlines.txt";
    std::ofstream(scriptWithNewline) << "menu\nchoose Nothing\n";
    const std::string plainFile = folder + "/a-file\r";
    std::ofstream(plainFile) << "x";

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string said;   // must appear in the message as it stands
    };
    const std::vector<Case> cases = {
        // A step that fails while running, quoting the script.
        {{"session", "--steps", "menu; choose \x1b[31mred"}, 1, "--steps: step 2: "},
        {{"session", "--steps", "menu; choose \x1b[31mred"}, 1, "\"\\x1b[31mred\""},
        {{"session", "--script", scriptWithNewline}, 1, "/two\\nlines.txt: line 2: "},
        // Mistakes found before anything runs.
        {{"session", "--steps", "tap \x1b[2J"}, 2, "unknown key \"\\x1b[2J\""},
        {{"session", "--steps", "hodl\x7f j"}, 2, "\"hodl\\x7f\""},
        {{"session", "--script", folder + "/no\x1b]0;title\x07such"}, 2, "/no\\x1b]0;title\\x07such: cannot be read"},
        {{"session", "--desktop", folder + "/no\x1b[2Jdesktop.json"}, 2, "/no\\x1b[2Jdesktop.json"},
        {{"session", "--defaults", plainFile, "--steps", "shortcut"}, 2, "/a-file\\r: is not a folder"},
    };
    for (const auto& c : cases) {
        const auto run = runProgram(c.arguments);
        const std::string& shown = c.arguments.back();
        EXPECT_EQ(run.status, c.status) << shown << "\n" << run.err;
        ASSERT_FALSE(run.err.empty()) << shown;
        EXPECT_EQ(run.err.rfind("pagrove: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.back(), '\n') << run.err;
        EXPECT_FALSE(hasControlCharacters(run.err.substr(0, run.err.size() - 1))) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    std::filesystem::remove_all(folder);
}
