// PLACEHOLDER: bindings in memory only; keyconfig.txt comes with the key
// bindings work.
#include "framework/KeyManager.h"

KeyManager::KeyManager() { load(); }

KeyManager::~KeyManager() {
    if (needsSave) save();
}

void KeyManager::load() { needsSave = true; }

void KeyManager::save() {}

void KeyManager::addBinding(const std::wstring& action, const std::wstring& inputName,
                            bool onlyIfUnbound) {
    if (onlyIfUnbound && !needsSave) {
        for (const auto& b : bindings)
            if (b.second == action) return;
    }
    bindings.emplace(inputName, action);
}

void KeyManager::getActions(const std::wstring& inputName, std::vector<std::wstring>& actions) const {
    actions.clear();
    auto range = bindings.equal_range(inputName);
    for (auto it = range.first; it != range.second; ++it) actions.push_back(it->second);
}
