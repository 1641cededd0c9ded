#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "cli/areas_command.h"
#include "support/desktop_fixture.h"

using namespace testing_support;

namespace {

class AreasCommand : public DesktopTest {};

struct Run {
    int status;
    std::string output;
};

// Runs the built program with `arguments`, capturing standard output and error.
Run runProgram(const std::string& arguments) {
    const std::string command = std::string(PAGROVE_BINARY) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace

TEST_F(AreasCommand, PrintsTheAreasInDiscoveryOrder) {
    loadFixture("worked-example.json");
    std::ostringstream text;
    EXPECT_EQ(printAreas({}, text), 2);
    EXPECT_EQ(text.str(),
              "Editor (org.example.Editor, pid 500)\n"
              "1. AXScrollArea at (100, 91) size 250 x 559  [primary]\n"
              "2. AXScrollArea at (350, 91) size 550 x 559\n");

    std::ostringstream json;
    EXPECT_EQ(printAreas({.ignoreAreasWithoutScrollBars = true, .json = true}, json), 1);
    EXPECT_EQ(json.str(),
              "{\"height\":559.0,\"index\":0,\"primary\":true,\"role\":\"AXScrollArea\",\"width\":250.0,\"x\":100.0,"
              "\"y\":91.0}\n");
}

TEST_F(AreasCommand, TheProgramRunsOnTheSampleDesktopAndRejectsBadFiles) {
    auto sample = runProgram("areas");
    EXPECT_EQ(sample.status, 0);
    EXPECT_NE(sample.output.find("1. AXScrollArea at (80, 112) size 240 x 708  [primary]"), std::string::npos)
        << sample.output;

    auto fixture = runProgram(std::string("areas --json --desktop ") + PAGROVE_FIXTURES + "/worked-example.json");
    EXPECT_EQ(fixture.status, 0);
    EXPECT_EQ(std::count(fixture.output.begin(), fixture.output.end(), '\n'), 2);

    auto missing = runProgram("areas --desktop /no/such/file.json");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("/no/such/file.json: cannot be read"), std::string::npos);

    auto usage = runProgram("areas --no-such-flag");
    EXPECT_NE(usage.status, 0);
}
