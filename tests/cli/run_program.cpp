#include "cli/run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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
    const std::string settings = freshFolder("settings");
    // Standard input from a file, so that writing it can never wait on the program.
    const std::string inputFile = settings + "-input";
    std::ofstream(inputFile, std::ios::binary) << input;
    std::vector<std::string> argvText = {PAGROVE_BINARY};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
    const bool closedPipe = outputFile == kClosedPipe;
    // Closed before the program starts, so that its first write finds no reader.
    if (closedPipe) ::close(outPipe[0]), outPipe[0] = -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inputFile.c_str(), O_RDONLY);
        if (in >= 0) ::dup2(in, 0), ::close(in);
        const int out = outputFile.empty() || closedPipe ? outPipe[1] : ::open(outputFile.c_str(), O_WRONLY);
        if (out < 0) ::_exit(127);
        ::dup2(out, 1);
        if (out != outPipe[1]) ::close(out);
        ::dup2(errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0) ::close(fd);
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
    ProgramRun run;
    // Both streams at once, so a full pipe never stalls the program.
    std::array<pollfd, 2> fds = {pollfd{outPipe[0], POLLIN, 0}, pollfd{errPipe[0], POLLIN, 0}};
    std::array<std::string*, 2> into = {&run.out, &run.err};
    int open = closedPipe ? 1 : 2;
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
    ::waitpid(pid, &status, 0);
    std::filesystem::remove_all(settings);
    std::filesystem::remove(inputFile);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace testing_support
