#pragma once
// Bindings from input names ("w", "Joy0Left") to action names ("P1Up").
// Main thread only.

#include <map>
#include <string>
#include <vector>

class KeyManager {
public:
    KeyManager();
    virtual ~KeyManager();

    // Adds the pair; with onlyIfUnbound, skips it when keyconfig.txt was read
    // and the action already has a binding.
    void addBinding(const std::wstring& action, const std::wstring& inputName, bool onlyIfUnbound);
    // Replaces the list's contents by the actions bound to the input name.
    void getActions(const std::wstring& inputName, std::vector<std::wstring>& actions) const;

protected:
    void load();
    void save();

    std::multimap<std::wstring, std::wstring> bindings;  // input name -> action
    bool needsSave = false;
};
