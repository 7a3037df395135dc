#include "helper/UTF8File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Only a regular file (or a link to one) is written: opening a FIFO for
// writing would wait for a reader for good, and a device may never take the
// text. As for reading, the type is seen before the open and again on the
// open file, which is opened without waiting and cut only then.
std::FILE* UTF8File::openForWriting(const std::string& systemPath) {
    struct stat info;
    if (::stat(systemPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        RVT_LOG(L"UTF8File: Not a regular file: " << filePath.str());
        return nullptr;
    }
    const int fd = ::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        RVT_LOG(L"UTF8File: Not a regular file: " << filePath.str());
        return nullptr;
    }
    std::FILE* file = nullptr;
    if (::ftruncate(fd, 0) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
        file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

// Only a regular file (or a link to one) is read: opening a FIFO without a
// writer would block for good, and a device may never end. The type is seen
// before the open and again on the open file, which is opened without
// blocking, so a FIFO put in its place meanwhile cannot block it either.
std::FILE* UTF8File::openForReading(const std::string& systemPath) const {
    struct stat info;
    if (::stat(systemPath.c_str(), &info) != 0) return nullptr;
    const int fd = S_ISREG(info.st_mode) ? ::open(systemPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0 && S_ISREG(info.st_mode)) {
        if (errno != ENOENT) readFailed(errno);  // gone meanwhile: as if never there
        return nullptr;
    }
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        readFailed(error);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        RVT_LOG(L"UTF8File: Not a regular file: " << filePath.str());
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        readFailed(error);
    }
    return file;
}

void UTF8File::readFailed(int) const {}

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
        stream = openForReading(systemPath);
        if (stream) {
            char start[3];
            if (std::fread(start, 1, 3, stream) != 3) {
                if (std::ferror(stream)) readFailed(errno);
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

std::string UTF8File::fileBytes(const std::wstring& text) {
    std::string bytes;
    wstringToChar(text, bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void UTF8File::write(const std::wstring& text, bool flush) {
    if (!stream) initStream(false);
    if (!stream || readMode) return;
    const std::string out = fileBytes(text);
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
            if (std::ferror(stream)) readFailed(errno);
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

namespace {
// Bytes that are not UTF-8, held as wide text by the system converters: byte
// b (0x80 to 0xFF) becomes firstEscape + b - 0x80. These are lone surrogates,
// which no valid UTF-8 decodes to.
const unsigned long firstEscape = 0xDC80;
const unsigned long lastEscape = 0xDCFF;

// UTF-8 of the characters of text. keepEscapes: the escaped bytes go back as
// they came; otherwise every character that has no UTF-8 form (a lone
// surrogate, a value beyond U+10FFFF) becomes U+FFFD.
std::string encode(const std::wstring& text, bool keepEscapes) {
    std::string result;
    result.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(wc);
        if (keepEscapes && c >= firstEscape && c <= lastEscape) {
            result += static_cast<char>(c - firstEscape + 0x80);
            continue;
        }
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
    return result;
}

// Wide text of bytes up to their first NUL. A byte that does not begin a
// valid sequence (overlong forms, encoded surrogates and values beyond
// U+10FFFF included) becomes one character on its own and decoding goes on
// at the next byte: U+FFFD, or with escapeInvalid its escape.
std::wstring decode(const std::string& bytes, bool escapeInvalid) {
    std::wstring result;
    size_t end = bytes.find('\0');
    if (end == std::string::npos) end = bytes.size();
    size_t i = 0;
    while (i < end) {
        auto b = static_cast<unsigned char>(bytes[i]);
        const wchar_t invalid = escapeInvalid ? static_cast<wchar_t>(firstEscape + b - 0x80) : L'\xFFFD';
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
            result += invalid;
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
            result += invalid;
            ++i;
            continue;
        }
        result += static_cast<wchar_t>(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return result;
}
}  // namespace

void UTF8File::wstringToChar(const std::wstring& text, std::string& out, bool quiet) {
    if (text.empty()) {
        if (!quiet) RVT_LOG(L"UTF8File: wstringToChar(); string is empty");
        return;
    }
    out = encode(text, false);
}

void UTF8File::charToWstring(const std::string& bytes, std::wstring& out) { out = decode(bytes, false); }

std::wstring UTF8File::charToWstring(const char* text) { return text ? decode(text, false) : std::wstring(); }

void UTF8File::systemToWstring(const std::string& bytes, std::wstring& out) { out = decode(bytes, true); }

void UTF8File::wstringToSystem(const std::wstring& text, std::string& out) { out = encode(text, true); }
