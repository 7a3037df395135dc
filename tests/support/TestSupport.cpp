#include "TestSupport.h"

#include "GameWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

extern char** environ;

namespace vqtest {

namespace {
std::string& rootDir() {
    static std::string root;
    return root;
}
std::string& homeDir() {
    static std::string home;
    return home;
}
}  // namespace

std::string makeTempDir(const std::string& label) {
    std::string pattern = rootDir() + "/" + label + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return std::string();
    return std::string(buffer.data());
}

std::string testHome() { return homeDir(); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> listFiles(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

std::string readDebugLog(const std::string& home) {
    std::string all;
    for (const std::string& name : listFiles(home, "TobrenDebugFile-")) all += readFile(home + "/" + name);
    return all;
}

std::string gameExecutable() { return VQ_GAME_EXE; }

std::string gameFontDir() {
    const std::string exe = gameExecutable();
    return exe.substr(0, exe.rfind('/')) + "/fonts";
}

bool gameFontsPresent() {
    return fileExists(gameFontDir() + "/LeagueGothic-Regular.ttf") &&
           fileExists(gameFontDir() + "/LeagueGothic-Italic.ttf");
}

bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

bool copyGameFontsTo(const std::string& fontDir) {
    if (!makeFolders(fontDir)) return false;
    bool copied = true;
    if (gameFontsPresent())
        for (const std::string& name : listFiles(gameFontDir(), "LeagueGothic-"))
            copied = copyFile(gameFontDir() + "/" + name, fontDir + "/" + name) && copied;
    return copied;
}

bool runningInCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string missingFontsMessage() {
    return "League Gothic is not in " + gameFontDir() +
           ": tools/fetch-fonts.sh could not fetch it from the npm registry";
}

std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    for (const std::string& change : changes) {
        const size_t equals = change.find('=');
        const std::string prefix = change.substr(0, equals) + "=";
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; }),
                          environment.end());
        if (equals != std::string::npos) environment.push_back(change);
    }
    return environment;
}

std::string preloadFirst(const std::string& library) {
    const char* inherited = std::getenv("LD_PRELOAD");
    std::string entry = "LD_PRELOAD=" + library;
    if (inherited && *inherited) entry += std::string(":") + inherited;
    return entry;
}

bool runningAsRoot() { return geteuid() == 0; }

namespace {
int giveToOrdinaryUser(const char* path, const struct stat*, int, FTW*) {
    return lchown(path, ordinaryUserId, ordinaryUserId);
}

// Makes the folders above `path`, up to the test run's temporary root,
// searchable by others; false when `path` is not under that root or a change
// failed.
bool makeFoldersAboveSearchable(const std::string& path) {
    if (path.compare(0, rootDir().size() + 1, rootDir() + "/") != 0) return false;  // not the tests' own
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash >= rootDir().size();
         slash = path.rfind('/', slash - 1)) {
        const std::string above = path.substr(0, slash);
        struct stat info;
        if (stat(above.c_str(), &info) != 0 || chmod(above.c_str(), (info.st_mode & 07777) | 0111) != 0) return false;
    }
    return true;
}
}  // namespace

bool handToOrdinaryUser(const std::string& folder) {
    if (!runningAsRoot()) return true;
    return makeFoldersAboveSearchable(folder) && nftw(folder.c_str(), giveToOrdinaryUser, 16, FTW_PHYS) == 0;
}

bool becomeOrdinaryUser() {
    if (!runningAsRoot()) return true;
    return setgroups(0, nullptr) == 0 && setgid(ordinaryUserId) == 0 && setuid(ordinaryUserId) == 0;
}

std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string file = (folder.empty() ? "." : folder) + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return file;
    }
    return std::string();
}

namespace {
// The null-terminated array of pointers execve takes.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The parent of `pid` (/proc/<pid>/stat), or -1 when there is no such process.
pid_t parentOf(pid_t pid) {
    const ProcessStat stat = readProcessStat("/proc/" + std::to_string(pid) + "/stat");
    return stat.found ? stat.parent : -1;
}

// Removes what an earlier run left at `path` when that is a plain file.
// Anything else there (a link, a FIFO) is left in place, for the open of a
// new file that follows to refuse.
void removeEarlierFile(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
}
}  // namespace

pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   Output output, const std::string& outPath, std::string& error, int endSignal) {
    error.clear();
    const std::string program = argv.empty() ? std::string() : findProgram(argv[0]);
    if (program.empty()) {
        error = argv.empty() ? "nothing to run" : argv[0] + " is not in PATH";
        return -1;
    }
    int out = -1;
    if (output != Output::inherit) {
        // Replaced: a new file, never an existing one nor one through a
        // link, since it may lie in a home handed to the ordinary user, who
        // could put a link or a FIFO there. Appended to: a file of the
        // test's own, never through a link either.
        if (output == Output::replace) removeEarlierFile(outPath);
        const int mode = output == Output::append ? O_APPEND : O_EXCL;
        out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | mode, 0644);
        if (out < 0) {
            error = "cannot open " + outPath + (output == Output::replace ? " as a new file: " : ": ") +
                    std::strerror(errno);
            return -1;
        }
    }
    const std::vector<char*> args = pointersTo(argv), env = pointersTo(environment);
    const std::string cannotRun = "cannot run " + program + "\n";
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls here: the fork copied no other thread,
        // and whatever lock one held stays held.
        // The child ends with the thread that started it; a parent that has
        // already gone would never send the signal. The first process of a
        // process-number namespace of its own sees no parent (0).
        if (prctl(PR_SET_PDEATHSIG, endSignal) != 0) _exit(127);
        const pid_t seenParent = getppid();
        if (seenParent != parent && seenParent != 0) _exit(127);
        if (out >= 0 && (dup2(out, 1) < 0 || dup2(out, 2) < 0)) _exit(127);
        execve(program.c_str(), args.data(), env.data());
        const ssize_t said = write(2, cannotRun.data(), cannotRun.size());
        _exit(said < 0 ? 126 : 127);
    }
    const int forkErrno = errno;
    if (out >= 0) close(out);
    if (pid < 0) {
        error = std::string("fork failed: ") + std::strerror(forkErrno);
        return -1;
    }
    return pid;
}

bool signalChild(pid_t pid, int signal) {
    if (pid <= 0) {
        ADD_FAILURE() << "refused to send signal " << signal << " to pid " << pid << ": that reaches "
                      << (pid == 0 ? std::string("this process's group")
                                   : pid == -1 ? std::string("every process it may signal")
                                               : "the process group " + std::to_string(-pid));
        return false;
    }
    if (parentOf(pid) != getpid()) {
        ADD_FAILURE() << "refused to send signal " << signal << " to pid " << pid
                      << ": not a child of this process (another's, or ended and waited for)";
        return false;
    }
    return kill(pid, signal) == 0;
}

int waitForChild(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    gamewatch::ended(pid);
    return status;
}

int waitForChildWithin(pid_t pid, int boundMs, bool* killed) {
    if (killed) *killed = false;
    if (pid <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            gamewatch::ended(pid);
            return status;
        }
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Not waited for yet, so the pid is still that child's.
    kill(pid, SIGKILL);
    if (killed) *killed = true;
    return waitForChild(pid);
}

StartedGame startGame(const std::vector<std::string>& args, const std::string& home,
                      const std::vector<std::string>& extraEnv, const std::string& exe) {
    StartedGame game;
    game.home = home;
    game.outPath = home + "/game-output.txt";
    std::vector<std::string> argv = {exe.empty() ? gameExecutable() : exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> changes = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                        "XDG_DATA_HOME=" + home + "/.local/share"};
    changes.insert(changes.end(), extraEnv.begin(), extraEnv.end());
    game.pid = startProcess(argv, environmentWith(changes), Output::replace, game.outPath, game.error);
    if (game.pid < 0) ADD_FAILURE() << "the game did not start: " << game.error;
    gamewatch::started(game);
    return game;
}

