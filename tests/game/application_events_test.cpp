// The event table, driven by real SDL events into a real window. Each case
// starts the game's application, as the game does once a process, in a
// process of its own.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>

#include "QuorrelApplication.h"
#include "RecordingScreen.h"
#include "TestSupport.h"

namespace {

// Each case gets a fresh application in a 640 x 360 window, with two recording screens registered
// as R1 and R2 and R1 already current. The journal is emptied at the end of set-up, so a case sees
// only the calls its own events cause.
class EventTable : public ::testing::Test {
protected:
    void SetUp() override {
        VQ_RUN_CASE_IN_OWN_PROCESS();
        Journal::get().reset();
        // Kept as a member, so the parameters live as long as the fixture's app.
        params = std::make_unique<CmdLineParams>(
            std::vector<std::wstring>{L"--window", L"--width", L"640", L"--height", L"360"});
        app.init(*params);
        // Without a window no event can reach a screen, so the assertion ends the case here.
        ASSERT_TRUE(app.getWindow()) << "needs an X server";
        app.registerGameStateCreator(L"R1", &first, false);
        app.registerGameStateCreator(L"R2", &second, false);
        app.changeState(L"R1", L"");
        // The window system sends events of its own after the window opens. Three frames are run
        // so those calls never show up in a case's expectations.
        for (int i = 0; i < 3; ++i) app.runFrame();  // drain the window system's own events
        Journal::get().entries.clear();
    }

    // Runs one frame and returns the journal without updates and draws.
    std::vector<std::wstring> frame() {
        app.runFrame();
        std::vector<std::wstring> calls;
        for (const std::wstring& e : Journal::get().entries)
            if (e.find(L": update") == std::wstring::npos && e.find(L": draw") == std::wstring::npos)
                calls.push_back(e);
        Journal::get().entries.clear();
        return calls;
    }

    // The key state is derived from the type: SDL_KEYDOWN gives pressed, any other type gives
    // released. The event is only queued; the next runFrame dispatches it.
    static void pushKey(Uint32 type, SDL_Keycode key, Uint16 mod = 0, Uint8 repeat = 0) {
        // Zero-initialised, so every field not set below is 0.
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    QuorrelApplication app;
    std::unique_ptr<CmdLineParams> params;
    GameStateCreator<RecordingScreen<1>> first;
    GameStateCreator<RecordingScreen<2>> second;
};

using Calls = std::vector<std::wstring>;

// The five events give four entries: the repeat adds nothing. With the shift held, w maps to no
// action, so the action field is empty. SDLK_PERCENT gets neither an action nor a key name.
TEST_F(EventTable, KeysWithAndWithoutBindingsAndRepeatsIgnored) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    pushKey(SDL_KEYDOWN, SDLK_w);
    pushKey(SDL_KEYDOWN, SDLK_w, 0, 1);  // a repeat
    pushKey(SDL_KEYUP, SDLK_w);
    pushKey(SDL_KEYDOWN, SDLK_w, KMOD_LSHIFT);
    pushKey(SDL_KEYDOWN, SDLK_PERCENT);
    EXPECT_EQ(frame(), (Calls{L"Recording1: pressed P1Up|w|0", L"Recording1: released P1Up|w|0",
                              L"Recording1: pressed |w|2", L"Recording1: pressed ||0"}));
}

TEST_F(EventTable, SecondActionOfAKeyReachesTheScreenTheFirstSwitchedTo) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    // Switch is bound before Second, and the expectation shows both actions of x dispatched in
    // that order.
    app.getKeyManager().addBinding(L"Switch", L"x", false);
    app.getKeyManager().addBinding(L"Second", L"x", false);
    int destroyedDuringCall = -1;
    Journal::get().onPressed = [&](GameState& screen, const std::wstring& action) {
        if (action != L"Switch") return;
        // The cast holds only because Switch reaches the first screen.
        static_cast<RecordingScreen<1>&>(screen).requestChange(L"R2");
        destroyedDuringCall = Journal::get().destroyed;
        // Still alive here: the loop holds its own reference.
        Journal::get().entries.push_back(L"still " + screen.getName());
    };
    pushKey(SDL_KEYDOWN, SDLK_x);
    EXPECT_EQ(frame(), (Calls{L"Recording1: pressed Switch|x|0", L"still Recording1",
                              L"Recording2: pressed Second|x|0"}));
    // A count of 0 during the handler shows the old screen outlives its own call. The count of 1
    // after the frame shows it is destroyed once the frame is done.
    EXPECT_EQ(destroyedDuringCall, 0);
    EXPECT_EQ(Journal::get().destroyed, 1);
    EXPECT_EQ(app.getCurrentScreen()->getName(), L"Recording2");
}

