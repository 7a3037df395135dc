// The text-file format byte for byte, the reading rules, failures, the
// replace-on-close write and the converters.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "HelperTestUtil.h"
#include "helper/UTF8File.h"

using namespace vqtest;

namespace {
const std::string bom = "\xEF\xBB\xBF";

// Every (line, end) pair readLine gives for a file of these bytes, up to and
// including the first end.
std::vector<std::pair<std::wstring, bool>> readAll(const std::string& bytes, size_t limit = 1000) {
    FilePath path = tempFolder("read").join(L"f.txt");
    writeFile(path.toSystemPath(), bytes);
    UTF8File file(path);
    std::vector<std::pair<std::wstring, bool>> lines;
    while (lines.size() < limit) {
        std::wstring line = L"junk";
        bool end = file.readLine(line);
        lines.emplace_back(line, end);
        if (end) break;
    }
    return lines;
}

using Lines = std::vector<std::pair<std::wstring, bool>>;
}  // namespace

// [SECTION] Writing

TEST(UTF8FileWrite, ByteOrderMarkAndCrLf) {
    FilePath path = tempFolder("write").join(L"out.txt");
    {
        UTF8File file(path);
        file.write(L"a\nb");
    }
    EXPECT_EQ(readFile(path.toSystemPath()), "\xEF\xBB\xBF" "a\r\nb");
}

TEST(UTF8FileWrite, WritesAppendAndConvertToUtf8) {
    FilePath path = tempFolder("write").join(L"out.txt");
    {
        UTF8File file(path);
        file.write(L"h\u00E9");
        file.write(L" \U0001F600\n\n");
        file.write(std::wstring(L"x\0y", 3));
    }
    EXPECT_EQ(readFile(path.toSystemPath()),
              bom + "h\xC3\xA9 \xF0\x9F\x98\x80\r\n\r\nx" + std::string("\0y", 2));
}

TEST(UTF8FileWrite, EmptyTextCreatesFileWithMarkOnlyAndLogs) {
    LogWatch log;
    FilePath path = tempFolder("write").join(L"empty.txt");
    {
        UTF8File file(path);
        file.write(L"");
    }
    EXPECT_EQ(readFile(path.toSystemPath()), bom);
    EXPECT_TRUE(log.saw("UTF8File: wstringToChar(); string is empty\r\n"));
}

TEST(UTF8FileWrite, ExistingFileIsTruncated) {
    FilePath path = tempFolder("write").join(L"old.txt");
    writeFile(path.toSystemPath(), "a much longer old content");
    {
        UTF8File file(path);
        file.write(L"new");
    }
    EXPECT_EQ(readFile(path.toSystemPath()), bom + "new");
}

TEST(UTF8FileWrite, FlushPutsTextOnDiskBeforeClose) {
    FilePath path = tempFolder("write").join(L"flushed.txt");
    UTF8File file(path);
    file.write(L"entry\n", true);
    EXPECT_EQ(readFile(path.toSystemPath()), bom + "entry\r\n");
}

TEST(UTF8FileWrite, MissingParentFolderIsCreatedOneLevel) {
    LogWatch log;
    FilePath root = tempFolder("parent");
    FilePath path = root.join(L"Vyrant Quorrel").join(L"x.txt");
    {
        UTF8File file(path);
        file.write(L"x");
        EXPECT_FALSE(file.hasFailed());
    }
    EXPECT_EQ(readFile(path.toSystemPath()), bom + "x");
    EXPECT_TRUE(log.saw("UTF8File: !filePath.getParent().exists()"));
    EXPECT_TRUE(log.saw("UTF8File: Created parent dir: "));
}

TEST(UTF8FileWrite, MissingGrandparentFailsAndLogs) {
    LogWatch log;
    FilePath root = tempFolder("parent");
    FilePath path = root.join(L"a").join(L"b").join(L"x.txt");
    UTF8File file(path);
    file.write(L"x");
    EXPECT_TRUE(file.hasFailed());
    file.write(L"y");
    EXPECT_FALSE(root.join(L"a").exists());
    EXPECT_TRUE(log.saw("UTF8File: checkParentDir() could not create parent dir: "));
    std::string wide;
    UTF8File::wstringToChar(path.str(), wide);
    EXPECT_TRUE(log.saw("UTF8File: Could not open file: " + wide + "\r\n"));
    EXPECT_FALSE(file.close());
}

