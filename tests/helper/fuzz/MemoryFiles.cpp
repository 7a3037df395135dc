#include "MemoryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
int __real_stat(const char* path, struct stat* info);
int __real_mkdir(const char* path, mode_t mode);
FILE* __real_fopen(const char* path, const char* mode);
int __real_open(const char* path, int flags, ...);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_lstat(const char* path, struct stat* info);
ssize_t __real_readlink(const char* path, char* buffer, size_t size);
DIR* __real_opendir(const char* path);
struct dirent* __real_readdir(DIR* dir);
int __real_closedir(DIR* dir);
int __real_kill(pid_t pid, int signal);
}

namespace {
struct Entry {
    bool folder = false;
    int fd = -1;       // the memfd holding a file's bytes; read and written by offset only
    std::string link;  // a symbolic link's target when not empty (no fd then)
};

// A listing handed out by opendir: the names, and the entry readdir fills.
struct Listing {
    std::vector<std::string> names;
    size_t next = 0;
    dirent entry;
};

struct Memory {
    std::string root;  // empty: nothing is taken over
    std::map<std::string, Entry> entries;
    std::set<Listing*> listings;  // open in-memory folders (DIR* handed out)
    std::set<pid_t> running;      // processes kill(pid, 0) finds, besides this one
    mode_t umask = 022;
};

// Never destroyed: libFuzzer's exit-time callbacks (a leak report, say) still
// open files through the wrapped calls after static objects are gone.
Memory& memory() {
    static Memory* m = new Memory;
    return *m;
}

bool inMemory(const char* path) {
    const std::string& root = memory().root;
    if (root.empty() || !path) return false;
    return std::strncmp(path, root.c_str(), root.size()) == 0 &&
           (path[root.size()] == '\0' || path[root.size()] == '/');
}

// The path without repeated and trailing slashes, "." and "..", as the
// table keys it (paths below the root are absolute).
std::string key(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

Entry* find(const std::string& path) {
    auto found = memory().entries.find(path);
    return found == memory().entries.end() ? nullptr : &found->second;
}

// Where a path finally leads when its last part is a link: links are followed
// (a relative one from its own folder) as the kernel does, up to 40 of them;
// "" for a loop. Links are modelled as the last part of a path only.
std::string resolve(std::string path) {
    for (int hops = 0; hops <= 40; ++hops) {
        Entry* entry = find(path);
        if (!entry || entry->link.empty()) return path;
        const std::string& to = entry->link;
        path = key(to[0] == '/' ? to : path.substr(0, path.rfind('/') + 1) + to);
    }
    return std::string();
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
    entry.link.clear();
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

// The mode argument of open and openat, there only when flags create a file.
mode_t modeArgument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// A file call these memory files do not model, on a path below the root:
// it would reach the disk, so the run stops, naming the call.
void refuse(const char* call, const char* path) {
    if (inMemory(path)) unsupported(call, path);
}
}  // namespace

// [SECTION] Interface for the fuzz targets

namespace memfiles {
void setRoot(const std::string& root) {
    struct stat info;
    if (__real_lstat(root.c_str(), &info) == 0) unsupported("a memory root that exists on disk", root.c_str());
    Memory& m = memory();
    for (auto& entry : m.entries) drop(entry.second);
    m.entries.clear();
    m.root = key(root);
    m.umask = ::umask(0);
    ::umask(m.umask);
    m.entries[m.root].folder = true;
}

void reset(std::initializer_list<std::string> keepFolders) {
    Memory& m = memory();
    // A call that slipped past the wrapping would have made the root on disk.
    struct stat info;
    if (!m.root.empty() && __real_lstat(m.root.c_str(), &info) == 0)
        unsupported("a file call that reached the disk", m.root.c_str());
    m.running.clear();
    for (auto& entry : m.entries) drop(entry.second);
    m.entries.clear();
    m.entries[m.root].folder = true;
    for (const std::string& folder : keepFolders) m.entries[key(folder)].folder = true;
}

void put(const std::string& path, const std::string& bytes) {
    Entry* entry = create(key(path), 0666);
    if (!entry) unsupported("memfd_create", path.c_str());
    if (!bytes.empty() && pwrite(entry->fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        unsupported("writing a memory file", path.c_str());
}

void link(const std::string& path, const std::string& target) {
    Entry& entry = memory().entries[key(path)];
    drop(entry);
    entry.folder = false;
    entry.link = target;
}

bool isLink(const std::string& path) {
    Entry* entry = find(key(path));
    return entry && !entry->link.empty();
}

void addRunningProcess(int pid) { memory().running.insert(static_cast<pid_t>(pid)); }

bool get(const std::string& path, std::string& bytes) {
    Entry* entry = find(resolve(key(path)));
    if (!entry || entry->folder) return false;
    bytes = contents(*entry);
    return true;
}

bool remove(const std::string& path) {
    auto found = memory().entries.find(key(path));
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
    const std::string name = resolve(key(path));
    if (name.empty()) return fail(ELOOP);
    Entry* entry = find(name);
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
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    if (!inMemory(path)) return __real_open(path, flags, mode);
    if ((flags & O_TMPFILE) == O_TMPFILE) unsupported("O_TMPFILE", path);
    if (flags & O_NOFOLLOW) unsupported("O_NOFOLLOW", path);
    std::string name = resolve(key(path));
    if (name.empty()) return fail(ELOOP);
    if (!inMemory(name.c_str())) unsupported("a link out of the memory files", path);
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
    std::string name = resolve(key(path));
    if (!name.empty() && !inMemory(name.c_str())) unsupported("a link out of the memory files", path);
    Entry* entry = name.empty() ? nullptr : find(name);
    bool update = std::strchr(mode, '+') != nullptr;
    if (mode[0] == 'r' && !update) {
        if (!entry) {
            errno = name.empty() ? ELOOP : ENOENT;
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

extern "C" int __wrap_lstat(const char* path, struct stat* info) {
    if (!inMemory(path)) return __real_lstat(path, info);
    Entry* entry = find(key(path));
    if (!entry || entry->link.empty()) return __wrap_stat(path, info);
    std::memset(info, 0, sizeof *info);
    info->st_mode = S_IFLNK | 0777;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(entry->link.size());
    return 0;
}

extern "C" ssize_t __wrap_readlink(const char* path, char* buffer, size_t size) {
    if (!inMemory(path)) return __real_readlink(path, buffer, size);
    Entry* entry = find(key(path));
    if (!entry) return fail(ENOENT);
    if (entry->link.empty()) return fail(EINVAL);
    const size_t length = std::min(size, entry->link.size());
    std::memcpy(buffer, entry->link.data(), length);
    return static_cast<ssize_t>(length);
}

// An in-memory folder's DIR* is a Listing of its own; readdir and closedir
// tell the two kinds apart by the set of listings handed out.
extern "C" DIR* __wrap_opendir(const char* path) {
    if (!inMemory(path)) return __real_opendir(path);
    const std::string name = resolve(key(path));
    Entry* entry = name.empty() ? nullptr : find(name);
    if (!entry) {
        errno = name.empty() ? ELOOP : ENOENT;
        return nullptr;
    }
    if (!entry->folder) {
        errno = ENOTDIR;
        return nullptr;
    }
    Listing* listing = new Listing;
    listing->names = {".", ".."};
    const std::string prefix = name == "/" ? name : name + "/";
    for (auto it = memory().entries.lower_bound(prefix);
         it != memory().entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        if (it->first.find('/', prefix.size()) == std::string::npos) listing->names.push_back(it->first.substr(prefix.size()));
    memory().listings.insert(listing);
    return reinterpret_cast<DIR*>(listing);
}

extern "C" struct dirent* __wrap_readdir(DIR* dir) {
    Listing* listing = reinterpret_cast<Listing*>(dir);
    if (!memory().listings.count(listing)) return __real_readdir(dir);
    if (listing->next >= listing->names.size()) return nullptr;
    const std::string& name = listing->names[listing->next++];
    if (name.size() >= sizeof listing->entry.d_name) unsupported("a name this long", name.c_str());
    std::memset(&listing->entry, 0, sizeof listing->entry);
    listing->entry.d_ino = listing->next;
    std::memcpy(listing->entry.d_name, name.c_str(), name.size() + 1);
    return &listing->entry;
}

extern "C" int __wrap_closedir(DIR* dir) {
    Listing* listing = reinterpret_cast<Listing*>(dir);
    if (!memory().listings.erase(listing)) return __real_closedir(dir);
    delete listing;
    return 0;
}

// While the memory files are in use, asking whether a process runs
// (signal 0) sees this process and those a target registered, nothing else.
extern "C" int __wrap_kill(pid_t pid, int signal) {
    if (memory().root.empty() || signal != 0) return __real_kill(pid, signal);
    if (pid == getpid() || memory().running.count(pid)) return 0;
    return fail(ESRCH);
}

// [SECTION] File calls not modelled: stop when one names a memory path

extern "C" {
int __real_access(const char* path, int mode);
int __real_faccessat(int dir, const char* path, int mode, int flags);
int __real_chmod(const char* path, mode_t mode);
int __real_chown(const char* path, uid_t owner, gid_t group);
int __real_lchown(const char* path, uid_t owner, gid_t group);
int __real_truncate(const char* path, off_t length);
int __real_rmdir(const char* path);
int __real_remove(const char* path);
char* __real_realpath(const char* path, char* resolved);
int __real_creat(const char* path, mode_t mode);
FILE* __real_freopen(const char* path, const char* mode, FILE* stream);
int __real_mkfifo(const char* path, mode_t mode);
int __real_symlink(const char* target, const char* path);
int __real_link(const char* from, const char* to);
int __real_chdir(const char* path);
int __real_utimensat(int dir, const char* path, const struct timespec times[2], int flags);
int __real_fstatat(int dir, const char* path, struct stat* info, int flags);
int __real_openat(int dir, const char* path, int flags, ...);
int __real_unlinkat(int dir, const char* path, int flags);
int __real_renameat(int fromDir, const char* from, int toDir, const char* to);
int __real_mkdirat(int dir, const char* path, mode_t mode);
ssize_t __real_readlinkat(int dir, const char* path, char* buffer, size_t size);
}

extern "C" int __wrap_access(const char* path, int mode) {
    refuse("access", path);
    return __real_access(path, mode);
}
extern "C" int __wrap_faccessat(int dir, const char* path, int mode, int flags) {
    refuse("faccessat", path);
    return __real_faccessat(dir, path, mode, flags);
}
extern "C" int __wrap_chmod(const char* path, mode_t mode) {
    refuse("chmod", path);
    return __real_chmod(path, mode);
}
extern "C" int __wrap_chown(const char* path, uid_t owner, gid_t group) {
    refuse("chown", path);
    return __real_chown(path, owner, group);
}
extern "C" int __wrap_lchown(const char* path, uid_t owner, gid_t group) {
    refuse("lchown", path);
    return __real_lchown(path, owner, group);
}
extern "C" int __wrap_truncate(const char* path, off_t length) {
    refuse("truncate", path);
    return __real_truncate(path, length);
}
extern "C" int __wrap_rmdir(const char* path) {
    refuse("rmdir", path);
    return __real_rmdir(path);
}
extern "C" int __wrap_remove(const char* path) {
    refuse("remove", path);
    return __real_remove(path);
}
extern "C" char* __wrap_realpath(const char* path, char* resolved) {
    refuse("realpath", path);
    return __real_realpath(path, resolved);
}
extern "C" int __wrap_creat(const char* path, mode_t mode) {
    refuse("creat", path);
    return __real_creat(path, mode);
}
extern "C" FILE* __wrap_freopen(const char* path, const char* mode, FILE* stream) {
    refuse("freopen", path);
    return __real_freopen(path, mode, stream);
}
extern "C" int __wrap_mkfifo(const char* path, mode_t mode) {
    refuse("mkfifo", path);
    return __real_mkfifo(path, mode);
}
extern "C" int __wrap_symlink(const char* target, const char* path) {
    refuse("symlink", path);
    return __real_symlink(target, path);
}
extern "C" int __wrap_link(const char* from, const char* to) {
    refuse("link", from);
    refuse("link", to);
    return __real_link(from, to);
}
extern "C" int __wrap_chdir(const char* path) {
    refuse("chdir", path);
    return __real_chdir(path);
}
extern "C" int __wrap_utimensat(int dir, const char* path, const struct timespec times[2], int flags) {
    refuse("utimensat", path);
    return __real_utimensat(dir, path, times, flags);
}
extern "C" int __wrap_fstatat(int dir, const char* path, struct stat* info, int flags) {
    refuse("fstatat", path);
    return __real_fstatat(dir, path, info, flags);
}
extern "C" int __wrap_openat(int dir, const char* path, int flags, ...) {
    refuse("openat", path);
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return __real_openat(dir, path, flags, mode);
}
extern "C" int __wrap_unlinkat(int dir, const char* path, int flags) {
    refuse("unlinkat", path);
    return __real_unlinkat(dir, path, flags);
}
extern "C" int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to) {
    refuse("renameat", from);
    refuse("renameat", to);
    return __real_renameat(fromDir, from, toDir, to);
}
extern "C" int __wrap_mkdirat(int dir, const char* path, mode_t mode) {
    refuse("mkdirat", path);
    return __real_mkdirat(dir, path, mode);
}
extern "C" ssize_t __wrap_readlinkat(int dir, const char* path, char* buffer, size_t size) {
    refuse("readlinkat", path);
    return __real_readlinkat(dir, path, buffer, size);
}
