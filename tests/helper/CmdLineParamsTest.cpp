// Parsing, the handler calls, config.txt byte for byte and the usage text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "FifoWatch.h"
#include "HelperTestUtil.h"
#include "helper/ApplicationName.h"
#include "helper/CmdLineParams.h"

using namespace vqtest;

namespace {
// Every config.txt written here starts with these UTF-8 byte order mark bytes. The bare LF case in
// StoredLineRules shows that a file without them is still read.
const std::string bom = "\xEF\xBB\xBF";
// Expected bytes after a first start with no arguments. There is one CRLF line per registered
// parameter, sorted by short name. Valued parameters keep their defaults, drawer's empty default
// is written as 0, and every flag is 0.
const std::string firstStartFile =
    bom + "-a Default\r\n-d 0\r\n-debug 0\r\n-h -1\r\n-help 0\r\n-m 0\r\n-w -1\r\n-win 0\r\n";

using Calls = std::vector<std::pair<std::wstring, std::wstring>>;

// Keeps every handler call in order, so a test can compare both the values and the sequence in
// which parse delivers them.
struct Recorder : CmdLineCallback {
    Calls calls;
    void handleParam(const std::wstring& name, const std::wstring& value) override {
        calls.emplace_back(name, value);
    }
};

// Each test gets its own per-user folder.
class CmdLine : public ::testing::Test {
protected:
    // Each fixture gets a fresh folder, and XDG_CONFIG_HOME points at it for the test's lifetime.
    // A config.txt written by one test is therefore never seen by another.
    std::string configHome = makeTempDir("config");
    ScopedEnv env{"XDG_CONFIG_HOME", configHome.c_str()};
    std::string configPath = configHome + "/Vyrant Quorrel/config.txt";

    // Writes the bytes unchanged. The application folder is made first, because createDirectory
    // makes only one level.
    void storeConfig(const std::string& bytes) {
        FilePath(FilePath::fromSystemPath(configHome).join(applicationName)).createDirectory();
        writeFile(configPath, bytes);
    }

    // Registers the game's eight parameters, as the application does, and
    // parses; returns the calls of their handler. Usage text is captured.
    Calls start(const std::vector<std::wstring>& args, std::wstring* usage = nullptr) {
        Recorder recorder;
        CmdLineParams params(args);
        // Arguments in order: the name the handler receives, the long form, the short form,
        // whether a value follows, the default, and the handler.
        params.addParam(L"width", L"--width", L"-w", true, L"-1", &recorder);
        params.addParam(L"height", L"--height", L"-h", true, L"-1", &recorder);
        params.addParam(L"window", L"--window", L"-win", false, L"", &recorder);
        params.addParam(L"mute", L"--mute", L"-m", false, L"", &recorder);
        params.addParam(L"drawer", L"--drawer", L"-d", true, L"", &recorder);
        params.addParam(L"audioAPI", L"--audio-api", L"-a", true, L"Default", &recorder);
        params.addParam(L"debug", L"--debug", L"-debug", false, L"", &recorder);
        params.addParam(L"help", L"--help", L"-help", false, L"", &recorder);
        std::wostringstream captured;
        // Sends std::wcout into a buffer so the usage text printed by parse can be compared. The
        // old buffer is put back right after parse, before any assertion could print.
        std::wstreambuf* old = std::wcout.rdbuf(captured.rdbuf());
        params.parse();
        std::wcout.rdbuf(old);
        if (usage) *usage = captured.str();
        return recorder.calls;
    }
};
}  // namespace

// [SECTION] First start

TEST_F(CmdLine, FirstStartWithoutArgumentsCallsNothingAndWritesEightLines) {
    // No handler is called, yet the file is written with all defaults.
    EXPECT_EQ(start({}), Calls{});
    EXPECT_EQ(readFile(configPath), firstStartFile);
}

TEST_F(CmdLine, FirstStartStoresTheGivenValues) {
    // "stray" matches nothing and is ignored. The calls follow registration order, as the
    // -debug/-m case below confirms.
    Calls calls = start({L"--width", L"800", L"--window", L"-a", L"Windows WASAPI", L"stray"});
    EXPECT_EQ(calls, (Calls{{L"width", L"800"}, {L"window", L""}, {L"audioAPI", L"Windows WASAPI"}}));
    EXPECT_EQ(readFile(configPath), bom + "-a Windows WASAPI\r\n-d 0\r\n-debug 0\r\n-h -1\r\n-help 0\r\n"
                                          "-m 0\r\n-w 800\r\n-win 1\r\n");
}

// A valued parameter with nothing after it still reaches its handler with an empty value. Its line
// is then left out of the file entirely.
TEST_F(CmdLine, ValuedParameterAsLastArgumentGetsEmptyValueAndNoLine) {
    EXPECT_EQ(start({L"--height"}), (Calls{{L"height", L""}}));
    EXPECT_EQ(readFile(configPath).find("-h "), std::string::npos);
}

