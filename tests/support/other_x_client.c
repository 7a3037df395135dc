/* Another program on the test's X server, doing to the game's window what
 * other clients do. Runs as a process of its own, on the DISPLAY of its
 * environment; each command says what it did on standard output and exits
 * 0, or says why not on standard error and exits 1.
 *
 *   drag-gone WINDOW   a drag source that names itself to WINDOW (XdndEnter
 *                      with a type list, then XdndPosition) after its own
 *                      window is gone, as a program that quit mid-drag: the
 *                      game's answers and reads name a window that no
 *                      longer exists
 *   destroy WINDOW     destroys WINDOW
 *   kill-client WINDOW ends the connection of the client that made WINDOW
 *                      (XKillClient); the X server stays
 *   add-mode W H       adds a W x H mode to the first connected output,
 *                      prints "ready" and holds the mode (its connection)
 *                      until it gets SIGTERM
 *   size               prints the screen's size and the mode of the first
 *                      active CRTC: "screen WxH crtc WxH"
 *
 * WINDOW is an X window id, in decimal or 0x-hex. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failed;

static int onError(Display* display, XErrorEvent* error) {
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code, error->minor_code,
            error->resourceid);
    failed = 1;
    return 0;
}

static Window windowArgument(const char* text) { return (Window)strtoul(text, NULL, 0); }

static void sendClientMessage(Display* display, Window to, Atom type, const long data[5]) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = to;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, to, False, NoEventMask, &event);
}

static int dragGone(Display* display, Window target) {
    Window root = DefaultRootWindow(display);
    Window source = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    /* More than three types: the target must read them from the source. */
    const char* names[] = {"text/uri-list", "text/plain", "UTF8_STRING", "STRING"};
    Atom types[4];
    for (int i = 0; i < 4; ++i) types[i] = XInternAtom(display, names[i], False);
    XChangeProperty(display, source, XInternAtom(display, "XdndTypeList", False), XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)types, 4);
    XDestroyWindow(display, source);
    XSync(display, False);
    const long enter[5] = {(long)source, (5L << 24) | 1, (long)types[0], (long)types[1], (long)types[2]};
    sendClientMessage(display, target, XInternAtom(display, "XdndEnter", False), enter);
    const long position[5] = {(long)source, 0, (20L << 16) | 20, CurrentTime,
                              (long)XInternAtom(display, "XdndActionCopy", False)};
    sendClientMessage(display, target, XInternAtom(display, "XdndPosition", False), position);
    XSync(display, False);
    if (failed) return 1;
    printf("sent XdndEnter and XdndPosition from 0x%lx, which is gone\n", source);
    return 0;
}

static XRROutputInfo* firstConnected(Display* display, XRRScreenResources* resources, RROutput* id) {
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (output && output->connection == RR_Connected) {
            *id = resources->outputs[i];
            return output;
        }
        if (output) XRRFreeOutputInfo(output);
    }
    return NULL;
}

static volatile sig_atomic_t endHold;
static void onTerm(int signal) {
    (void)signal;
    endHold = 1;
}

static int addMode(Display* display, unsigned width, unsigned height) {
    Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    RROutput outputId = 0;
    XRROutputInfo* output = resources ? firstConnected(display, resources, &outputId) : NULL;
    if (!output) {
        fprintf(stderr, "no connected output\n");
        return 1;
    }
    char name[64];
    snprintf(name, sizeof name, "%ux%u", width, height);
    XRRModeInfo mode;
    memset(&mode, 0, sizeof mode);
    mode.width = width;
    mode.height = height;
    mode.hSyncStart = width + 16;
    mode.hSyncEnd = width + 112;
    mode.hTotal = width + 160;
    mode.vSyncStart = height + 10;
    mode.vSyncEnd = height + 12;
    mode.vTotal = height + 45;
    mode.dotClock = (unsigned long)mode.hTotal * mode.vTotal * 60;
    mode.name = name;
    mode.nameLength = (unsigned)strlen(name);
    /* Before the mode exists, and held off until the wait, so that no
     * SIGTERM comes unheard. */
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onTerm;
    sigaction(SIGTERM, &action, NULL);
    sigset_t term, others;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &others);
    sigdelset(&others, SIGTERM);
    RRMode id = XRRCreateMode(display, root, &mode);
    XRRAddOutputMode(display, outputId, id);
    XSync(display, False);
    XRRFreeOutputInfo(output);
    XRRFreeScreenResources(resources);
    if (failed) return 1;
    printf("ready\n");
    fflush(stdout);
    while (!endHold) sigsuspend(&others);
    return 0;
}

static int size(Display* display) {
    Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) {
        fprintf(stderr, "no screen resources\n");
        return 1;
    }
    unsigned width = 0, height = 0;
    for (int i = 0; i < resources->ncrtc && !width; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (crtc && crtc->mode != None) {
            width = crtc->width;
            height = crtc->height;
        }
        if (crtc) XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
    printf("screen %dx%d crtc %ux%u\n", DisplayWidth(display, DefaultScreen(display)),
           DisplayHeight(display, DefaultScreen(display)), width, height);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s drag-gone|destroy|kill-client WINDOW | add-mode W H | size\n", argv[0]);
        return 1;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display %s\n", XDisplayName(NULL));
        return 1;
    }
    XSetErrorHandler(onError);
    const char* command = argv[1];
    int status = 1;
    if (strcmp(command, "drag-gone") == 0 && argc == 3) {
        status = dragGone(display, windowArgument(argv[2]));
    } else if (strcmp(command, "destroy") == 0 && argc == 3) {
        XDestroyWindow(display, windowArgument(argv[2]));
        XSync(display, False);
        status = failed;
        if (!failed) printf("destroyed %s\n", argv[2]);
    } else if (strcmp(command, "kill-client") == 0 && argc == 3) {
        XKillClient(display, windowArgument(argv[2]));
        XSync(display, False);
        status = failed;
        if (!failed) printf("killed the client of %s\n", argv[2]);
    } else if (strcmp(command, "add-mode") == 0 && argc == 4) {
        status = addMode(display, (unsigned)atoi(argv[2]), (unsigned)atoi(argv[3]));
    } else if (strcmp(command, "size") == 0 && argc == 2) {
        status = size(display);
    } else {
        fprintf(stderr, "unknown command or wrong arguments: %s\n", command);
    }
    XCloseDisplay(display);
    return status;
}
