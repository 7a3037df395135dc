// Key bindings: keyconfig.txt read at start, the defaults of the settings,
// and the file written at exit when it was missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "FifoWatch.h"
#include "TestSupport.h"
#include "framework/Application.h"
#include "framework/GameState.h"
#include "framework/KeyManager.h"
#include "framework/ResourceList.h"
#include "helper/CmdLineParams.h"

namespace {

// Records the screens the settings register; does nothing else.
class RecordingApplication : public Application {
public:
    // Every override except registerGameStateCreator and the getters does nothing, so the settings
    // can be set up without a window, audio or game loop.
    void init(CmdLineParams&) override {}
    void audioCallback(const float*, float*, unsigned long) override {}
    void run() override {}
    void quit() override {}
    void warpMouse(const TwoFloats&) override {}
    void grabMouse(bool) override {}
    void changeState(std::wstring, std::wstring) override {}
    // Screen names are kept in registration order, and the last name registered as the start
    // screen is remembered; the creator is not kept.
    void registerGameStateCreator(const std::wstring& name, GameStateCreatorBase* creator,
                                  bool isStart) override {
        registered.push_back(name);
        if (isStart) startName = name;
    }
    uint32_t getTicks() override { return 0; }
    // The getters return references to this object's members, so settings setup reads and writes
    // this application's own state.
    AppSettings& getAppSettings() override { return settings; }
    ResourceList& getResourceList() override { return resources; }
    std::shared_ptr<GlobalData>& getGlobalData() override { return globalData; }
    TwoFloats& getScreenSize() override { return size; }
    std::shared_ptr<AudioDevice>& getAudioDevice() override { return audioDevice; }
    void setAudioDevice(AudioDevice*) override {}

    std::vector<std::wstring> registered;
    std::wstring startName;
    AppSettings settings;
    ResourceList resources;
    std::shared_ptr<GlobalData> globalData;
    TwoFloats size;
    std::shared_ptr<AudioDevice> audioDevice;
};

// The byte-order mark that a saved keyconfig.txt begins with; the expected file contents are built
// on it.
const std::string bom = "\xEF\xBB\xBF";

// Each test gets its own application-data folder.
class KeyConfig : public ::testing::Test {
protected:
    // Points XDG_CONFIG_HOME at a fresh temporary folder, so the key manager's file resolves to
    // folder/keyconfig.txt. The folder is not created here, so a test that writes nothing starts
    // with the file missing.
    void SetUp() override {
        configHome = vqtest::makeTempDir("keyconfig");
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        folder = configHome + "/Vyrant Quorrel";
        file = folder + "/keyconfig.txt";
    }
    // Puts XDG_CONFIG_HOME back to the test home's .config, so later tests do not resolve paths
    // into this test's temporary folder.
    void TearDown() override { setenv("XDG_CONFIG_HOME", (vqtest::testHome() + "/.config").c_str(), 1); }

    // mkdir may fail because the folder already exists, and that result is ignored; the bytes are
    // then written exactly as given.
    void writeConfig(const std::string& bytes) {
        mkdir(folder.c_str(), 0755);
        vqtest::writeFile(file, bytes);
    }
    // The key manager as the game sets it up: built (and loaded), then the
    // settings add their defaults.
    static void setupDefaults(KeyManager& keys) {
        RecordingApplication application;
        CmdLineParams params({});
        // The application is local, so the screens registered during setup are discarded; only the
        // bindings added to keys remain.
        application.settings.setup(params, &application, keys);
    }
    static std::vector<std::wstring> actions(const KeyManager& keys, const std::wstring& input) {
        // The list starts with a sentinel, so a result without "left over" shows that getActions
        // replaces the list's contents instead of appending to them.
        std::vector<std::wstring> list = {L"left over"};
        keys.getActions(input, list);
        return list;
    }
    // The stat buffer is zeroed, so a failed stat yields inode 0. An unchanged inode together with
    // unchanged bytes shows that the file was left in place.
    static ino_t inode(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_ino;
    }

    std::string configHome, folder, file;
};

using Actions = std::vector<std::wstring>;

}  // namespace

