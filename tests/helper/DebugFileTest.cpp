// The debug log: file name and place, the entry frame byte for byte, entries
// before enabling, NUL characters, the re-entrant flush and write-through.
// Lifecycle cases run this executable again as a child process, so each gets
// a fresh log ("DebugFileChild" tests run only inside such a child).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "HelperTestUtil.h"
#include "helper/DebugFile.h"

using namespace vqtest;

namespace {
const std::string tabs(10, '\t');
const char* scenario() { return std::getenv("VQ_DEBUGFILE_SCENARIO"); }

const int startedLate = 3;  // a child's exit code: it began after its agreed second

// Starts one DebugFileChild scenario in a child process with the given home.
// With `at`, the scenario begins at that whole second (since 1970); with
// `go`, its second step waits until that file exists.
pid_t startScenario(const std::string& name, const std::string& home, long long at = 0,
                    const std::string& go = std::string()) {
    std::vector<std::string> changes = {"VQ_DEBUGFILE_SCENARIO=" + name, "VQ_DEBUGFILE_HOME=" + home};
    if (at) changes.push_back("VQ_DEBUGFILE_AT=" + std::to_string(at));
    if (!go.empty()) changes.push_back("VQ_DEBUGFILE_GO=" + go);
    std::string error;
    const pid_t child = startProcess({"/proc/self/exe", "--gtest_filter=DebugFileChild." + name, "--gtest_brief=1"},
                                     environmentWith(changes), Output::inherit, std::string(), error);
    if (child < 0) ADD_FAILURE() << "the scenario " << name << " did not start: " << error;
    return child;
}

int waitScenario(pid_t child) {
    const int status = waitForChild(child);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs one scenario to its end; returns its exit code.
int runScenario(const std::string& name, const std::string& home) { return waitScenario(startScenario(name, home)); }

// The child's own main has set HOME already; nothing has logged yet, so the
// log is still to be made and takes the home given here.
bool enterScenario(const char* name) {
    if (!scenario() || std::string(scenario()) != name) return false;
    setenv("HOME", std::getenv("VQ_DEBUGFILE_HOME"), 1);
    if (const char* at = std::getenv("VQ_DEBUGFILE_AT")) {
        const std::time_t second = static_cast<std::time_t>(std::stoll(at));
        if (std::time(nullptr) > second) _exit(startedLate);
        while (std::time(nullptr) < second) usleep(1000);
    }
    return true;
}

// Waits for the parent's signal to go on, when it gave one.
void waitForGo() {
    const char* go = std::getenv("VQ_DEBUGFILE_GO");
    for (int i = 0; go && i < 60000 && !fileExists(go); ++i) usleep(1000);
}

#define CHILD_ONLY(name) \
    if (!enterScenario(name)) GTEST_SKIP() << "runs inside a child process"
}  // namespace

// [SECTION] In this process

TEST(DebugFile, EntryFrameIsExact) {
    LogWatch log;
    int line = __LINE__ + 1;
    RVT_LOG(L"DebugFileTest: value " << 42);
    EXPECT_EQ(log.added(), "DebugFileTest: value 42\r\n" + tabs + "(tests\\helper\\DebugFileTest.cpp  line:" +
                               std::to_string(line) + ")\r\n\r\n");
}

TEST(DebugFile, SourcePathComesFromTheProjectFolderWhateverItsAncestorsAreCalled) {
    // A checkout below folders named like the project's own ones.
    const std::string root = "/tmp/x/src/Ruvanta/tests/clone/";
    struct Case {
        std::string file;
        const wchar_t* logged;
    };
    const Case cases[] = {
        {root + "Ruvanta/helper/Thread.cpp", L"..\\Ruvanta\\helper\\Thread.cpp"},
        {root + "Ruvanta/SDL2.0Backend/SDL2.0Thread.cpp", L"..\\Ruvanta\\SDL2.0Backend\\SDL2.0Thread.cpp"},
        {root + "src/QuorrelMain.cpp", L"src\\QuorrelMain.cpp"},
        {root + "tests/helper/DebugFileTest.cpp", L"tests\\helper\\DebugFileTest.cpp"},
        {root + "tests/Ruvanta/x.cpp", L"tests\\Ruvanta\\x.cpp"},
        {"/elsewhere/src/x.cpp", L"\\elsewhere\\src\\x.cpp"},
    };
    for (const Case& c : cases) EXPECT_EQ(DebugFile::sourcePath(c.file.c_str(), root), c.logged) << c.file;
    EXPECT_EQ(DebugFile::sourcePath("C:\\p\\src\\X.cpp", "C:/p/"), L"src\\X.cpp") << "backslashes from the compiler";
    EXPECT_EQ(DebugFile::sourcePath("src/X.cpp", ""), L"src\\X.cpp") << "relative compiler names";

    // This build's own folder is where this file lies.
    const std::string self = __FILE__;
    EXPECT_EQ(DebugFile::sourceRoot() + "tests/helper/DebugFileTest.cpp", self);
}

TEST(DebugFile, NumbersPrintInClassicDefaultFormat) {
    LogWatch log;
    RVT_LOG(L"n " << -5 << L" " << 1234567 << L" " << 0.1f << L" " << 5.0000005f << L" " << 1e20 << L" "
                  << 2.5e-7 << L" " << 1234567.0);
    EXPECT_EQ(log.added().substr(0, log.added().find('\r')), "n -5 1234567 0.1 5 1e+20 2.5e-07 1.23457e+06");
}

TEST(DebugFile, NonAsciiMessageIsUtf8AndLineBreaksAreCrLf) {
    LogWatch log;
    RVT_LOG(L"Gr\u00FC\u00DFe\nzweite Zeile");
    EXPECT_EQ(log.added().substr(0, 24), "Gr\xC3\xBC\xC3\x9F" "e\r\nzweite Zeile\r\n" "\t");
}

TEST(DebugFile, FileIsNamedBySecondsInTheHomeFolder) {
    std::time_t before = std::time(nullptr);
    const std::wstring& path = DebugFile::instance().getFilePath();
    std::string utf8;
    UTF8File::wstringToChar(path, utf8);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(utf8, m, std::regex(R"((.*)\\TobrenDebugFile-([0-9]+)\.txt)"))) << utf8;
    EXPECT_EQ(FilePath::fromSystemPath(testHome()).toSystemPath(), FilePath(path).getParent().toSystemPath());
    EXPECT_LE(std::stoll(m[2]), static_cast<long long>(before));
    EXPECT_GT(std::stoll(m[2]), 1700000000LL);
}

