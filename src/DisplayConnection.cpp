#include "DisplayConnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>

#include "helper/ApplicationName.h"
#include "helper/DebugFile.h"
#include "helper/UTF8File.h"

#ifdef VQ_HAVE_X11
#include <X11/Xlib.h>
#ifdef VQ_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif
// For what Xlib keeps of a connection without asking the server: its range
// of resource ids and the extensions set up on it. Last, since it defines
// macros such as min and max.
#include <X11/Xlibint.h>
#undef min
#undef max
#endif

namespace DisplayConnection {

// [SECTION] The decision

namespace {
// GLX's error codes, from its first one on (GL/glxproto.h).
enum GlxError {
    glxBadContext = 0,
    glxBadContextState = 1,
    glxBadDrawable = 2,
    glxBadPixmap = 3,
    glxBadContextTag = 4,
    glxBadCurrentWindow = 5,
    glxBadFBConfig = 9,
    glxBadPbuffer = 10,
    glxBadCurrentDrawable = 11,
    glxBadWindow = 12,
    glxErrorCount = 14,
};
// The core protocol's (X11/X.h), spelt here so the decision needs no X header.
enum CoreError {
    badRequest = 1,
    badValue = 2,
    badWindow = 3,
    badAtom = 5,
    badMatch = 8,
    badDrawable = 9,
    badAccess = 10,
    badAlloc = 11,
    badIDChoice = 14,
    badName = 15,
    badLength = 16,
    badImplementation = 17,
    firstExtensionError = 128,
};
}  // namespace

// The server reports an error about a request long after the call that made
// it has returned, so what the error says is all there is to go by:
// - The game's window: a core BadWindow or BadDrawable naming it, GLX's
//   BadDrawable or BadWindow naming it, or GLX's errors about the current
//   window or drawable (under indirect rendering every GL call is a GLX
//   request, and the only context is the game's, current on its window).
//   While SDL is still making the window the game does not know its id yet:
//   such an error about a window of the game's own is taken for it.
// - Errors that only say a request was refused (BadValue, BadMatch,
//   BadAccess, BadAtom, BadName: a focus or a grab refused, a property that
//   does not match) leave every resource as it was: play goes on. They name
//   a value, not a resource, so there is no owner to judge by.
// - Errors that put the connection or the server's state in doubt
//   (BadRequest, BadLength, BadImplementation, BadIDChoice, BadAlloc: the
//   server could not make what the game draws with) and GLX's errors about
//   its contexts and rendering end the game: drawing cannot go on.
// - Any other error names a resource: one of another client (a drag source
//   that quit, a window that went) lets play go on; one of the game's own
//   that the server does not have leaves the game drawing with what is not
//   there, which it cannot go on from.
Verdict decide(const ErrorFacts& facts) {
    const bool glx = facts.glxFirstError >= firstExtensionError && facts.code >= facts.glxFirstError &&
                     facts.code < facts.glxFirstError + glxErrorCount;
    const int glxCode = glx ? facts.code - facts.glxFirstError : -1;
    const bool aboutCurrentDrawable = glxCode == glxBadCurrentWindow || glxCode == glxBadCurrentDrawable;
    const bool aboutAWindow =
        facts.code == badWindow || facts.code == badDrawable || glxCode == glxBadDrawable || glxCode == glxBadWindow;
    const bool own = (facts.resource & ~facts.resourceMask) == facts.resourceBase;
    const auto names = [&](unsigned long window) {
        return window != 0 && (aboutCurrentDrawable || (aboutAWindow && facts.resource == window));
    };
    if (names(facts.window)) return Verdict::windowGone;
    if (names(facts.closedWindow)) return Verdict::letPass;
    if (facts.window == 0 && facts.closedWindow == 0 && (aboutCurrentDrawable || (aboutAWindow && own)))
        return Verdict::windowGone;
    switch (facts.code) {
        case badValue:
        case badMatch:
        case badAccess:
        case badAtom:
        case badName:
            return Verdict::goOn;
        case badRequest:
        case badLength:
        case badImplementation:
        case badIDChoice:
        case badAlloc:
            return Verdict::cannotGoOn;
        default:
            break;
    }
    const bool glxResource = glxCode == glxBadContext || glxCode == glxBadDrawable || glxCode == glxBadPixmap ||
                             glxCode == glxBadPbuffer || glxCode == glxBadWindow || glxCode == glxBadFBConfig;
    if (glx && !glxResource) return Verdict::cannotGoOn;
    return own ? Verdict::cannotGoOn : Verdict::goOn;
}

}  // namespace DisplayConnection

