// The game options and options.txt: defaults, reading rules, number texts,
// the byte-exact file, unknown keys, and runs that must write nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "FifoWatch.h"
#include "TestSupport.h"
#include "VyrantQuorrelGlobalData.h"
#include "helper/DebugFile.h"

using namespace vqtest;

namespace {
// The UTF-8 byte order mark; every options.txt the game writes begins with it, so each expected
// text below starts with it.
const std::string bom = "\xEF\xBB\xBF";

// Each test gets its own per-user folder.
class Options : public ::testing::Test {
protected:
    std::string configHome = makeTempDir("options");
    // Kept so TearDown can restore the environment for the tests that follow.
    std::string oldConfig = std::getenv("XDG_CONFIG_HOME");
    std::string folder = configHome + "/Vyrant Quorrel";
    std::string path = folder + "/options.txt";

    // With XDG_CONFIG_HOME at the temporary directory, the game's per-user folder becomes `folder`
    // and its file becomes `path`, as the expected reads below show.
    void SetUp() override { setenv("XDG_CONFIG_HOME", configHome.c_str(), 1); }
    void TearDown() override { setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1); }

    // Made once per call and possibly many times per test; mkdir on an existing folder simply
    // fails, and its result is ignored.
    void storeOptions(const std::string& bytes) {
        mkdir(folder.c_str(), 0777);
        writeFile(path, bytes);
    }
};
}  // namespace

// Setting only the mode flags counts as setting nothing: the destructor writes no file and creates
// no folder.
TEST_F(Options, DefaultsWithoutFileAndNothingWrittenWhenNothingSet) {
    {
        VyrantQuorrelGlobalData data;
        EXPECT_FLOAT_EQ(data.screenShake, 0.1f);
        EXPECT_FLOAT_EQ(data.backgroundFlash, 0.0f);
        EXPECT_FLOAT_EQ(data.borderFlash, 1.0f);
        EXPECT_FLOAT_EQ(data.matchLength, 5.0f);
        EXPECT_EQ(data.audioAPI, L"");
        EXPECT_EQ(data.audioInputDevice, 0);
        EXPECT_EQ(data.redInputChannel, 0);
        EXPECT_EQ(data.blueInputChannel, 0);
        EXPECT_FALSE(data.whisperMode);
        EXPECT_FALSE(data.shoutMode);
        data.setWhisperMode(true);
        data.setShoutMode(true);
        EXPECT_TRUE(data.whisperMode && data.shoutMode);
    }
    EXPECT_FALSE(fileExists(folder)) << "mode flags are not stored; no folder, no file";
}

// Setting all eight options, even to their defaults, makes the destructor write every key, sorted
// by name, one CRLF line each, after the BOM.
TEST_F(Options, AllEightOptionsWriteTheExactFileAndReadBack) {
    {
        VyrantQuorrelGlobalData data;
        data.setScreenShake(0.1f);
        data.setBackgroundFlash(0.0f);
        data.setBorderFlash(1.0f);
        // Printed with six significant digits, this becomes "5", as NumberTexts checks.
        data.setMatchLength(5.0000005f);
        data.setAudioAPI(L"Windows DirectSound");
        data.setAudioInputDevice(0);
        data.setRedInputChannel(0);
        data.setBlueInputChannel(1);
        EXPECT_EQ(data.blueInputChannel, 1);
    }
    const std::string expected = bom +
                                 "audioAPI:Windows DirectSound\r\naudioInputDevice:0\r\nbackgroundFlash:0\r\n"
                                 "blueInputChannel:1\r\nborderFlash:1\r\nmatchLength:5\r\nredInputChannel:0\r\n"
                                 "screenShake:0.1\r\n";
    EXPECT_EQ(readFile(path), expected);
    {
        VyrantQuorrelGlobalData data;
        EXPECT_EQ(data.audioAPI, L"Windows DirectSound");
        EXPECT_EQ(data.blueInputChannel, 1);
        EXPECT_FLOAT_EQ(data.matchLength, 5.0f);
        EXPECT_FLOAT_EQ(data.screenShake, 0.1f);
    }
    // The second object changed nothing, yet the existing file comes out byte for byte the same.
    EXPECT_EQ(readFile(path), expected) << "rewritten identically at the next exit";
}