// [SECTION] Fresh processes

TEST(DebugFileChild, disabledFirst) {
    CHILD_ONLY("disabledFirst");
    RVT_LOG(L"Early: never written");
    waitForGo();
    DebugFile::instance().setEnabled(true);
    RVT_LOG(L"Late: written");
    // End without destructors: the entry must be on disk already. The child's
    // own temporary folders are empty; remove them first.
    std::string ownHome = testHome();
    rmdir(ownHome.c_str());
    rmdir(ownHome.substr(0, ownHome.rfind('/')).c_str());
    _exit(0);
}

TEST(DebugFileChild, neverEnabled) {
    CHILD_ONLY("neverEnabled");
    RVT_LOG(L"Nobody reads this");
    RVT_LOG(L"Nor this");
}

TEST(DebugFileChild, nulInEntry) {
    CHILD_ONLY("nulInEntry");
    DebugFile::instance().setEnabled(true);
    RVT_LOG(L"before" << L'\0' << L"after");
    RVT_LOG(L"next");
}

TEST(DebugFileChild, homeMissing) {
    CHILD_ONLY("homeMissing");
    DebugFile::instance().setEnabled(true);
    RVT_LOG(L"Outer entry");  // opening the file logs its parent folder: discarded
    RVT_LOG(L"Second entry");
}

TEST(DebugFileChild, logAndEnd) {
    CHILD_ONLY("logAndEnd");
    DebugFile::instance().setEnabled(true);
    RVT_LOG(L"First entry");
    RVT_LOG(L"Second entry");
}

TEST(DebugFile, EntriesBeforeEnablingAreDiscardedAndEachEntryIsOnDiskAtOnce) {
    std::string home = makeTempDir("log-early");
    ASSERT_EQ(runScenario("disabledFirst", home), 0);
    std::string log = readDebugLog(home);
    EXPECT_EQ(log.rfind("\xEF\xBB\xBF" "Late: written\r\n" + tabs + "(tests\\helper\\DebugFileTest.cpp  line:", 0),
              0u)
        << log;
    EXPECT_EQ(log.find("Early"), std::string::npos);
    EXPECT_EQ(listFiles(home, "TobrenDebugFile-").size(), 1u);
}

TEST(DebugFile, NeverEnabledCreatesNoFile) {
    std::string home = makeTempDir("log-never");
    ASSERT_EQ(runScenario("neverEnabled", home), 0);
    EXPECT_TRUE(listFiles(home, "TobrenDebugFile-").empty());
}

TEST(DebugFile, NulCutsTheWholeRestOfTheEntry) {
    std::string home = makeTempDir("log-nul");
    ASSERT_EQ(runScenario("nulInEntry", home), 0);
    std::string log = readDebugLog(home);
    EXPECT_EQ(log.rfind("\xEF\xBB\xBF" "beforenext\r\n" + tabs, 0), 0u) << log;
    EXPECT_EQ(log.find("after"), std::string::npos);
}