namespace {
using DisplayConnection::Loss;
using DisplayConnection::Verdict;

std::atomic<bool> lost{false};
std::atomic<Loss> lossKind{Loss::none};
void (*endGame)() = nullptr;

#ifdef VQ_HAVE_X11
// The game's window, as SDL made it; 0 while there is none or once the game
// closes it itself, when closedWindow holds it.
Window watchedWindow = 0;
Window closedWindow = 0;
// SDL's connection, known from the window on.
Display* gameDisplay = nullptr;
bool handlerInstalled = false;
// A connection of the game's own besides SDL's, while open (noting or giving
// back the display's mode): its errors are its user's to see.
std::atomic<Display*> ownConnection{nullptr};
std::atomic<bool> ownConnectionFailed{false};

std::string gameName() {
    std::string name;
    UTF8File::wstringToChar(applicationName, name);
    return name;
}

// One line on standard error: "<name>: <what> <display> <happened>; quitting."
void say(Display* display, const char* what, const std::string& happened) {
    const char* where = DisplayString(display);
    std::fprintf(stderr, "%s: %s %s %s; quitting.\n", gameName().c_str(), what, where ? where : "",
                 happened.c_str());
}

// What Xlib itself keeps of an extension set up on the connection, found
// without a request; null when none such (or it has no name, as one added
// with XAddExtension).
_XExtension* extensionWithOpcode(Display* display, int major) {
    for (_XExtension* ext = display->ext_procs; ext; ext = ext->next)
        if (ext->codes.major_opcode == major && ext->name) return ext;
    return nullptr;
}

int glxFirstError(Display* display) {
    for (_XExtension* ext = display->ext_procs; ext; ext = ext->next)
        if (ext->name && std::strcmp(ext->name, "GLX") == 0) return ext->codes.first_error;
    return -1;
}

// "BadWindow (invalid Window parameter), request X_SendEvent, resource
// 0x400001", from Xlib's local error database, as its own report says it.
std::string describe(Display* display, const XErrorEvent& error) {
    char text[256] = "";
    XGetErrorText(display, error.error_code, text, sizeof text);
    char request[256] = "";
    std::string number = std::to_string(error.request_code);
    std::string requestName;
    if (error.request_code < 128) {
        XGetErrorDatabaseText(display, "XRequest", number.c_str(), number.c_str(), request, sizeof request);
        requestName = request;
    } else if (_XExtension* ext = extensionWithOpcode(display, error.request_code)) {
        const std::string minor = std::string(ext->name) + "." + std::to_string(error.minor_code);
        XGetErrorDatabaseText(display, "XRequest", minor.c_str(), std::to_string(error.minor_code).c_str(), request,
                              sizeof request);
        requestName = std::string(ext->name) + " " + request;
    } else {
        requestName = number + "." + std::to_string(error.minor_code);
    }
    char resource[32];
    std::snprintf(resource, sizeof resource, "0x%lx", error.resourceid);
    return std::string(text) + ", request " + requestName + ", resource " + resource;
}

void end(Loss why) {
    lost.store(true);
    lossKind.store(why);
    if (endGame) endGame();
}

// Runs inside whichever Xlib call met the broken connection (from SDL's event
// pump, from Mesa while it draws or swaps), on the main thread, with that
// display's lock released. Whatever `endGame` runs must stay clear of the X
// server.
int onIOError(Display* display) {
    if (display == ownConnection.load()) {
        // Only the thread that notes or gives back the mode uses that
        // connection, and its waiter has a bound: it stays here until the
        // process ends.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    lost.store(true);
    say(display, "The connection to the display", "broke");
    end(Loss::connection);
    return 0;
}

// Runs inside the Xlib call that read the error, as onIOError does. The
// connection is whole, but that call is still under way (Mesa's swap around
// it, say): a request made from here would wait for good on the reply that
// call is reading, so nothing here or in the end that follows makes one.
int onError(Display* display, XErrorEvent* error) {
    if (display == ownConnection.load()) {
        ownConnectionFailed.store(true);
        return 0;
    }
    // The game is ending already: there is nothing more to decide.
    if (lost.load()) return 0;
    DisplayConnection::ErrorFacts facts;
    facts.code = error->error_code;
    facts.resource = error->resourceid;
    facts.resourceBase = display->resource_base;
    facts.resourceMask = display->resource_mask;
    facts.glxFirstError = glxFirstError(display);
    facts.window = watchedWindow;
    facts.closedWindow = closedWindow;
    switch (DisplayConnection::decide(facts)) {
        case Verdict::goOn:
            RVT_LOG(L"DisplayConnection: An X error the game goes on from: " << describe(display, *error).c_str()
                                                                             << L".");
            return 0;
        case Verdict::letPass:
            RVT_LOG(L"DisplayConnection: An X error about the window the game is closing: "
                    << describe(display, *error).c_str() << L".");
            return 0;
        case Verdict::windowGone:
            RVT_LOG(L"DisplayConnection: The game's window is gone: " << describe(display, *error).c_str() << L".");
            say(display, "The game's window on the display", "was destroyed");
            end(Loss::window);
            return 0;
        case Verdict::cannotGoOn: {
            const std::string what = describe(display, *error);
            RVT_LOG(L"DisplayConnection: An X error the game cannot go on from: " << what.c_str() << L".");
            say(display, "An X error the game cannot go on from came on the display", "(" + what + ")");
            end(Loss::error);
            return 0;
        }
    }
    return 0;
}
#endif

#if defined(VQ_HAVE_X11) && defined(VQ_HAVE_XRANDR)
// [SECTION] The display's mode, through a connection of the game's own

struct CrtcMode {
    RRCrtc crtc = 0;
    RRMode mode = 0;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    unsigned width = 0, height = 0;
    std::vector<RROutput> outputs;
};
struct ScreenMode {
    std::string displayName;
    int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
    std::vector<CrtcMode> crtcs;
};
// The mode noted before SDL switched it; empty name when none was.
ScreenMode noted;

// A bound on one use of the connection: a server that takes a connection and
// then never answers (frozen) must not hold the game.
constexpr auto connectionBound = std::chrono::seconds(5);

// Runs `work` with a connection of its own to `displayName` on a thread of
// its own, on a copy of `mode`, and waits for it at most connectionBound;
// what it says, or why there is nothing. `mode` takes the copy back only
// from a work that ended.
std::string withOwnConnection(const std::string& displayName, ScreenMode& mode,
                              std::string (*work)(Display*, ScreenMode&)) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::string result;
        ScreenMode mode;
    };
    auto shared = std::make_shared<Shared>();
    shared->mode = mode;
    std::thread worker([shared, displayName, work] {
        std::string result;
        Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
        if (!display) {
            result = "no X server answers at " + displayName;
        } else {
            ownConnectionFailed.store(false);
            ownConnection.store(display);
            int event = 0, error = 0;
            result = XRRQueryExtension(display, &event, &error) ? work(display, shared->mode)
                                                                : "the display has no XRandR";
            if (ownConnectionFailed.load()) result += " (the X server refused a request)";
            XCloseDisplay(display);
            ownConnection.store(nullptr);
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->result = result;
        shared->finished = true;
        shared->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, connectionBound, [&] { return shared->finished; })) {
        // It still holds its connection: the process ends soon after, or it
        // finds its way out by itself.
        worker.detach();
        return "the X server at " + displayName + " did not answer within " +
               std::to_string(connectionBound.count()) + " s";
    }
    lock.unlock();
    worker.join();
    mode = shared->mode;
    return shared->result;
}

std::string sizeOf(unsigned width, unsigned height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Fills `into` with the screen's size and every active CRTC's mode.
bool readMode(Display* display, ScreenMode& into) {
    const int screen = DefaultScreen(display);
    // The screen's size as the server has it now (Xlib's copy is the one
    // the connection began with).
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, RootWindow(display, screen), &root, &x, &y, &width, &height, &border, &depth))
        return false;
    into.width = static_cast<int>(width);
    into.height = static_cast<int>(height);
    into.mmWidth = DisplayWidthMM(display, screen);
    into.mmHeight = DisplayHeightMM(display, screen);
    into.crtcs.clear();
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, RootWindow(display, screen));
    if (!resources) return false;
    for (int i = 0; i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info) continue;
        if (info->mode != None) {
            CrtcMode crtc;
            crtc.crtc = resources->crtcs[i];
            crtc.mode = info->mode;
            crtc.x = info->x;
            crtc.y = info->y;
            crtc.rotation = info->rotation;
            crtc.width = info->width;
            crtc.height = info->height;
            crtc.outputs.assign(info->outputs, info->outputs + info->noutput);
            into.crtcs.push_back(crtc);
        }
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(resources);
    return true;
}

