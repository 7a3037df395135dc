#include "helper/DebugFile.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <locale>

DebugFile& DebugFile::instance() {
    static DebugFile log;
    return log;
}

// Nothing here may log: the log is still being made.
DebugFile::DebugFile() {
    stream.imbue(std::locale::classic());
    auto seconds = static_cast<std::int64_t>(std::time(nullptr));
    std::wstring name = L"TobrenDebugFile-" + std::to_wstring(seconds) + L".txt";
    file.setFilePath(FilePath::getHomeDir().join(name));
}

void DebugFile::setEnabled(bool on) { enabled = on; }

void DebugFile::flush() {
    if (writing) return;
    if (enabled && !file.hasFailed()) {
        writing = true;
        std::wstring text = stream.str();
        text.resize(std::min(text.size(), text.find(L'\0')));
        file.write(text, true);
        writing = false;
    }
    stream.str(std::wstring());
    stream.clear();
}

// The build names the project folder, with its trailing slash, as it names the
// sources to the compiler. A build that does not (the fuzz targets) compiles
// from the project folder with relative names.
#ifndef RVT_PROJECT_ROOT
#define RVT_PROJECT_ROOT ""
#endif
std::string DebugFile::sourceRoot() { return RVT_PROJECT_ROOT; }

std::wstring DebugFile::sourcePath(const char* file) { return sourcePath(file, sourceRoot()); }

std::wstring DebugFile::entryEnd(const char* file, int line) {
    return L"\n\t\t\t\t\t\t\t\t\t\t(" + sourcePath(file) + L"  line:" + std::to_wstring(line) + L")\n\n";
}

std::wstring DebugFile::sourcePath(const char* file, const std::string& root) {
    std::string path(file);
    for (auto& c : path)
        if (c == '\\') c = '/';
    std::string rel = path;
    if (path.compare(0, root.size(), root) == 0) {
        rel = path.substr(root.size());
        // The library's files are named as seen from the game's folder.
        if (rel.compare(0, 8, "Ruvanta/") == 0) rel = "../" + rel;
    }
    std::wstring out;
    for (char c : rel) out += static_cast<wchar_t>(c == '/' ? '\\' : c);
    return out;
}