namespace {
// The X authority file Xlib uses in this process, "" when it would use none.
std::string xAuthorityFile() {
    const char* named = std::getenv("XAUTHORITY");
    if (named && *named) return named;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.Xauthority" : std::string();
}

std::string ordinaryUserXAuthority(const std::string& home) { return home + "/.Xauthority"; }

// Copies `from` to `to`, a file made anew (never one that is there, nor
// through a link), of `mode` and owned by `owner`; false with the reason in
// `error`, and nothing left at `to`.
bool copyAnew(const std::string& from, const std::string& to, mode_t mode, uid_t owner, std::string& error) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int fd = in ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    const bool copied = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                        (owner == geteuid() || fchown(fd, owner, owner) == 0) && fchmod(fd, mode) == 0;
    const int failure = errno;
    if (fd >= 0) close(fd);
    if (copied) return true;
    if (fd >= 0) unlink(to.c_str());
    error = "cannot copy " + from + " to " + to + ": " + std::strerror(failure);
    return false;
}

// Copies `from` to `to`, made anew, which the ordinary user owns and alone
// reads; false with the reason in `error`.
bool copyForOrdinaryUser(const std::string& from, const std::string& to, std::string& error) {
    removeEarlierFile(to);
    return copyAnew(from, to, 0600, ordinaryUserId, error);
}

// Root reaches a build anywhere, in a home of mode 0700 too; the ordinary
// user may not. What the game run as that user reads from outside its home
// is handed to it in a folder of the test run's, once per test program: a
// copy of the game with its fonts/ and sounds/ (the game finds them beside
// itself), copies of the files the sanitizers' options name, and copies of
// preloaded libraries that others may not read. A library others may read
// keeps its path: loaded again by that path (as Mesa loads its driver), a
// copy would be a second library. The folder and all in it stay root's,
// which that user only reads and searches: root goes on copying into it,
// and would write through any link a process of that user put there.
struct HandedGame {
    std::string folder;
    std::string exe;
    std::string error;  // why the copy failed
};

// A copy in the handed folder, root's: 0755 for a program (a file its owner
// may run), else 0644.
bool copyHanded(const std::string& from, const std::string& to, std::string& error) {
    struct stat info;
    const bool program = stat(from.c_str(), &info) == 0 && (info.st_mode & S_IXUSR);
    return copyAnew(from, to, program ? 0755 : 0644, geteuid(), error);
}

// A folder of the handed folder, root's, of mode 0755.
bool makeHandedFolder(const std::string& folder, std::string& error) {
    if (mkdir(folder.c_str(), 0700) == 0 && chmod(folder.c_str(), 0755) == 0) return true;
    error = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
}

bool copyFolderFiles(const std::string& from, const std::string& to, std::string& error) {
    if (!fileExists(from)) return true;  // fonts/ without the fetched faces
    if (!makeHandedFolder(to, error)) return false;
    for (const std::string& name : listFiles(from, ""))
        if (name != "." && name != ".." && !copyHanded(from + "/" + name, to + "/" + name, error)) return false;
    return true;
}

const HandedGame& handedGame() {
    static const HandedGame game = [] {
        HandedGame made;
        made.folder = makeTempDir("ordinary-user");
        made.exe = made.folder + "/vyrant-quorrel";
        const std::string built = gameExecutable().substr(0, gameExecutable().rfind('/'));
        std::string error;
        const bool copied = !made.folder.empty() && chmod(made.folder.c_str(), 0755) == 0 &&
                            makeFoldersAboveSearchable(made.folder) && copyHanded(gameExecutable(), made.exe, error) &&
                            copyFolderFiles(built + "/fonts", made.folder + "/fonts", error) &&
                            copyFolderFiles(built + "/sounds", made.folder + "/sounds", error);
        if (!copied)
            made.error = "cannot copy the game for uid " + std::to_string(ordinaryUserId) + " into " + made.folder +
                         ": " + (error.empty() ? std::string(std::strerror(errno)) : error);
        return made;
    }();
    return game;
}