// [SECTION] Matching arguments

TEST_F(CmdLine, OnlyTheFirstOccurrenceCountsAndTheNextArgumentIsTakenWhateverItIs) {
    struct Case {
        std::vector<std::wstring> args;
        Calls expected;
    };
    // Each parameter is looked up on its own over the whole list. In "-w -h 600", "-h" is width's
    // value and also starts height. Names are case-sensitive, a repeated name counts once, and
    // calls come in registration order (mute before debug).
    const Case cases[] = {
        {{L"--width", L"800", L"--width", L"640"}, {{L"width", L"800"}}},
        {{L"-w", L"-h", L"600"}, {{L"width", L"-h"}, {L"height", L"600"}}},
        {{L"--Width", L"800", L"-WIN"}, {}},
        {{L"-debug", L"-m", L"--mute"}, {{L"mute", L""}, {L"debug", L""}}},
        {{L"--drawer", L""}, {{L"drawer", L""}}},
    };
    for (const Case& c : cases) {
        // Removing the file makes every case a first start. Otherwise stored valued parameters
        // would add calls.
        std::remove(configPath.c_str());
        EXPECT_EQ(start(c.args), c.expected);
    }
}

// The stored file has a -help line although only x is registered here, and it keeps x's value
// without any handler.
TEST_F(CmdLine, ParameterWithoutHandlerIsStoredOnly) {
    CmdLineParams params({L"--x", L"5"});
    params.addParam(L"x", L"--x", L"-x", true, L"", nullptr);
    params.parse();
    EXPECT_EQ(readFile(configPath), bom + "-help 0\r\n-x 5\r\n");
}

// [SECTION] Later starts

TEST_F(CmdLine, SecondStartAppliesStoredValuesAndLeavesFileUntouched) {
    // The second start applies the stored valued parameters in registration order, but not the
    // flags stored as 0. An argument replaces its stored value (height 480), yet later starts
    // never rewrite the file.
    start({});
    EXPECT_EQ(start({}), (Calls{{L"width", L"-1"}, {L"height", L"-1"}, {L"drawer", L"0"}, {L"audioAPI", L"Default"}}));
    EXPECT_EQ(start({L"--height", L"480"}),
              (Calls{{L"width", L"-1"}, {L"height", L"480"}, {L"drawer", L"0"}, {L"audioAPI", L"Default"}}));
    EXPECT_EQ(readFile(configPath), firstStartFile);
}

TEST_F(CmdLine, StoredFlagsApplyOnlyWithoutArguments) {
    // Stored flags apply for any value but 0 ("yes" counts), and only when there are no arguments
    // at all. Even one unknown argument suppresses them.
    storeConfig(bom + "-win 1\r\n-m 0\r\n-debug yes\r\n");
    EXPECT_EQ(start({L"--mute"}), (Calls{{L"mute", L""}}));
    EXPECT_EQ(start({L"unknown"}), Calls{});
    EXPECT_EQ(start({}), (Calls{{L"window", L""}, {L"debug", L""}}));
}

TEST_F(CmdLine, StoredLineRules) {
    struct Case {
        const char* name;
        std::string file;
        Calls expected;
    };
    // A key's value is everything after the first blank, so "-h  7" yields " 7". A line counts
    // only when it ends in a line break. A later line for the same key replaces the earlier one.
    const Case cases[] = {
        {"a lone key is its own value", bom + "-win\r\n", {{L"window", L""}}},
        {"value holds blanks", bom + "-a Windows WASAPI\r\n", {{L"audioAPI", L"Windows WASAPI"}}},
        {"last line without break is not applied", bom + "-w 640\r\n-h 480", {{L"width", L"640"}}},
        {"the last value of a key wins", bom + "-w 1\r\n-w 2\r\n", {{L"width", L"2"}}},
        {"empty value skipped", bom + "-w \r\n-h  7\r\n", {{L"height", L" 7"}}},
        {"unknown keys ignored", bom + "-zz 1\r\nfoo\r\n\r\n", {}},
        {"no mark, bare LF", "-d GLImmediateDrawer\n", {{L"drawer", L"GLImmediateDrawer"}}},
        {"help stored on prints usage", bom + "-help 1\r\n", {{L"help", L""}}},
    };
    for (const Case& c : cases) {
        storeConfig(c.file);
        EXPECT_EQ(start({}), c.expected) << c.name;
        // Reading a stored file never writes it back, whatever its contents.
        EXPECT_EQ(readFile(configPath), c.file) << c.name << ": never rewritten";
    }
}

