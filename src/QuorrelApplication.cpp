#include "QuorrelApplication.h"

#include <SDL_image.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <string>
#include <utility>

#include "DisplayConnection.h"
#include "VyrantQuorrelGlobalData.h"
#include "drawing/Drawer.h"
#include "framework/LoadingScreen.h"
#include "helper/ApplicationName.h"
#include "helper/DebugFile.h"
#include "helper/FilePath.h"
#include "helper/UTF8File.h"
#include "sound/PortAudioDevice.h"
#include "sound/Sounder.h"

namespace {
GameStateCreator<LoadingScreen> loadingScreenCreator;

// A closed terminal (SIGHUP) asks to quit like SDL's SIGINT and SIGTERM; the
// loop reads the flag after each frame's events.
volatile std::sig_atomic_t hangupReceived = 0;
extern "C" void onHangup(int) { hangupReceived = 1; }

// Reads a leading decimal integer (blanks and a sign allowed); false when the
// text does not start with a number.
bool readInt(const std::wstring& text, int& result) {
    const wchar_t* start = text.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    long value = std::wcstol(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    result = static_cast<int>(value);
    return true;
}

// Where a part of the window size came from: a value below 1 (the default -1,
// or one stored) is replaced by the desktop's; one that is not on this command
// line came from config.txt.
enum class SizeSource { desktop, commandLine, config };

SizeSource sourceOf(int value, bool onCommandLine) {
    if (value < 1) return SizeSource::desktop;
    return onCommandLine ? SizeSource::commandLine : SizeSource::config;
}

// Where the refused size comes from, naming each part's source when the
// command line gave one part and config.txt the other; empty when config.txt
// gave none of it.
std::string describeSource(SizeSource width, SizeSource height) {
    if (width != SizeSource::config && height != SizeSource::config) return std::string();
    const std::string config = CmdLineConfigFile::getPath().toSystemPath();
    if (width != SizeSource::commandLine && height != SizeSource::commandLine) return config;
    const std::string commandLine = "the command line";
    return width == SizeSource::config ? config + " (width) and from " + commandLine + " (height)"
                                       : commandLine + " (width) and from " + config + " (height)";
}

// SDL falls back to these when no window system answers; the game would then
// run on, invisible, until killed.
bool isOffscreenDriver(const char* driver) {
    return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

// Why SDL found no display, naming the variable a user sets.
std::string noDisplayReason() {
    const char* display = std::getenv("DISPLAY");
    std::string reason = display && *display ? std::string("no X server answers at DISPLAY=") + display
                                             : std::string("DISPLAY is not set");
    return reason + " (SDL could only pick its \"" + SDL_GetCurrentVideoDriver() + "\" video driver)";
}
}  // namespace

// [SECTION] Construction and start-up

QuorrelApplication::QuorrelApplication() = default;

void QuorrelApplication::init(CmdLineParams& params) {
    catchHangUp();
    if (!readParameters(params)) return;
    globalData = settings.createGlobalData();
    const std::string sizeSource = chooseWindowSize(params);
    if (!startSdl()) return;
    setGlAttributes();
    if (!openWindow(sizeSource)) return;
    if (!createContext()) return;
    makeDrawer();
    openJoysticks();
    openAudio();
    SDL_ShowCursor(SDL_DISABLE);
    startImageLoading();
    showLoadingScreen();
    RVT_LOG(L"QuorrelApplication: Initialisation complete.");
}

void QuorrelApplication::catchHangUp() {
#ifdef SIGHUP
    // A hang-up that is ignored (nohup) stays ignored. The handler stays for
    // the rest of the process, so that the shut-down that writes the user's
    // files is not cut short either.
    hangupReceived = 0;
    struct sigaction previous {};
    if (sigaction(SIGHUP, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
        struct sigaction action {};
        action.sa_handler = onHangup;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGHUP, &action, nullptr);
    }
#endif
}

bool QuorrelApplication::readParameters(CmdLineParams& params) {
    params.addParam(L"width", L"--width", L"-w", true, L"-1", this);
    params.addParam(L"height", L"--height", L"-h", true, L"-1", this);
    params.addParam(L"window", L"--window", L"-win", false, L"", this);
    params.addParam(L"mute", L"--mute", L"-m", false, L"", this);
    params.addParam(L"drawer", L"--drawer", L"-d", true, L"", this);
    params.addParam(L"audioAPI", L"--audio-api", L"-a", true, L"Default", this);
    params.addParam(L"debug", L"--debug", L"-debug", false, L"", this);
    params.addParam(L"help", L"--help", L"-help", false, L"", this);

    settings.setup(params, this, keyManager);
    RVT_LOG(L"QuorrelApplication: Initialised AppSettings.");

    params.parse();
    if (help) return false;
    RVT_LOG(L"QuorrelApplication: Handled all command line params.");
    return true;
}

std::string QuorrelApplication::chooseWindowSize(const CmdLineParams& params) {
    // A window refused for its size must say where the size came from.
    const SizeSource widthSource = sourceOf(width, params.isOnCommandLine(L"width"));
    const SizeSource heightSource = sourceOf(height, params.isOnCommandLine(L"height"));

    // A size below 1 (also one stored in config.txt) would leave no drawing
    // area: the desktop's is taken, as for -1.
    if (width < 1) width = FilePath::getDesktopWidth();
    if (height < 1) height = FilePath::getDesktopHeight();
    RVT_LOG(L"QuorrelApplication: Screen width = " << width << L"; Screen height = " << height);
    return describeSource(widthSource, heightSource);
}

bool QuorrelApplication::startSdl() {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        RVT_LOG(L"QuorrelApplication: Could not initialise SDL.");
        failStart(std::string("Could not initialise SDL: ") + SDL_GetError());
        return false;
    }
    RVT_LOG(L"QuorrelApplication: SDL Initialised");
    DisplayConnection::decideErrors();

    // An off-screen driver that the user asked for (SDL_VIDEODRIVER) is fine.
    const char* askedDriver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (isOffscreenDriver(SDL_GetCurrentVideoDriver()) && !(askedDriver && *askedDriver)) {
        const std::string reason = noDisplayReason();
        RVT_LOG(L"QuorrelApplication: Could not open a display: " << reason.c_str());
        failStart("Could not open a display: " + reason);
        return false;
    }
    return true;
}

void QuorrelApplication::setGlAttributes() {
    // A display of 24 bits or more counts as 32-bit; an unreadable mode too.
    SDL_DisplayMode mode{};
    const bool deep = SDL_GetDesktopDisplayMode(0, &mode) < 0 || SDL_BITSPERPIXEL(mode.format) >= 24;
    if (deep)
        RVT_LOG(L"QuorrelApplication: Display is 32bit.");
    else
        RVT_LOG(L"QuorrelApplication: Display is 16bit.");
    // Red, green, blue and, on a 32-bit display, alpha.
    const struct {
        SDL_GLattr attribute;
        const wchar_t* name;
    } colours[] = {{SDL_GL_RED_SIZE, L"red"},
                   {SDL_GL_GREEN_SIZE, L"green"},
                   {SDL_GL_BLUE_SIZE, L"blue"},
                   {SDL_GL_ALPHA_SIZE, L"alpha"}};
    const int bits = deep ? 8 : 5;
    for (int i = 0; i < (deep ? 4 : 3); ++i) {
        if (SDL_GL_SetAttribute(colours[i].attribute, bits) < 0)
            RVT_LOG(L"QuorrelApplication: Could not set " << colours[i].name << L" pixel size to " << bits << L".");
    }
    if (SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16) < 0)
        RVT_LOG(L"QuorrelApplication: Could not set depth size to 16.");
    if (SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) < 0)
        RVT_LOG(L"QuorrelApplication: Could not set double buffering.");
}