// With no file present, every default applies: both w and Joy0Up are bound to P1Up. Input names
// are case-sensitive, so W is unbound. Nothing is written before keys is destroyed at the closing
// brace.
TEST_F(KeyConfig, FirstRunWritesTheDefaultsInInputNameOrder) {
    {
        KeyManager keys;
        setupDefaults(keys);
        EXPECT_EQ(actions(keys, L"w"), Actions{L"P1Up"});
        EXPECT_EQ(actions(keys, L"Joy0Up"), Actions{L"P1Up"});
        EXPECT_EQ(actions(keys, L"Return"), Actions{L"Action"});
        EXPECT_EQ(actions(keys, L"W"), Actions{});
        EXPECT_FALSE(vqtest::fileExists(file)) << "written at exit only";
    }
    // One "action input" line per binding, each ending in CRLF, sorted by input name. Uppercase
    // names such as CursorDown, Escape, Joy0Button0, NumPad7 and Space come before the lowercase
    // letters. Within one name, such as Escape, bindings keep the order in which they were added.
    const char* lines[] = {
        "P2Down CursorDown", "P2Left CursorLeft", "P2Right CursorRight", "P2Up CursorUp",
        "Escape Escape",     "P1Kick Joy0Button0", "Escape Joy0Button6", "Restart Joy0Button7",
        "P1Down Joy0Down",   "P1Left Joy0Left",    "P1Right Joy0Right",  "P1Up Joy0Up",
        "P2Kick Joy1Button0", "Escape Joy1Button6", "Restart Joy1Button7", "P2Down Joy1Down",
        "P2Left Joy1Left",   "P2Right Joy1Right",  "P2Up Joy1Up",        "P2Kick NumPad7",
        "Action Return",     "Action Space",       "P1Left a",           "P1Kick c",
        "P1Right d",         "Restart r",          "P1Down s",           "P1Up w",
    };
    std::string expected = bom;
    for (const char* line : lines) expected += std::string(line) + "\r\n";
    EXPECT_EQ(vqtest::readFile(file), expected);
    // listFiles also counts . and .., so a total of 3 means that no temporary file is left beside
    // keyconfig.txt.
    EXPECT_EQ(vqtest::listFiles(folder, "").size(), 3u) << "only keyconfig.txt beside . and ..";

    // The next run reads the same bindings and leaves the file as it is.
    ino_t before = inode(file);
    {
        KeyManager keys;
        setupDefaults(keys);
        EXPECT_EQ(actions(keys, L"w"), Actions{L"P1Up"});
        EXPECT_EQ(actions(keys, L"Joy1Button7"), Actions{L"Restart"});
        EXPECT_EQ(actions(keys, L"Space"), Actions{L"Action"});
    }
    EXPECT_EQ(vqtest::readFile(file), expected);
    EXPECT_EQ(inode(file), before);
}

// The file binds P1Up to i only, so the P1Up defaults w and Joy0Up are not added. Each action
// missing from the file gets only its first default, such as a for P1Left and Space for Action;
// later defaults such as Joy0Left and Return are dropped.
TEST_F(KeyConfig, AFileBindingAnActionKeepsItsDefaultsOut) {
    writeConfig(bom + "P1Up i\r\n");
    {
        KeyManager keys;
        setupDefaults(keys);
        EXPECT_EQ(actions(keys, L"i"), Actions{L"P1Up"});
        EXPECT_EQ(actions(keys, L"w"), Actions{});
        EXPECT_EQ(actions(keys, L"Joy0Up"), Actions{});
        // Actions the file lacks get their first default only.
        EXPECT_EQ(actions(keys, L"a"), Actions{L"P1Left"});
        EXPECT_EQ(actions(keys, L"Joy0Left"), Actions{});
        EXPECT_EQ(actions(keys, L"Space"), Actions{L"Action"});
        EXPECT_EQ(actions(keys, L"Return"), Actions{});
        EXPECT_EQ(actions(keys, L"Escape"), Actions{L"Escape"});
        EXPECT_EQ(actions(keys, L"Joy0Button6"), Actions{});
    }
    // The file existed at start, so it is not rewritten at exit even though defaults were added.
    EXPECT_EQ(vqtest::readFile(file), bom + "P1Up i\r\n");
}

