// Paths with backslashes, file-system queries and the standard folders.
#include <gtest/gtest.h>

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "HelperTestUtil.h"
#include "helper/FilePath.h"
#include "helper/UTF8File.h"

using namespace vqtest;

// Pairs an input path with the text a FilePath method is expected to return for it.
struct TextCase {
    const wchar_t* path;
    const wchar_t* expected;
};

TEST(FilePathText, JoinAlwaysAddsOneBackslash) {
    // join appends a backslash without looking at either side. A trailing backslash therefore
    // doubles, an empty base gives a leading one, and an empty name leaves a trailing one.
    EXPECT_EQ(FilePath(L"C:\\a").join(L"b").str(), L"C:\\a\\b");
    EXPECT_EQ(FilePath(L"C:\\a\\").join(L"b").str(), L"C:\\a\\\\b");
    EXPECT_EQ(FilePath().join(L"b").str(), L"\\b");
    EXPECT_EQ(FilePath(L"a").join(L"").str(), L"a\\");
}

TEST(FilePathText, ParentAndFileName) {
    // The parent is the text before the last backslash. Without a backslash the path comes back
    // unchanged, "\top" gives an empty path, and a trailing backslash only removes itself.
    const TextCase parents[] = {{L"C:\\a\\b.txt", L"C:\\a"}, {L"b.txt", L"b.txt"},
                                {L"\\top", L""}, {L"a\\b\\", L"a\\b"}, {L"", L""}};
    for (const TextCase& c : parents) EXPECT_EQ(FilePath(c.path).getParent().str(), c.expected) << c.path;
    // The file name is the text after the last backslash, so a trailing backslash gives an empty
    // name. A forward slash is no separator.
    const TextCase names[] = {{L"C:\\a\\b.txt", L"b.txt"}, {L"b.txt", L"b.txt"}, {L"a\\b\\", L""},
                              {L"a/b", L"a/b"}};
    for (const TextCase& c : names) EXPECT_EQ(FilePath(c.path).getFileName(), c.expected) << c.path;
}

TEST(FilePathText, NameWithoutExtension) {
    // The extension is cut at the name's last dot only. The dot in "img.d" is ignored, "x." gives
    // "x" and ".hidden" gives "".
    const TextCase cases[] = {{L"C:\\img\\a.b.png", L"a.b"}, {L"C:\\img\\readme", L"readme"},
                              {L"C:\\img.d\\readme", L"readme"}, {L"x.", L"x"}, {L".hidden", L""}};
    for (const TextCase& c : cases) EXPECT_EQ(FilePath(c.path).getNameWithoutExtension(), c.expected) << c.path;
}

// For paths that do not exist, getExtension takes the text after the whole path's last dot.
// "C:\snd.dir\hit" gives "dir\hit", and with no dot the whole path comes back. Its isDirectory
// check logs the missing file.
TEST(FilePathText, ExtensionOfMissingPathsIsTextAfterLastDotAndLogs) {
    LogWatch log;
    const TextCase cases[] = {{L"C:\\snd\\hit.ogg", L"ogg"}, {L"C:\\snd.dir\\hit", L"dir\\hit"},
                              {L"C:\\snd\\hit", L"C:\\snd\\hit"}};
    for (const TextCase& c : cases) EXPECT_EQ(FilePath(c.path).getExtension(), c.expected) << c.path;
    EXPECT_TRUE(log.saw("FilePath::isDirectory() error: No such file or directory"));
    // An empty path gives an empty extension.
    EXPECT_EQ(FilePath().getExtension(), L"");
}

TEST(FilePathText, ExtensionOfExistingFolderIsEmptyOfFileIsItsExtension) {
    // An existing folder has no extension even with a dot in its name. A file in it keeps its own
    // extension.
    FilePath dir = tempFolder("ext").join(L"pack.d");
    ASSERT_TRUE(dir.createDirectory());
    EXPECT_EQ(dir.getExtension(), L"");
    writeFile(dir.join(L"x.ogg").toSystemPath(), "x");
    EXPECT_EQ(dir.join(L"x.ogg").getExtension(), L"ogg");
}

TEST(FilePathSystem, SystemPathUsesSlashesAndUtf8) {
    // toSystemPath turns backslashes into slashes and wide text into UTF-8. fromSystemPath
    // reverses both, and empty maps to empty.
    FilePath p(L"\\tmp\\gr\u00FC\u00DFe\\a.txt");
    EXPECT_EQ(p.toSystemPath(), "/tmp/gr\xC3\xBC\xC3\x9F" "e/a.txt");
    EXPECT_EQ(FilePath::fromSystemPath("/tmp/gr\xC3\xBC\xC3\x9F" "e/a.txt"), p);
    EXPECT_EQ(FilePath().toSystemPath(), "");
}