bool QuorrelApplication::openWindow(const std::string& sizeSource) {
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (!windowed) {
        flags |= SDL_WINDOW_FULLSCREEN;
        // SDL may switch the display's mode for the window; an end without
        // SDL's own shut-down gives the noted one back.
        DisplayConnection::noteDesktopMode();
    }
    std::string title;
    UTF8File::wstringToChar(applicationName, title);
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        RVT_LOG(L"QuorrelApplication: Could not create window: " << SDL_GetError());
        std::string message = std::string("Could not create window: ") + SDL_GetError();
        if (!sizeSource.empty()) {
            message += "\nThe window size " + std::to_string(width) + " x " + std::to_string(height) +
                       " comes from " + sizeSource +
                       ": edit that file or delete it (the next start then uses the desktop's size), "
                       "or give --width and --height.";
        }
        failStart(message);
        return false;
    }
    RVT_LOG(L"QuorrelApplication: Window constructed.");
    DisplayConnection::watchWindow(window);

    if (settings.grabMouseOnStart) {
        grabMouse(true);
        RVT_LOG(L"QuorrelApplication: Grabbed mouse.");
    }
    return true;
}

bool QuorrelApplication::createContext() {
    DisplayConnection::checkWindow();
    context = SDL_GL_CreateContext(window);
    if (!context) {
        RVT_LOG(L"QuorrelApplication: Could not create OpenGL context.");
        failStart(std::string("Could not create OpenGL context: ") + SDL_GetError());
        return false;
    }
    RVT_LOG(L"QuorrelApplication: OpenGL context created.");

    if (vsync) {
        if (SDL_GL_SetSwapInterval(1) < 0)
            RVT_LOG(L"QuorrelApplication: Could not set vertical sync.");
        else
            RVT_LOG(L"QuorrelApplication: VSync is on.");
    }
    return true;
}

