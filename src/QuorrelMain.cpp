// The program's entry.
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DisplayConnection.h"
#include "QuorrelApplication.h"
#include "ShutdownWatch.h"
#include "SDL2.0Backend/SDL2.0CriticalSection.h"
#include "SDL2.0Backend/SDL2.0Thread.h"
#include "helper/CmdLineParams.h"
#include "helper/DebugFile.h"
#include "helper/UTF8File.h"

namespace {
std::unique_ptr<QuorrelApplication>* runningApplication = nullptr;

// SDL turns SIGINT and SIGTERM into a quit event, and SDL_Quit gives them
// back their default action, which ends the process at once: a second Ctrl-C
// or kill would then cut short the saving of the user's files. Once the loop
// has ended, a quit signal is only noted until the files are saved, then it
// ends the game (ShutdownWatch); an ignored one stays ignored. SIGKILL still
// ends the game at once.
volatile std::sig_atomic_t quitSignalWhileEnding = 0;
extern "C" void onQuitSignalWhileEnding(int) { quitSignalWhileEnding = 1; }

void holdQuitSignals() {
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN ||
            current.sa_handler == onQuitSignalWhileEnding)
            continue;
        struct sigaction action {};
        action.sa_handler = onQuitSignalWhileEnding;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

// Called from inside the Xlib call that met the broken connection, the error
// of a request on the game's destroyed window or another X error the game
// cannot go on from, so it must not return. The user's files are saved first
// (unless a quit already has), then the display's mode is given back where
// the game switched it (SDL's own shut-down, which would, talks to the
// display), then the application's shut-down runs, less what needs the
// display, from wherever a quit's own shut-down had got to; the exit code
// says the game did not end well.
void endWithoutDisplay() {
    // Gone only once SDL has closed the connection, which then cannot break.
    if (!runningApplication || !*runningApplication) return;
    switch (DisplayConnection::loss()) {
        case DisplayConnection::Loss::window:
            RVT_LOG(L"QuorrelMain: The game's window was destroyed; shutting down.");
            break;
        case DisplayConnection::Loss::error:
            RVT_LOG(L"QuorrelMain: An X error the game cannot go on from came; shutting down.");
            break;
        default:
            RVT_LOG(L"QuorrelMain: The connection to the display broke; shutting down.");
            break;
    }
    (*runningApplication)->saveUserFiles();
    ShutdownWatch::arm(1);
    DisplayConnection::giveBackDesktopMode();
    runningApplication->reset();
    std::_Exit(1);
}
}  // namespace

int main(int argc, char* argv[]) {
    // The thread and lock back ends come before any log entry and any thread.
    Thread::setBackendCreator(&SDL2_0Thread::creator);
    CritSec::setBackendCreator(&SDL2_0CriticalSection::creator);
    RVT_LOG(L"QuorrelMain: App started.");
    auto application = std::make_unique<QuorrelApplication>();
    runningApplication = &application;
    DisplayConnection::onLost(endWithoutDisplay);
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        std::wstring argument;
        UTF8File::charToWstring(argv[i], argument);
        arguments.push_back(argument);
    }
    auto params = std::make_unique<CmdLineParams>(arguments);
    RVT_LOG(L"QuorrelMain: CmdLineParams initialised.");
    application->init(*params);
    RVT_LOG(L"QuorrelMain: Application initialised.");
    application->run();
    holdQuitSignals();
    RVT_LOG(L"QuorrelMain: Quitting.");
    // A start that could not open its window has already said why.
    const int exitCode = application->hasStartFailed() ? 1 : 0;
    // The files first: what follows calls into the sound library and the
    // window system, which may abort or never return.
    application->saveUserFiles();
    ShutdownWatch::arm(exitCode);
    params.reset();
    arguments.clear();
    // What talks to the display is closed while the application is still
    // whole, so that a display that breaks meanwhile (a logout ends the X
    // server just after asking the game to quit) still finds it to release.
    application->closeDevices();
    // SDL's handler, met by a signal just as ours went in, may have put
    // itself back, and SDL_Quit then took it away.
    ShutdownWatch::arm(exitCode);
    application.reset();
    runningApplication = nullptr;
    if (quitSignalWhileEnding) RVT_LOG(L"QuorrelMain: A quit signal came during the shut-down; it ran to its end.");
    return exitCode;
}