// Names a Linux folder may have: the path read from the system names the same
// file when it goes back, and a backslash inside a name is no separator.
TEST(FilePathSystem, SystemNamesSurviveTheTripAndABackslashInANameIsNoSeparator) {
    struct Case {
        const char* name;
        std::string bytes;  // one name
        std::wstring wide;  // as a FilePath holds it
    };
    // Each byte that is not valid UTF-8 becomes the wide character 0xDC00 plus that byte, for
    // example 0xF6 becoming 0xDCF6. A byte backslash becomes 0xF05C, and the UTF-8 bytes of 0xF05C
    // are themselves escaped byte by byte. This keeps every mapping reversible.
    const Case cases[] = {
        {"Latin-1", "j\xF6rg", L"j\xDCF6rg"},
        {"lone continuation byte", "a\x80z", L"a\xDC80z"},
        {"overlong slash", "ov\xC0\xAF" "er", L"ov\xDCC0\xDCAF" L"er"},
        {"backslash", "we\\ird", L"we\xF05Cird"},
        {"Latin-1 and backslash", "j\xF6\\rg", L"j\xDCF6\xF05Crg"},
        {"the backslash's stand-in as UTF-8", "\xEF\x81\x9C", L"\xDCEF\xDC81\xDC9C"},
        {"valid UTF-8", "gr\xC3\xBC\xC3\x9F" "e", L"gr\u00FC\u00DF" L"e"},
    };
    const FilePath root = tempFolder("names");
    for (const Case& c : cases) {
        const std::string system = root.toSystemPath() + "/" + c.bytes;
        const FilePath path = FilePath::fromSystemPath(system + "/file.txt");
        // The name read from the system equals the same name joined as wide text.
        EXPECT_EQ(path, root.join(c.wide).join(L"file.txt")) << c.name;
        // Converting back must give the original bytes, or the file could not be found again.
        EXPECT_EQ(path.toSystemPath(), system + "/file.txt") << c.name;
        EXPECT_EQ(path.getParent().getFileName(), c.wide) << c.name;
        // On disk: made, found, listed and written by these names only.
        ASSERT_TRUE(path.getParent().createDirectory()) << c.name;
        EXPECT_TRUE(fileExists(system)) << c.name;
        {
            // The file is scoped so it is closed, and its content written, before it is read back.
            UTF8File file(path);
            file.write(L"x");
        }
        EXPECT_EQ(readFile(system + "/file.txt"), "\xEF\xBB\xBFx") << c.name;
        EXPECT_TRUE(path.isRegularFile()) << c.name;
        // Listing the folder returns exactly the written file, under the same path.
        EXPECT_EQ(path.getParent().getNumChildren(), 1) << c.name;
        EXPECT_EQ(path.getParent().getChild(0), path) << c.name;
    }
    // If any name had been changed on the way to disk, the root would hold an extra child.
    EXPECT_EQ(root.getNumChildren(), static_cast<int>(sizeof cases / sizeof cases[0]))
        << "nothing made beside the named folders";
    // The backslash character becomes a slash, while systemBackslash becomes a byte backslash
    // inside the name.
    EXPECT_EQ(FilePath(std::wstring(L"a\\") + FilePath::systemBackslash + L"b").toSystemPath(), "a/\\b");
}

// The standard folders come from the environment and the executable's link
// under whatever names they have.
TEST(FilePathFolders, StandardFoldersKeepTheirNamesByteForByte) {
    for (const std::string name : {"j\xF6rg", "a\x80z", "ov\xC0\xAF" "er", "we\\ird", "j\xF6\\rg"}) {
        const std::string base = "/tmp/" + name;
        ScopedEnv home("HOME", base.c_str());
        {
            // An empty XDG_CONFIG_HOME and an unset XDG_DATA_HOME both fall back to folders below
            // HOME.
            ScopedEnv config("XDG_CONFIG_HOME", "");
            ScopedEnv data("XDG_DATA_HOME", nullptr);
            EXPECT_EQ(FilePath::getHomeDir().toSystemPath(), base);
            EXPECT_EQ(FilePath::getAppDataDir().toSystemPath(), base + "/.config");
            EXPECT_EQ(FilePath::getSystemFontDirs().at(0).toSystemPath(), base + "/.local/share/fonts");
        }
        ScopedEnv config("XDG_CONFIG_HOME", (base + "/c").c_str());
        ScopedEnv data("XDG_DATA_HOME", (base + "/d").c_str());
        EXPECT_EQ(FilePath::getAppDataDir().toSystemPath(), base + "/c");
        EXPECT_EQ(FilePath::getSystemFontDirs().at(0).toSystemPath(), base + "/d/fonts");
        // A byte backslash in HOME is not held as a real backslash, so the last name cannot split.
        EXPECT_EQ(FilePath::getHomeDir().getFileName().find(L'\\'), std::wstring::npos);
    }
}

