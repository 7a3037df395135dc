// Keys pressed through SDL's event queue reach the current screen as the
// actions bound to them. Needs an X server. Each case starts the game's
// application, as the game does once a process, in a process of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QuorrelApplication.h"
#include "TestSupport.h"
#include "framework/GameState.h"
#include "helper/CmdLineParams.h"

namespace {

// One call that reached the recording screen: pressed tells actionPressed from actionReleased, and
// action, input and modifier are its arguments as passed.
struct Received {
    bool pressed;
    std::wstring action;
    std::wstring input;
    int modifier;
};
// File-level so that the screen, which the application builds through the creator, can append to
// it; startRecording empties it once the screen is current.
std::vector<Received> received;

class RecordingScreen : public GameState {
public:
    using GameState::GameState;
    void draw(std::shared_ptr<Drawer>&, float) override {}
    void actionPressed(const std::wstring& action, const std::wstring& input, int modifier) override {
        received.push_back({true, action, input, modifier});
    }
    void actionReleased(const std::wstring& action, const std::wstring& input, int modifier) override {
        received.push_back({false, action, input, modifier});
    }
    std::wstring getName() override { return L"RecordingScreen"; }
};
GameStateCreator<RecordingScreen> recordingCreator;

// Queues a keyboard event: its state follows its type, and a non-zero repeat marks an auto-repeat.
// SDL_PushEvent returns 1 only when the event was queued.
void pushKey(Uint32 type, SDL_Keycode key, Uint16 mod, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushButton(Uint32 type, SDL_JoystickID joystick, Uint8 button) {
    SDL_Event event{};
    event.type = type;
    event.jbutton.type = type;
    event.jbutton.which = joystick;
    event.jbutton.button = button;
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A windowed game whose current screen records what reaches it, with the
// event queue emptied.
void startRecording(QuorrelApplication& application) {
    // Runs the game's own start-up in a 640 by 360 window, and the case stops here if no window
    // was made.
    CmdLineParams params({L"--window", L"-w", L"640", L"-h", L"360"});
    application.init(params);
    ASSERT_NE(application.getWindow(), nullptr);
    application.registerGameStateCreator(L"RecordingScreen", &recordingCreator, false);
    application.changeState(L"RecordingScreen", L"");
    ASSERT_EQ(application.getCurrentScreen()->getName(), L"RecordingScreen");
    // Pumping first moves pending window events into the queue, so the flush empties it and the
    // frame handles only the events pushed afterwards.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    received.clear();
}

// The size is asserted first, so the loop indexes both vectors within range; each field check
// reports the index that differs.
void expectReceived(const std::vector<Received>& expected) {
    ASSERT_EQ(received.size(), expected.size());
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].pressed, expected[i].pressed) << i;
        EXPECT_EQ(received[i].action, expected[i].action) << i;
        EXPECT_EQ(received[i].input, expected[i].input) << i;
        EXPECT_EQ(received[i].modifier, expected[i].modifier) << i;
    }
}

}  // namespace

