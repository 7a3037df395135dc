#include "helper/UTF8File.h"

#include <cerrno>
#include <cstring>

#include "helper/DebugFile.h"

namespace {
const char byteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

// [SECTION] Opening and closing

UTF8File::UTF8File(const FilePath& path) : filePath(path) {}

UTF8File::~UTF8File() { close(); }

void UTF8File::setFilePath(const FilePath& path) {
    if (!filePath.empty())
        RVT_LOG(L"UTF8File::setFilePath(): filePath is not empty. Are you sure you haven't already "
                L"started writing to a file?");
    filePath = path;
}

void UTF8File::checkParentDir() {
    // A bare file name lives in the current folder, which exists.
    if (!filePath.empty() && filePath.str().find(L'\\') == std::wstring::npos) return;
    FilePath parent = filePath.getParent();
    if (parent.exists()) return;
    RVT_LOG(L"UTF8File: !filePath.getParent().exists()");
    if (parent.createDirectory())
        RVT_LOG(L"UTF8File: Created parent dir: " << parent.str());
    else
        RVT_LOG(L"UTF8File: checkParentDir() could not create parent dir: " << parent.str());
}

std::FILE* UTF8File::openForWriting(const std::string& systemPath) {
    return std::fopen(systemPath.c_str(), "wb");
}

void UTF8File::initStream(bool forReading) {
    if (failed || closed) return;
    checkParentDir();
    std::string systemPath = filePath.toSystemPath();
    if (systemPath.empty()) {
        failed = true;
        RVT_LOG(L"UTF8File: initStream(), filePath is empty");
        return;
    }
    readMode = forReading;
    if (forReading) {
        stream = std::fopen(systemPath.c_str(), "rb");
        if (stream) {
            char start[3];
            if (std::fread(start, 1, 3, stream) != 3) {
                std::fclose(stream);
                stream = nullptr;
            } else if (std::memcmp(start, byteOrderMark, 3) != 0) {
                std::rewind(stream);
            }
        }
    } else {
        stream = openForWriting(systemPath);
        if (stream && std::fwrite(byteOrderMark, 1, 3, stream) != 3) noteWriteError();
    }
    if (!stream) {
        failed = true;
        RVT_LOG(L"UTF8File: Could not open file: " << filePath.str());
    }
}

bool UTF8File::close() {
    if (closed) return closeResult;
    closed = true;
    closeResult = !failed;
    if (!stream) return closeResult;
    std::FILE* open = stream;
    stream = nullptr;
    if (readMode) {
        std::fclose(open);
        return closeResult;
    }
    closeResult = finishWriting(open, writeError);
    return closeResult;
}

void UTF8File::noteWriteError() {
    if (!writeError) writeError = errno ? errno : EIO;
}

bool UTF8File::finishWriting(std::FILE* file, int error) {
    bool ok = error == 0 && std::fflush(file) == 0;
    return std::fclose(file) == 0 && ok;
}

// [SECTION] Reading and writing

void UTF8File::write(const std::wstring& text, bool flush) {
    if (!stream) initStream(false);
    if (!stream || readMode) return;
    std::string bytes;
    wstringToChar(text, bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stream) != out.size()) noteWriteError();
    if (flush && std::fflush(stream) != 0) noteWriteError();
}

bool UTF8File::readLine(std::wstring& line) {
    line.clear();
    if (!stream) initStream(true);
    if (!stream || !readMode) return true;
    std::string bytes;
    auto keep = [&](char c) {
        if (bytes.size() < maxLineBytes) bytes += c;
    };
    bool end = false;
    bool pendingCR = false;  // a CR is stored only when no LF follows it
    while (true) {
        int c = std::getc(stream);
        if (c == EOF) {
            if (pendingCR) keep('\r');
            end = true;
            break;
        }
        if (c == '\n') break;
        if (pendingCR) {
            keep('\r');
            pendingCR = false;
        }
        if (c == '\r')
            pendingCR = true;
        else
            keep(static_cast<char>(c));
    }
    charToWstring(bytes, line);
    return end;
}

// [SECTION] Conversions

void UTF8File::wstringToChar(const std::wstring& text, std::string& out, bool quiet) {
    if (text.empty()) {
        if (!quiet) RVT_LOG(L"UTF8File: wstringToChar(); string is empty");
        return;
    }
    std::string result;
    result.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else if (c < 0x800) {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.swap(result);
}

// Invalid sequences become U+FFFD, one per offending byte.
void UTF8File::charToWstring(const std::string& bytes, std::wstring& out) {
    std::wstring result;
    size_t end = bytes.find('\0');
    if (end == std::string::npos) end = bytes.size();
    size_t i = 0;
    while (i < end) {
        auto b = static_cast<unsigned char>(bytes[i]);
        unsigned long c = 0;
        int extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            result += L'\xFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= end || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        static const unsigned long minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            result += L'\xFFFD';
            ++i;
            continue;
        }
        result += static_cast<wchar_t>(c);
        i += static_cast<size_t>(extra) + 1;
    }
    out.swap(result);
}