std::string noteMode(Display* display, ScreenMode& mode) {
    if (!readMode(display, mode)) return "no screen resources";
    mode.displayName = DisplayString(display);
    return "noted " + sizeOf(static_cast<unsigned>(mode.width), static_cast<unsigned>(mode.height));
}

bool sameCrtc(const CrtcMode& a, const CrtcMode& b) {
    return a.mode == b.mode && a.x == b.x && a.y == b.y && a.rotation == b.rotation;
}

const CrtcMode* findCrtc(const ScreenMode& mode, RRCrtc crtc) {
    for (const CrtcMode& c : mode.crtcs)
        if (c.crtc == crtc) return &c;
    return nullptr;
}

std::string giveModeBack(Display* display, ScreenMode& desktop) {
    ScreenMode now;
    if (!readMode(display, now)) return "no screen resources";
    const auto changed = [&](const CrtcMode& was) {
        const CrtcMode* is = findCrtc(now, was.crtc);
        return !is || !sameCrtc(*is, was);
    };
    bool any = now.width != desktop.width || now.height != desktop.height;
    for (const CrtcMode& was : desktop.crtcs) any = any || changed(was);
    if (!any) return "unchanged";
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return "no screen resources";
    // As the xrandr tool does: the CRTCs to change off, the screen to its
    // size, then the CRTCs on in their modes.
    XGrabServer(display);
    for (const CrtcMode& was : desktop.crtcs)
        if (changed(was))
            XRRSetCrtcConfig(display, resources, was.crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(display, root, desktop.width, desktop.height, desktop.mmWidth, desktop.mmHeight);
    Status status = RRSetConfigSuccess;
    for (const CrtcMode& was : desktop.crtcs) {
        if (!changed(was)) continue;
        std::vector<RROutput> outputs = was.outputs;
        const Status one = XRRSetCrtcConfig(display, resources, was.crtc, CurrentTime, was.x, was.y, was.mode,
                                            was.rotation, outputs.data(), static_cast<int>(outputs.size()));
        if (one != RRSetConfigSuccess) status = one;
    }
    XUngrabServer(display);
    XSync(display, False);
    XRRFreeScreenResources(resources);
    ScreenMode after;
    readMode(display, after);
    const std::string from = sizeOf(static_cast<unsigned>(now.width), static_cast<unsigned>(now.height));
    const std::string to = sizeOf(static_cast<unsigned>(after.width), static_cast<unsigned>(after.height));
    if (status != RRSetConfigSuccess) return "set from " + from + " to " + to + ", but a CRTC refused its mode";
    return "set back from " + from + " to " + to;
}
#endif
}  // namespace

