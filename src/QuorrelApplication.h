#pragma once
// The application object: start-up, the SDL event loop with its fixed 1/60 s
// step, screen switching by name, the command-line handler and shut-down.

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "SDL2.0Backend/SDL2.0KeyManager.h"
#include "framework/Application.h"
#include "framework/FloatTuples.h"
#include "framework/GameState.h"
#include "framework/ResourceList.h"
#include "helper/CmdLineParams.h"
#include "sound/AudioDevice.h"

class Drawer;
class Sounder;

class QuorrelApplication : public Application, public CmdLineCallback, public AudioDeviceCallback {
public:
    // Timing constants of the fixed-step clock (seconds).
    static constexpr float step = 0.016666668f;
    static constexpr float cap = 0.020833334f;
    static constexpr float smoothing = 0.03125f;
    static constexpr float tickUnit = 0.001f;

    QuorrelApplication();
    ~QuorrelApplication() override;

    void init(CmdLineParams& params) override;
    void audioCallback(const float* input, float* output, unsigned long frames) override;
    void run() override;
    void quit() override;
    void warpMouse(const TwoFloats& position) override;
    void grabMouse(bool grab) override;
    void changeState(std::wstring name, std::wstring argument) override;
    void registerGameStateCreator(const std::wstring& name, GameStateCreatorBase* creator,
                                  bool isStart) override;
    uint32_t getTicks() override;
    AppSettings& getAppSettings() override { return settings; }
    ResourceList& getResourceList() override { return resources; }
    std::shared_ptr<GlobalData>& getGlobalData() override { return globalData; }
    TwoFloats& getScreenSize() override { return screenSize; }
    std::shared_ptr<AudioDevice>& getAudioDevice() override { return audioDevice; }
    void setAudioDevice(AudioDevice* device) override;
    void handleParam(const std::wstring& name, const std::wstring& value) override;

    // One pass of the loop: events, clock, updates, picture.
    void runFrame();
    // Hands one window-system event to the current screen.
    void handleEvent(const SDL_Event& event);
    // Adds the frame time since the last reading to the smoothed clock.
    void advanceClock(uint32_t now);
    // Takes one whole step from the accumulator when it holds one.
    bool takeUpdateStep();

    std::shared_ptr<GameState> getCurrentScreen() const { return currentScreen; }
    SDL_Window* getWindow() const { return window; }
    std::shared_ptr<Drawer>& getDrawer() { return drawer; }
    // The sound engine, which the audio callback hands every buffer to on the
    // audio thread. It is made in init before the audio device first starts
    // and released only after the device has stopped at shut-down; in
    // between it stays the same engine. Callers use it or copy the pointer
    // (the screens keep copies); they never reset or replace it.
    std::shared_ptr<Sounder>& getSounder() { return sounder; }
    SDL2_0KeyManager& getKeyManager() { return keyManager; }
    bool isQuitRequested() const { return quitRequested; }
    // Writes the files a quit saves: keyconfig.txt when it was missing at the
    // start, options.txt when the options store holds an entry. Called as
    // soon as the event loop has ended, before any device is stopped or
    // released, so that nothing the sound library or the window system does
    // after it can lose what the player set; once only: the releases write
    // nothing more.
    void saveUserFiles();
    // The shut-down's first half: stops the audio device, closes the
    // joysticks, the context and the window, ends SDL_image and SDL, each at
    // most once, leaving out what talks to the X server once its connection
    // has broken. The destructor calls it before it releases the members.
    void closeDevices();
    // True when start-up could not make SDL, the window or the context.
    bool hasStartFailed() const { return startFailed; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool isWindowed() const { return windowed; }
    const std::wstring& getDrawerName() const { return drawerName; }
    const std::wstring& getAudioAPIName() const { return audioAPIName; }

    std::wstring startStateName;
    bool quitRequested = false;
    float accumulator = 0.0f;
    float averageFrameTime = step;

private:
    // The steps of init, in order. Those that return false have failed the
    // start (or, readParameters, met "--help"): init stops there.
    void catchHangUp();
    // Registers the parameters, sets up the settings and parses.
    bool readParameters(CmdLineParams& params);
    // The desktop's size where none is given; returns where the size came
    // from for the message of a refused window ("" when that says nothing).
    std::string chooseWindowSize(const CmdLineParams& params);
    bool startSdl();
    void setGlAttributes();
    bool openWindow(const std::string& sizeSource);
    // The OpenGL context and vertical sync.
    bool createContext();
    void makeDrawer();
    void openJoysticks();
    // The audio device, the sounder its callback reads, then the start.
    void openAudio();
    void startImageLoading();
    void showLoadingScreen();

    TwoFloats toDrawingUnits(int x, int y);
    // Says on standard error why the game cannot start, and asks to quit.
    void failStart(const std::string& message);
    template <class Call>
    void toScreen(Call call);

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    AppSettings settings;
    ResourceList resources;
    std::shared_ptr<GlobalData> globalData;
    TwoFloats screenSize{0.0f, 0.0f};
    std::shared_ptr<AudioDevice> audioDevice;
    std::shared_ptr<Drawer> drawer;
    std::shared_ptr<Sounder> sounder;
    SDL2_0KeyManager keyManager;
    std::vector<std::wstring> actionList;
    std::vector<SDL_Joystick*> joysticks;
    std::map<std::wstring, GameStateCreatorBase*> creators;
    std::shared_ptr<GameState> currentScreen;
    uint32_t lastTicks = 0;
    int width = -1;
    int height = -1;
    bool windowed = false;
    bool mute = false;
    std::wstring drawerName;
    // The platform's default host API when none is given (DirectSound is the
    // default only where it exists).
    std::wstring audioAPIName = L"Default";
    bool help = false;
    bool vsync = true;
    bool startFailed = false;
    bool sdlEnded = false;  // set by closeDevices
    bool filesSaved = false;
};
