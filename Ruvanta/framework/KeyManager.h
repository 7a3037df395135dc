#pragma once
// Bindings between input names ("w", "Shift-w", "Joy0Left") and action names
// ("P1Up"), kept in keyconfig.txt in the per-user folder: one line per
// binding, the action, a blank and the input name. The file is read when the
// manager is made and written once, only if it was missing at start: by
// saveIfMissing, or else when the manager is destroyed; an existing file is
// never rewritten. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "helper/FilePath.h"

class KeyManager {
public:
    // Starts empty, then loads keyconfig.txt.
    KeyManager();
    // Writes keyconfig.txt when it was missing at start and saveIfMissing
    // has not written it.
    virtual ~KeyManager();

    // Writes keyconfig.txt when it was missing at start, once: later calls and
    // the destructor write nothing.
    void saveIfMissing();

    // Adds the binding. With onlyIfUnbound, once keyconfig.txt was read, the
    // call does nothing when any binding already carries this action (exact
    // comparison); without a file every call adds its binding.
    void addBinding(const std::wstring& action, const std::wstring& inputName, bool onlyIfUnbound);
    // Replaces the list's contents by the actions bound to exactly this input
    // name, in binding order (a pair bound twice comes twice).
    void getActions(const std::wstring& inputName, std::vector<std::wstring>& actions) const;

protected:
    // keyconfig.txt in the game's per-user folder.
    static FilePath getConfigPath();
    // Reads keyconfig.txt, splitting each line at its first blank; a line
    // without a blank binds the whole line as action and as input name; a
    // last line without a line break counts too. A missing file sets
    // needsSave, and so does anything but a regular file in its place (its
    // save then fails and leaves it); a file that cannot be read (no
    // permission) is there: it reads as empty and is never saved over.
    void load();
    // Writes every binding in binding order, replacing the file only once it
    // is completely written.
    void save();

    // Input name -> action, by input name in code-unit order, then in the
    // order added.
    std::multimap<std::wstring, std::wstring> bindings;
    bool needsSave = false;
    bool saved = false;
};