// Traced: w gives P1Up; the repeat adds nothing; w released under Shift is an unbound Shift
// binding, so the action is empty and the modifier is 2; Num Lock is ignored, so Up gives P2Up
// with 0; Ctrl plus Shift counts as Shift; the unnamed percent key gives empty input and action;
// joystick 1 button 7 gives Restart.
TEST(KeyEvents, DefaultBindingsReachTheScreen) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    std::string config = vqtest::makeTempDir("key-events");
    // An empty configuration folder means keyconfig.txt is absent, so the defaults are bound.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
        // Scoped so that the application shuts down and writes its key file before the file is
        // read below.
        QuorrelApplication application;
        ASSERT_NO_FATAL_FAILURE(startRecording(application));

        pushKey(SDL_KEYDOWN, SDLK_w, KMOD_NONE);
        pushKey(SDL_KEYDOWN, SDLK_w, KMOD_NONE, 1);  // a repeat: ignored
        pushKey(SDL_KEYUP, SDLK_w, KMOD_LSHIFT);      // released under Shift
        pushKey(SDL_KEYDOWN, SDLK_UP, KMOD_NUM);
        pushKey(SDL_KEYDOWN, SDLK_w, KMOD_LCTRL | KMOD_LSHIFT);
        pushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE);
        pushKey(SDL_KEYDOWN, SDLK_KP_7, KMOD_NONE);
        pushKey(SDL_KEYDOWN, SDLK_PERCENT, KMOD_NONE);
        pushButton(SDL_JOYBUTTONDOWN, 1, 7);
        application.runFrame();

        expectReceived({
            {true, L"P1Up", L"w", 0},    {false, L"", L"w", 2},      {true, L"P2Up", L"CursorUp", 0},
            {true, L"", L"w", 2},        {true, L"Action", L"Return", 0}, {true, L"P2Kick", L"NumPad7", 0},
            {true, L"", L"", 0},         {true, L"Restart", L"Joy1Button7", 0},
        });
    }
    // The game's shut-down wrote the defaults, which were missing at start.
    std::string written = vqtest::readFile(config + "/Vyrant Quorrel/keyconfig.txt");
    // rfind at position 0 tests for a prefix: the file starts with the byte order mark and then
    // the P2Down line.
    EXPECT_EQ(written.rfind("\xEF\xBB\xBFP2Down CursorDown\r\n", 0), 0u);
    // The distance from the last "P1Up w" line to the end is that line's 8 bytes, so this line
    // closes the file.
    EXPECT_EQ(written.size() - written.rfind("P1Up w\r\n"), 8u);
    size_t lines = 0;
    for (char c : written) lines += c == '\n';
    EXPECT_EQ(lines, 28u);
    setenv("XDG_CONFIG_HOME", (vqtest::testHome() + "/.config").c_str(), 1);
}

// The file binds P1Up to i and Shift-i and Restart to F5. Right Shift still gives modifier 2; w
// stays unbound because the file's P1Up replaces its defaults; P1Left, absent from the file, keeps
// a; r gives nothing because the file's Restart replaces it.
TEST(KeyEvents, BindingsFromKeyconfigReachTheScreen) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    std::string config = vqtest::makeTempDir("key-events-file");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string folder = config + "/Vyrant Quorrel";
    // The temporary folder is fresh, so the game's subfolder must be created here for the file to
    // be found.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string contents = "\xEF\xBB\xBFP1Up i\r\nP1Up Shift-i\r\nRestart F5\r\n";
    vqtest::writeFile(folder + "/keyconfig.txt", contents);
    {
        QuorrelApplication application;
        ASSERT_NO_FATAL_FAILURE(startRecording(application));

        pushKey(SDL_KEYDOWN, SDLK_i, KMOD_NONE);
        pushKey(SDL_KEYDOWN, SDLK_i, KMOD_RSHIFT);
        pushKey(SDL_KEYDOWN, SDLK_w, KMOD_NONE);   // P1Up's defaults are not added
        pushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);   // P1Left gets its first default
        pushKey(SDL_KEYDOWN, SDLK_F5, KMOD_NONE);
        pushKey(SDL_KEYDOWN, SDLK_r, KMOD_NONE);   // Restart is bound by the file
        application.runFrame();

        expectReceived({
            {true, L"P1Up", L"i", 0}, {true, L"P1Up", L"i", 2},    {true, L"", L"w", 0},
            {true, L"P1Left", L"a", 0}, {true, L"Restart", L"F5", 0}, {true, L"", L"r", 0},
        });
    }
    // Shut-down leaves a file it has read untouched, byte for byte, and adds none of the missing
    // defaults.
    EXPECT_EQ(vqtest::readFile(folder + "/keyconfig.txt"), contents);
    setenv("XDG_CONFIG_HOME", (vqtest::testHome() + "/.config").c_str(), 1);
}