// An empty path answers every query with false or 0 and logs nothing.
TEST(FilePathSystem, EmptyPathIsNeitherThereNorAFolderAndLogsNothing) {
    LogWatch log;
    EXPECT_FALSE(FilePath().exists());
    EXPECT_FALSE(FilePath().isDirectory());
    EXPECT_FALSE(FilePath().createDirectory());
    EXPECT_EQ(FilePath().getNumChildren(), 0);
    EXPECT_EQ(log.added(), "");
}

TEST(FilePathSystem, ExistsIsDirectoryAndCreateDirectory) {
    FilePath root = tempFolder("fs");
    FilePath sub = root.join(L"sub");
    EXPECT_FALSE(sub.exists());
    EXPECT_TRUE(sub.createDirectory());
    EXPECT_TRUE(sub.exists());
    EXPECT_TRUE(sub.isDirectory());
    // createDirectory fails when the folder exists, when its parent is missing, and below a
    // regular file.
    EXPECT_FALSE(sub.createDirectory()) << "exists already";
    EXPECT_FALSE(root.join(L"missing").join(L"deeper").createDirectory()) << "one level only";
    EXPECT_FALSE(root.join(L"missing").exists());

    FilePath file = root.join(L"f.txt");
    writeFile(file.toSystemPath(), "x");
    EXPECT_TRUE(file.exists());
    EXPECT_FALSE(file.isDirectory());
    EXPECT_FALSE(file.join(L"inside").createDirectory());
}

TEST(FilePathSystem, ChildrenAreListedByIndex) {
    FilePath dir = tempFolder("children");
    writeFile(dir.join(L"a").toSystemPath(), "1");
    writeFile(dir.join(L"b").toSystemPath(), "2");
    EXPECT_EQ(dir.getNumChildren(), 2);
    std::set<std::wstring> seen;
    // Children come in no given order, so they are compared as a set. An index out of range gives
    // an empty path, as does an empty folder.
    for (int i = 0; i < 2; ++i) seen.insert(dir.getChild(i).str());
    EXPECT_EQ(seen, (std::set<std::wstring>{dir.join(L"a").str(), dir.join(L"b").str()}));
    EXPECT_TRUE(dir.getChild(2).empty());
    EXPECT_TRUE(dir.getChild(-1).empty());
    EXPECT_TRUE(tempFolder("none").getChild(0).empty());

    LogWatch log;
    // A file and a missing path have no children. Their isDirectory check logs an error.
    EXPECT_EQ(dir.join(L"a").getNumChildren(), 0) << "a file has no children";
    EXPECT_EQ(dir.join(L"zz").getNumChildren(), 0);
    EXPECT_TRUE(log.saw("FilePath::isDirectory() error: "));
}

TEST(FilePathFolders, HomeFromEnvironmentElsePasswordDatabase) {
    {
        ScopedEnv home("HOME", "/tmp/some home");
        // HOME is taken as given, blanks included.
        EXPECT_EQ(FilePath::getHomeDir().str(), L"\\tmp\\some home");
    }
    {
        // With HOME unset, the password database entry of the current user is used.
        ScopedEnv home("HOME", nullptr);
        const passwd* entry = getpwuid(getuid());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(FilePath::getHomeDir(), FilePath::fromSystemPath(entry->pw_dir));
    }
    ScopedEnv home("HOME", "");
    // An empty HOME also falls back to the password database.
    EXPECT_FALSE(FilePath::getHomeDir().empty()) << "an empty HOME falls back to the password database";
}

TEST(FilePathFolders, AppDataFollowsXdgConfigHomeAndALookupCreatesNothing) {
    const std::string root = makeTempDir("appdata");
    const FilePath base = FilePath::fromSystemPath(root);
    ScopedEnv home("HOME", (root + "/h").c_str());
    {
        ScopedEnv config("XDG_CONFIG_HOME", (root + "/cfg/dir").c_str());
        EXPECT_EQ(FilePath::getAppDataDir(), base.join(L"cfg").join(L"dir"));
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "");
        EXPECT_EQ(FilePath::getAppDataDir(), base.join(L"h").join(L".config"));
    }
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(FilePath::getAppDataDir(), base.join(L"h").join(L".config"));
    // Looking up the folders creates nothing on disk.
    EXPECT_FALSE(fileExists(root + "/h")) << "a lookup makes no folder";
    EXPECT_FALSE(fileExists(root + "/cfg"));
}

