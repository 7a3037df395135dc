// The text-file format byte for byte, the reading rules, failures and the
// converters.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "FifoWatch.h"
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

// A FIFO without a writer would block the open for good: it is not opened,
// named directly or through a link; nor is a folder.
TEST(UTF8FileRead, AFifoOrAFolderIsNotOpenedAndReadsAsAFailedOpen) {
    const FilePath dir = tempFolder("special");
    const std::string fifo = dir.join(L"fifo.txt").toSystemPath();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo.txt", (dir.toSystemPath() + "/link.txt").c_str()), 0);
    ASSERT_TRUE(dir.join(L"folder").createDirectory());
    for (const wchar_t* name : {L"fifo.txt", L"link.txt", L"folder"}) {
        LogWatch log;
        UTF8File file(dir.join(name));
        std::wstring line = L"junk";
        FifoWatch watch(fifo);
        EXPECT_TRUE(file.readLine(line));
        EXPECT_EQ(watch.finish(), 0) << "the FIFO was opened for reading";
        EXPECT_EQ(line, L"");
        EXPECT_TRUE(file.hasFailed());
        std::string wide;
        UTF8File::wstringToChar(dir.join(name).str(), wide);
        EXPECT_TRUE(log.saw("UTF8File: Not a regular file: " + wide + "\r\n")) << log.added();
        EXPECT_TRUE(log.saw("UTF8File: Could not open file: " + wide + "\r\n"));
    }
    struct stat info;
    EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

// Writing goes only to a regular file or through a link to one: opening a
// FIFO for writing would wait for a reader for good. Here a reader holds the
// FIFO open, so that an open that waits would not hang the test but would
// send the text into the FIFO.
TEST(UTF8FileWrite, OnlyARegularFileIsWrittenNamedDirectlyOrThroughALink) {
    const FilePath dir = tempFolder("write-special");
    const std::string folder = dir.toSystemPath();
    const std::string fifo = folder + "/fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo.txt", (folder + "/to-fifo.txt").c_str()), 0);
    writeFile(folder + "/target.txt", "old text, longer than the new");
    ASSERT_EQ(symlink("target.txt", (folder + "/to-target.txt").c_str()), 0);
    ASSERT_TRUE(dir.join(L"folder").createDirectory());
    struct Case {
        const wchar_t* name;
        bool written;
    };
    for (const Case& c : {Case{L"fifo.txt", false}, Case{L"to-fifo.txt", false}, Case{L"folder", false},
                          Case{L"to-target.txt", true}}) {
        LogWatch log;
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        {
            UTF8File file(dir.join(c.name));
            file.write(L"new\n", true);
            EXPECT_EQ(file.hasFailed(), !c.written) << c.name;
            EXPECT_EQ(file.close(), c.written) << c.name;
        }
        char got[64];
        EXPECT_LE(read(reader, got, sizeof got), 0) << c.name << ": text went into the FIFO";
        close(reader);
        std::string wide;
        UTF8File::wstringToChar(dir.join(c.name).str(), wide);
        EXPECT_EQ(log.saw("UTF8File: Not a regular file: " + wide + "\r\n"), !c.written) << c.name << log.added();
    }
    struct stat info;
    EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(lstat((folder + "/to-target.txt").c_str(), &info) == 0 && S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(folder + "/target.txt"), bom + "new\r\n");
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

// What the system hands over survives the trip back byte for byte, whatever
// it holds; text files keep U+FFFD for the same bytes.
TEST(UTF8FileConvert, SystemTextSurvivesTheTripByteForByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    };
    const Case cases[] = {
        {"Latin-1", "j\xF6rg", L"j\xDCF6rg"},
        {"lone continuation byte", "a\x80z", L"a\xDC80z"},
        {"overlong slash", "\xC0\xAF", L"\xDCC0\xDCAF"},
        {"encoded surrogate", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
        {"an escape's own UTF-8", "\xED\xB3\xB6", L"\xDCED\xDCB3\xDCB6"},
        {"cut short", "\xE6\x97", L"\xDCE6\xDC97"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},
        {"valid UTF-8", "gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", L"gr\u00FC\u00DF" L"e \U0001F600"},
        {"backslash is plain text here", "we\\ird", L"we\\ird"},
    };
    for (const Case& c : cases) {
        std::wstring wide = L"junk";
        UTF8File::systemToWstring(c.bytes, wide);
        EXPECT_EQ(wide, c.wide) << c.name;
        std::string back = "junk";
        UTF8File::wstringToSystem(wide, back);
        EXPECT_EQ(back, c.bytes) << c.name;
        // A text file reads the same bytes with U+FFFD for each escape.
        std::wstring text, expected = c.wide;
        UTF8File::charToWstring(c.bytes, text);
        for (wchar_t& ch : expected)
            if (ch >= 0xDC80 && ch <= 0xDCFF) ch = L'\xFFFD';
        EXPECT_EQ(text, expected) << c.name;
    }
    // Every string of two bytes other than NUL.
    int broken = 0;
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
            std::wstring wide;
            UTF8File::systemToWstring(bytes, wide);
            std::string back;
            UTF8File::wstringToSystem(wide, back);
            if (back != bytes) ++broken;
        }
    }
    EXPECT_EQ(broken, 0);
    // A text file never receives the escaped bytes themselves.
    std::string text;
    UTF8File::wstringToChar(L"j\xDCF6rg", text);
    EXPECT_EQ(text, "j\xEF\xBF\xBDrg");
}