TEST(UTF8FileWrite, EmptyPathFails) {
    LogWatch log;
    UTF8File file;
    file.write(L"x");
    EXPECT_TRUE(file.hasFailed());
    EXPECT_TRUE(log.saw("UTF8File: initStream(), filePath is empty"));
    std::wstring line = L"junk";
    EXPECT_TRUE(file.readLine(line));
    EXPECT_EQ(line, L"");
}

TEST(UTF8FileWrite, NonAsciiPathReachesFileSystemAsUtf8) {
    FilePath dir = tempFolder("utf8path");
    FilePath path = dir.join(L"gr\u00FC\u00DFe \u65E5.txt");
    {
        UTF8File file(path);
        file.write(L"x");
    }
    EXPECT_TRUE(fileExists(dir.toSystemPath() + "/gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5.txt"));
}

TEST(UTF8FileWrite, SecondPathLogsAndOpenFileStaysOnOldPath) {
    LogWatch log;
    FilePath dir = tempFolder("setpath");
    UTF8File file;
    file.setFilePath(dir.join(L"one.txt"));
    EXPECT_EQ(log.added(), "");
    file.write(L"1");
    file.setFilePath(dir.join(L"two.txt"));
    file.write(L"2");
    file.close();
    EXPECT_TRUE(log.saw("UTF8File::setFilePath(): filePath is not empty. Are you sure you haven't already "
                        "started writing to a file?"));
    EXPECT_EQ(readFile(dir.toSystemPath() + "/one.txt"), bom + "12");
    EXPECT_FALSE(fileExists(dir.toSystemPath() + "/two.txt"));
}

TEST(UTF8FileWrite, ModeNeverChanges) {
    FilePath path = tempFolder("mode").join(L"m.txt");
    {
        UTF8File file(path);
        file.write(L"a\n");
        std::wstring line = L"junk";
        EXPECT_TRUE(file.readLine(line)) << "a file open for writing reads nothing";
        EXPECT_EQ(line, L"");
    }
    {
        UTF8File file(path);
        std::wstring line;
        EXPECT_FALSE(file.readLine(line));
        EXPECT_EQ(line, L"a");
        file.write(L"more");
    }
    EXPECT_EQ(readFile(path.toSystemPath()), bom + "a\r\n");
    UTF8File closed(path);
    closed.close();
    closed.write(L"after close");
    EXPECT_EQ(readFile(path.toSystemPath()), bom + "a\r\n") << "a closed file is never reopened";
}

// [SECTION] Reading

TEST(UTF8FileRead, LinesAndEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines expected;
    };
    const Case cases[] = {
        {"mark and CR LF", bom + "a\r\nb\r\n", {{L"a", false}, {L"b", false}, {L"", true}}},
        {"no mark starts at first byte", "abc\r\nd", {{L"abc", false}, {L"d", true}}},
        {"last line without break", bom + "a\r\nlast", {{L"a", false}, {L"last", true}}},
        {"mark only", bom, {{L"", true}}},
        {"bare LF", bom + "a\nb\n", {{L"a", false}, {L"b", false}, {L"", true}}},
        {"CR not before LF stays", bom + "a\rb\r\n", {{L"a\rb", false}, {L"", true}}},
        {"CR CR LF keeps one CR", bom + "a\r\r\n", {{L"a\r", false}, {L"", true}}},
        {"CR at the very end stays", bom + "a\r", {{L"a\r", true}}},
        {"empty lines", bom + "\r\n\r\nx\r\n", {{L"", false}, {L"", false}, {L"x", false}, {L"", true}}},
        {"NUL cuts the line only", bom + std::string("ab\0cd\r\nef\r\n", 11),
         {{L"ab", false}, {L"ef", false}, {L"", true}}},
        {"UTF-8 decoded", bom + "h\xC3\xA9\r\n", {{L"h\u00E9", false}, {L"", true}}},
        {"invalid UTF-8 becomes U+FFFD", bom + "\xFF\xC3(\r\n", {{L"\uFFFD\uFFFD(", false}, {L"", true}}},
        {"three bytes but no mark", "xyz", {{L"xyz", true}}},
    };
    for (const Case& c : cases) EXPECT_EQ(readAll(c.bytes), c.expected) << c.name;
}

TEST(UTF8FileRead, FilesShorterThanThreeBytesCannotBeOpened) {
    for (const std::string& bytes : {std::string(), std::string("a"), std::string("\xEF\xBB")}) {
        LogWatch log;
        FilePath path = tempFolder("short").join(L"s.txt");
        writeFile(path.toSystemPath(), bytes);
        UTF8File file(path);
        std::wstring line = L"junk";
        EXPECT_TRUE(file.readLine(line)) << bytes.size();
        EXPECT_EQ(line, L"");
        EXPECT_TRUE(file.hasFailed());
        EXPECT_TRUE(log.saw("UTF8File: Could not open file: "));
        EXPECT_TRUE(file.readLine(line)) << "stays failed";
    }
}

