#include "cli/run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testing_support {

std::string freshFolder(const std::string& name) {
    // Test programs run side by side: each keeps to folders of its own.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("pagrove-cli-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment, const std::string& input,
                      const std::string& outputFile) {
    StartedProgram program = startProgram(arguments, environment, input, outputFile);
    return finishProgram(program);
}

StartedProgram startProgram(const std::vector<std::string>& arguments,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::string& input, const std::string& outputFile) {
    // A folder of its own for each run, so that runs side by side keep apart.
    static std::atomic<unsigned> runs{0};
    const std::string settings = freshFolder("settings-" + std::to_string(runs++));
    // Standard input from a file, so that writing it can never wait on the program.
    const std::string inputFile = settings + "-input";
    std::ofstream(inputFile, std::ios::binary) << input;
    std::vector<std::string> argvText = {PAGROVE_BINARY};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Closed on exec, so a program started meanwhile from another thread
    // does not hold this one's pipes open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inputFile.c_str(), O_RDONLY);
        if (in >= 0) ::dup2(in, 0), ::close(in);
        const int out = outputFile.empty() ? outPipe[1] : ::open(outputFile.c_str(), O_WRONLY);
        if (out < 0) ::_exit(127);
        ::dup2(out, 1);
        if (out != outPipe[1]) ::close(out);
        ::dup2(errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        ::setenv("PAGROVE_DEFAULTS_DIR", settings.c_str(), 1);
        // Under the leak checker: no list of the known leaks it let pass,
        // so that standard error holds only what the program says.
        const char* lsan = std::getenv("LSAN_OPTIONS");
        const std::string quiet = std::string(lsan ? lsan : "") + (lsan && *lsan ? ":" : "") + "print_suppressions=0";
        ::setenv("LSAN_OPTIONS", quiet.c_str(), 1);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    return StartedProgram{pid, outPipe[0], errPipe[0], settings, inputFile};
}

ProgramRun finishProgram(StartedProgram& program) {
    ProgramRun run;
    if (program.pid < 0) return run;
    // Both streams at once, so a full pipe never stalls the program.
    std::array<pollfd, 2> fds = {pollfd{program.out, POLLIN, 0}, pollfd{program.err, POLLIN, 0}};
    std::array<std::string*, 2> into = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && ::poll(fds.data(), fds.size(), -1) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(program.pid, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(program.settings, ec);
    std::filesystem::remove(program.inputFile, ec);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace testing_support