// A FIFO in keyconfig.txt's place counts as missing: every default applies,
// and the save at exit fails, leaving the FIFO, and says so.
TEST_F(KeyConfig, AFifoInPlaceOfTheFileGetsEveryDefaultAndIsLeftAlone) {
    mkdir(folder.c_str(), 0755);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    vqtest::FifoWatch watch(file);
    // Capture starts before the scope because the save, and its failure message, happen when keys
    // is destroyed at the closing brace.
    testing::internal::CaptureStderr();
    {
        KeyManager keys;
        setupDefaults(keys);
        EXPECT_EQ(actions(keys, L"w"), Actions{L"P1Up"});
        EXPECT_EQ(actions(keys, L"Joy0Up"), Actions{L"P1Up"}) << "not only the first default";
        EXPECT_EQ(actions(keys, L"Return"), Actions{L"Action"});
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Vyrant Quorrel: Could not save " + file + ": Not a regular file\n");
    EXPECT_EQ(watch.finish(), 0) << "the FIFO was opened for reading";
    struct stat info;
    // lstat examines the path itself, so this confirms that the FIFO is still there as a FIFO.
    EXPECT_TRUE(lstat(file.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_EQ(vqtest::listFiles(folder, "").size(), 3u) << "no temporary beside the FIFO";
}

// The line format as the cases show it: the text before the first blank is the action and the rest
// is the input name, which may contain blanks or be empty. A line without a blank binds the line
// to itself. An empty, mark-only or too-short file gives first defaults only.
TEST_F(KeyConfig, LinesAsTheyAreSplit) {
    struct Case {
        const char* name;
        std::string bytes;
        std::map<std::wstring, Actions> lookups;
    } cases[] = {
        {"no blank binds the line to itself",
         bom + "Escape\r\n",
         {{L"Escape", {L"Escape"}}, {L"Joy0Button6", {}}, {L"w", {L"P1Up"}}}},
        {"two blanks make a name beginning with a blank",
         bom + "P1Up  w\r\n",
         {{L" w", {L"P1Up"}}, {L"w", {}}, {L"Joy0Up", {}}}},
        {"an empty line binds the empty action to the empty name",
         bom + "\r\nP2Kick k\r\n",
         {{L"", {L""}}, {L"k", {L"P2Kick"}}, {L"NumPad7", {}}}},
        {"the same pair twice gives the action twice",
         bom + "P1Kick x\r\nP1Kick x\r\n",
         {{L"x", {L"P1Kick", L"P1Kick"}}, {L"c", {}}}},
        {"one name, several actions, in file order",
         bom + "Restart q\r\nEscape q\r\n",
         {{L"q", {L"Restart", L"Escape"}}, {L"r", {}}, {L"Escape", {}}}},
        {"everything after the first blank is the name",
         bom + "Action Shift-Space bar\r\n",
         {{L"Shift-Space bar", {L"Action"}}, {L"Space", {}}}},
        {"line feeds alone and no byte-order mark",
         "P1Up i\nP1Down k\n",
         {{L"i", {L"P1Up"}}, {L"k", {L"P1Down"}}, {L"s", {}}, {L"d", {L"P1Right"}}}},
        {"a last line without a line break is kept",
         bom + "P1Up i\r\nP2Up k",
         {{L"i", {L"P1Up"}}, {L"k", {L"P2Up"}}, {L"CursorUp", {}}}},
        {"UTF-8 names",
         bom + "P1Up \xC3\xA4\r\n",
         {{L"\u00e4", {L"P1Up"}}, {L"w", {}}}},
        {"an empty file: first defaults only",
         "",
         {{L"w", {L"P1Up"}}, {L"Joy0Up", {}}, {L"Space", {L"Action"}}, {L"Return", {}}, {L"", {}}}},
        {"a byte-order mark alone: first defaults only",
         bom,
         {{L"w", {L"P1Up"}}, {L"Joy0Up", {}}, {L"Escape", {L"Escape"}}, {L"Joy1Button6", {}}}},
        {"a file too short to read: first defaults only",
         "ab",
         {{L"w", {L"P1Up"}}, {L"Joy0Up", {}}, {L"r", {L"Restart"}}, {L"Joy0Button7", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calling SetUp again gives each case a new temporary folder and XDG_CONFIG_HOME, so no
        // case reads an earlier case's file.
        SetUp();
        writeConfig(c.bytes);
        ino_t before = inode(file);
        {
            KeyManager keys;
            setupDefaults(keys);
            for (const auto& lookup : c.lookups) EXPECT_EQ(actions(keys, lookup.first), lookup.second);
        }
        // Every case's file existed at start, so none of them is saved at exit.
        EXPECT_EQ(vqtest::readFile(file), c.bytes) << "never rewritten";
        EXPECT_EQ(inode(file), before);
    }
}

TEST_F(KeyConfig, SavedOrderIsByCodeUnitThenByAddition) {
    {
        KeyManager keys;
        keys.addBinding(L"Second", L"x", true);
        keys.addBinding(L"Upper", L"Q", true);
        keys.addBinding(L"Third", L"x", true);
        keys.addBinding(L"Second", L"x", true);  // without a file every call adds
        keys.addBinding(L"Wide", L"\u00e4", false);
        EXPECT_EQ(actions(keys, L"x"), (Actions{L"Second", L"Third", L"Second"}));
    }
    EXPECT_EQ(vqtest::readFile(file),
              bom + "Upper Q\r\nSecond x\r\nThird x\r\nSecond x\r\nWide \xC3\xA4\r\n");
}

// Once a file has been read, a call with true adds a binding only if that exact action has no
// binding yet. The file's p1up does not count for P1Up, so w is added. Joy0Up is then skipped
// because w now binds P1Up, and u is added because its call passes false.
TEST_F(KeyConfig, OnlyIfUnboundComparesActionsExactly) {
    writeConfig(bom + "p1up i\r\n");
    KeyManager keys;
    keys.addBinding(L"P1Up", L"w", true);
    keys.addBinding(L"P1Up", L"Joy0Up", true);
    keys.addBinding(L"P1Up", L"u", false);
    EXPECT_EQ(actions(keys, L"i"), Actions{L"p1up"});
    EXPECT_EQ(actions(keys, L"w"), Actions{L"P1Up"});
    EXPECT_EQ(actions(keys, L"Joy0Up"), Actions{});
    EXPECT_EQ(actions(keys, L"u"), Actions{L"P1Up"});
}

// A regular file at configHome/no means configHome/no/such can never be created. Bindings still
// come from the defaults, and the save at exit cannot create the path. Stderr is not captured
// here.
TEST_F(KeyConfig, AnUnwritableFolderLosesTheBindingsQuietly) {
    // A regular file where a folder should be: nothing can be created below it.
    vqtest::writeFile(configHome + "/no", "x");
    std::string missing = configHome + "/no/such";
    setenv("XDG_CONFIG_HOME", missing.c_str(), 1);
    {
        KeyManager keys;
        setupDefaults(keys);
        EXPECT_EQ(actions(keys, L"w"), Actions{L"P1Up"});
    }
    EXPECT_FALSE(vqtest::fileExists(missing));
}

// Before setup the settings hold their initial values, such as ratioMode 0. Setup registers three
// screens in order with TitleScreen as the start, and sets the design size, the ratio mode and the
// loading colours.
TEST_F(KeyConfig, SettingsSetupRegistersTheScreensAndSetsItsValues) {
    RecordingApplication application;
    AppSettings& settings = application.settings;
    EXPECT_EQ(settings.ratioMode, 0);
    EXPECT_EQ(settings.loadingGridEmptyColour.z, 1.0f);
    EXPECT_EQ(settings.loadingGridEmptyColour.x, 0.0f);
    KeyManager keys;
    CmdLineParams params({});
    settings.setup(params, &application, keys);
    EXPECT_EQ(application.registered, (Actions{L"TitleScreen", L"OptionsScreen", L"GamePlayState"}));
    EXPECT_EQ(application.startName, L"TitleScreen");
    EXPECT_EQ(settings.designWidth, 1280);
    EXPECT_EQ(settings.designHeight, 720);
    EXPECT_EQ(settings.ratioMode, 1);
    const ThreeFloats* colours[] = {&settings.loadingBackgroundColour, &settings.loadingGridFullColour,
                                    &settings.loadingGridEmptyColour, &settings.loadingFadeColour};
    // All of these values are exact in binary, so EXPECT_EQ compares them directly.
    const float expected[4][3] = {{0, 0, 0}, {1, 0.5f, 0.5f}, {0.52734375f, 0.5f, 1}, {0.125f, 0.125f, 0.125f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(colours[i]->x, expected[i][0]) << i;
        EXPECT_EQ(colours[i]->y, expected[i][1]) << i;
        EXPECT_EQ(colours[i]->z, expected[i][2]) << i;
    }
    EXPECT_FALSE(settings.grabMouseOnStart);

    // A repeated parameter name keeps its first value; the second call changes nothing.
    settings.handleParam(L"drawer", L"first");
    settings.handleParam(L"drawer", L"second");
    EXPECT_EQ(settings.paramValues.size(), 1u);
    EXPECT_EQ(settings.paramValues[L"drawer"], L"first");
}
