#pragma once
// A programming error that stops the program: the one way out for every
// such case, so that a program hosting the application can say what it had
// done so far before it ends. Without a handler the message goes to
// standard error as "Fatal error: MESSAGE" and the program aborts.

#include <functional>
#include <string>

namespace platform {

// Called with the message; it is expected to end the process. Should it
// return, the program aborts as it does without one.
using FatalErrorHandler = std::function<void(const std::string& message)>;

[[noreturn]] void fatalError(const std::string& message);

// Installs the handler (none: back to printing and aborting) and answers
// the one it replaces.
FatalErrorHandler setFatalErrorHandler(FatalErrorHandler handler);

}  // namespace platform