// Whether a user who is neither its owner nor in its group may read `path`:
// the file readable by others and every folder above it searchable by them.
bool othersMayRead(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return false;
    const std::string resolved = real;
    std::free(real);
    struct stat info;
    for (size_t slash = resolved.find('/', 1); slash != std::string::npos; slash = resolved.find('/', slash + 1))
        if (stat(resolved.substr(0, slash).c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
    return stat(resolved.c_str(), &info) == 0 && (info.st_mode & S_IROTH);
}

// A copy of `file` in the handed folder; "" with the reason in `error` when
// it cannot be made. Made once per file.
std::string handedCopy(const std::string& file, std::string& error) {
    static std::mutex copying;
    std::lock_guard<std::mutex> lock(copying);
    const HandedGame& game = handedGame();
    if (!game.error.empty()) {
        error = game.error;
        return std::string();
    }
    const std::string copy =
        game.folder + "/" + std::to_string(std::hash<std::string>()(file)) + "-" + file.substr(file.rfind('/') + 1);
    if (fileExists(copy) || copyHanded(file, copy, error)) return copy;
    error += " (for uid " + std::to_string(ordinaryUserId) + ")";
    return std::string();
}

// The sanitizers read their options as name=value pairs apart by these,
// a value in quotes when it holds one.
bool isOptionSeparator(char c) { return c == ' ' || c == ',' || c == ':' || c == '\n' || c == '\t' || c == '\r'; }

// A sanitizer's options with every file they read (suppressions=, include=,
// include_if_exists= of a file that exists) replaced by a handed copy; ""
// with the reason in `error` when a copy failed.
std::string withHandedFiles(const std::string& options, std::string& error) {
    std::string handed;
    size_t at = 0, kept = 0;
    while (at < options.size()) {
        while (at < options.size() && isOptionSeparator(options[at])) ++at;
        const size_t nameStart = at;
        while (at < options.size() && !isOptionSeparator(options[at]) && options[at] != '=') ++at;
        const std::string name = options.substr(nameStart, at - nameStart);
        if (at == options.size() || options[at] != '=') continue;
        const size_t valueStart = ++at;
        std::string value;
        if (at < options.size() && (options[at] == '"' || options[at] == '\'')) {
            const size_t close = options.find(options[at], at + 1);
            value = options.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
            at = close == std::string::npos ? options.size() : close + 1;
        } else {
            while (at < options.size() && !isOptionSeparator(options[at])) ++at;
            value = options.substr(valueStart, at - valueStart);
        }
        if (name != "suppressions" && name != "include" && name != "include_if_exists") continue;
        if (value.empty() || (name == "include_if_exists" && !fileExists(value))) continue;
        const std::string copy = handedCopy(value, error);
        if (copy.empty()) return std::string();
        const bool quote = std::any_of(copy.begin(), copy.end(), isOptionSeparator);
        handed += options.substr(kept, valueStart - kept) + (quote ? "\"" + copy + "\"" : copy);
        kept = at;
    }
    return handed + options.substr(kept);
}

// LD_PRELOAD (entries apart by ':' or spaces) with every library others may
// not read replaced by a handed copy; "" with the reason in `error` when a
// copy failed.
std::string withHandedLibraries(const std::string& preload, std::string& error) {
    std::string handed;
    size_t at = 0;
    while (at < preload.size()) {
        const size_t end = std::min(preload.find_first_of(": ", at), preload.size());
        const std::string library = preload.substr(at, end - at);
        at = end + 1;
        if (library.empty()) continue;
        // A bare name is looked up in the system's folders.
        const bool reachable = library.find('/') == std::string::npos || othersMayRead(library);
        const std::string path = reachable ? library : handedCopy(library, error);
        if (path.empty()) return std::string();
        handed += (handed.empty() ? "" : ":") + path;
    }
    return handed;
}

// The value `name` has in the environment that `changes` (as environmentWith
// takes them) make of this process's; false when it has none.
bool valueIn(const std::vector<std::string>& changes, const std::string& name, std::string& value) {
    for (const std::string& entry : environmentWith(changes))
        if (entry.compare(0, name.size() + 1, name + "=") == 0) {
            value = entry.substr(name.size() + 1);
            return true;
        }
    return false;
}
}  // namespace

StartedGame startGameAsOrdinaryUser(const std::vector<std::string>& args, const std::string& home,
                                    const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env = {"XDG_CACHE_HOME=" + home + "/.cache", "XDG_RUNTIME_DIR"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    if (!runningAsRoot()) return startGame(args, home, env);
    const auto refused = [](const std::string& error) {
        StartedGame game;
        game.error = error;
        ADD_FAILURE() << "the game did not start: " << error;
        return game;
    };
    const HandedGame& game = handedGame();
    if (!game.error.empty()) return refused(game.error);
    std::string error;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LD_PRELOAD"}) {
        std::string value;
        if (!valueIn(env, name, value)) continue;
        value = std::string(name) == "LD_PRELOAD" ? withHandedLibraries(value, error) : withHandedFiles(value, error);
        if (!error.empty()) return refused(error);
        env.push_back(std::string(name) + "=" + value);
    }
    const std::string authority = xAuthorityFile();
    if (!authority.empty() && access(authority.c_str(), R_OK) == 0) {
        const std::string copy = ordinaryUserXAuthority(home);
        if (!copyForOrdinaryUser(authority, copy, error)) return refused(error);
        env.push_back("XAUTHORITY=" + copy);
    }
    const std::string id = std::to_string(ordinaryUserId);
    // The uid's change clears the parent-death signal startProcess set, so
    // setpriv sets it again, or the game would outlive a killed test.
    std::vector<std::string> all = {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--pdeathsig=KILL", "--",
                                    game.exe};
    all.insert(all.end(), args.begin(), args.end());
    return startGame(all, home, env, "setpriv");
}

std::string displayRefusalOf(const GameRun& run, const std::string& home) {
    const size_t said = run.output.find("Could not open a display");
    if (!runningAsRoot() || said == std::string::npos) return std::string();
    const char* display = std::getenv("DISPLAY");
    std::string why = "the game, run as uid " + std::to_string(ordinaryUserId) + ", could not open DISPLAY=" +
                      (display ? display : "") + " (\"" + run.output.substr(said, run.output.find('\n', said) - said) +
                      "\"): ";
    if (fileExists(ordinaryUserXAuthority(home)))
        why += "the X server did not take the copy of " + xAuthorityFile() + " handed to it (a cookie that "
               "is not the server's, or a server that checks by user or by another scheme)";
    else
        why += "this test has no X authority file to hand it" +
               (xAuthorityFile().empty() ? std::string() : " (" + xAuthorityFile() + " is missing or unreadable)") +
               ", and the X server asks for one";
    return why + "; tools/ctest-harness.sh runs the tests with an X server that lets local users in";
}

namespace {
// Whether the process has a handler for `signal` yet (SigCgt in
// /proc/<pid>/status). A quit signal sent before the game installs its
// handler, as on a slow or sanitized start, would kill it outright.
bool catchesSignal(pid_t pid, int signal) {
    if (signal == SIGKILL || signal == SIGSTOP) return true;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (caught >> (signal - 1)) & 1ULL;
    }
    return true;  // no such file: nothing to wait for
}

// Waits for the game; sends it `quitSignal` once `quitAfterMs` have passed
// (never when negative), the game has its handler for it and, with
// `quitWhenLogged`, its debug log holds that text; kills it at the time-out.
// With `givesUp`, asked on the way: once it holds, the game is killed
// without a report, and `gaveUp` says so.
GameRun waitForGame(const StartedGame& game, int quitAfterMs, int timeoutMs, int quitSignal,
                    const std::string& quitWhenLogged, const std::function<bool()>& givesUp = {},
                    bool* gaveUp = nullptr) {
    GameRun run;
    const pid_t pid = game.pid;
    if (pid <= 0) {
        run.output = game.error;
        return run;
    }
    auto start = std::chrono::steady_clock::now();
    bool signalled = quitAfterMs < 0 || quitSignal == 0, logged = quitWhenLogged.empty();
    long lastLook = 0;
    int status = 0;
    while (true) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno == ECHILD) {
            gamewatch::ended(pid);
            ADD_FAILURE() << "the game " << pid << " was waited for elsewhere";
            run.output = readFile(game.outPath);
            return run;
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
        if (!logged && elapsed - lastLook >= 100) {
            lastLook = elapsed;
            logged = readDebugLog(game.home).find(quitWhenLogged) != std::string::npos;
        }
        if (!signalled && logged && elapsed >= quitAfterMs && catchesSignal(pid, quitSignal)) {
            signalChild(pid, quitSignal);
            signalled = true;
        }
        if (givesUp && givesUp()) {
            if (gaveUp) *gaveUp = true;
            signalChild(pid, SIGKILL);
            status = waitForChild(pid);
            break;
        }
        if (elapsed >= timeoutMs) {
            run.timedOut = true;
            // A time-out of 0 is a test's own kill, after its own report.
            if (timeoutMs > 0)
                gamewatch::reportStall(game, "the game was still running after the time-out of " +
                                                 std::to_string(timeoutMs) + " ms, and is killed");
            signalChild(pid, SIGKILL);
            status = waitForChild(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    gamewatch::ended(pid);
    if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.output = readFile(game.outPath);
    return run;
}
}  // namespace

bool hasEnded(const StartedGame& game) {
    if (game.pid <= 0) return true;
    siginfo_t info{};
    return waitid(P_PID, game.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == game.pid;
}

bool pollWhileRunning(const StartedGame& game, int boundMs, const std::function<bool()>& found) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (std::chrono::steady_clock::now() < end) {
        if (found()) return true;
        if (hasEnded(game)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (found()) return true;
    if (!hasEnded(game))
        gamewatch::reportStall(game, "pollWhileRunning's bound of " + std::to_string(boundMs) +
                                         " ms ran out before the awaited state, with the game still running");
    return false;
}

GameRun finishGame(const StartedGame& game, int quitSignal, int timeoutMs) {
    return waitForGame(game, 0, timeoutMs, quitSignal, std::string());
}

GameRun runGame(const std::vector<std::string>& args, const std::string& home,
                const std::vector<std::string>& extraEnv, int quitAfterMs, int timeoutMs, int quitSignal,
                const std::string& quitWhenLogged, const std::string& exe) {
    const bool quits = quitAfterMs > 0 || !quitWhenLogged.empty();
    return waitForGame(startGame(args, home, extraEnv, exe), quits ? std::max(quitAfterMs, 0) : -1, timeoutMs,
                       quitSignal, quitWhenLogged);
}

namespace {
// Names the one case a child process started by caseRanInOwnProcess runs,
// and the file that child notes each failure in as it is reported: the
// child may get stuck, and be killed, long before it would say so at its
// end.
const char* const caseProcessVariable = "VQ_CASE_PROCESS";
const char* const caseFailuresVariable = "VQ_CASE_FAILURES";

// In that child: appends each failure to the file, one "file:line: message"
// each, written at once.
class FailureNoter : public ::testing::EmptyTestEventListener {
public:
    explicit FailureNoter(std::string path) : path(std::move(path)) {}
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        const std::string line = std::string(result.file_name() ? result.file_name() : "(unknown file)") + ":" +
                                 std::to_string(result.line_number()) + ": " + result.message() + "\n";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const ssize_t written = write(fd, line.data(), line.size());
        (void)written;
        close(fd);
    }

private:
    std::string path;
};

// What a run of the case's own process reported, as the failures it noted
// and a sanitizer's report in its output: "" when nothing.
std::string reportedBy(const std::string& failures, const std::string& output) {
    if (!failures.empty()) return "a failure";
    // The first line of each sanitizer's reports: AddressSanitizer's and
    // LeakSanitizer's "==PID==ERROR: ...", ThreadSanitizer's "WARNING:
    // ThreadSanitizer: ...", UndefinedBehaviorSanitizer's "FILE:LINE:COLUMN:
    // runtime error: ...".
    static const std::regex report(R"((^|\n)(==\d+==ERROR: \w+Sanitizer|WARNING: ThreadSanitizer: |\S+:\d+:\d+: runtime error: ))");
    return std::regex_search(output, report) ? "a sanitizer's report" : std::string();
}

// Follows the CPU time each thread of a process uses, looked at once a
// second: a thread that waits for ever uses none, one on a slow machine only
// less.
class Stillness {
public:
    Stillness(pid_t pid, int stillMs) : pid(pid), still(std::chrono::milliseconds(stillMs)) {}
    // Looks again, at most once a second; true when the process's main
    // thread has used no CPU time for the still time, once until it uses
    // some again.
    bool mainThreadBecameStill() {
        const auto now = Clock::now();
        if (now - lastLook < std::chrono::seconds(1)) return false;
        lastLook = now;
        const std::string dir = "/proc/" + std::to_string(pid) + "/task";
        for (const std::string& name : listFiles(dir, "")) {
            if (name.empty() || name[0] < '0' || name[0] > '9') continue;
            const ProcessStat stat = readProcessStat(dir + "/" + name + "/stat");
            if (!stat.found) continue;
            Thread& thread = threads[static_cast<pid_t>(std::atol(name.c_str()))];
            if (thread.since == Clock::time_point() || stat.cpuTicks != thread.ticks) {
                thread.ticks = stat.cpuTicks;
                thread.since = now;
                if (name == std::to_string(pid)) looked = false;
            }
        }
        if (looked || !stillFor(pid)) return false;
        // Once a still time: a look holds the process still.
        looked = true;
        return true;
    }
    bool stillFor(pid_t tid) const {
        const auto found = threads.find(tid);
        return found != threads.end() && Clock::now() - found->second.since >= still;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Thread {
        unsigned long long ticks = 0;
        Clock::time_point since;  // when it last used CPU time, or was first seen
    };
    pid_t pid;
    Clock::duration still;
    std::map<pid_t, Thread> threads;
    Clock::time_point lastLook;
    bool looked = false;
};
}  // namespace

bool caseRanInOwnProcess(int boundMs, int stillMs) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return false;
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    const char* only = std::getenv(caseProcessVariable);
    if (only && name == only) return false;
    // A fixture's SetUp and its case both ask; the child runs once a run
    // of the case.
    static std::pair<const ::testing::TestInfo*, ::testing::TimeInMillis> ran{};
    const std::pair<const ::testing::TestInfo*, ::testing::TimeInMillis> now{info, info->result()->start_timestamp()};
    if (std::exchange(ran, now) == now) return true;
    // libjack's deadlock at a client's close, which any start of PortAudio
    // or of the game's JACK device may meet, is not the case's fault: a case
    // whose process is stuck in it runs once more, in a new process.
    for (int run = 1; run <= 2; ++run) {
        const std::string home = makeTempDir("case-process"), failures = home + "/failures.txt";
        const StartedGame child = startGame({"--gtest_filter=" + name, "--gtest_brief=1"}, home,
                                            {std::string(caseProcessVariable) + "=" + name,
                                             std::string(caseFailuresVariable) + "=" + failures},
                                            "/proc/self/exe");
        if (child.pid < 0) return true;
        Stillness stillness(child.pid, stillMs);
        std::string deadlock;
        const auto stuckInLibjack = [&] {
            if (!stillness.mainThreadBecameStill()) return false;
            deadlock = gamewatch::libjackDeadlockOf(child.pid, [&](pid_t tid) { return stillness.stillFor(tid); });
            if (!deadlock.empty() && run == 2)
                gamewatch::reportStall(child, "it is stuck in libjack's deadlock a second time, and is killed");
            return !deadlock.empty();
        };
        bool stuck = false;
        const GameRun result = waitForGame(child, 0, boundMs, 0, std::string(), stuckInLibjack, &stuck);
        // The deadlock comes at a close, after what the case checked: what
        // the run reported before it got stuck is the case's.
        const std::string reported = stuck && run == 1 ? reportedBy(readFile(failures), result.output) : "";
        if (!reported.empty()) {
            ADD_FAILURE() << "the case's own process reported " << reported
                          << " and then got stuck in libjack's deadlock, and was killed; the case is not run "
                             "again:\n"
                          << deadlock << "its output:\n"
                          << result.output;
            break;
        }
        if (stuck && run == 1) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "==== the case %s: its own process is stuck in libjack's deadlock, not the game's, and "
                         "is killed; the case runs once more in a new process\n%s==== end of the deadlock's "
                         "report\n",
                         name.c_str(), deadlock.c_str());
            std::fflush(stderr);
            continue;
        }
        if (stuck)
            ADD_FAILURE() << "the case's own process was stuck in libjack's deadlock on its second run too, and was "
                             "killed:\n"
                          << deadlock << "its output:\n"
                          << result.output;
        else if (result.timedOut)
            ADD_FAILURE() << "the case's own process was still running after " << boundMs / 1000
                          << " s, and was killed (where it was is above); its output:\n"
                          << result.output;
        else if (result.exitCode == skippedExitCode)
            [&] { GTEST_SKIP() << "skipped in its own process:\n" << result.output; }();
        else if (result.exitCode != 0)
            ADD_FAILURE() << "the case failed in its own process ("
                          << (result.exitCode < 0 ? std::string("ended by a signal")
                                                  : "exit code " + std::to_string(result.exitCode))
                          << "):\n"
                          << result.output;
        break;
    }
    return true;
}

bool removeTestFiles() {
    if (std::getenv("VQ_KEEP_TEST_FILES")) return true;
    // No shell: TMPDIR may hold any character.
    std::string error;
    const pid_t rm = startProcess({"rm", "-rf", "--", rootDir()}, environmentWith({}), Output::inherit,
                                  std::string(), error);
    const int status = waitForChild(rm);
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::fprintf(stderr, "could not remove the test files in %s%s%s\n", rootDir().c_str(), error.empty() ? "" : ": ",
                 error.c_str());
    return false;
}

}  // namespace vqtest

