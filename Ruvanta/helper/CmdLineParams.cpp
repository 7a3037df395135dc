// PLACEHOLDER: parses the arguments and calls the handlers; config.txt and the
// full usage text come with the per-user files.
#include "helper/CmdLineParams.h"

#include <iostream>

#include "helper/ApplicationName.h"

CmdLineParams::CmdLineParams(const std::vector<std::wstring>& args) : arguments(args) {
    addParam(L"help", L"--help", L"-help", false, L"0", this);
}

CmdLineParams::~CmdLineParams() = default;

void CmdLineParams::addParam(const std::wstring& name, const std::wstring& longFlag,
                             const std::wstring& shortFlag, bool takesValue,
                             const std::wstring& defaultValue, CmdLineCallback* callback) {
    parameters.push_back(Param{name, longFlag, shortFlag, takesValue,
                               defaultValue.empty() ? std::wstring(L"0") : defaultValue,
                               callback});
}

void CmdLineParams::parse() {
    for (const Param& p : parameters) {
        for (size_t i = 0; i < arguments.size(); ++i) {
            if (arguments[i] != p.longFlag && arguments[i] != p.shortFlag) continue;
            std::wstring value;
            if (p.takesValue && i + 1 < arguments.size()) value = arguments[i + 1];
            if (p.callback) p.callback->handleParam(p.name, value);
            break;
        }
    }
}

void CmdLineParams::handleParam(const std::wstring& name, const std::wstring&) {
    if (name != L"help") return;
    std::wcout << std::endl << applicationName << std::endl << std::endl << L"Usage:" << std::endl;
}
