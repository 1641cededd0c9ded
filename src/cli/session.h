#pragma once
// `pagrove session`: Pagrove launched through its entry on the simulated
// desktop and driven by a script the way a user drives it: keys pressed on
// the simulated keyboard (and routed by the window system, so the global
// shortcut and the key monitor see them as they would), time passing,
// clicks, the status menu, URLs, activations and the accessibility
// permission. Each step prints what happened, each key with the
// application that received it and what became of it.
//
// A script is read and checked first (cli/script.h), so a mistake stops the
// session before any step runs. A step that cannot do what it says while it
// runs (no such menu item, a control that is disabled, a picture that cannot
// be written) stops the session there: runSession says so and answers false.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/script.h"
#include "cli/setting_values.h"

struct SessionOptions {
    bool json = false;
    std::filesystem::path outputDirectory = "out";
    // Where a failed step is reported besides the trace, and the script's
    // name there.
    std::ostream* errors = nullptr;
    std::string source = "script";
    // What ends the process once a stop has been told, in place of exiting
    // with kPagroveStoppedStatus: a fuzz harness aborts, so that the fuzzer
    // keeps the input as a crash.
    std::function<void()> endAfterStop;
};

// The status a program running a session ends with when Pagrove itself
// stops on a programming error (see runSession).
inline constexpr int kPagroveStoppedStatus = 3;

// The exit statuses of a session, as help says them.
std::string sessionExitStatuses();

// Launches Pagrove on the current simulated desktop, then runs the steps,
// printing a trace ("launch" first). A step that fails is noted in the trace
// as an error and stops the session: false, with "SOURCE: PLACE: problem"
// written to options.errors when it is set. Pagrove quitting before the
// last step is such a failure too (the steps left would be lost without a
// word), and so is a change of the settings that could not be written to
// their folder. The launch writes the settings it stores, and any whose
// writes were held before it (UserDefaults::holdWrites: the desktop's), in
// one write; when that fails, the launch does and nothing was written.
//
// Pagrove stopping on a programming error (the platform's fatalError) does
// not return: the trace so far is printed with the stop noted as an error,
// "SOURCE: PLACE: Pagrove stopped: MESSAGE" goes to options.errors, and the
// process ends with kPagroveStoppedStatus.
bool runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out);
