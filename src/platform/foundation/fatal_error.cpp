#include "platform/foundation/fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

FatalErrorHandler& installed() {
    static FatalErrorHandler* const handler = new FatalErrorHandler;  // never destroyed: may be needed at exit
    return *handler;
}

}  // namespace

[[noreturn]] void fatalError(const std::string& message) {
    // A stop while the handler runs (it may reach the failing code again)
    // goes straight to the abort.
    static bool handling = false;
    if (!handling && installed()) {
        handling = true;
        const FatalErrorHandler handler = installed();
        handler(message);
    }
    std::fprintf(stderr, "Fatal error: %s\n", message.c_str());
    std::abort();
}

FatalErrorHandler setFatalErrorHandler(FatalErrorHandler handler) {
    FatalErrorHandler previous = std::move(installed());
    installed() = std::move(handler);
    return previous;
}

}  // namespace platform
