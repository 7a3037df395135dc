// PLACEHOLDER: a small self-contained writer that stands in until the
// UTF-8 text-file and path layer exists; it keeps the file name, the entry
// frame, the byte-order mark, CR LF and the write-through.
#include "helper/DebugFile.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale>

namespace {
std::string toUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
}  // namespace

DebugFile& DebugFile::instance() {
    static DebugFile log;
    return log;
}

DebugFile::DebugFile() {
    stream.imbue(std::locale::classic());
    const char* home = std::getenv("HOME");
    std::wstring dir;
    for (const char* p = home ? home : ""; *p; ++p) dir += static_cast<wchar_t>(*p);
    filePath = dir + L"\\TobrenDebugFile-" +
               std::to_wstring(static_cast<long long>(std::time(nullptr))) + L".txt";
}

DebugFile::~DebugFile() {
    if (handle) std::fclose(static_cast<FILE*>(handle));
}

void DebugFile::setEnabled(bool on) { enabled = on; }

void DebugFile::flush() {
    if (writing) return;  // re-entered from inside a write: the outer flush empties
    if (enabled && !failed) {
        writing = true;
        std::wstring text = stream.str();
        text = text.substr(0, text.find(L'\0'));
        if (!handle) {
            std::wstring fsPath = filePath;
            for (auto& c : fsPath)
                if (c == L'\\') c = L'/';
            handle = std::fopen(toUtf8(fsPath).c_str(), "wb");
            if (!handle)
                failed = true;
            else
                std::fwrite("\xEF\xBB\xBF", 1, 3, static_cast<FILE*>(handle));
        }
        if (handle) {
            std::string bytes;
            for (char c : toUtf8(text)) {
                if (c == '\n') bytes += '\r';
                bytes += c;
            }
            std::fwrite(bytes.data(), 1, bytes.size(), static_cast<FILE*>(handle));
            std::fflush(static_cast<FILE*>(handle));
        }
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
