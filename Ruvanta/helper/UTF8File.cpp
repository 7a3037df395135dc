#include "helper/UTF8File.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "helper/DebugFile.h"

namespace {
const char byteOrderMark[] = "\xEF\xBB\xBF";

// The system's text for the current errno.
std::wstring systemError() {
    std::wstring text;
    UTF8File::charToWstring(std::strerror(errno), text);
    return text;
}

// The file a system path finally names: symbolic links are followed (a
// relative one from its own folder), so that a linked settings file is
// replaced at its target and the link stays. A dangling link names the file it
// points to; the path itself when it is no link or cannot be read.
std::string linkTarget(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string to(static_cast<size_t>(info.st_size) + 1, '\0');
        ssize_t length = ::readlink(path.c_str(), &to[0], to.size());
        if (length <= 0 || static_cast<size_t>(length) >= to.size()) return path;  // changed meanwhile
        to.resize(static_cast<size_t>(length));
        size_t slash = path.rfind('/');
        if (to[0] != '/' && slash != std::string::npos) to = path.substr(0, slash + 1) + to;
        path = to;
    }
    return path;
}

// Whether a name is "<file>.tmp<pid>-<n>", the temporary of a writer of the
// file; gives its pid.
bool isTemporaryOf(const std::string& name, const std::string& file, long& pid) {
    const std::string prefix = file + ".tmp";
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    size_t at = prefix.size();
    size_t digits = name.find_first_not_of("0123456789", at);
    if (digits == at || digits == std::string::npos || name[digits] != '-' || digits - at > 9) return false;
    if (digits + 1 == name.size() || name.find_first_not_of("0123456789", digits + 1) != std::string::npos)
        return false;
    pid = std::stol(name.substr(at, digits - at));
    return true;
}

// Removes the temporaries that killed writers of the file left beside it: those
// of a process that no longer runs, and those of this process's own number,
// left by an earlier process that had it (this process writes one file at a
// time and has not started this one yet).
void removeStaleTemporaries(const std::string& target) {
    size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(dir)) {
        long pid = 0;
        if (!isTemporaryOf(entry->d_name, file, pid)) continue;
        if (pid == static_cast<long>(getpid()) || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            stale.push_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : stale) ::unlink((slash == std::string::npos ? name : folder + name).c_str());
}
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

std::FILE* UTF8File::openTemporary() {
    const std::string target = linkTarget(filePath.toSystemPath());
    removeStaleTemporaries(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate =
            target + ".tmp" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(attempt);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* file = fdopen(fd, "wb");
        if (!file) {
            ::close(fd);
            ::unlink(candidate.c_str());
            return nullptr;
        }
        // The new file keeps the permissions of the one it replaces.
        struct stat existing;
        if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
        temporaryPath = candidate;
        replacedPath = target;
        return file;
    }
    return nullptr;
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
        stream = replaceOnClose ? openTemporary() : std::fopen(systemPath.c_str(), "wb");
        if (stream && std::fwrite(byteOrderMark, 1, 3, stream) != 3) writeError = true;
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
    if (readMode) {
        std::fclose(stream);
        stream = nullptr;
        return closeResult;
    }
    bool ok = !writeError;
    std::wstring error;
    if (ok && std::fflush(stream) != 0) ok = false;
    // The data must be on disk before the rename makes it the file.
    if (ok && replaceOnClose && fsync(fileno(stream)) != 0) ok = false;
    if (!ok) error = systemError();
    if (std::fclose(stream) != 0 && ok) {
        ok = false;
        error = systemError();
    }
    stream = nullptr;
    if (replaceOnClose) {
        if (ok && std::rename(temporaryPath.c_str(), replacedPath.c_str()) != 0) {
            ok = false;
            error = systemError();
        }
        if (!ok) {
            ::unlink(temporaryPath.c_str());
            RVT_LOG(L"UTF8File: Could not write file, kept the previous one: " << filePath.str() << L": "
                                                                                 << error);
        }
    }
    closeResult = ok;
    return ok;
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
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stream) != out.size()) writeError = true;
    if (flush && std::fflush(stream) != 0) writeError = true;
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