// Floats take the shortest text with six significant digits: 123456789 becomes 1.23457e+08, and
// 1e-7 becomes 1e-07.
TEST_F(Options, NumberTexts) {
    struct Case {
        float value;
        const wchar_t* text;
    };
    const Case cases[] = {{5.0000005f, L"5"},  {0.1f, L"0.1"},     {12.5f, L"12.5"},     {0.0f, L"0"},
                          {-0.5f, L"-0.5"},    {1e-7f, L"1e-07"},  {123456789.0f, L"1.23457e+08"},
                          {0.3333333f, L"0.333333"}};
    OptionsFile store;
    for (const Case& c : cases) {
        store.setFloat(L"f", c.value);
        EXPECT_EQ(store.getString(L"f"), c.text);
    }
    store.setInt(L"i", -3);
    EXPECT_EQ(store.getString(L"i"), L"-3");
    store.setInt(L"i", 1234567);
    EXPECT_EQ(store.getString(L"i"), L"1234567");
    // Setting a key that already exists replaces its value, so the store still holds two entries.
    store.setString(L"i", L"x");
    EXPECT_EQ(store.getValues().size(), 2u);
}

// Each value is the text after a line's first colon, read from its leading number. A line without
// a colon becomes its own key and value. Of two equal keys, only the first is kept. Unknown keys
// survive, and the rewrite sorts every line and ends each with CRLF.
TEST_F(Options, ReadingRulesAndWriteBack) {
    storeOptions(bom +
                 "matchLength:12:30\r\n"
                 "screenShake\r\n"
                 "borderFlash:0.5\r\n"
                 "borderFlash:0.2\r\n"
                 "volume:3\r\n"
                 "backgroundFlash:-0.9\r\n"
                 "audioInputDevice:-1\r\n"
                 "redInputChannel:3 channels\r\n"
                 "blueInputChannel:x\r\n"
                 "zz:last line without a break");
    {
        VyrantQuorrelGlobalData data;
        // The value "12:30" reads as the number 12; the text after that number is ignored.
        EXPECT_FLOAT_EQ(data.matchLength, 12.0f) << "12:30 reads as 12";
        EXPECT_FLOAT_EQ(data.screenShake, 0.1f) << "no number: default";
        EXPECT_FLOAT_EQ(data.borderFlash, 0.5f) << "the first of two keys wins";
        EXPECT_FLOAT_EQ(data.backgroundFlash, -0.9f) << "above -1 is taken";
        // Integers must not be negative. "3 channels" gives 3 from its leading digits, while "x"
        // gives no number and keeps the default.
        EXPECT_EQ(data.audioInputDevice, 0) << "negative int: default";
        EXPECT_EQ(data.redInputChannel, 3);
        EXPECT_EQ(data.blueInputChannel, 0);
        EXPECT_EQ(data.audioAPI, L"");
    }
    // The duplicate borderFlash:0.2 is gone. Every value is rewritten as it was stored, even where
    // reading fell back to the default.
    EXPECT_EQ(readFile(path), bom +
                                  "audioInputDevice:-1\r\nbackgroundFlash:-0.9\r\nblueInputChannel:x\r\n"
                                  "borderFlash:0.5\r\nmatchLength:12:30\r\nredInputChannel:3 channels\r\n"
                                  "screenShake:screenShake\r\nvolume:3\r\n"
                                  "zz:last line without a break\r\n")
        << "a hand-edited last line without a line break survives the rewrite";
}

// Floats must lie above -1 and be finite. A leading space is accepted. Empty text, nan, and 1e99
// (too large for a float) keep the default, while 0.5 is a valid matchLength.
TEST_F(Options, ValueChecks) {
    struct Case {
        const char* line;
        float screenShake;
        float matchLength;
    };
    const Case cases[] = {{"screenShake:-1", 0.1f, 5},   {"screenShake:-0.9", -0.9f, 5},
                          {"screenShake:7.5", 7.5f, 5},  {"matchLength:0.5", 0.1f, 0.5f},
                          {"matchLength:", 0.1f, 5},     {"matchLength: 3", 0.1f, 3},
                          {"matchLength:1e99", 0.1f, 5}, {"screenShake:nan", 0.1f, 5}};
    for (const Case& c : cases) {
        // Each case overwrites the file before a fresh object reads it.
        storeOptions(bom + c.line + "\r\n");
        VyrantQuorrelGlobalData data;
        EXPECT_FLOAT_EQ(data.screenShake, c.screenShake) << c.line;
        EXPECT_FLOAT_EQ(data.matchLength, c.matchLength) << c.line;
    }
}