TEST_F(EventTable, JoystickRoutes) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 0;
    e.jbutton.button = 0;
    SDL_PushEvent(&e);
    e.type = SDL_JOYBUTTONUP;
    SDL_PushEvent(&e);
    // Cleared between event types, so fields set for one union member do not carry over into the
    // next.
    e = SDL_Event{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.which = 1;
    e.jhat.hat = 0;
    e.jhat.value = SDL_HAT_UP;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = 0;
    e.jaxis.axis = 1;
    // -16384 is recorded as -0.5, i.e. -16384 / 32768. The entry lists the action, the value, the
    // joystick and then the axis.
    e.jaxis.value = -16384;
    SDL_PushEvent(&e);
    e.jaxis.axis = 7;  // no word for this axis: nothing bound
    e.jaxis.value = 16384;
    SDL_PushEvent(&e);
    EXPECT_EQ(frame(), (Calls{L"Recording1: pressed P1Kick|Joy0Button0|0",
                              L"Recording1: released P1Kick|Joy0Button0|0",
                              L"Recording1: released |Joy1Hat0Up|0", L"Recording1: axis P1Up|-0.5|0|1",
                              L"Recording1: axis |0.5|0|7"}));
}

TEST_F(EventTable, MousePositionsScaledToDrawingUnits) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    // The drawing size is twice the 640 x 360 window, so every mouse coordinate below doubles. For
    // example 320,90 becomes 640,180 and 1,1 becomes 2,2.
    ASSERT_FLOAT_EQ(app.getScreenSize().x, 1280.0f);
    ASSERT_FLOAT_EQ(app.getScreenSize().y, 720.0f);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 320;
    e.motion.y = 90;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = 1;
    e.button.x = 640;
    e.button.y = 360;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = 3;
    e.button.x = 1;
    e.button.y = 1;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    // A positive wheel y is recorded as up and a negative one as down, whatever its size.
    e.wheel.y = 1;
    SDL_PushEvent(&e);
    e.wheel.y = -2;
    SDL_PushEvent(&e);
    EXPECT_EQ(frame(), (Calls{L"Recording1: moved 640,180", L"Recording1: down 1 1280,720",
                              L"Recording1: up 3 2,2", L"Recording1: wheel up", L"Recording1: wheel down"}));
}

TEST_F(EventTable, QuitAmongOtherEventsStillDispatchesThemAndFinishesTheFrame) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    pushKey(SDL_KEYDOWN, SDLK_w);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pushKey(SDL_KEYUP, SDLK_w);
    app.runFrame();
    EXPECT_TRUE(app.isQuitRequested());
    // The journal is read directly instead of through frame(), because the draw entries must stay
    // to show the frame was finished.
    const auto& entries = Journal::get().entries;
    auto pressed = std::find(entries.begin(), entries.end(), L"Recording1: pressed P1Up|w|0");
    auto released = std::find(entries.begin(), entries.end(), L"Recording1: released P1Up|w|0");
    ASSERT_NE(pressed, entries.end());
    ASSERT_NE(released, entries.end());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().rfind(L"Recording1: draw", 0), 0u) << "the picture still follows";
    // The test expects run() to return at once, because quit is already set.
    app.run();  // returns at once: quit is set
}

TEST(WindowSize, SizesBelowOneTakeTheDesktopsSize) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    // Xvfb's screen is 1280 x 720.
    QuorrelApplication app;
    // A width of 0 and a height of -5 are both below one, so both take the desktop's size.
    CmdLineParams params({L"--window", L"--width", L"0", L"--height", L"-5"});
    app.init(params);
    ASSERT_TRUE(app.getWindow()) << "needs an X server";
    EXPECT_EQ(app.getWidth(), 1280);
    EXPECT_EQ(app.getHeight(), 720);
    EXPECT_FLOAT_EQ(app.getScreenSize().x, 1280.0f);
    EXPECT_FLOAT_EQ(app.getScreenSize().y, 720.0f);
}

}  // namespace
