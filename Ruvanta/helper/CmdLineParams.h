#pragma once
// Command-line parameters: registered by name with a long and a short flag;
// parse() calls each parameter's handler and keeps the values of the first
// start in config.txt (per-user folder), whose stored values stand in for
// what later command lines leave out. Main thread, during start-up.

#include <map>
#include <string>
#include <vector>

#include "helper/FilePath.h"
#include "helper/PerUserFile.h"

class CmdLineCallback {
public:
    virtual ~CmdLineCallback() = default;
    // value: the argument after the flag for a valued parameter, empty for a flag.
    virtual void handleParam(const std::wstring& name, const std::wstring& value) = 0;
};

class CmdLineParams : public CmdLineCallback {
public:
    struct Param {
        std::wstring name;
        std::wstring longFlag;
        std::wstring shortFlag;  // also the key in config.txt
        bool takesValue = false;
        std::wstring defaultValue;
        CmdLineCallback* callback = nullptr;  // not owned; may be null
    };

    // Copies the arguments (without the program's path) and registers "help".
    explicit CmdLineParams(const std::vector<std::wstring>& arguments);
    ~CmdLineParams() override;

    // Appends a parameter; an empty default becomes "0". No duplicate check.
    void addParam(const std::wstring& name, const std::wstring& longFlag,
                  const std::wstring& shortFlag, bool takesValue,
                  const std::wstring& defaultValue, CmdLineCallback* callback);
    // Calls the handlers in registration order, at most once per parameter,
    // and writes config.txt when it was missing. Called once after all
    // registrations; the handlers must outlive it.
    void parse();
    // "help" writes the usage text to standard output; other names do nothing.
    void handleParam(const std::wstring& name, const std::wstring& value) override;

    const std::vector<std::wstring>& getArguments() const { return arguments; }
    const std::vector<Param>& getParams() const { return parameters; }
    // The command line itself names the registered parameter `name` (by its
    // long or short flag), as parse() looks for it.
    bool isOnCommandLine(const std::wstring& name) const;

private:
    // Index of the first argument that is p's long or short flag; the
    // argument count when there is none.
    size_t findFlag(const Param& p) const;
    std::vector<std::wstring> arguments;
    std::vector<Param> parameters;
};

// The store behind config.txt, alive only during CmdLineParams::parse: short
// flag to value, ordered by key. Lines of the file are "<key> <value>".
class CmdLineConfigFile {
public:
    // Enters every short flag with the empty value, then reads config.txt
    // when it exists (a last line without a line break is not used). Anything
    // but a regular file (or a link to one) in its place counts as missing; a
    // regular one that cannot be read is loaded, holding no value.
    explicit CmdLineConfigFile(const std::vector<CmdLineParams::Param>& parameters);
    // Writes config.txt, one line per non-empty value in key order, when it
    // was missing at the start and still is. The one file of the store is
    // opened for reading when config.txt was there at the start, and a file
    // is never opened again, so one deleted meanwhile is not written again;
    // one made meanwhile is never rewritten. A save over anything but a
    // regular file in its place fails and leaves it (PerUserFile).
    ~CmdLineConfigFile();
    CmdLineConfigFile(const CmdLineConfigFile&) = delete;
    CmdLineConfigFile& operator=(const CmdLineConfigFile&) = delete;

    // Inserts or overwrites.
    void set(const std::wstring& key, const std::wstring& value);
    // The stored value; a missing key reads as empty and is added empty.
    const std::wstring& get(const std::wstring& key);
    // config.txt existed, a regular file, when the store was made.
    bool isLoaded() const { return loaded; }
    const std::map<std::wstring, std::wstring>& getValues() const { return values; }

    // <per-user folder>\<applicationName>\config.txt
    static FilePath getPath();

private:
    PerUserFile file;
    std::map<std::wstring, std::wstring> values;
    bool loaded = false;
};
