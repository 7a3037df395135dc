// libFuzzer targets over the readers of the per-user text files. Built once
// per reader by run-fuzz.sh, with VQ_FUZZ_READER set to 1 (UTF-8 text file),
// 2 (config.txt), 3 (options.txt), 4 (keyconfig.txt) or 5 (the command line
// together with config.txt). The files live in memory (MemoryFiles.h), so
// nothing reaches the disk. Every reading loop must end, nothing may crash,
// and what the readers keep must obey their rules. options.txt is also met
// behind links and beside earlier writers' temporaries, so that the writer's
// link following and clean-up run too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "VyrantQuorrelGlobalData.h"
#include "framework/KeyManager.h"
#include "helper/ApplicationName.h"
#include "helper/CmdLineParams.h"
#include "helper/UTF8File.h"

const std::wstring applicationName = L"Vyrant Quorrel";

namespace {
std::string folder;  // the per-user game folder (system path)

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

std::string bytesOf(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string fileBytes(const std::string& path) {
    std::string bytes;
    check(memfiles::get(path, bytes), "the file is still there");
    return bytes;
}

// True when the UTF-8 form of text fits on one line of a text file.
bool fitsOnALine(const std::wstring& text) {
    std::string bytes;
    UTF8File::wstringToChar(text, bytes, true);
    return bytes.size() <= UTF8File::maxLineBytes;
}

// Swallows the usage text of "--help".
struct NullBuffer : std::wstreambuf {
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void setUp() {
    if (!folder.empty()) return;
    // Nothing is made on disk below this folder: the memory takes it over.
    const char* given = std::getenv("VQ_FUZZ_DIR");
    std::string root = given && *given ? given : "/tmp/vq-fuzz-memory";
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    memfiles::setRoot(root);
    folder = root + "/Vyrant Quorrel";
    // The library must see the memory files; a link without the wrapped
    // calls would fuzz the disk instead.
    memfiles::reset({folder});
    memfiles::put(folder + "/probe", "x");
    check(FilePath::fromSystemPath(folder + "/probe").exists(), "library calls reach the memory files");
    static NullBuffer discard;
    std::wcout.rdbuf(&discard);
}

// [SECTION] UTF-8 text file

void fuzzTextFile(const uint8_t* data, size_t size) {
    std::string path = folder + "/text.txt";
    memfiles::put(path, bytesOf(data, size));
    UTF8File file(FilePath::fromSystemPath(path));
    std::wstring line;
    size_t reads = 0;
    while (true) {
        bool end = file.readLine(line);
        ++reads;
        check(reads <= size + 2, "reading loop ends");
        check(line.find(L'\0') == std::wstring::npos, "no NUL in a line");
        check(line.find(L'\n') == std::wstring::npos, "no LF in a line");
        check(line.size() <= UTF8File::maxLineBytes, "line length limit");
        if (end) break;
    }
    // Decoding, encoding and decoding again gives the same text.
    std::wstring once;
    UTF8File::charToWstring(bytesOf(data, size), once);
    std::string encoded;
    UTF8File::wstringToChar(once, encoded, true);
    std::wstring twice;
    UTF8File::charToWstring(encoded, twice);
    check(once == twice, "converter round trip");
}

// [SECTION] config.txt and the command line

struct RecordingHandler : CmdLineCallback {
    std::map<std::wstring, std::vector<std::wstring>> calls;
    void handleParam(const std::wstring& name, const std::wstring& value) override {
        calls[name].push_back(value);
    }
};

struct GameParam {
    const wchar_t* name;
    const wchar_t* longFlag;
    const wchar_t* shortFlag;
    bool takesValue;
    const wchar_t* defaultValue;
};
// The game's registrations, in the game's order.
const GameParam gameParams[] = {
    {L"width", L"--width", L"-w", true, L"-1"},      {L"height", L"--height", L"-h", true, L"-1"},
    {L"window", L"--window", L"-win", false, L""},   {L"mute", L"--mute", L"-m", false, L""},
    {L"drawer", L"--drawer", L"-d", true, L""},      {L"audioAPI", L"--audio-api", L"-a", true, L"Default"},
    {L"debug", L"--debug", L"-debug", false, L""},   {L"help", L"--help", L"-help", false, L""},
};

RecordingHandler parseWith(const std::vector<std::wstring>& arguments) {
    RecordingHandler handler;
    CmdLineParams params(arguments);
    for (const GameParam& p : gameParams)
        params.addParam(p.name, p.longFlag, p.shortFlag, p.takesValue, p.defaultValue, &handler);
    params.parse();
    for (const auto& entry : handler.calls) check(entry.second.size() == 1, "one call per parameter");
    return handler;
}

void fuzzConfig(const uint8_t* data, size_t size) {
    std::string path = folder + "/config.txt";
    memfiles::put(path, bytesOf(data, size));
    parseWith({});
    check(fileBytes(path) == bytesOf(data, size), "an existing config.txt is never rewritten");
}

// Input: the arguments, one per line, up to the first NUL byte; the bytes
// after it are config.txt, which is missing when the input has no NUL.
void fuzzCommandLine(const uint8_t* data, size_t size) {
    std::string input = bytesOf(data, size);
    size_t nul = input.find('\0');
    std::vector<std::wstring> arguments;
    std::string argumentText = input.substr(0, nul);
    for (size_t start = 0; !argumentText.empty() && start <= argumentText.size();) {
        size_t end = argumentText.find('\n', start);
        if (end == std::string::npos) end = argumentText.size();
        std::wstring argument;
        UTF8File::charToWstring(argumentText.substr(start, end - start), argument);
        arguments.push_back(argument);
        start = end + 1;
    }
    std::string path = folder + "/config.txt";
    bool stored = nul != std::string::npos;
    if (stored) memfiles::put(path, input.substr(nul + 1));

    RecordingHandler first = parseWith(arguments);
    // A parameter on the command line gets the argument after its first flag.
    std::map<std::wstring, std::wstring> given;  // short flag -> what a new config.txt keeps
    for (const GameParam& p : gameParams) {
        size_t at = 0;
        while (at < arguments.size() && arguments[at] != p.longFlag && arguments[at] != p.shortFlag) ++at;
        auto call = first.calls.find(p.name);
        if (at < arguments.size()) {
            std::wstring value = p.takesValue && at + 1 < arguments.size() ? arguments[at + 1] : L"";
            check(call != first.calls.end() && call->second[0] == value, "a given parameter gets its value");
            given[p.shortFlag] = p.takesValue ? value : std::wstring(L"1");
        } else {
            check(stored || call == first.calls.end(), "a first start calls only given parameters");
            given.emplace(p.shortFlag, *p.defaultValue ? p.defaultValue : L"0");
        }
    }
    if (stored) {
        check(fileBytes(path) == input.substr(nul + 1), "an existing config.txt is never rewritten");
        return;
    }
    // The next start without arguments gets what the first one kept, unless
    // a value cannot be stored on one line.
    for (const auto& entry : given)
        if (!fitsOnALine(entry.first + L" " + entry.second)) return;
    RecordingHandler second = parseWith({});
    for (const GameParam& p : gameParams) {
        const std::wstring& kept = given[p.shortFlag];
        auto call = second.calls.find(p.name);
        bool applies = p.takesValue ? !kept.empty() : !kept.empty() && kept != L"0" && p.name != std::wstring(L"help");
        check(applies == (call != second.calls.end()), "the next start applies what was kept");
        if (applies && p.takesValue) check(call->second[0] == kept, "the next start gets the kept value");
    }
}

// [SECTION] Links and stale temporaries

// Puts bytes at path as the input's size picks: a plain file, a relative
// link, a chain of two links, an absolute link or a dangling one (then no
// bytes). Beside the file the links lead to lie temporaries of earlier
// writers: this process's own number and a gone process's (stale), a running
// process's and a look-alike (kept). Gives the file the links lead to.
// Other writers' process numbers, never this process's own (which the
// fuzzer may well have: a fixed number once was).
int runningWriter() { return getpid() + 1; }
int goneWriter() { return getpid() + 2; }

std::string place(const std::string& path, const std::string& bytes, size_t choice) {
    std::string target = path;
    switch (choice % 5) {
        case 1: memfiles::link(path, "linked.txt"); target = folder + "/linked.txt"; break;
        case 2:
            memfiles::link(path, "./first.txt");
            memfiles::link(folder + "/first.txt", "second.txt");
            target = folder + "/second.txt";
            break;
        case 3: memfiles::link(path, folder + "/absolute.txt"); target = folder + "/absolute.txt"; break;
        case 4: memfiles::link(path, "gone.txt"); target = folder + "/gone.txt"; break;
        default: break;
    }
    if (choice % 5 != 4) memfiles::put(target, bytes);
    memfiles::addRunningProcess(runningWriter());
    for (const std::string& pid : {std::to_string(getpid()), std::to_string(goneWriter()),
                                   std::to_string(runningWriter()), std::string("42x")})
        memfiles::put(target + ".tmp" + pid + "-0", "old");
    return target;
}

// After a write through path: the links stay, the target holds what was
// written, the stale temporaries are gone and the others kept.
void checkPlacedWrite(const std::string& path, const std::string& target, size_t choice) {
    std::string bytes;
    check(memfiles::isLink(path) == (choice % 5 != 0), "a linked file stays a link");
    check(memfiles::get(target, bytes), "the write lands at the link's target");
    check(!memfiles::get(target + ".tmp" + std::to_string(getpid()) + "-0", bytes) &&
              !memfiles::get(target + ".tmp" + std::to_string(goneWriter()) + "-0", bytes),
          "stale temporaries are removed");
    check(memfiles::get(target + ".tmp" + std::to_string(runningWriter()) + "-0", bytes) &&
              memfiles::get(target + ".tmp42x-0", bytes),
          "a running writer's temporary and look-alikes stay");
}

// [SECTION] options.txt

void fuzzOptions(const uint8_t* data, size_t size) {
    std::string path = folder + "/options.txt";
    std::string original = bytesOf(data, size);
    const std::string target = place(path, original, size);
    const bool dangling = size % 5 == 4;  // reads as no file
    std::map<std::wstring, std::wstring> kept;
    {
        OptionsFile store;  // rewrites the file when it holds an entry
        kept = store.getValues();
    }
    if (!dangling) memfiles::put(target, original);
    { VyrantQuorrelGlobalData options; }
    if (kept.empty()) {
        if (!dangling) check(fileBytes(path) == original, "an empty store writes nothing");
        return;
    }
    checkPlacedWrite(path, target, size);
    // The rewritten file reads back as the same store when its lines fit.
    for (const auto& entry : kept)
        if (!fitsOnALine(entry.first + L":" + entry.second)) return;
    OptionsFile again;
    check(again.getValues() == kept, "options.txt round trip");
}

// [SECTION] keyconfig.txt

struct Keys : KeyManager {
    using KeyManager::bindings;
    using KeyManager::needsSave;
};

void fuzzKeyConfig(const uint8_t* data, size_t size) {
    std::string path = folder + "/keyconfig.txt";
    std::string original = bytesOf(data, size);
    memfiles::put(path, original);
    std::multimap<std::wstring, std::wstring> read;
    {
        Keys keys;
        check(!keys.needsSave, "an existing keyconfig.txt is not rewritten");
        read = keys.bindings;
        // Once per input name, not per binding: a file of many equal lines
        // would make the checks quadratic.
        std::vector<std::wstring> actions;
        for (auto group = read.begin(); group != read.end();) {
            const auto groupEnd = read.upper_bound(group->first);
            keys.getActions(group->first, actions);
            check(!actions.empty() && actions.size() == static_cast<size_t>(std::distance(group, groupEnd)),
                  "bound actions are found");
            size_t at = 0;
            for (auto binding = group; binding != groupEnd; ++binding, ++at) {
                check(binding->second.find(L' ') == std::wstring::npos, "an action holds no blank");
                check(actions[at] == binding->second, "bound actions come in binding order");
            }
            group = groupEnd;
        }
        // Defaults go only to actions the file leaves unbound, first one first.
        std::map<std::wstring, int> boundBefore;
        for (const auto& binding : read) ++boundBefore[binding.second];
        keys.addBinding(L"P1Up", L"w", true);
        keys.addBinding(L"P1Up", L"Joy0Up", true);
        keys.addBinding(L"Escape", L"Escape", true);
        std::map<std::wstring, int> boundAfter;
        for (const auto& binding : keys.bindings) ++boundAfter[binding.second];
        for (const wchar_t* action : {L"P1Up", L"Escape"})
            check(boundAfter[action] == (boundBefore[action] ? boundBefore[action] : 1), "defaults fill gaps only");
    }
    check(fileBytes(path) == original, "an existing keyconfig.txt is never rewritten");

    // Written by a first start, the bindings read back the same.
    for (const auto& binding : read)
        if (!fitsOnALine(binding.second + L" " + binding.first)) return;
    memfiles::remove(path);
    {
        Keys fresh;
        check(fresh.needsSave, "a missing keyconfig.txt is written");
        for (const auto& binding : read) fresh.addBinding(binding.second, binding.first, true);
    }
    Keys again;
    check(again.bindings == read, "keyconfig.txt round trip");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    memfiles::reset({folder});
#if VQ_FUZZ_READER == 1
    fuzzTextFile(data, size);
#elif VQ_FUZZ_READER == 2
    fuzzConfig(data, size);
#elif VQ_FUZZ_READER == 3
    fuzzOptions(data, size);
#elif VQ_FUZZ_READER == 4
    fuzzKeyConfig(data, size);
#else
    fuzzCommandLine(data, size);
#endif
    return 0;
}
