#include "helper/FilePath.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "helper/DebugFile.h"
#include "helper/UTF8File.h"

namespace {
const wchar_t separator = L'\\';

// An environment variable's value, or "" when it is unset.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An XDG base folder's variable when it holds an absolute path; "" otherwise,
// since a relative value is invalid and must be ignored.
std::string baseFolder(const char* name) {
    std::string value = environment(name);
    return value.empty() || value[0] == '/' ? value : std::string();
}

// Calls visit(name) for every entry other than "." and ".." until it returns
// false; false when the folder cannot be listed.
template <class Visit>
bool listFolder(const FilePath& folder, Visit visit) {
    DIR* dir = opendir(folder.toSystemPath().c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (!visit(entry->d_name)) break;
    }
    closedir(dir);
    return true;
}
}  // namespace

// [SECTION] Text operations

FilePath FilePath::join(const std::wstring& other) const { return FilePath(path + separator + other); }

FilePath FilePath::getParent() const {
    size_t at = path.rfind(separator);
    return at == std::wstring::npos ? *this : FilePath(path.substr(0, at));
}

std::wstring FilePath::getFileName() const {
    size_t at = path.rfind(separator);
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

std::wstring FilePath::getNameWithoutExtension() const {
    std::wstring name = getFileName();
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring FilePath::getExtension() const {
    if (path.empty() || isDirectory()) return std::wstring();
    size_t dot = path.rfind(L'.');
    return dot == std::wstring::npos ? path : path.substr(dot + 1);
}

// [SECTION] File-system queries

std::string FilePath::toSystemPath() const {
    std::wstring slashed = path;
    for (wchar_t& c : slashed) {
        if (c == separator)
            c = L'/';
        else if (c == systemBackslash)
            c = L'\\';
    }
    std::string out;
    UTF8File::wstringToSystem(slashed, out);
    return out;
}

FilePath FilePath::fromSystemPath(const std::string& systemPath) {
    std::wstring wide;
    UTF8File::systemToWstring(systemPath, wide);
    std::wstring out;
    out.reserve(wide.size());
    for (wchar_t c : wide) {
        if (c == L'/') {
            out += separator;
        } else if (c == L'\\') {
            out += systemBackslash;
        } else if (c == systemBackslash) {
            std::string bytes;
            UTF8File::wstringToChar(std::wstring(1, c), bytes, true);
            std::wstring escaped;
            for (unsigned char b : bytes) escaped += static_cast<wchar_t>(0xDC00 + b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return FilePath(out);
}

bool FilePath::exists() const {
    if (path.empty()) return false;
    struct stat info;
    return stat(toSystemPath().c_str(), &info) == 0;
}

bool FilePath::isRegularFile() const {
    if (path.empty()) return false;
    struct stat info;
    return stat(toSystemPath().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FilePath::isDirectory() const {
    if (path.empty()) return false;
    struct stat info;
    if (stat(toSystemPath().c_str(), &info) != 0) {
        const char* text = std::strerror(errno);
        RVT_LOG(L"FilePath::isDirectory() error: " << text);
        return false;
    }
    return S_ISDIR(info.st_mode);
}

bool FilePath::createDirectory() const {
    if (path.empty()) return false;
    return mkdir(toSystemPath().c_str(), 0777) == 0;
}

int FilePath::getNumChildren() const {
    if (!isDirectory()) return 0;
    int count = 0;
    listFolder(*this, [&](const char*) {
        ++count;
        return true;
    });
    return count;
}

FilePath FilePath::getChild(int index) const {
    if (path.empty() || index < 0) return FilePath();
    FilePath child;
    int at = 0;
    listFolder(*this, [&](const char* name) {
        if (at++ != index) return true;
        child = join(fromSystemPath(name).str());
        return false;
    });
    return child;
}

// [SECTION] Standard folders

FilePath FilePath::getHomeDir() {
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* entry = getpwuid(getuid())) {
            if (entry->pw_dir) home = entry->pw_dir;
        }
    }
    if (home.empty()) return FilePath();
    return fromSystemPath(home);
}

FilePath FilePath::getAppDataDir() {
    std::string config = baseFolder("XDG_CONFIG_HOME");
    if (!config.empty()) return fromSystemPath(config);
    FilePath home = getHomeDir();
    if (home.empty()) return FilePath();
    return home.join(L".config");
}

// The per-user base folder is expected to exist, as it always does on the
// desktops the game comes from; on a fresh Linux home ~/.config may not, so a
// writer makes it (private to the user), or the game could never save a
// setting. Only this one level: a missing home is not conjured up.
bool FilePath::createAppDataDir() {
    FilePath dir = getAppDataDir();
    if (dir.empty()) return false;
    std::string system = dir.toSystemPath();
    struct stat info;
    if (stat(system.c_str(), &info) == 0) return true;
    if (mkdir(system.c_str(), 0700) == 0 || errno == EEXIST) return true;
    std::wstring reason;
    UTF8File::charToWstring(std::strerror(errno), reason);
    RVT_LOG(L"FilePath: Could not create the per-user folder " << dir.str() << L": " << reason);
    return false;
}

FilePath FilePath::getExeDir() {
    // The link's target can be longer than any fixed buffer: grow until it fits.
    std::string target(256, '\0');
    while (true) {
        ssize_t length = readlink("/proc/self/exe", &target[0], target.size());
        if (length <= 0) return FilePath();
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    FilePath exe = fromSystemPath(target);
    size_t at = exe.str().rfind(separator);
    if (at == std::wstring::npos) return FilePath();
    return FilePath(exe.str().substr(0, at));
}

std::vector<FilePath> FilePath::getSystemFontDirs() {
    std::string data = baseFolder("XDG_DATA_HOME");
    FilePath base;
    if (!data.empty()) {
        base = fromSystemPath(data);
    } else {
        FilePath home = getHomeDir();
        if (home.empty()) RVT_LOG(L"FilePath: Could not find the home folder for the font folder.");
        base = home.join(L".local").join(L"share");
    }
    return {base.join(L"fonts")};
}
