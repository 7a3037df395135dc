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

// The project folder as the compiler named it for this build: this file's own
// name without its place inside the project.
std::string DebugFile::sourceRoot() {
    static const std::string root = [] {
        std::string self(__FILE__);
        for (auto& c : self)
            if (c == '\\') c = '/';
        const std::string inside = "Ruvanta/helper/DebugFile.cpp";
        if (self.size() >= inside.size() && self.compare(self.size() - inside.size(), inside.size(), inside) == 0)
            return self.substr(0, self.size() - inside.size());
        return std::string();
    }();
    return root;
}

std::wstring DebugFile::sourcePath(const char* file) { return sourcePath(file, sourceRoot()); }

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
