// A programming error that stops the program: told to the handler a program
// installs, and printed with an abort where there is none, or where the
// handler returns or stops again itself.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/fatal_error.h"

using platform::fatalError;
using platform::setFatalErrorHandler;

TEST(FatalError, GoesToTheHandlerElseAborts) {
    EXPECT_DEATH(fatalError("no handler"), "^Fatal error: no handler\n");
    EXPECT_EXIT(
        {
            setFatalErrorHandler([](const std::string& message) {
                std::fprintf(stderr, "handled: %s\n", message.c_str());
                std::_Exit(7);
            });
            fatalError("the message");
        },
        ::testing::ExitedWithCode(7), "^handled: the message\n$");
    // A handler that returns, or that stops again, ends in the abort, once.
    EXPECT_DEATH(
        {
            setFatalErrorHandler([](const std::string&) {});
            fatalError("returned");
        },
        "^Fatal error: returned\n$");
    EXPECT_DEATH(
        {
            setFatalErrorHandler([](const std::string& message) { fatalError("again: " + message); });
            fatalError("first");
        },
        "^Fatal error: again: first\n$");
}
