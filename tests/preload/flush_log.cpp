// Loaded into the pagrove program by its tests (LD_PRELOAD), to see what
// reaches the disk and when: each flush and each rename, in order, is
// written to the file $PAGROVE_FLUSH_LOG_TO as "flush PATH" or
// "rename FROM TO". With $PAGROVE_FLUSH_FAILS set, flushing a regular file
// fails as on a failing disk (EIO).

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

void note(const std::string& line) {
    const char* to = std::getenv("PAGROVE_FLUSH_LOG_TO");
    if (!to) return;
    const int fd = ::open(to, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t put = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string pathOf(int fd) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), buffer, sizeof buffer);
    return size < 0 ? "?" : std::string(buffer, static_cast<std::size_t>(size));
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int flushed(int fd, int (*real)(int)) {
    struct stat info {};
    if (std::getenv("PAGROVE_FLUSH_FAILS") && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    const int result = real(fd);
    if (result == 0) note("flush " + pathOf(fd));
    return result;
}

}  // namespace

extern "C" int fsync(int fd) { return flushed(fd, next<int (*)(int)>("fsync")); }

extern "C" int fdatasync(int fd) { return flushed(fd, next<int (*)(int)>("fdatasync")); }

extern "C" int rename(const char* from, const char* to) {
    const int result = next<int (*)(const char*, const char*)>("rename")(from, to);
    if (result == 0) note(std::string("rename ") + from + " " + to);
    return result;
}