void QuorrelApplication::makeDrawer() {
    drawer = settings.createDrawer(drawerName);
    drawer->initialise(width, height, settings);
    screenSize = drawer->getDrawingAreaSize();
    RVT_LOG(L"QuorrelApplication: Drawer initialised.");
}

void QuorrelApplication::openJoysticks() {
    SDL_JoystickEventState(SDL_ENABLE);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) joysticks.push_back(SDL_JoystickOpen(i));
    RVT_LOG(L"QuorrelApplication: Initialised " << joysticks.size() << L" joysticks.");
}

void QuorrelApplication::openAudio() {
    audioDevice = std::make_shared<PortAudioDevice>();
    RVT_LOG(L"QuorrelApplication: Using PortAudioDevice for sound");
    audioDevice->setAPI(audioAPIName);
    audioDevice->setChannels(2, 2);
    audioDevice->setCallback(this);

    // Made before the device starts, since the audio callback reads it.
    sounder = settings.createSounder();
    RVT_LOG(L"QuorrelApplication: Sounder initialised.");

    if (audioDevice->start())
        RVT_LOG(L"QuorrelApplication: Audio device started.");
    else
        RVT_LOG(L"QuorrelApplication: Could not start audio device.");
    RVT_LOG(L"QuorrelApplication: Audio device num channels: " << audioDevice->getInputChannels()
                                                               << L"(in) " << audioDevice->getOutputChannels()
                                                               << L"(out)");
    RVT_LOG(L"QuorrelApplication: Audio device samplerate: " << audioDevice->getSampleRate());
}

void QuorrelApplication::startImageLoading() {
    int wanted = IMG_INIT_JPG | IMG_INIT_PNG;
    if ((IMG_Init(wanted) & wanted) != wanted)
        RVT_LOG(L"QuorrelApplication: Could not initialise SDL_image. Error: " << SDL_GetError());
    else
        RVT_LOG(L"QuorrelApplication: SDL_image initialised.");
}

void QuorrelApplication::showLoadingScreen() {
    std::shared_ptr<GameState> loading = loadingScreenCreator.create(this, sounder);
    static_cast<LoadingScreen*>(loading.get())
        ->setColours(settings.loadingBackgroundColour, settings.loadingGridFullColour,
                     settings.loadingGridEmptyColour, settings.loadingFadeColour);
    currentScreen = loading;
}

// Without a window the game cannot run: the user learns why on standard error,
// the loop ends at once and main returns non-zero.
void QuorrelApplication::failStart(const std::string& message) {
    startFailed = true;
    std::string name;
    UTF8File::wstringToChar(applicationName, name);
    std::cerr << name << ": " << message << std::endl;
    quit();
}

// [SECTION] Shut-down

void QuorrelApplication::saveUserFiles() {
    if (std::exchange(filesSaved, true)) return;
    keyManager.saveIfMissing();
    if (auto* options = dynamic_cast<VyrantQuorrelGlobalData*>(globalData.get())) options->saveOptions();
    RVT_LOG(L"QuorrelApplication: Saved the player's files.");
}

QuorrelApplication::~QuorrelApplication() {
    closeDevices();
    // Release in reverse declaration order.
    currentScreen.reset();
    creators.clear();
    joysticks.clear();
    actionList.clear();
}

