#include "GameWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace vqtest {

namespace {
Display* xDisplay(void* display) { return static_cast<Display*>(display); }
}  // namespace

GameWindow::GameWindow(pid_t pid) : pid(pid), display(XOpenDisplay(nullptr)) {
    // A window that goes while it is looked at is no failure.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

GameWindow::~GameWindow() {
    if (display) XCloseDisplay(xDisplay(display));
}

bool GameWindow::isUp() { return find() != 0; }

bool GameWindow::press(const std::vector<std::string>& keys) {
    const Window window = find();
    if (!window) return false;
    Display* x = xDisplay(display);
    for (const std::string& key : keys) {
        for (const bool down : {true, false}) {
            XKeyEvent event{};
            event.type = down ? KeyPress : KeyRelease;
            event.display = x;
            event.window = window;
            event.root = DefaultRootWindow(x);
            event.subwindow = None;
            // Each event later than the one before, so that SDL takes no
            // press for a repeat of the last.
            event.time = time += 50;
            event.same_screen = True;
            event.keycode = XKeysymToKeycode(x, XStringToKeysym(key.c_str()));
            if (!event.keycode ||
                !XSendEvent(x, window, True, down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event)))
                return false;
            XSync(x, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return true;
}

bool GameWindow::destroy() {
    const Window window = find();
    if (!window) return false;
    XDestroyWindow(xDisplay(display), window);
    XSync(xDisplay(display), False);
    return true;
}

unsigned long GameWindow::find() {
    // An X server that resets when its last client leaves (as xvfb-run starts
    // it) refuses a connection made meanwhile, as between two games: try again.
    if (!display) display = XOpenDisplay(nullptr);
    return display ? find(DefaultRootWindow(xDisplay(display))) : 0;
}

unsigned long GameWindow::find(unsigned long window) {
    if (carriesPid(window)) return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(xDisplay(display), window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = find(children[i]);
    if (children) XFree(children);
    return found;
}

bool GameWindow::carriesPid(unsigned long window) {
    Display* x = xDisplay(display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(x, "_NET_WM_PID", False);
    const bool ours = XGetWindowProperty(x, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left,
                                         &data) == Success &&
                      data && format == 32 && items == 1 &&
                      static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data) XFree(data);
    return ours;
}

}  // namespace vqtest