TEST_F(CmdLine, DamagedConfigAppliesNothingAndIsNotRewritten) {
    // An empty file, a lone "-w" with no break, and a cut-off byte order mark each apply nothing.
    // UTF8File reports that it could not open the file.
    for (const std::string& bytes : {std::string(), std::string("-w"), std::string("\xEF\xBB")}) {
        LogWatch log;
        storeConfig(bytes);
        EXPECT_EQ(start({}), Calls{});
        EXPECT_EQ(readFile(configPath), bytes);
        EXPECT_TRUE(log.saw("UTF8File: Could not open file: "));
    }
}

// A FIFO in config.txt's place counts as missing: a first start, whose save
// fails, leaves the FIFO and says so.
TEST_F(CmdLine, AFifoInPlaceOfConfigIsNotReadNorReplaced) {
    FilePath(FilePath::fromSystemPath(configHome).join(applicationName)).createDirectory();
    // A FIFO named config.txt. Opening it for reading would block until a writer came.
    ASSERT_EQ(mkfifo(configPath.c_str(), 0644), 0);
    // With no arguments this is a first start, since the FIFO counts as missing. With arguments
    // the width still reaches its handler. Both runs try to save and fail.
    for (const std::vector<std::wstring>& args : {std::vector<std::wstring>{}, {L"-w", L"800"}}) {
        FifoWatch watch(configPath);
        testing::internal::CaptureStderr();
        EXPECT_EQ(start(args), args.empty() ? Calls{} : (Calls{{L"width", L"800"}}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Vyrant Quorrel: Could not save " + configPath + ": Not a regular file\n");
        // A result of 0 from finish means nothing opened the FIFO.
        EXPECT_EQ(watch.finish(), 0) << "the FIFO was opened for reading";
        struct stat info;
        // lstat checks the entry itself, confirming the FIFO was not replaced.
        EXPECT_TRUE(lstat(configPath.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    }
}

TEST_F(CmdLine, UnwritableFolderStillParsesAndTriesAgainNextStart) {
    LogWatch log;
    // A regular file where a folder should be: nothing can be created below it.
    writeFile(configHome + "/blocker", "x");
    std::string deep = configHome + "/blocker/twice";
    // The config folder now lies two levels below a regular file, so it can never be created.
    ScopedEnv elsewhere("XDG_CONFIG_HOME", deep.c_str());
    EXPECT_EQ(start({L"-m"}), (Calls{{L"mute", L""}}));
    // If anything had been stored, the valued defaults would be applied here.
    EXPECT_EQ(start({}), Calls{}) << "nothing was stored";
    EXPECT_EQ(readFile(configHome + "/blocker"), "x");
    EXPECT_TRUE(log.saw("UTF8File: Could not open file: "));
}

// [SECTION] Help

TEST_F(CmdLine, UsageTextIsExact) {
    std::wstring usage;
    Calls calls = start({L"--help"}, &usage);
    EXPECT_EQ(calls, (Calls{{L"help", L""}}));
    // The usage line lists -help first, then every registered parameter in registration order.
    const std::wstring expected =
        L"\nVyrant Quorrel\n\nUsage:\n"
        L"Vyrant Quorrel.exe -help -w [val] -h [val] -win -m -d [val] -a [val] -debug -help\n\nFlags:\n"
        L"--width [val] | -w [val]:\tSet the width of the window.\n"
        L"--height [val] | -h [val]:\tSet the height of the window.\n"
        L"--window | -win:\t\tSets whether to start the game in a window rather than fullscreen.\n"
        L"--mute | -m:\t\tSwitches off the sound output.\n"
        L"--drawer [name] | -d [name]:\t\tSets the renderer to use. Can be GLESDrawer (newer, more efficient) "
        L"or GLImmediateDrawer (older, more compatible).\n"
        L"--audio-api [name] | -a [name]:\t\tSets the audio API to use.  Can be SDL, DirectSound, ASIO, MME, "
        L"ALSA, JACK, OSS, CoreAudio.\n"
        L"--debug | -debug:\t\t\t\tOutput debug info to <home dir>/TobrenDebugFile<some long number>.txt.\n"
        L"--help | -help:\t\t\t\tDisplay this help.\n";
    EXPECT_EQ(usage, expected);
}

TEST_F(CmdLine, HelpRunDoesNotMakeLaterStartsHelpRuns) {
    // A help run still writes help as 0, so the next start without arguments prints no usage.
    start({L"-help"});
    EXPECT_EQ(readFile(configPath), firstStartFile);
    std::wstring usage;
    // width, height, drawer and audioAPI are called; help is not.
    EXPECT_EQ(start({}, &usage).size(), 4u) << "the four valued parameters";
    EXPECT_EQ(usage, L"");
}

TEST_F(CmdLine, OtherNamesPrintNothing) {
    // CmdLineParams is a handler itself. Here it is called directly with a name other than help.
    CmdLineParams params({});
    std::wostringstream captured;
    std::wstreambuf* old = std::wcout.rdbuf(captured.rdbuf());
    params.handleParam(L"width", L"800");
    std::wcout.rdbuf(old);
    EXPECT_EQ(captured.str(), L"");
}
