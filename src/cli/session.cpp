#include "cli/session.h"
#include "cli/trace.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/pagrove_app.h"
#include "platform/appkit/application.h"
#include "platform/foundation/fatal_error.h"
#include "platform/foundation/user_defaults.h"
#include "platform/sim/keyboard.h"

using namespace platform;

std::string sessionExitStatuses() {
    return "Exit status: 0 when every step ran; 1 when a step failed while running (the trace notes it as an "
           "error, standard error names the step and the reason, and no later step runs), or when standard output "
           "cannot be written; 2 for a mistake found before anything runs: in the command line, the desktop file "
           "or the script, or a --defaults or --out folder that is not a folder or cannot be made; " +
           std::to_string(kPagroveStoppedStatus) +
           " when Pagrove itself stopped on a programming error (the trace up to there is printed, and standard "
           "error names the step).";
}

namespace {

// Holds a handler of the platform's for the length of a session: a stop
// and the settings' refused writes are the session's to tell.
class SessionHandlers {
public:
    SessionHandlers(FatalErrorHandler stop, std::function<void(const std::string&)> refusedWrite)
        : previousStop_(setFatalErrorHandler(std::move(stop))) {
        UserDefaults::setWriteFailureSink(std::move(refusedWrite));
    }
    ~SessionHandlers() {
        UserDefaults::setWriteFailureSink(nullptr);
        setFatalErrorHandler(std::move(previousStop_));
    }
    SessionHandlers(const SessionHandlers&) = delete;
    SessionHandlers& operator=(const SessionHandlers&) = delete;

private:
    FatalErrorHandler previousStop_;
};

}  // namespace

bool runSession(const std::vector<SessionStep>& steps, const SessionOptions& options, std::ostream& out) {
    // The trace is a view of the desktop's journal, streamed as it is
    // recorded: nothing of the history is kept.
    const auto view = makeJournalView(options.json, out);
    SessionRecorder recorder(*view);

    // A step that cannot do what it says ends the session there. It is
    // told once the session has wound down, so that the error note is the
    // trace's last entry: noted as an error in the trace and said on the
    // error stream. The problem may quote the script, control characters
    // and all: escaped on the stream.
    struct Failure {
        std::string place, problem;
    };
    std::optional<Failure> failure;
    const auto fail = [&](const std::string& place, const std::string& problem) { failure = Failure{place, problem}; };

    // Where the session is, for a stop's message: the launch, then each step.
    std::string place = "launch";
    // Pagrove stopping on a programming error ends the program at once; what
    // the trace holds so far is printed first, and the stop is told as a
    // failed step is, with a status of its own.
    const auto stop = [&](const std::string& message) {
        recorder.stopped(message);
        out.flush();
        if (options.errors)
            *options.errors << "pagrove: " << printableText(options.source) << ": " << place
                            << ": Pagrove stopped: " << printableText(message) << std::endl;
        std::fflush(nullptr);
        if (options.endAfterStop) options.endAfterStop();
        std::_Exit(kPagroveStoppedStatus);
    };
    // A change of the settings that did not reach their file fails the step
    // that made it, and is told there alone.
    std::vector<std::string> refusedWrites;
    const SessionHandlers handlers(stop, [&](const std::string& message) { refusedWrites.push_back(message); });
    const auto refusal = [&]() -> std::optional<std::string> {
        if (refusedWrites.empty()) return std::nullopt;
        std::string problem = refusedWrites.front();
        if (refusedWrites.size() > 1)
            problem += " (and " + std::to_string(refusedWrites.size() - 1) + " more refused " +
                       (refusedWrites.size() == 2 ? "write" : "writes") + ")";
        refusedWrites.clear();
        return problem;
    };

    // The application starts as it does for a user: through its entry, which
    // hands over to the delegate. What the launch stores (the desktop's
    // settings, held since they were applied, and the application's own) is
    // one write: a launch that fails on it leaves the file as it was, as its
    // message says.
    recorder.step("", "launch");
    UserDefaults::holdWrites();
    PagroveApp::main();
    UserDefaults::writeHeldChanges();
    recorder.checkState();
    if (auto problem = refusal()) fail(place, *problem);

    auto& keyboard = sim::Keyboard::current();
    const SessionStep* previous = nullptr;
    for (const SessionStep& step : steps) {
        if (failure) break;
        place = step.place;
        recorder.step(step.place, stepText(step));
        if (NSApplication::shared().isTerminated()) {
            fail(step.place, "Pagrove has quit" + (previous ? " (" + previous->place + ")" : std::string()) +
                           ", so this step and those after it cannot run");
            break;
        }
        previous = &step;
        // Every kind of step has its run (the step table sees to it): a step
        // without one was not read from a script, and running it as nothing
        // would pass for success.
        if (!step.run) fatalError("the step " + step.verb + " has no run: it was not read from a script");
        StepOutcome outcome = step.run(step, options.outputDirectory);
        std::optional<std::string> problem = std::move(outcome.error);
        // What the session itself has to say of the step.
        for (const auto& n : outcome.notes) recorder.note("session", n);
        if (!problem) problem = refusal();
        if (problem) fail(step.place, *problem);
        recorder.checkState();
        // Output that cannot be written ends the session: nobody sees it.
        if (failure || !out.flush()) break;
    }
    // Keys still held go up as the session ends, a failed one too.
    keyboard.releaseAll();
    recorder.checkState();
    if (failure) {
        recorder.error(failure->problem);
        if (options.errors)
            *options.errors << "pagrove: " << printableText(options.source) << ": " << failure->place << ": "
                            << printableText(failure->problem) << "\n";
    }
    return !failure;
}