TEST(FilePathFolders, CreatingTheAppDataFolderMakesOnePrivateLevelOnly) {
    struct Case {
        const char* name;
        const char* config;    // XDG_CONFIG_HOME below the case's folder
        const char* prepare;   // folder made first (mode 0755), or ""
        bool made;
        const char* absent;    // what must not exist afterwards, or ""
    };
    // Only the last level is made, with mode 0700. A folder that is already there counts as made
    // and keeps mode 0755. A missing parent makes the call fail and log, and nothing is created.
    const Case cases[] = {
        {"missing, parent there", "/cfg", "", true, ""},
        {"there already", "/cfg", "/cfg", true, ""},
        {"parent missing", "/no/cfg", "", false, "/no"},
        {"grandparent missing", "/no/such/cfg", "", false, "/no"},
    };
    for (const Case& c : cases) {
        const std::string root = makeTempDir("appdata-make");
        if (*c.prepare) {
            ASSERT_EQ(mkdir((root + c.prepare).c_str(), 0755), 0);
        }
        ScopedEnv config("XDG_CONFIG_HOME", (root + c.config).c_str());
        LogWatch log;
        EXPECT_EQ(FilePath::createAppDataDir(), c.made) << c.name;
        struct stat st;
        if (c.made) {
            ASSERT_EQ(stat((root + c.config).c_str(), &st), 0) << c.name;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
            EXPECT_EQ(st.st_mode & 0777, *c.prepare ? 0755u : 0700u) << c.name << ": a present folder is left as it is";
            EXPECT_EQ(log.added(), "") << c.name;
        } else {
            EXPECT_FALSE(fileExists(root + c.absent)) << c.name;
            EXPECT_TRUE(log.saw("FilePath: Could not create the per-user folder ")) << c.name;
        }
    }
}

// Libraries find per-user folders of their own (Mesa its shader cache, the
// audio libraries their runtime files), some through the password database
// rather than HOME: every such variable must point into the run's folder.
TEST(FilePathFolders, TestsRunWithEveryPerUserFolderInTheirTemporaryRoot) {
    // The temporary root is testHome up to and including its last slash. Requiring more than one
    // character stops a root of "/" from letting every prefix check pass.
    const std::string root = testHome().substr(0, testHome().rfind('/') + 1);
    ASSERT_GT(root.size(), 1u) << root;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(std::string(value).compare(0, root.size(), root), 0) << name << "=" << value;
    }
}

TEST(FilePathFolders, FontFolderFollowsXdgDataHome) {
    ScopedEnv home("HOME", "/h");
    {
        ScopedEnv data("XDG_DATA_HOME", "/d");
        ASSERT_EQ(FilePath::getSystemFontDirs().size(), 1u);
        EXPECT_EQ(FilePath::getSystemFontDirs()[0].str(), L"\\d\\fonts");
    }
    ScopedEnv data("XDG_DATA_HOME", "");
    ASSERT_EQ(FilePath::getSystemFontDirs().size(), 1u);
    EXPECT_EQ(FilePath::getSystemFontDirs()[0].str(), L"\\h\\.local\\share\\fonts");
}

// A relative base folder would depend on the working folder: it is invalid
// and the default is used.
TEST(FilePathFolders, RelativeXdgFoldersAreIgnored) {
    ScopedEnv home("HOME", "/h");
    // Relative values are ignored, and so is "~/cfg", which is not expanded.
    for (const char* relative : {"cfg", "./cfg", "../cfg", "~/cfg"}) {
        ScopedEnv config("XDG_CONFIG_HOME", relative);
        ScopedEnv data("XDG_DATA_HOME", relative);
        EXPECT_EQ(FilePath::getAppDataDir().str(), L"\\h\\.config") << relative;
        ASSERT_EQ(FilePath::getSystemFontDirs().size(), 1u);
        EXPECT_EQ(FilePath::getSystemFontDirs()[0].str(), L"\\h\\.local\\share\\fonts") << relative;
    }
}

TEST(FilePathFolders, ExeDirHoldsThisExecutable) {
    FilePath dir = FilePath::getExeDir();
    ASSERT_FALSE(dir.empty());
    // The executable's folder is absolute, so it starts with a backslash.
    EXPECT_EQ(dir.str()[0], L'\\');
    std::wstring name;
    // program_invocation_short_name is glibc's name of the running program. It is converted to
    // wide text so it can be joined.
    UTF8File::charToWstring(program_invocation_short_name, name);
    EXPECT_TRUE(dir.join(name).exists()) << dir.toSystemPath();
    EXPECT_TRUE(dir.isDirectory());
}
