#include "helper/PerUserFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <vector>

#include "helper/ApplicationName.h"
#include "helper/DebugFile.h"

namespace {
// The file a system path finally names: symbolic links are followed (a
// relative one from its own folder). A dangling link names the file it points
// to; the path itself when it is no link. False, with errno set, when a link
// cannot be read or the chain is longer than PerUserFile::maxLinks.
bool linkTarget(std::string path, std::string& target) {
    for (int depth = 0; depth <= PerUserFile::maxLinks; ++depth) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = path;
            return true;
        }
        if (depth == PerUserFile::maxLinks) break;
        std::string to(static_cast<size_t>(info.st_size) + 1, '\0');
        ssize_t length = ::readlink(path.c_str(), &to[0], to.size());
        if (length < 0) return false;
        if (length == 0 || static_cast<size_t>(length) >= to.size()) {  // changed meanwhile
            errno = EAGAIN;
            return false;
        }
        to.resize(static_cast<size_t>(length));
        size_t slash = path.rfind('/');
        if (to[0] != '/' && slash != std::string::npos) to = path.substr(0, slash + 1) + to;
        path = to;
    }
    errno = ELOOP;
    return false;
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

// The files, by the system path they finally name, that a PerUserFile found
// there but could not read, with the reason.
std::map<std::string, std::string>& unreadFiles() {
    static std::map<std::string, std::string> files;
    return files;
}

// The system path a path finally names; the path itself when a link on the
// way cannot be followed.
std::string finalPath(const std::string& path) {
    std::string target;
    return linkTarget(path, target) ? target : path;
}

// A new temporary beside target, open for writing; null with errno set when
// none can be made.
std::FILE* createTemporary(const std::string& target, std::string& path) {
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
            int error = errno;
            ::close(fd);
            ::unlink(candidate.c_str());
            errno = error;
            return nullptr;
        }
        // The new file keeps the permissions of the one it replaces.
        struct stat existing;
        if (::stat(target.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
        path = candidate;
        return file;
    }
    errno = EEXIST;
    return nullptr;
}
}  // namespace

PerUserFile::PerUserFile(const std::wstring& name) : UTF8File(pathOf(name)) {}

PerUserFile::~PerUserFile() { close(); }

FilePath PerUserFile::pathOf(const std::wstring& name) {
    return FilePath::getAppDataDir().join(applicationName).join(name);
}

bool PerUserFile::isReadable() const {
    if (getFilePath().isRegularFile()) return true;
    if (getFilePath().exists()) RVT_LOG(L"PerUserFile: Not a regular file, not read: " << getFilePath().str());
    return false;
}

// On a fresh home the per-user folder itself may be missing too.
void PerUserFile::checkParentDir() {
    if (!getFilePath().getParent().exists()) FilePath::createAppDataDir();
    UTF8File::checkParentDir();
}

std::FILE* PerUserFile::openForWriting(const std::string& systemPath) {
    std::string target;
    if (!linkTarget(systemPath, target)) {
        reportFailedSave(std::strerror(errno));
        return nullptr;
    }
    auto unread = unreadFiles().find(target);
    if (unread != unreadFiles().end()) {
        reportFailedSave("It could not be read (" + unread->second + "), so it is kept");
        return nullptr;
    }
    // A FIFO, a device or a folder in the file's place is the user's: the
    // rename would replace it.
    struct stat info;
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        reportFailedSave(S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
        return nullptr;
    }
    removeStaleTemporaries(target);
    std::FILE* file = createTemporary(target, temporaryPath);
    if (!file) {
        reportFailedSave(std::strerror(errno));
        return nullptr;
    }
    replacedPath = target;
    return file;
}

bool PerUserFile::finishWriting(std::FILE* file, int error) {
    if (!error && std::fflush(file) != 0) error = errno;
    // The data must be on disk before the rename makes it the file.
    if (!error && fsync(fileno(file)) != 0) error = errno;
    if (std::fclose(file) != 0 && !error) error = errno;
    if (!error && std::rename(temporaryPath.c_str(), replacedPath.c_str()) != 0) error = errno;
    if (!error) return true;
    ::unlink(temporaryPath.c_str());
    reportFailedSave(std::strerror(error));
    return false;
}

void PerUserFile::readFailed(int error) const {
    const std::string reason = std::strerror(error);
    if (!unreadFiles().emplace(finalPath(getFilePath().toSystemPath()), reason).second) return;
    RVT_LOG(L"PerUserFile: Could not read file, it will not be replaced: " << getFilePath().str() << L": "
                                                                             << UTF8File::charToWstring(reason.c_str()));
    tellPlayer("Could not read", reason);
}

void PerUserFile::reportFailedSave(const std::string& reason) const {
    RVT_LOG(L"PerUserFile: Could not write file, kept the previous one: " << getFilePath().str() << L": "
                                                                          << UTF8File::charToWstring(reason.c_str()));
    tellPlayer("Could not save", reason);
}

void PerUserFile::tellPlayer(const char* what, const std::string& reason) const {
    std::string title;
    UTF8File::wstringToChar(applicationName, title, true);
    std::cerr << title << ": " << what << " " << getFilePath().toSystemPath() << ": " << reason << std::endl;
}