int main(int argc, char** argv) {
    // Under TMPDIR when set, as mktemp does.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vq-test-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::fprintf(stderr, "cannot make the test folder %s: %s\n", pattern.c_str(), std::strerror(errno));
        return 2;
    }
    vqtest::rootDir() = pattern;
    vqtest::homeDir() = vqtest::makeTempDir("home");
    setenv("HOME", vqtest::homeDir().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (vqtest::homeDir() + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (vqtest::homeDir() + "/.local/share").c_str(), 1);
    // Mesa keeps its shader cache here, else in the password database's home
    // folder, which HOME does not redirect.
    setenv("XDG_CACHE_HOME", (vqtest::homeDir() + "/.cache").c_str(), 1);
    // The audio libraries keep their runtime files here rather than in the
    // per-user folder, as on a desktop session.
    const std::string runtime = vqtest::rootDir() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* failures = std::getenv(vqtest::caseFailuresVariable)) {
        if (std::getenv(vqtest::caseProcessVariable))
            ::testing::UnitTest::GetInstance()->listeners().Append(new vqtest::FailureNoter(failures));
        unsetenv(vqtest::caseFailuresVariable);  // not for what this process starts
    }
    vqtest::gamewatch::begin();
    int result = RUN_ALL_TESTS();
    // A run that skipped something did not test everything it names: say so,
    // and exit with the code CTest reports as "Skipped" (failures still fail).
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (result == 0 && unit.skipped_test_count() > 0) {
        std::printf("%d tests ran and passed, %d were skipped:\n", unit.successful_test_count(),
                    unit.skipped_test_count());
        for (int s = 0; s < unit.total_test_suite_count(); ++s) {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t) {
                const ::testing::TestInfo& info = *suite.GetTestInfo(t);
                if (info.result()->Skipped()) std::printf("skipped: %s.%s\n", suite.name(), info.name());
            }
        }
        result = vqtest::skippedExitCode;
    }
    vqtest::gamewatch::end();
    // Left behind, the files fill /tmp run after run: fail the run.
    if (!vqtest::removeTestFiles()) result = 1;
    return result;
}
