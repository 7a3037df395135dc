#include "framework/KeyManager.h"

#include "helper/PerUserFile.h"

namespace {
void addLine(std::multimap<std::wstring, std::wstring>& bindings, const std::wstring& line) {
    size_t blank = line.find(L' ');
    if (blank == std::wstring::npos)
        bindings.emplace(line, line);
    else
        bindings.emplace(line.substr(blank + 1), line.substr(0, blank));
}
}  // namespace

KeyManager::KeyManager() { load(); }

KeyManager::~KeyManager() { saveIfMissing(); }

void KeyManager::saveIfMissing() {
    if (!needsSave || saved) return;
    saved = true;
    save();
}

namespace {
const wchar_t* const fileName = L"keyconfig.txt";
}

FilePath KeyManager::getConfigPath() { return PerUserFile::pathOf(fileName); }

void KeyManager::load() {
    // Anything but a regular file in its place counts as missing.
    PerUserFile file(fileName);
    if (!file.isReadable()) {
        needsSave = true;
        return;
    }
    std::wstring line;
    while (!file.readLine(line)) addLine(bindings, line);
    // The read that reports the end still carries a last line that has no
    // line break (a hand-edited file); an empty one is the end itself.
    if (!line.empty()) addLine(bindings, line);
}

void KeyManager::save() {
    PerUserFile file(fileName);
    for (const auto& binding : bindings) file.write(binding.second + L" " + binding.first + L"\n");
}

void KeyManager::addBinding(const std::wstring& action, const std::wstring& inputName,
                            bool onlyIfUnbound) {
    if (onlyIfUnbound && !needsSave) {
        for (const auto& binding : bindings)
            if (binding.second == action) return;
    }
    bindings.emplace(inputName, action);
}

void KeyManager::getActions(const std::wstring& inputName, std::vector<std::wstring>& actions) const {
    actions.clear();
    auto range = bindings.equal_range(inputName);
    for (auto it = range.first; it != range.second; ++it) actions.push_back(it->second);
}
