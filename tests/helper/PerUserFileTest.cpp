// Saving the player's settings files: the old file stays until the new one is
// complete, links are written through, loops are left alone, stale
// temporaries go, and a failed save is said on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "HelperTestUtil.h"
#include "helper/PerUserFile.h"

using namespace vqtest;

namespace {
// Every file a PerUserFile writes begins with these three bytes, and each "\n" written becomes
// "\r\n".
const std::string bom = "\xEF\xBB\xBF";

// A per-user folder of its own for each test, with the game's folder in it.
class PerUserFileSave : public ::testing::Test {
protected:
    // Members are initialised in declaration order: configHome first, then env, which reads
    // configHome, then folder. Reordering them would point XDG_CONFIG_HOME at an empty string.
    std::string configHome = makeTempDir("peruser");
    ScopedEnv env{"XDG_CONFIG_HOME", configHome.c_str()};
    std::string folder = configHome + "/Vyrant Quorrel";

    // Each test starts with the game's folder present and empty; tests that need it missing remove
    // it themselves.
    void SetUp() override { ASSERT_EQ(mkdir(folder.c_str(), 0777), 0); }
    std::string inFolder(const std::string& name) const { return folder + "/" + name; }
};

// The single line a failed save prints on standard error, with the strerror text of the given
// code.
std::string failedSave(const std::string& path, int error) {
    return "Vyrant Quorrel: Could not save " + path + ": " + std::strerror(error) + "\n";
}

// readlink does not terminate its result. The zeroed buffer and the size minus one keep a
// terminator in place. Returns empty on failure.
std::string linkText(const std::string& link) {
    char back[4096] = {};
    return readlink(link.c_str(), back, sizeof back - 1) > 0 ? std::string(back) : std::string();
}
}  // namespace

TEST_F(PerUserFileSave, OldFileStaysUntilCloseThenIsReplacedWithNoLeftovers) {
    writeFile(inFolder("config.txt"), bom + "old\r\n");
    {
        PerUserFile file(L"config.txt");
        EXPECT_EQ(file.getFilePath().toSystemPath(), inFolder("config.txt"));
        // While writing, the old file must still hold its old text, because the new text goes to a
        // temporary until close.
        file.write(L"new\n", true);
        EXPECT_EQ(readFile(inFolder("config.txt")), bom + "old\r\n");
        EXPECT_TRUE(file.close());
        // A second close must not try the save again; it only returns the first result.
        EXPECT_TRUE(file.close()) << "closing again repeats the result";
    }
    EXPECT_EQ(readFile(inFolder("config.txt")), bom + "new\r\n");
    // Listing by the "config.txt" prefix would also catch a leftover config.txt.tmp…; only the
    // file itself may remain.
    EXPECT_EQ(listFiles(folder, "config.txt"), std::vector<std::string>{"config.txt"});
}

// The new file replaces the old one, so the mode has to be carried over explicitly or it would be
// lost.
TEST_F(PerUserFileSave, ReplacedFileKeepsItsPermissions) {
    writeFile(inFolder("options.txt"), bom + "old\r\n");
    ASSERT_EQ(chmod(inFolder("options.txt").c_str(), 0600), 0);
    {
        PerUserFile file(L"options.txt");
        file.write(L"new\n");
    }
    struct stat st;
    ASSERT_EQ(stat(inFolder("options.txt").c_str(), &st), 0);
    // Masking with 07777 also compares the setuid, setgid and sticky bits, not only the permission
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(inFolder("options.txt")), bom + "new\r\n");
}