void QuorrelApplication::closeDevices() {
    if (audioDevice) audioDevice->stop();
    // Each handle is taken from its member before it is closed, so that a
    // second call (the destructor's after main's, or one made from inside
    // these calls when the display breaks there) closes nothing twice.
    std::vector<SDL_Joystick*> opened;
    opened.swap(joysticks);
    for (SDL_Joystick* joystick : opened) SDL_JoystickClose(joystick);
    SDL_GLContext openContext = std::exchange(context, nullptr);
    SDL_Window* openWindow = std::exchange(window, nullptr);
    // Without the X server or the window, whatever would talk to it is left
    // out: the process ends right after this shut-down.
    if (openContext && !DisplayConnection::isLost()) SDL_GL_DeleteContext(openContext);
    if (openWindow && !DisplayConnection::isLost()) {
        // From here the game closes its window itself: an error about it is
        // no reason to end otherwise than the quit does.
        DisplayConnection::forgetWindow();
        SDL_DestroyWindow(openWindow);
    }
    if (!std::exchange(sdlEnded, true)) {
        IMG_Quit();
        if (!DisplayConnection::isLost()) {
            DisplayConnection::readPendingErrors();
            // A display that broke just then leaves SDL to the end's own
            // shut-down.
            if (!DisplayConnection::isLost()) SDL_Quit();
        }
    }
}

// [SECTION] Small operations

void QuorrelApplication::audioCallback(const float* input, float* output, unsigned long frames) {
    if (sounder) sounder->process(input, output, static_cast<uint32_t>(frames));
}

void QuorrelApplication::quit() {
    quitRequested = true;
    RVT_LOG(L"QuorrelApplication: quit() called.");
}

void QuorrelApplication::warpMouse(const TwoFloats& position) {
    TwoFloats& area = drawer->getDrawingAreaSize();
    TwoFloats& win = drawer->getWindowSize();
    float x = position.x / area.x * win.x;
    float y = position.y / area.y * win.y;
    SDL_WarpMouseInWindow(window, static_cast<int>(x), static_cast<int>(y));
}

void QuorrelApplication::grabMouse(bool grab) { SDL_SetWindowGrab(window, grab ? SDL_TRUE : SDL_FALSE); }

uint32_t QuorrelApplication::getTicks() { return SDL_GetTicks(); }

void QuorrelApplication::setAudioDevice(AudioDevice* device) {
    if (audioDevice) audioDevice->stop();
    audioDevice = std::shared_ptr<AudioDevice>(device);
    audioDevice->setCallback(this);
}

// [SECTION] Screens

void QuorrelApplication::changeState(std::wstring name, std::wstring) {
    std::wstring target = name == L"-start state-" ? startStateName : name;
    auto found = creators.find(target);
    if (found == creators.end()) {
        RVT_LOG(L"QuorrelApplication: Could not find a GameStateCreator for " << target);
        return;
    }
    std::shared_ptr<GameState> made = found->second->create(this, sounder);
    if (!made) {
        RVT_LOG(L"QuorrelApplication: The GameStateCreator for " << target << L" made no state.");
        return;
    }
    // The event loop holds its own reference to the outgoing screen for the
    // length of the call that asked, so the screen outlives that call.
    currentScreen.reset();
    currentScreen = made;
    RVT_LOG(L"QuorrelApplication: New state created: " << target);
    averageFrameTime = step;
}

void QuorrelApplication::registerGameStateCreator(const std::wstring& name, GameStateCreatorBase* creator,
                                                  bool isStart) {
    creators.emplace(name, creator);
    if (isStart) startStateName = name;
}

// [SECTION] Command line

void QuorrelApplication::handleParam(const std::wstring& name, const std::wstring& value) {
    if (name == L"width") {
        readInt(value, width);
    } else if (name == L"height") {
        readInt(value, height);
    } else if (name == L"window") {
        windowed = true;
    } else if (name == L"mute") {
        mute = true;
    } else if (name == L"drawer") {
        drawerName = value;
    } else if (name == L"audioAPI") {
        audioAPIName = value;
    } else if (name == L"debug") {
        DebugFile::instance().setEnabled(true);
    } else if (name == L"help") {
        help = true;
        quit();
    }
}

// [SECTION] Event loop

template <class Call>
void QuorrelApplication::toScreen(Call call) {
    std::shared_ptr<GameState> screen = currentScreen;  // keeps it alive through the call
    if (screen) call(*screen);
}