TEST(DebugFile, MessagesOfTheFileOpeningItselfAreDiscarded) {
    std::string home = makeTempDir("log-reenter") + "/not yet there";
    ASSERT_EQ(runScenario("homeMissing", home), 0);
    std::string log = readDebugLog(home);
    EXPECT_EQ(log.rfind("\xEF\xBB\xBF" "Outer entry\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("Second entry"), std::string::npos);
    EXPECT_EQ(log.find("UTF8File"), std::string::npos) << "entries made inside the flush are dropped";
}

TEST(DebugFile, UnwritableHomeLosesEntriesQuietly) {
    std::string root = makeTempDir("log-nohome");
    ASSERT_EQ(runScenario("homeMissing", root + "/a/b"), 0);
    EXPECT_FALSE(fileExists(root + "/a"));
}

TEST(DebugFile, RunInTheSameSecondTruncatesTheEarlierFile) {
    std::string home = makeTempDir("log-same");
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (const std::string& name : listFiles(home, "TobrenDebugFile-")) unlink((home + "/" + name).c_str());
        // Both runs make their log in one agreed second, however slowly they
        // start (a sanitizer build takes seconds); the later one writes only
        // once the earlier one has ended.
        const std::string go = makeTempDir("log-same-go") + "/go";
        const long long at = static_cast<long long>(std::time(nullptr)) + 2 + 2 * attempt;
        const pid_t later = startScenario("disabledFirst", home, at, go);
        const int earlier = waitScenario(startScenario("nulInEntry", home, at));
        writeFile(go, "");
        const int laterResult = waitScenario(later);
        if (earlier == startedLate || laterResult == startedLate) continue;
        ASSERT_EQ(earlier, 0);
        ASSERT_EQ(laterResult, 0);
        if (listFiles(home, "TobrenDebugFile-").size() != 1u) continue;  // crossed a second
        std::string log = readDebugLog(home);
        EXPECT_EQ(log.rfind("\xEF\xBB\xBF" "Late: written", 0), 0u);
        EXPECT_EQ(log.find("before"), std::string::npos);
        return;
    }
    ADD_FAILURE() << "no two runs within one second";
}

// The log's name holds the second it is made in: entries in the home folder
// under the names of the seconds to come stand in its place. A FIFO there
// is skipped (opening it for writing would wait for a reader for good): the
// run goes on and ends, logging nowhere, and the FIFO stays. A link to a
// regular file is written through, as a regular file is.
TEST(DebugFile, AFifoInTheLogsPlaceIsSkippedAndALinkIsWrittenThrough) {
    struct Case {
        const char* name;
        bool fifo;
    };
    for (const Case& c : {Case{"FIFO", true}, Case{"link to a regular file", false}}) {
        const std::string home = makeTempDir("log-special");
        const std::string target = makeTempDir("log-target") + "/log.txt";
        std::vector<std::string> names;
        const long long now = static_cast<long long>(std::time(nullptr));
        for (int i = 0; i <= 60; ++i) {
            names.push_back(home + "/TobrenDebugFile-" + std::to_string(now + i) + ".txt");
            ASSERT_EQ(c.fifo ? mkfifo(names.back().c_str(), 0644) : symlink(target.c_str(), names.back().c_str()), 0);
        }
        const pid_t child = startScenario("logAndEnd", home);
        ASSERT_GT(child, 0);
        int status = 0;
        pid_t ended = 0;
        // A run takes well under a second; one still running after this hangs.
        for (int waited = 0; waited < 30000 && ended == 0; waited += 10) {
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0) usleep(10000);
        }
        if (ended == 0) {
            signalChild(child, SIGKILL);
            waitForChild(child);
            ADD_FAILURE() << c.name << ": the run hung";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        EXPECT_LT(std::time(nullptr), now + 60) << c.name << ": the run outlasted the names made for it";
        struct stat info;
        for (const std::string& name : names)
            EXPECT_TRUE(lstat(name.c_str(), &info) == 0 && (c.fifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode)))
                << c.name << ": " << name;
        EXPECT_EQ(listFiles(home, "").size(), names.size() + 2) << c.name << ": nothing else in the home";
        if (c.fifo) {
            EXPECT_FALSE(fileExists(target)) << c.name;
        } else {
            const std::string log = readFile(target);
            EXPECT_EQ(log.rfind("\xEF\xBB\xBF" "First entry\r\n", 0), 0u) << log;
            EXPECT_NE(log.find("Second entry"), std::string::npos) << log;
        }
    }
}