TEST_F(PerUserFileSave, MissingFoldersAreCreated) {
    // Removes the folder SetUp made, so the save has to create it again.
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    {
        PerUserFile file(L"options.txt");
        file.write(L"a:1\n");
    }
    EXPECT_EQ(readFile(inFolder("options.txt")), bom + "a:1\r\n");

    // On a fresh home the per-user folder itself is missing too.
    const std::string fresh = configHome + "/fresh";
    // The inner ScopedEnv overrides the fixture's value until the end of the test.
    ScopedEnv elsewhere("XDG_CONFIG_HOME", fresh.c_str());
    {
        PerUserFile file(L"keyconfig.txt");
        file.write(L"P1Up w\n");
    }
    EXPECT_EQ(readFile(fresh + "/Vyrant Quorrel/keyconfig.txt"), bom + "P1Up w\r\n");
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // A per-user folder created by the save gets mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// With nothing written, close succeeds and creates neither the file nor a temporary.
TEST_F(PerUserFileSave, NothingWrittenLeavesDiskUntouched) {
    {
        PerUserFile file(L"never.txt");
        EXPECT_TRUE(file.close());
    }
    // The "" prefix lists every entry, including . and .., so a count of 2 means the folder is
    // empty.
    EXPECT_TRUE(listFiles(folder, "").size() == 2u) << "only . and ..";
}

TEST_F(PerUserFileSave, KilledWriterLeavesOldFileWhole) {
    std::string old = bom + "w P1Up\r\n";
    writeFile(inFolder("keyconfig.txt"), old);
    // The child calls _exit, so no destructor runs and close never happens, much like a writer
    // that was killed.
    pid_t child = fork();
    if (child == 0) {
        PerUserFile file(L"keyconfig.txt");
        file.write(L"half of the new", true);
        _exit(0);  // dies before close
    }
    ASSERT_GT(child, 0) << "fork failed: " << std::strerror(errno);
    waitForChild(child);
    // The half-written text stayed in a temporary, so the target still holds the old text.
    EXPECT_EQ(readFile(inFolder("keyconfig.txt")), old);

    // A plain text file dying the same death is left truncated.
    writeFile(inFolder("plain.txt"), old);
    child = fork();
    if (child == 0) {
        // For contrast, a UTF8File writes straight into its target, which is truncated on open and
        // left holding the mark and the partial text.
        UTF8File file(FilePath::fromSystemPath(inFolder("plain.txt")));
        file.write(L"half", true);
        _exit(0);
    }
    ASSERT_GT(child, 0) << "fork failed: " << std::strerror(errno);
    waitForChild(child);
    EXPECT_EQ(readFile(inFolder("plain.txt")), bom + "half");
}

TEST_F(PerUserFileSave, FullDiskLeavesOldFileUntouched) {
    std::string old = bom + "matchLength:5\r\n";
    writeFile(inFolder("options.txt"), old);
    pid_t child = fork();
    if (child == 0) {
        // Writes beyond 4 KiB fail as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        PerUserFile file(L"options.txt");
        // Each line is 36 bytes once "\n" becomes "\r\n", so 1000 lines come to about 36000 bytes,
        // far past the 4096-byte limit.
        for (int i = 0; i < 1000; ++i) file.write(L"someKey:some value that takes room\n");
        // The exit code is inverted: 0 means close returned false, which is what the parent
        // expects.
        _exit(file.close() ? 1 : 0);
    }
    ASSERT_GT(child, 0) << "fork failed: " << std::strerror(errno);
    int status = waitForChild(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "close reports the failed write";
    EXPECT_EQ(readFile(inFolder("options.txt")), old);
    // The failed save removes its temporary as well.
    EXPECT_EQ(listFiles(folder, "options.txt"), std::vector<std::string>{"options.txt"});
}

TEST_F(PerUserFileSave, FailedRenameKeepsTargetAndIsLogged) {
    LogWatch log;
    ASSERT_EQ(mkdir(inFolder("config.txt").c_str(), 0777), 0);  // cannot be replaced by a file
    writeFile(inFolder("config.txt/inside"), "kept");
    PerUserFile file(L"config.txt");
    file.write(L"x\n");
    // Captured only to keep the failure message out of the test output; its text is checked
    // elsewhere.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.close());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(inFolder("config.txt/inside")), "kept");
    EXPECT_EQ(listFiles(folder, "config.txt"), std::vector<std::string>{"config.txt"});
    // LogWatch sees only entries made after it was constructed, so this entry comes from this
    // close.
    EXPECT_TRUE(log.saw("PerUserFile: Could not write file, kept the previous one: "));
}

TEST_F(PerUserFileSave, UnreachableFolderFailsWithoutCreatingAnything) {
    // Two folder levels are missing here, gone and cfg. In MissingFoldersAreCreated only one
    // level, fresh, was missing, and it was created.
    ScopedEnv gone("XDG_CONFIG_HOME", (configHome + "/gone/cfg").c_str());
    PerUserFile file(L"options.txt");
    testing::internal::CaptureStderr();
    file.write(L"x\n");
    testing::internal::GetCapturedStderr();
    // The failure is already known after write, before close.
    EXPECT_TRUE(file.hasFailed());
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(fileExists(configHome + "/gone"));
}

TEST(PerUserFileLinks, ALinkIsWrittenThroughAndStays) {
    struct Case {
        const char* name;
        const char* link;    // what options.txt points to
        const char* target;  // the file that must receive the text, below the case's folder
        const char* hop;     // a second link on the way, or ""
    };
    // "absolute" leaves link empty, so the link is made to root plus target as an absolute path.
    // "dangling" points to a file that does not exist yet and that the save must create.
    const Case cases[] = {
        {"relative", "../real/options.txt", "/real/options.txt", ""},
        {"absolute", "", "/real/options.txt", ""},
        {"chain of two", "../real/hop.txt", "/real/options.txt", "/real/hop.txt"},
        {"dangling", "../real/missing.txt", "/real/missing.txt", ""},
    };
    for (const Case& c : cases) {
        const std::string root = makeTempDir("link");
        ScopedEnv env("XDG_CONFIG_HOME", root.c_str());
        const std::string folder = root + "/Vyrant Quorrel";
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(mkdir((root + "/real").c_str(), 0777), 0);
        if (std::string(c.name) != "dangling") writeFile(root + "/real/options.txt", bom + "old\r\n");
        if (*c.hop) {
            // Makes real/hop.txt point to options.txt in the same folder, so the chain runs
            // folder/options.txt -> ../real/hop.txt -> real/options.txt.
            ASSERT_EQ(symlink("options.txt", (root + c.hop).c_str()), 0);
        }
        const std::string link = folder + "/options.txt";
        const std::string to = *c.link ? std::string(c.link) : root + c.target;
        ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
        {
            PerUserFile file(L"options.txt");
            file.write(L"new\n");
            EXPECT_TRUE(file.close()) << c.name;
        }
        struct stat st;
        // lstat examines the link itself, which must not have been replaced by a regular file.
        ASSERT_EQ(lstat(link.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": the link stays a link";
        EXPECT_EQ(linkText(link), to) << c.name;
        EXPECT_EQ(readFile(root + c.target), bom + "new\r\n") << c.name;
        EXPECT_EQ(listFiles(folder, "options.txt"), std::vector<std::string>{"options.txt"}) << c.name;
        // No temporary may be left next to the real target either.
        for (const std::string& name : listFiles(root + "/real", ""))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << c.name << ": " << name;
        if (*c.hop) {
            ASSERT_EQ(lstat((root + c.hop).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name;
        }
    }
}

// A chain longer than the links followed, a loop among them, must not be cut
// by putting a regular file in place of the first link.
TEST(PerUserFileLinks, ALoopOrAnOverlongChainIsLeftAloneAndTheSaveFails) {
    struct Case {
        const char* name;
        int links;  // links in the chain that starts at keyconfig.txt
        bool loop;  // the last link points back to keyconfig.txt
        bool saved;
    };
    // maxLinks and maxLinks + 1 sit on the boundary: a chain of exactly maxLinks links ends at
    // end.txt and saves there, while one more link fails like a loop.
    const Case cases[] = {
        {"link to itself", 1, true, false},
        {"loop of two", 2, true, false},
        {"chain of the most links followed", PerUserFile::maxLinks, false, true},
        {"chain of one link more", PerUserFile::maxLinks + 1, false, false},
    };
    for (const Case& c : cases) {
        const std::string root = makeTempDir("loop");
        ScopedEnv env("XDG_CONFIG_HOME", root.c_str());
        const std::string folder = root + "/Vyrant Quorrel";
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        // keyconfig.txt -> hop1 -> ... -> hop<links-1> -> keyconfig.txt or end.txt
        std::vector<std::string> names{"keyconfig.txt"};
        // Builds the chain's names. For example, links = 3 gives keyconfig.txt, hop1 and hop2.
        for (int i = 1; i < c.links; ++i) names.push_back("hop" + std::to_string(i));
        for (size_t i = 0; i < names.size(); ++i) {
            // Each name points to the next one, and the last points back to keyconfig.txt or on to
            // end.txt. A single loop link is keyconfig.txt -> keyconfig.txt.
            const std::string to = i + 1 < names.size() ? names[i + 1] : c.loop ? names[0] : "end.txt";
            ASSERT_EQ(symlink(to.c_str(), (folder + "/" + names[i]).c_str()), 0) << c.name;
        }
        // Taken before the save, to show that a failed save adds nothing, end.txt included.
        const std::vector<std::string> before = listFiles(folder, "");
        const std::string first = linkText(folder + "/keyconfig.txt");

        testing::internal::CaptureStderr();
        bool saved = false;
        {
            PerUserFile file(L"keyconfig.txt");
            file.write(L"P1Up w\n");
            saved = file.close();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(saved, c.saved) << c.name;
        for (const std::string& name : names) {
            struct stat st;
            ASSERT_EQ(lstat((folder + "/" + name).c_str(), &st), 0) << c.name << ": " << name;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": " << name << " stays a link";
        }
        EXPECT_EQ(linkText(folder + "/keyconfig.txt"), first) << c.name;
        if (c.saved) {
            EXPECT_EQ(readFile(folder + "/end.txt"), bom + "P1Up w\r\n") << c.name;
            EXPECT_EQ(said, "") << c.name;
        } else {
            EXPECT_EQ(listFiles(folder, ""), before) << c.name << ": no file added";
            // The message names keyconfig.txt, the name that was asked for, with ELOOP. This holds
            // for a chain that is merely too long as well as for a real loop.
            EXPECT_EQ(said, failedSave(folder + "/keyconfig.txt", ELOOP)) << c.name;
        }
    }
}

TEST_F(PerUserFileSave, TemporariesOfKilledWritersAreRemovedAtTheNextWrite) {
    const std::string prefix = folder + "/";
    writeFile(inFolder("options.txt"), bom + "old\r\n");
    // A writer that dies before close leaves its temporary behind.
    pid_t child = fork();
    if (child == 0) {
        PerUserFile file(L"options.txt");
        file.write(L"half", true);
        _exit(0);
    }
    ASSERT_GT(child, 0) << "fork failed: " << std::strerror(errno);
    waitForChild(child);
    // A temporary is named after the file, then ".tmp", the writer's pid, "-" and a counter. The
    // child's first temporary gets counter 0.
    const std::string dead = "options.txt.tmp" + std::to_string(child) + "-0";
    ASSERT_TRUE(fileExists(prefix + dead));
    // Carries this process's own pid with counter 3, which this process never made. It counts as
    // left by an earlier process that had the same pid, and is removed.
    const std::string ownNumber = "options.txt.tmp" + std::to_string(getpid()) + "-3";
    // None of these may be removed: the parent pid belongs to a live process; names with no pid,
    // no dash, a trailing dash or letters after the counter do not match the pattern; the number
    // is too large to be a pid; the last is a temporary of a different file.
    const std::vector<std::string> kept = {
        "options.txt.tmp" + std::to_string(getppid()) + "-0",  // a writer that still runs
        "options.txt.tmp", "options.txt.tmp-1", "options.txt.tmp12", "options.txt.tmp12-", "options.txt.tmp12-1x",
        "options.txt.tmp1234567890123-0", "keyconfig.txt.tmp" + std::to_string(child) + "-0"};
    writeFile(prefix + ownNumber, "left by an earlier process with this number");
    for (const std::string& name : kept) writeFile(prefix + name, "not ours to remove");
    {
        PerUserFile file(L"options.txt");
        file.write(L"new\n");
        EXPECT_TRUE(file.close());
    }
    EXPECT_EQ(readFile(prefix + "options.txt"), bom + "new\r\n");
    EXPECT_FALSE(fileExists(prefix + dead));
    EXPECT_FALSE(fileExists(prefix + ownNumber));
    for (const std::string& name : kept) EXPECT_EQ(readFile(prefix + name), "not ours to remove") << name;
}

// The debug log is off for most players: standard error tells them, naming
// the file and the reason, that their settings were not kept.
TEST_F(PerUserFileSave, AFailedSaveIsSaidOnStandardErrorNamingTheFile) {
    struct Case {
        const char* name;
        const char* config;  // XDG_CONFIG_HOME below configHome, or "" for the fixture's
        const char* blocker;  // a regular file made first, below configHome, or ""
        const char* folderAt;  // a folder made first in the file's place, below configHome, or ""
        int error;
    };
    // One case per failure: a folder where the file should be (EISDIR), the game's folder being a
    // file (ENOTDIR), and the per-user folder lying under a file (ENOTDIR).
    const Case cases[] = {
        {"a folder in the file's place", "", "", "/Vyrant Quorrel/options.txt", EISDIR},
        {"the game's folder is a file", "/other", "/other/Vyrant Quorrel", "", ENOTDIR},
        {"the per-user folder is below a file", "/file/cfg", "/file", "", ENOTDIR},
    };
    for (const Case& c : cases) {
        // For example, config "/other" gives configHome/other, and the expected message names that
        // path plus the game's folder and options.txt.
        const std::string home = configHome + (*c.config ? c.config : "");
        ScopedEnv env("XDG_CONFIG_HOME", home.c_str());
        if (*c.blocker) {
            const std::string blocker = configHome + c.blocker;
            // Makes the blocker's parent folder. For "/file" that parent is configHome itself,
            // which already exists.
            ASSERT_TRUE(makeFolders(blocker.substr(0, blocker.rfind('/')))) << c.name;
            writeFile(blocker, "a file");
        }
        if (*c.folderAt) {
            ASSERT_EQ(mkdir((configHome + c.folderAt).c_str(), 0777), 0) << c.name;
        }
        testing::internal::CaptureStderr();
        {
            // There is no explicit close: the destructor saves and prints the message, exactly
            // once per case.
            PerUserFile file(L"options.txt");
            file.write(L"matchLength:5\n");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  failedSave(home + "/Vyrant Quorrel/options.txt", c.error))
            << c.name;
    }
    testing::internal::CaptureStderr();
    {
        PerUserFile file(L"saved.txt");
        file.write(L"x\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a save that works says nothing";
}

// A FIFO in a settings file's place, named directly or through a link: the
// readers take it for a missing file (opening it would block), and a save
// leaves it as it is and says so.
TEST_F(PerUserFileSave, ANonRegularFileIsNeitherReadNorReplaced) {
    ASSERT_EQ(mkfifo(inFolder("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo", inFolder("linked.txt").c_str()), 0);
    writeFile(inFolder("target.txt"), bom + "x\r\n");
    ASSERT_EQ(symlink("target.txt", inFolder("regular.txt").c_str()), 0);
    // The FIFO is tried both by its own name and through a link.
    for (const char* name : {"fifo", "linked.txt"}) {
        LogWatch log;
        // Widens each char to a wchar_t; this is enough for these ASCII names.
        std::wstring wide(name, name + std::strlen(name));
        testing::internal::CaptureStderr();
        {
            PerUserFile file(wide);
            // The check happens when the object is constructed: the log entry is there before any
            // read or write.
            EXPECT_FALSE(file.isReadable()) << name;
            EXPECT_TRUE(log.saw("PerUserFile: Not a regular file, not read: ")) << name;
            file.write(L"matchLength:5\n");
            EXPECT_FALSE(file.close()) << name;
        }
        // The message names the requested name, linked.txt rather than fifo, and gives no errno
        // text.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Vyrant Quorrel: Could not save " + inFolder(name) + ": Not a regular file\n")
            << name;
    }
    struct stat info;
    EXPECT_TRUE(lstat(inFolder("fifo").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(linkText(inFolder("linked.txt")), "fifo");
    // Six entries: ., .., the FIFO, the two links and the target, with no temporary.
    EXPECT_EQ(listFiles(folder, "").size(), 6u) << "., .., the FIFO, the links and the target; no temporary";
    LogWatch log;
    EXPECT_TRUE(PerUserFile(L"regular.txt").isReadable()) << "a link to a regular file is read";
    EXPECT_FALSE(PerUserFile(L"missing.txt").isReadable());
    // A missing file logs nothing at all, not even the not-read entry.
    EXPECT_EQ(log.added(), "") << "a missing file is the normal first start";
}

// A settings file there that the player may not read (mode 000): the read
// says so on standard error, once, and reads as empty; then no save of this
// process replaces the file, under its name or through a link, since what it
// holds was never loaded, and each refused save is said. Other files save as
// before. Root reads every file, so the reading and saving run in a child as
// an ordinary user.
TEST_F(PerUserFileSave, AFileThatCannotBeReadIsSaidAndNeverReplaced) {
    const std::string old = bom + "matchLength:7\r\nscreenShake:0.3\r\n";
    writeFile(inFolder("options.txt"), old);
    ASSERT_EQ(chmod(inFolder("options.txt").c_str(), 0), 0);
    ASSERT_EQ(symlink("options.txt", inFolder("linked.txt").c_str()), 0);
    // Prepares configHome for the ordinary user the child becomes; root could read the mode-000
    // file.
    ASSERT_TRUE(handToOrdinaryUser(configHome));
    struct stat before;
    ASSERT_EQ(stat(inFolder("options.txt").c_str(), &before), 0);
    const std::string saidPath = configHome + "/said.txt";
    // Receives the child's standard error, which is read back after the child ends.
    const int said = open(saidPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(said, 0);
    LogWatch log;
    // The log file exists and has this entry before the fork, so the child's entries land in the
    // same log that LogWatch reads.
    RVT_LOG(L"PerUserFileTest: the log is open before the child runs");
    pid_t child = fork();
    if (child == 0) {
        // Exit code 2 means the redirect or the change of user failed, which the message below
        // tells apart from 1.
        if (dup2(said, 2) < 0 || !becomeOrdinaryUser()) _exit(2);
        bool ok = true;
        // Reads twice with separate objects. The expected output holds a single "Could not read"
        // line, so the second read says nothing. Each read must find the file present, have
        // readLine return true with the line cleared, and set hasFailed.
        for (int read = 0; read < 2; ++read) {
            PerUserFile file(L"options.txt");
            std::wstring line = L"junk";
            const bool there = file.isReadable();
            const bool end = file.readLine(line);
            ok = ok && there && end && line.empty() && file.hasFailed();
        }
        for (const wchar_t* name : {L"options.txt", L"linked.txt", L"keyconfig.txt"}) {
            PerUserFile file(name);
            file.write(L"screenShake:0.2\n");
            const bool saved = file.close();
            // Only keyconfig.txt may save. options.txt is refused both by name and through
            // linked.txt.
            ok = ok && saved == (std::wstring(name) == L"keyconfig.txt");
        }
        _exit(ok ? 0 : 1);
    }
    // The parent's copy of the descriptor is closed; only the child wrote through it.
    close(said);
    ASSERT_GT(child, 0) << "fork failed: " << std::strerror(errno);
    const int status = waitForChild(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become the ordinary user; 1: a result differs";
    const std::string refused = ": It could not be read (Permission denied), so it is kept\n";
    // One read message, then one refusal per refused name, naming linked.txt as given rather than
    // its target.
    EXPECT_EQ(readFile(saidPath), "Vyrant Quorrel: Could not read " + inFolder("options.txt") +
                                      ": Permission denied\n"
                                      "Vyrant Quorrel: Could not save " + inFolder("options.txt") + refused +
                                      "Vyrant Quorrel: Could not save " + inFolder("linked.txt") + refused);
    EXPECT_TRUE(log.saw("PerUserFile: Could not read file, it will not be replaced: ")) << log.added();
    struct stat after;
    ASSERT_EQ(stat(inFolder("options.txt").c_str(), &after), 0);
    // The same inode means the file was not renamed over.
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    ASSERT_EQ(chmod(inFolder("options.txt").c_str(), 0600), 0) << "for a test that does not run as root";
    EXPECT_EQ(readFile(inFolder("options.txt")), old);
    EXPECT_EQ(linkText(inFolder("linked.txt")), "options.txt");
    EXPECT_EQ(readFile(inFolder("keyconfig.txt")), bom + "screenShake:0.2\r\n");
    // Five entries: ., .., options.txt, keyconfig.txt and the link, with no temporary.
    EXPECT_EQ(listFiles(folder, "").size(), 5u) << "., .., the two files and the link; no temporary";
}