// An empty line becomes an entry with an empty key and an empty value, and it is written back as a
// lone colon.
TEST_F(Options, EmptyLineBecomesEmptyKey) {
    storeOptions(bom + "\r\nvolume:3\r\n");
    { VyrantQuorrelGlobalData data; }
    EXPECT_EQ(readFile(path), bom + ":\r\nvolume:3\r\n");
}

TEST_F(Options, DamagedFileGivesDefaultsAndIsLeftAlone) {
    // An empty file, a two-byte file and a BOM alone all give the defaults and are not rewritten.
    for (const std::string& bytes : {std::string(), std::string("ab"), bom}) {
        storeOptions(bytes);
        {
            VyrantQuorrelGlobalData data;
            EXPECT_FLOAT_EQ(data.matchLength, 5.0f);
        }
        EXPECT_EQ(readFile(path), bytes);
    }
    // A lone line without a line break is an entry like any other.
    storeOptions(bom + "no line break");
    { VyrantQuorrelGlobalData data; }
    // The line without a colon becomes both key and value, and it gains a CRLF.
    EXPECT_EQ(readFile(path), bom + "no line break:no line break\r\n");
}

// A FIFO in options.txt's place counts as missing: the defaults apply, and
// the save of a changed option fails, leaving the FIFO, and says so.
TEST_F(Options, AFifoInPlaceOfTheFileGivesDefaultsAndIsLeftAlone) {
    mkdir(folder.c_str(), 0777);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    // Lets the test learn whether the game opened the FIFO; finish() reports the result.
    FifoWatch watch(path);
    // The failed save is reported on standard error, so the test captures that stream.
    testing::internal::CaptureStderr();
    {
        VyrantQuorrelGlobalData data;
        EXPECT_FLOAT_EQ(data.screenShake, 0.1f);
        EXPECT_FLOAT_EQ(data.matchLength, 5.0f);
        data.setMatchLength(3.0f);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Vyrant Quorrel: Could not save " + path + ": Not a regular file\n");
    EXPECT_EQ(watch.finish(), 0) << "the FIFO was opened for reading";
    struct stat info;
    EXPECT_TRUE(lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(listFiles(folder, "").size(), 3u) << "no temporary beside the FIFO";
}

TEST_F(Options, SetterOnUnwritableFolderIsLoggedAndCreatesNothing) {
    // Turned on so the failed open reaches the debug log checked below.
    DebugFile::instance().setEnabled(true);
    // A regular file where a folder should be: nothing can be created below it.
    writeFile(configHome + "/blocker", "x");
    // No folder can be made below a regular file, so the write at destruction must fail.
    std::string deep = configHome + "/blocker/twice";
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    {
        VyrantQuorrelGlobalData data;
        data.setMatchLength(3.0f);
    }
    // The failed write leaves the blocking file's contents untouched.
    EXPECT_EQ(readFile(configHome + "/blocker"), "x");
    EXPECT_NE(readDebugLog(testHome()).find("UTF8File: Could not open file: \\" ), std::string::npos);
}

TEST_F(Options, AMissingPerUserFolderIsMadeOnlyWhenTheFileIsWritten) {
    const std::string fresh = configHome + "/fresh";
    setenv("XDG_CONFIG_HOME", fresh.c_str(), 1);
    { VyrantQuorrelGlobalData data; }
    // Construction only reads, so a missing folder stays missing.
    EXPECT_FALSE(fileExists(fresh)) << "reading the options makes no folder";
    {
        VyrantQuorrelGlobalData data;
        data.setMatchLength(3.0f);
    }
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // The per-user folder is made readable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(readFile(fresh + "/Vyrant Quorrel/options.txt"), bom + "matchLength:3\r\n");
}

TEST_F(Options, GlobalDataIsFoundByTypeTest) {
    // A shared_ptr built by make_shared of the derived type deletes through that type. The derived
    // destructor, which saves the file, therefore runs even when the pointer is held as the base
    // type.
    std::shared_ptr<GlobalData> base = std::make_shared<VyrantQuorrelGlobalData>();
    auto* data = dynamic_cast<VyrantQuorrelGlobalData*>(base.get());
    ASSERT_NE(data, nullptr);
    data->setAudioAPI(L"ALSA");
    // The only owner is dropped here, so the object is destroyed and the file written before the
    // read that follows.
    base.reset();
    EXPECT_EQ(readFile(path), bom + "audioAPI:ALSA\r\n");
}
