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

std::wstring DebugFile::sourcePath(const char* file) {
    std::string path(file);
    for (auto& c : path)
        if (c == '\\') c = '/';
    std::string rel = path;
    size_t at;
    if ((at = path.rfind("/Ruvanta/")) != std::string::npos)
        rel = ".." + path.substr(at);
    else if ((at = path.rfind("/src/")) != std::string::npos)
        rel = path.substr(at + 1);
    else if ((at = path.rfind("/tests/")) != std::string::npos)
        rel = path.substr(at + 1);
    std::wstring out;
    for (char c : rel) out += static_cast<wchar_t>(c == '/' ? '\\' : c);
    return out;
}