namespace DisplayConnection {

void onLost(void (*end)()) {
    endGame = end;
#ifdef VQ_HAVE_X11
    XSetIOErrorHandler(onIOError);
#endif
}

void decideErrors() {
#ifdef VQ_HAVE_X11
    // Replaces SDL's, which would set the display's mode back from inside the
    // failing call and then hand the error to Xlib's, which exits.
    if (!handlerInstalled) {
        handlerInstalled = true;
        XSetErrorHandler(onError);
    }
#endif
}

void watchWindow(SDL_Window* window) {
#if defined(VQ_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // The id first: from the handler's first call on, an error may name it.
    watchedWindow = info.info.x11.window;
    gameDisplay = info.info.x11.display;
    decideErrors();
#else
    (void)window;
#endif
}

void forgetWindow() {
#ifdef VQ_HAVE_X11
    if (watchedWindow != 0) closedWindow = watchedWindow;
    watchedWindow = 0;
#endif
}

void checkWindow() {
#ifdef VQ_HAVE_X11
    if (!gameDisplay || watchedWindow == 0 || lost.load()) return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(gameDisplay, watchedWindow, &root, &parent, &children, &count) && children) XFree(children);
#endif
}

void readPendingErrors() {
#ifdef VQ_HAVE_X11
    if (gameDisplay && !lost.load()) XSync(gameDisplay, False);
#endif
}

bool isLost() { return lost.load(); }

Loss loss() { return lossKind.load(); }

void noteDesktopMode() {
#if defined(VQ_HAVE_X11) && defined(VQ_HAVE_XRANDR)
    const char* name = XDisplayName(nullptr);
    ScreenMode mode;
    const std::string said = withOwnConnection(name ? name : "", mode, noteMode);
    noted = mode;
    RVT_LOG(L"DisplayConnection: The display's mode before the full-screen window: " << said.c_str() << L".");
#endif
}

void giveBackDesktopMode() {
#if defined(VQ_HAVE_X11) && defined(VQ_HAVE_XRANDR)
    if (noted.displayName.empty()) return;
    ScreenMode mode = noted;
    const std::string said = withOwnConnection(noted.displayName, mode, giveModeBack);
    RVT_LOG(L"DisplayConnection: The display's mode given back: " << said.c_str() << L".");
#endif
}

}  // namespace DisplayConnection
