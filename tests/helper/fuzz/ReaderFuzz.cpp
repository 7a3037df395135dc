// libFuzzer targets over the readers of damaged input. Built three times by
// run-fuzz.sh, with VQ_FUZZ_READER set to 1 (UTF-8 text file), 2 (config.txt)
// or 3 (options.txt). Every reading loop must end, nothing may crash, and
// what the readers keep must obey their rules.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "VyrantQuorrelGlobalData.h"
#include "helper/ApplicationName.h"
#include "helper/CmdLineParams.h"
#include "helper/UTF8File.h"

const std::wstring applicationName = L"Vyrant Quorrel";

namespace {
std::string folder;  // the per-user game folder, made once

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "open input file");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::string readBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

void setUp() {
    if (!folder.empty()) return;
    const char* given = std::getenv("VQ_FUZZ_DIR");
    char pattern[] = "/tmp/vq-fuzz-XXXXXX";
    std::string root = given ? given : mkdtemp(pattern) ? pattern : "";
    check(!root.empty(), "temporary folder");
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    folder = root + "/Vyrant Quorrel";
    mkdir(folder.c_str(), 0777);
}

// [SECTION] Readers

void fuzzTextFile(const uint8_t* data, size_t size) {
    std::string path = folder + "/text.txt";
    writeBytes(path, data, size);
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
    UTF8File::charToWstring(std::string(reinterpret_cast<const char*>(data), size), once);
    std::string encoded;
    UTF8File::wstringToChar(once, encoded, true);
    std::wstring twice;
    UTF8File::charToWstring(encoded, twice);
    check(once == twice, "converter round trip");
}

struct CountingHandler : CmdLineCallback {
    std::map<std::wstring, int> calls;
    void handleParam(const std::wstring& name, const std::wstring&) override { ++calls[name]; }
};

void fuzzConfig(const uint8_t* data, size_t size) {
    std::string path = folder + "/config.txt";
    writeBytes(path, data, size);
    CountingHandler handler;
    {
        CmdLineParams params({});
        params.addParam(L"width", L"--width", L"-w", true, L"-1", &handler);
        params.addParam(L"height", L"--height", L"-h", true, L"-1", &handler);
        params.addParam(L"window", L"--window", L"-win", false, L"", &handler);
        params.addParam(L"mute", L"--mute", L"-m", false, L"", &handler);
        params.addParam(L"drawer", L"--drawer", L"-d", true, L"", &handler);
        params.addParam(L"audioAPI", L"--audio-api", L"-a", true, L"Default", &handler);
        params.addParam(L"debug", L"--debug", L"-debug", false, L"", &handler);
        params.parse();
    }
    for (const auto& entry : handler.calls) check(entry.second == 1, "one call per parameter");
    check(readBytes(path) == std::string(reinterpret_cast<const char*>(data), size),
          "an existing config.txt is never rewritten");
}

void fuzzOptions(const uint8_t* data, size_t size) {
    std::string path = folder + "/options.txt";
    std::string original(reinterpret_cast<const char*>(data), size);
    writeBytes(path, data, size);
    std::map<std::wstring, std::wstring> kept;
    {
        OptionsFile store;  // rewrites the file when it holds an entry
        kept = store.getValues();
    }
    writeBytes(path, data, size);
    { VyrantQuorrelGlobalData options; }
    if (kept.empty()) {
        check(readBytes(path) == original, "an empty store writes nothing");
        return;
    }
    // The rewritten file reads back as the same store when its lines fit.
    for (const auto& entry : kept) {
        std::string bytes;
        UTF8File::wstringToChar(entry.first + L":" + entry.second, bytes, true);
        if (bytes.size() > UTF8File::maxLineBytes) return;
    }
    OptionsFile again;
    check(again.getValues() == kept, "options.txt round trip");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
#if VQ_FUZZ_READER == 1
    fuzzTextFile(data, size);
#elif VQ_FUZZ_READER == 2
    fuzzConfig(data, size);
#else
    fuzzOptions(data, size);
#endif
    return 0;
}
