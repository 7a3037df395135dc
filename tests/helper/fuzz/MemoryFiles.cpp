#include "MemoryFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

extern "C" {
int __real_stat(const char* path, struct stat* info);
int __real_mkdir(const char* path, mode_t mode);
FILE* __real_fopen(const char* path, const char* mode);
int __real_open(const char* path, int flags, ...);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
}

namespace {
struct Entry {
    bool folder = false;
    int fd = -1;  // the memfd holding a file's bytes; read and written by offset only
};

struct Memory {
    std::string root;  // empty: nothing is taken over
    std::map<std::string, Entry> entries;
    mode_t umask = 022;
};

Memory& memory() {
    static Memory m;
    return m;
}

bool inMemory(const char* path) {
    const std::string& root = memory().root;
    if (root.empty() || !path) return false;
    return std::strncmp(path, root.c_str(), root.size()) == 0 &&
           (path[root.size()] == '\0' || path[root.size()] == '/');
}

// The path without repeated and trailing slashes, as the table keys it.
std::string key(const char* path) {
    std::string out;
    for (const char* c = path; *c; ++c)
        if (*c != '/' || out.empty() || out.back() != '/') out += *c;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

Entry* find(const std::string& path) {
    auto found = memory().entries.find(path);
    return found == memory().entries.end() ? nullptr : &found->second;
}

// 0 when the folder that would hold path exists, otherwise the errno to report.
int parentError(const std::string& path) {
    size_t slash = path.rfind('/');
    Entry* parent = find(path.substr(0, slash == 0 ? 1 : slash));
    if (!parent) return ENOENT;
    return parent->folder ? 0 : ENOTDIR;
}

int fail(int error) {
    errno = error;
    return -1;
}

void drop(Entry& entry) {
    if (entry.fd >= 0) close(entry.fd);
    entry.fd = -1;
}

// A new empty memory file at path (whose folder exists); replaces a file.
Entry* create(const std::string& path, mode_t mode) {
    int fd = memfd_create("vq-memory-file", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    fchmod(fd, mode & ~memory().umask & 07777);
    Entry& entry = memory().entries[path];
    drop(entry);
    entry.folder = false;
    entry.fd = fd;
    return &entry;
}

std::string contents(const Entry& entry) {
    std::string bytes;
    struct stat info;
    if (fstat(entry.fd, &info) != 0) return bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = pread(entry.fd, &bytes[done], bytes.size() - done, static_cast<off_t>(done));
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// A stream reading a copy of the file's bytes; the copy goes with fclose.
FILE* readStream(const Entry& entry) {
    std::string bytes = contents(entry);
    FILE* stream = fmemopen(nullptr, bytes.size() + 1, "w+");
    if (!stream) return nullptr;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        std::fclose(stream);
        return nullptr;
    }
    std::rewind(stream);
    return stream;
}

[[noreturn]] void unsupported(const char* what, const char* path) {
    std::fprintf(stderr, "memory files: %s is not supported (%s)\n", what, path);
    std::abort();
}
}  // namespace

// [SECTION] Interface for the fuzz targets

namespace memfiles {
void setRoot(const std::string& root) {
    Memory& m = memory();
    for (auto& entry : m.entries) drop(entry.second);
    m.entries.clear();
    m.root = key(root.c_str());
    m.umask = ::umask(0);
    ::umask(m.umask);
    m.entries[m.root].folder = true;
}

void reset(std::initializer_list<std::string> keepFolders) {
    Memory& m = memory();
    for (auto& entry : m.entries) drop(entry.second);
    m.entries.clear();
    m.entries[m.root].folder = true;
    for (const std::string& folder : keepFolders) m.entries[key(folder.c_str())].folder = true;
}

void put(const std::string& path, const std::string& bytes) {
    Entry* entry = create(key(path.c_str()), 0666);
    if (!entry) unsupported("memfd_create", path.c_str());
    if (!bytes.empty() && pwrite(entry->fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        unsupported("writing a memory file", path.c_str());
}

bool get(const std::string& path, std::string& bytes) {
    Entry* entry = find(key(path.c_str()));
    if (!entry || entry->folder) return false;
    bytes = contents(*entry);
    return true;
}

bool remove(const std::string& path) {
    auto found = memory().entries.find(key(path.c_str()));
    if (found == memory().entries.end() || found->second.folder) return false;
    drop(found->second);
    memory().entries.erase(found);
    return true;
}

size_t count() { return memory().entries.size() - (memory().root.empty() ? 0 : 1); }
}  // namespace memfiles

// [SECTION] The wrapped calls

extern "C" int __wrap_stat(const char* path, struct stat* info) {
    if (!inMemory(path)) return __real_stat(path, info);
    Entry* entry = find(key(path));
    if (!entry) return fail(ENOENT);
    if (!entry->folder) return fstat(entry->fd, info);
    std::memset(info, 0, sizeof *info);
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
    return 0;
}

extern "C" int __wrap_mkdir(const char* path, mode_t mode) {
    if (!inMemory(path)) return __real_mkdir(path, mode);
    std::string name = key(path);
    if (find(name)) return fail(EEXIST);
    if (int error = parentError(name)) return fail(error);
    memory().entries[name].folder = true;
    return 0;
}

extern "C" int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (!inMemory(path)) return __real_open(path, flags, mode);
    if ((flags & O_TMPFILE) == O_TMPFILE) unsupported("O_TMPFILE", path);
    std::string name = key(path);
    Entry* entry = find(name);
    if (entry && entry->folder) return fail(EISDIR);
    if (entry && (flags & O_CREAT) && (flags & O_EXCL)) return fail(EEXIST);
    if (!entry) {
        if (!(flags & O_CREAT)) return fail(ENOENT);
        if (int error = parentError(name)) return fail(error);
        entry = create(name, mode);
        if (!entry) return -1;
    } else if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) {
        ftruncate(entry->fd, 0);
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        // Its own offset, unlike a dup.
        std::string self = "/proc/self/fd/" + std::to_string(entry->fd);
        return __real_open(self.c_str(), O_RDONLY | (flags & O_CLOEXEC));
    }
    int fd = fcntl(entry->fd, (flags & O_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
    if (fd >= 0 && (flags & O_APPEND)) lseek(fd, 0, SEEK_END);
    return fd;
}

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    if (!inMemory(path)) return __real_fopen(path, mode);
    std::string name = key(path);
    Entry* entry = find(name);
    bool update = std::strchr(mode, '+') != nullptr;
    if (mode[0] == 'r' && !update) {
        if (!entry) {
            errno = ENOENT;
            return nullptr;
        }
        if (entry->folder) {
            errno = EISDIR;
            return nullptr;
        }
        return readStream(*entry);
    }
    if (update || (mode[0] != 'w' && mode[0] != 'a')) unsupported("this fopen mode", path);
    int flags = O_WRONLY | O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_APPEND);
    if (std::strchr(mode, 'e')) flags |= O_CLOEXEC;
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    int fd = __wrap_open(path, flags, 0666);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode[0] == 'w' ? "wb" : "ab");
    if (!stream) close(fd);
    return stream;
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    bool fromMemory = inMemory(from);
    if (!fromMemory && !inMemory(to)) return __real_rename(from, to);
    if (!fromMemory || !inMemory(to)) return fail(EXDEV);
    std::string source = key(from), target = key(to);
    Entry* entry = find(source);
    if (!entry) return fail(ENOENT);
    if (source == target) return 0;
    if (int error = parentError(target)) return fail(error);
    if (entry->folder) unsupported("renaming a folder", from);
    Entry* old = find(target);
    if (old && old->folder) return fail(EISDIR);
    Entry moved = *entry;
    memory().entries.erase(source);
    Entry& slot = memory().entries[target];
    drop(slot);
    slot = moved;
    return 0;
}

extern "C" int __wrap_unlink(const char* path) {
    if (!inMemory(path)) return __real_unlink(path);
    auto found = memory().entries.find(key(path));
    if (found == memory().entries.end()) return fail(ENOENT);
    if (found->second.folder) return fail(EISDIR);
    drop(found->second);
    memory().entries.erase(found);
    return 0;
}
