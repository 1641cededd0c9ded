#pragma once
// Runs the built pagrove program as a separate process, as a user does, so
// that whatever happens at start-up and exit (under the sanitizers too) is
// part of what a test sees.

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgramRun {
    // The exit status; -1 when the program did not exit by itself (a signal).
    int status = -1;
    std::string out, err;
};

// Runs the program with these arguments, no shell in between, and with
// settings kept in a fresh folder of its own (runs may go on side by side,
// see startProgram); `environment` adds variables (NAME, value). Its
// standard input holds `input` and ends there. Standard output goes to
// `outputFile` when one is named (such as /dev/full), and `out` stays empty.
ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment = {},
                      const std::string& input = "", const std::string& outputFile = "");

// A program started and not yet waited for, run alongside the test; its
// output is read only by finishProgram(), so a program that prints more
// than a pipe holds waits until then (name an output file for such a one).
struct StartedProgram {
    int pid = -1;
    int out = -1, err = -1;
    std::string settings, inputFile;
};
StartedProgram startProgram(const std::vector<std::string>& arguments,
                            const std::vector<std::pair<std::string, std::string>>& environment = {},
                            const std::string& input = "", const std::string& outputFile = "");
// Reads what the program prints to its end and waits for it.
ProgramRun finishProgram(StartedProgram& program);

// A fresh empty folder under the test temporary folder.
std::string freshFolder(const std::string& name);

}  // namespace testing_support
