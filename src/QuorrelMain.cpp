// The program's entry.
#include <memory>
#include <string>
#include <vector>

#include "QuorrelApplication.h"
#include "helper/CmdLineParams.h"
#include "helper/DebugFile.h"

namespace {
// PLACEHOLDER: byte-wise widening until the UTF-8 converters exist.
std::wstring widen(const char* text) {
    std::wstring out;
    for (const char* p = text; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return out;
}
}  // namespace

int main(int argc, char* argv[]) {
    RVT_LOG(L"QuorrelMain: App started.");
    auto application = std::make_unique<QuorrelApplication>();
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(widen(argv[i]));
    auto params = std::make_unique<CmdLineParams>(arguments);
    RVT_LOG(L"QuorrelMain: CmdLineParams initialised.");
    application->init(*params);
    RVT_LOG(L"QuorrelMain: Application initialised.");
    application->run();
    RVT_LOG(L"QuorrelMain: Quitting.");
    params.reset();
    arguments.clear();
    application.reset();
    return 0;
}
