#pragma once
// Command-line parameters: registered by name with a long and a short flag;
// parse() calls each parameter's handler.

#include <string>
#include <vector>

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
        std::wstring shortFlag;
        bool takesValue = false;
        std::wstring defaultValue;
        CmdLineCallback* callback = nullptr;
    };

    // Copies the arguments (without the program's path) and registers "help".
    explicit CmdLineParams(const std::vector<std::wstring>& arguments);
    ~CmdLineParams() override;

    // Appends a parameter; an empty default becomes "0".
    void addParam(const std::wstring& name, const std::wstring& longFlag,
                  const std::wstring& shortFlag, bool takesValue,
                  const std::wstring& defaultValue, CmdLineCallback* callback);
    // Calls the handlers; called once after all registrations.
    void parse();
    // "help" prints the usage text to standard output.
    void handleParam(const std::wstring& name, const std::wstring& value) override;

    const std::vector<std::wstring>& getArguments() const { return arguments; }
    const std::vector<Param>& getParams() const { return parameters; }

private:
    std::vector<std::wstring> arguments;
    std::vector<Param> parameters;
};