TEST(UTF8FileRead, MissingFileReadsAsEmptyAndIsNotCreated) {
    FilePath dir = tempFolder("missing");
    FilePath path = dir.join(L"none.txt");
    {
        UTF8File file(path);
        std::wstring line;
        EXPECT_TRUE(file.readLine(line));
        EXPECT_TRUE(file.hasFailed());
    }
    EXPECT_FALSE(path.exists());
}

TEST(UTF8FileRead, LongLinesDeliverTheirFirst16383BytesAndReadingGoesOn) {
    std::string exact(UTF8File::maxLineBytes, 'e');
    std::string longer(3 * UTF8File::maxLineBytes + 5, 'x');
    Lines lines = readAll(bom + exact + "\r\n" + longer + "\r\nok\r\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::make_pair(std::wstring(exact.size(), L'e'), false));
    EXPECT_EQ(lines[1], std::make_pair(std::wstring(UTF8File::maxLineBytes, L'x'), false));
    EXPECT_EQ(lines[2], std::make_pair(std::wstring(L"ok"), false));
    EXPECT_TRUE(lines[3].second);

    Lines unbroken = readAll(std::string(200000, 'z'));
    ASSERT_EQ(unbroken.size(), 1u) << "a file without line breaks ends at its first read";
    EXPECT_EQ(unbroken[0].first.size(), UTF8File::maxLineBytes);
    EXPECT_TRUE(unbroken[0].second);
}

TEST(UTF8FileRead, WrittenTextReadsBack) {
    FilePath path = tempFolder("roundtrip").join(L"r.txt");
    const std::wstring lines[] = {L"key value", L"gr\u00FC\u00DFe \U0001F600", L"", L"tab\there"};
    {
        UTF8File file(path);
        for (const std::wstring& l : lines) file.write(l + L"\n");
    }
    UTF8File file(path);
    for (const std::wstring& expected : lines) {
        std::wstring line;
        EXPECT_FALSE(file.readLine(line));
        EXPECT_EQ(line, expected);
    }
    std::wstring line;
    EXPECT_TRUE(file.readLine(line));
}

// [SECTION] Replace on close

TEST(UTF8FileReplace, OldFileStaysUntilCloseThenIsReplacedWithNoLeftovers) {
    FilePath dir = tempFolder("replace");
    FilePath path = dir.join(L"config.txt");
    writeFile(path.toSystemPath(), bom + "old\r\n");
    {
        UTF8File file(path);
        file.setReplaceOnClose(true);
        file.write(L"new\n", true);
        EXPECT_EQ(readFile(path.toSystemPath()), bom + "old\r\n");
        EXPECT_TRUE(file.close());
        EXPECT_TRUE(file.close()) << "closing again repeats the result";
    }
    EXPECT_EQ(readFile(path.toSystemPath()), bom + "new\r\n");
    EXPECT_EQ(listFiles(dir.toSystemPath(), "config.txt"), std::vector<std::string>{"config.txt"});
}

TEST(UTF8FileReplace, ReplacedFileKeepsItsPermissions) {
    FilePath path = tempFolder("replace").join(L"options.txt");
    writeFile(path.toSystemPath(), bom + "old\r\n");
    ASSERT_EQ(chmod(path.toSystemPath().c_str(), 0600), 0);
    {
        UTF8File file(path);
        file.setReplaceOnClose(true);
        file.write(L"new\n");
    }
    struct stat st;
    ASSERT_EQ(stat(path.toSystemPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(path.toSystemPath()), bom + "new\r\n");
}

TEST(UTF8FileReplace, NewFileAndParentFolderAreCreated) {
    FilePath path = tempFolder("replace").join(L"Vyrant Quorrel").join(L"options.txt");
    {
        UTF8File file(path);
        file.setReplaceOnClose(true);
        file.write(L"a:1\n");
    }
    EXPECT_EQ(readFile(path.toSystemPath()), bom + "a:1\r\n");
}

TEST(UTF8FileReplace, NothingWrittenLeavesDiskUntouched) {
    FilePath dir = tempFolder("replace");
    {
        UTF8File file(dir.join(L"never.txt"));
        file.setReplaceOnClose(true);
        EXPECT_TRUE(file.close());
    }
    EXPECT_TRUE(listFiles(dir.toSystemPath(), "").size() == 2u) << "only . and ..";
}

TEST(UTF8FileReplace, KilledWriterLeavesOldFileWhole) {
    FilePath dir = tempFolder("replace");
    FilePath path = dir.join(L"keyconfig.txt");
    std::string old = bom + "w P1Up\r\n";
    writeFile(path.toSystemPath(), old);
    pid_t child = fork();
    if (child == 0) {
        UTF8File file(path);
        file.setReplaceOnClose(true);
        file.write(L"half of the new", true);
        _exit(0);  // dies before close
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(readFile(path.toSystemPath()), old);

    // Without replace-on-close the same death leaves a truncated file.
    FilePath plain = dir.join(L"plain.txt");
    writeFile(plain.toSystemPath(), old);
    child = fork();
    if (child == 0) {
        UTF8File file(plain);
        file.write(L"half", true);
        _exit(0);
    }
    waitpid(child, &status, 0);
    EXPECT_EQ(readFile(plain.toSystemPath()), bom + "half");
}

TEST(UTF8FileReplace, FullDiskLeavesOldFileUntouched) {
    FilePath dir = tempFolder("replace");
    FilePath path = dir.join(L"options.txt");
    std::string old = bom + "matchLength:5\r\n";
    writeFile(path.toSystemPath(), old);
    pid_t child = fork();
    if (child == 0) {
        // Writes beyond 4 KiB fail as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        UTF8File file(path);
        file.setReplaceOnClose(true);
        for (int i = 0; i < 1000; ++i) file.write(L"someKey:some value that takes room\n");
        _exit(file.close() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "close reports the failed write";
    EXPECT_EQ(readFile(path.toSystemPath()), old);
    EXPECT_EQ(listFiles(dir.toSystemPath(), "options.txt"), std::vector<std::string>{"options.txt"});
}

TEST(UTF8FileReplace, FailedRenameKeepsTargetAndIsLogged) {
    LogWatch log;
    FilePath dir = tempFolder("replace");
    FilePath target = dir.join(L"config.txt");
    ASSERT_TRUE(target.createDirectory());  // something that cannot be replaced by a file
    writeFile(target.join(L"inside").toSystemPath(), "kept");
    UTF8File file(target);
    file.setReplaceOnClose(true);
    file.write(L"x\n");
    EXPECT_FALSE(file.close());
    EXPECT_EQ(readFile(target.join(L"inside").toSystemPath()), "kept");
    EXPECT_EQ(listFiles(dir.toSystemPath(), "config.txt"), std::vector<std::string>{"config.txt"});
    EXPECT_TRUE(log.saw("UTF8File: Could not write file, kept the previous one: "));
}

TEST(UTF8FileReplace, UnreachableFolderFailsWithoutCreatingAnything) {
    FilePath root = tempFolder("replace");
    UTF8File file(root.join(L"gone").join(L"Vyrant Quorrel").join(L"options.txt"));
    file.setReplaceOnClose(true);
    file.write(L"x\n");
    EXPECT_TRUE(file.hasFailed());
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(root.join(L"gone").exists());
}

TEST(UTF8FileReplace, ALinkIsWrittenThroughAndStays) {
    struct Case {
        const char* name;
        const char* link;    // what config/options.txt points to
        const char* target;  // the file that must receive the text, below the case's folder
        const char* hop;     // a second link on the way, or ""
    };
    const Case cases[] = {
        {"relative", "../real/options.txt", "/real/options.txt", ""},
        {"absolute", "", "/real/options.txt", ""},
        {"chain of two", "../real/hop.txt", "/real/options.txt", "/real/hop.txt"},
        {"dangling", "../real/missing.txt", "/real/missing.txt", ""},
    };
    for (const Case& c : cases) {
        const std::string root = makeTempDir("link");
        ASSERT_EQ(mkdir((root + "/config").c_str(), 0777), 0);
        ASSERT_EQ(mkdir((root + "/real").c_str(), 0777), 0);
        if (std::string(c.name) != "dangling") writeFile(root + "/real/options.txt", bom + "old\r\n");
        if (*c.hop) {
            ASSERT_EQ(symlink("options.txt", (root + c.hop).c_str()), 0);
        }
        const std::string link = root + "/config/options.txt";
        const std::string to = *c.link ? std::string(c.link) : root + c.target;
        ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
        {
            UTF8File file(FilePath::fromSystemPath(link));
            file.setReplaceOnClose(true);
            file.write(L"new\n");
            EXPECT_TRUE(file.close()) << c.name;
        }
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": the link stays a link";
        char back[4096] = {};
        ASSERT_GT(readlink(link.c_str(), back, sizeof back - 1), 0);
        EXPECT_EQ(std::string(back), to) << c.name;
        EXPECT_EQ(readFile(root + c.target), bom + "new\r\n") << c.name;
        EXPECT_EQ(listFiles(root + "/config", "options.txt"), std::vector<std::string>{"options.txt"}) << c.name;
        for (const std::string& name : listFiles(root + "/real", ""))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << c.name << ": " << name;
        if (*c.hop) {
            ASSERT_EQ(lstat((root + c.hop).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name;
        }
    }
}

TEST(UTF8FileReplace, TemporariesOfKilledWritersAreRemovedAtTheNextWrite) {
    FilePath dir = tempFolder("stale");
    const std::string folder = dir.toSystemPath() + "/";
    writeFile(folder + "options.txt", bom + "old\r\n");
    // A writer that dies before close leaves its temporary behind.
    pid_t child = fork();
    if (child == 0) {
        UTF8File file(dir.join(L"options.txt"));
        file.setReplaceOnClose(true);
        file.write(L"half", true);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string dead = "options.txt.tmp" + std::to_string(child) + "-0";
    ASSERT_TRUE(fileExists(folder + dead));
    const std::string ownNumber = "options.txt.tmp" + std::to_string(getpid()) + "-3";
    const std::vector<std::string> kept = {
        "options.txt.tmp" + std::to_string(getppid()) + "-0",  // a writer that still runs
        "options.txt.tmp", "options.txt.tmp-1", "options.txt.tmp12", "options.txt.tmp12-", "options.txt.tmp12-1x",
        "options.txt.tmp1234567890123-0", "keyconfig.txt.tmp" + std::to_string(child) + "-0"};
    writeFile(folder + ownNumber, "left by an earlier process with this number");
    for (const std::string& name : kept) writeFile(folder + name, "not ours to remove");
    {
        UTF8File file(dir.join(L"options.txt"));
        file.setReplaceOnClose(true);
        file.write(L"new\n");
        EXPECT_TRUE(file.close());
    }
    EXPECT_EQ(readFile(folder + "options.txt"), bom + "new\r\n");
    EXPECT_FALSE(fileExists(folder + dead));
    EXPECT_FALSE(fileExists(folder + ownNumber));
    for (const std::string& name : kept) EXPECT_EQ(readFile(folder + name), "not ours to remove") << name;
}

// [SECTION] Conversions

TEST(UTF8FileConvert, RoundTripOfEveryKindOfCharacter) {
    const std::wstring texts[] = {L"plain", L"\u00E9\u00DF", L"\u65E5\u672C", L"\U0001F600\U0010FFFF",
                                  std::wstring(L"nul\0inside", 10)};
    for (const std::wstring& t : texts) {
        std::string bytes;
        UTF8File::wstringToChar(t, bytes);
        std::wstring back;
        UTF8File::charToWstring(bytes, back);
        EXPECT_EQ(back, t.substr(0, t.find(L'\0')));
    }
    std::string bytes;
    UTF8File::wstringToChar(std::wstring(L"a\0b", 3), bytes);
    EXPECT_EQ(bytes, std::string("a\0b", 3)) << "NUL characters are kept";
}

TEST(UTF8FileConvert, EncodingIsExact) {
    std::string bytes;
    UTF8File::wstringToChar(L"\u007F\u0080\u07FF\u0800\uFFFF\U00010000", bytes);
    EXPECT_EQ(bytes, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80");
    UTF8File::wstringToChar(std::wstring(1, static_cast<wchar_t>(0xD800)), bytes);
    EXPECT_EQ(bytes, "\xEF\xBF\xBD") << "a lone surrogate becomes U+FFFD";
}

TEST(UTF8FileConvert, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"\xC0\xAF", L"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xE6\x97", L"\uFFFD\uFFFD"},          // cut short
        {"\x80x", L"\uFFFDx"},                  // stray continuation byte
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {std::string("ok\0\xFF", 4), L"ok"},    // stops at the first NUL
    };
    for (const Case& c : cases) {
        std::wstring out = L"junk";
        UTF8File::charToWstring(c.bytes, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(UTF8FileConvert, EmptyTextLeavesOutputAndLogsUnlessQuiet) {
    LogWatch log;
    std::string out = "kept";
    UTF8File::wstringToChar(L"", out, true);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(log.added(), "");
    UTF8File::wstringToChar(L"", out);
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(log.saw("UTF8File: wstringToChar(); string is empty"));
    std::wstring wide = L"junk";
    UTF8File::charToWstring("", wide);
    EXPECT_EQ(wide, L"");
}
