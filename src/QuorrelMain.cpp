// The program's entry.
#include <memory>
#include <string>
#include <vector>

#include "QuorrelApplication.h"
#include "SDL2.0Backend/SDL2.0CriticalSection.h"
#include "SDL2.0Backend/SDL2.0Thread.h"
#include "helper/CmdLineParams.h"
#include "helper/DebugFile.h"
#include "helper/UTF8File.h"

int main(int argc, char* argv[]) {
    // The thread and lock back ends come before any log entry and any thread.
    Thread::setBackendCreator(&SDL2_0Thread::creator);
    CritSec::setBackendCreator(&SDL2_0CriticalSection::creator);
    RVT_LOG(L"QuorrelMain: App started.");
    auto application = std::make_unique<QuorrelApplication>();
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
    RVT_LOG(L"QuorrelMain: Quitting.");
    // A start that could not open its window has already said why.
    const int exitCode = application->hasStartFailed() ? 1 : 0;
    params.reset();
    arguments.clear();
    application.reset();
    return exitCode;
}