TwoFloats QuorrelApplication::toDrawingUnits(int x, int y) {
    TwoFloats& area = drawer->getDrawingAreaSize();
    TwoFloats& win = drawer->getWindowSize();
    return TwoFloats(static_cast<float>(x) / win.x * area.x, static_cast<float>(y) / win.y * area.y);
}

void QuorrelApplication::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quitRequested = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.type == SDL_KEYDOWN && event.key.repeat) break;
            bool down = event.type == SDL_KEYDOWN;
            keyManager.getKeyActions(event.key, actionList);
            std::vector<std::wstring> actions = actionList;
            if (actions.empty()) actions.emplace_back();
            std::wstring keyName = SDL2_0KeyManager::getKeyName(event.key.keysym.sym);
            int modifier = SDL2_0KeyManager::getModifierCode(event.key.keysym.mod);
            for (const std::wstring& action : actions) {
                toScreen([&](GameState& s) {
                    if (down)
                        s.actionPressed(action, keyName, modifier);
                    else
                        s.actionReleased(action, keyName, modifier);
                });
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            TwoFloats position = toDrawingUnits(event.motion.x, event.motion.y);
            toScreen([&](GameState& s) { s.mouseMoved(position); });
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            TwoFloats position = toDrawingUnits(event.button.x, event.button.y);
            int button = event.button.button;
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            toScreen([&](GameState& s) {
                if (down)
                    s.mouseButtonDown(button, position);
                else
                    s.mouseButtonUp(button, position);
            });
            break;
        }
        case SDL_MOUSEWHEEL: {
            bool up = event.wheel.y > 0;
            toScreen([&](GameState& s) { s.mouseWheel(up); });
            break;
        }
        case SDL_JOYAXISMOTION: {
            keyManager.getAxisActions(event.jaxis, actionList);
            std::vector<std::wstring> actions = actionList;
            if (actions.empty()) actions.emplace_back();
            float value = static_cast<float>(event.jaxis.value) / 32768.0f;
            for (const std::wstring& action : actions)
                toScreen([&](GameState& s) { s.axisMoved(action, value, event.jaxis.which, event.jaxis.axis); });
            break;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            std::wstring input = SDL2_0KeyManager::getButtonName(event.jbutton);
            keyManager.getButtonActions(event.jbutton, actionList);
            std::vector<std::wstring> actions = actionList;
            if (actions.empty()) actions.emplace_back();
            bool down = event.type == SDL_JOYBUTTONDOWN;
            for (const std::wstring& action : actions) {
                toScreen([&](GameState& s) {
                    if (down)
                        s.actionPressed(action, input, 0);
                    else
                        s.actionReleased(action, input, 0);
                });
            }
            break;
        }
        case SDL_JOYHATMOTION: {
            std::wstring input = SDL2_0KeyManager::getHatName(event.jhat);
            keyManager.getHatActions(event.jhat, actionList);
            std::vector<std::wstring> actions = actionList;
            if (actions.empty()) actions.emplace_back();
            for (const std::wstring& action : actions)
                toScreen([&](GameState& s) { s.actionReleased(action, input, 0); });
            break;
        }
        default:
            break;
    }
}

void QuorrelApplication::advanceClock(uint32_t now) {
    float frameTime = static_cast<float>(now - lastTicks) * tickUnit;
    lastTicks = now;
    averageFrameTime += (frameTime - averageFrameTime) * smoothing;
    accumulator += averageFrameTime;
    if (accumulator > cap) accumulator = cap;
}

bool QuorrelApplication::takeUpdateStep() {
    if (accumulator < step) return false;
    accumulator -= step;
    return true;
}

void QuorrelApplication::runFrame() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
    if (hangupReceived && !quitRequested) {
        RVT_LOG(L"QuorrelApplication: Hang-up signal received, quitting.");
        quitRequested = true;
    }

    advanceClock(SDL_GetTicks());
    while (takeUpdateStep()) toScreen([](GameState& s) { s.update(); });

    drawer->clear();
    float interpolation = accumulator / step;
    toScreen([&](GameState& s) { s.draw(drawer, interpolation); });
    drawer->endFrame();
    SDL_GL_SwapWindow(window);
}

void QuorrelApplication::run() {
    RVT_LOG(L"QuorrelApplication: Event loop started.");
    while (!quitRequested) runFrame();
    RVT_LOG(L"QuorrelApplication: Event loop finished.");
}
