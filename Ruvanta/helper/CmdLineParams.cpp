/*
 * Reads and writes the command-line settings file and dispatches parameters. parse makes a
 * CmdLineConfigFile for the registered parameters, then for each one uses the command line first
 * and the stored value second, calling its handler. On a first start every parameter's value or
 * default is entered, so the store's destructor writes config.txt when parse ends. CmdLineParams
 * is its own handler for help, printing the usage text.
 */
#include "helper/CmdLineParams.h"

#include <iostream>

#include "helper/ApplicationName.h"

// [SECTION] config.txt

namespace {
const wchar_t* const fileName = L"config.txt";
}

FilePath CmdLineConfigFile::getPath() { return PerUserFile::pathOf(fileName); }

CmdLineConfigFile::CmdLineConfigFile(const std::vector<CmdLineParams::Param>& parameters)
    : file(fileName) {
    // Every short flag starts present but empty, so get adds no keys for registered parameters and
    // the destructor skips flags that never got a value.
    for (const CmdLineParams::Param& p : parameters) values.emplace(p.shortFlag, std::wstring());
    if (!file.isReadable()) return;
    loaded = true;
    std::wstring line;
    while (!file.readLine(line)) {
        // Splits at the first blank: "-w 800" stores "800" under "-w"; a line without a blank is
        // both key and value, a line with an empty key or value (" 800", "-w ") is ignored, and
        // later lines overwrite earlier ones.
        size_t blank = line.find(L' ');
        std::wstring key = blank == std::wstring::npos ? line : line.substr(0, blank);
        std::wstring value = blank == std::wstring::npos ? line : line.substr(blank + 1);
        if (!key.empty() && !value.empty()) values[key] = value;
    }
}

// Anything but a regular file in config.txt's place counts as missing: the
// save is tried, and fails (said on standard error) without replacing it. A
// file that was read stays open for reading, so writing it does nothing.
CmdLineConfigFile::~CmdLineConfigFile() {
    if (!getPath().isRegularFile()) {
        for (const auto& entry : values) {
            // One line such as "-w 800" per entry; empty values, as from a valued flag given last
            // with nothing after it, are left out.
            if (!entry.second.empty()) file.write(entry.first + L" " + entry.second + L"\n");
        }
    }
    file.close();
}

void CmdLineConfigFile::set(const std::wstring& key, const std::wstring& value) { values[key] = value; }

const std::wstring& CmdLineConfigFile::get(const std::wstring& key) { return values[key]; }

// [SECTION] Parameters

CmdLineParams::CmdLineParams(const std::vector<std::wstring>& args) : arguments(args) {
    // Help is a plain flag with default "0", handled by this object itself.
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

size_t CmdLineParams::findFlag(const Param& p) const {
    size_t found = 0;
    while (found < arguments.size() && arguments[found] != p.longFlag && arguments[found] != p.shortFlag) ++found;
    return found;
}

bool CmdLineParams::isOnCommandLine(const std::wstring& name) const {
    for (const Param& p : parameters)
        if (p.name == name && findFlag(p) < arguments.size()) return true;
    return false;
}

void CmdLineParams::parse() {
    // Lives for this call only; its destructor at the end of parse writes config.txt if it was
    // missing.
    CmdLineConfigFile store(parameters);
    for (const Param& p : parameters) {
        const size_t found = findFlag(p);
        // On a later start config.txt exists, so the sets below change only this store and nothing
        // is written.
        if (found < arguments.size()) {
            std::wstring value;
            // A valued flag given last gets an empty value, which is stored too.
            if (p.takesValue && found + 1 < arguments.size()) value = arguments[found + 1];
            if (p.callback) p.callback->handleParam(p.name, value);
            // A stored help flag would turn every later start into a help run,
            // so help keeps its default in the file.
            if (p.takesValue)
                store.set(p.shortFlag, value);
            else
                store.set(p.shortFlag, p.name == L"help" ? p.defaultValue : std::wstring(L"1"));
        } else if (!store.isLoaded()) {
            // First start: the default, never empty since addParam, is entered without calling the
            // handler, so the written file holds every parameter.
            store.set(p.shortFlag, p.defaultValue);
        } else if (p.takesValue) {
            // Later start: a stored non-empty value stands in for a missing valued flag, whatever
            // else is on the command line.
            const std::wstring stored = store.get(p.shortFlag);
            if (!stored.empty() && p.callback) p.callback->handleParam(p.name, stored);
        } else if (arguments.empty()) {
            // Stored plain flags apply only when the command line is empty: a flag stored as "1"
            // calls its handler on a start with no arguments but not on one with "-w 1024"; a
            // stored "0", as help always keeps, calls nothing.
            const std::wstring stored = store.get(p.shortFlag);
            if (!stored.empty() && stored != L"0" && p.callback) p.callback->handleParam(p.name, L"");
        }
    }
}

// [SECTION] Usage text

void CmdLineParams::handleParam(const std::wstring& name, const std::wstring&) {
    // Only help prints; the usage line lists each registered short flag, with " [val]" for valued
    // ones, while the flag descriptions below are fixed text.
    if (name != L"help") return;
    std::wostream& out = std::wcout;
    out << std::endl << applicationName << std::endl << std::endl << L"Usage:" << std::endl;
    out << applicationName << L".exe";
    for (const Param& p : parameters) {
        out << L" " << p.shortFlag;
        if (p.takesValue) out << L" [val]";
    }
    out << std::endl << std::endl << L"Flags:" << std::endl;
    out << L"--width [val] | -w [val]:\tSet the width of the window." << std::endl;
    out << L"--height [val] | -h [val]:\tSet the height of the window." << std::endl;
    out << L"--window | -win:\t\tSets whether to start the game in a window rather than fullscreen."
        << std::endl;
    out << L"--mute | -m:\t\tSwitches off the sound output." << std::endl;
    out << L"--drawer [name] | -d [name]:\t\tSets the renderer to use. Can be GLESDrawer (newer, more "
           L"efficient) or GLImmediateDrawer (older, more compatible)."
        << std::endl;
    out << L"--audio-api [name] | -a [name]:\t\tSets the audio API to use.  Can be SDL, DirectSound, "
           L"ASIO, MME, ALSA, JACK, OSS, CoreAudio."
        << std::endl;
    out << L"--debug | -debug:\t\t\t\tOutput debug info to <home dir>/TobrenDebugFile<some long "
           L"number>.txt."
        << std::endl;
    out << L"--help | -help:\t\t\t\tDisplay this help." << std::endl;
}
