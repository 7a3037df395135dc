// What the game does with an X error, decided on what the error says alone.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/Xproto.h>
// GLX's error codes, after the protocol types they need.
#include <GL/glxproto.h>

#include "DisplayConnection.h"

namespace {

using DisplayConnection::ErrorFacts;
using DisplayConnection::Verdict;

// A client's ids are (id & ~mask) == base: the game's from 0x400000, another
// client's from 0x600000, the server's own (root, RandR's CRTCs) from 0.
constexpr unsigned long base = 0x400000, mask = 0x1fffff;
constexpr unsigned long gameWindow = 0x400006, gamePixmap = 0x400009, gameContext = 0x400005;
constexpr unsigned long otherWindow = 0x600001, serverId = 0x000042;
constexpr int glx = 151;  // GLX's first error on the connection

enum class GameWindow { beingMade, open, closed };

struct Case {
    const char* what;
    int code;
    unsigned long resource;
    GameWindow window;
    Verdict verdict;
};

ErrorFacts factsOf(const Case& c, int glxFirstError = glx) {
    ErrorFacts facts;
    facts.code = c.code;
    facts.resource = c.resource;
    facts.resourceBase = base;
    facts.resourceMask = mask;
    facts.glxFirstError = glxFirstError;
    facts.window = c.window == GameWindow::open ? gameWindow : 0;
    facts.closedWindow = c.window == GameWindow::closed ? gameWindow : 0;
    return facts;
}

TEST(XErrorDecision, EachErrorIsDecidedByWhatItSays) {
    const Case cases[] = {
        // Another client's resource: a drag source that quit, the server's own.
        {"a gone drag source's window, SDL's answer to it", BadWindow, otherWindow, GameWindow::open, Verdict::goOn},
        {"another client's drawable", BadDrawable, otherWindow, GameWindow::open, Verdict::goOn},
        {"another client's pixmap", BadPixmap, otherWindow, GameWindow::open, Verdict::goOn},
        {"another client's window while the game's is made", BadWindow, otherWindow, GameWindow::beingMade,
         Verdict::goOn},
        {"another client's window during the quit", BadWindow, otherWindow, GameWindow::closed, Verdict::goOn},
        {"a window of None", BadWindow, 0, GameWindow::open, Verdict::goOn},
        {"a resource of the server's", BadWindow, serverId, GameWindow::open, Verdict::goOn},
        {"another client's GLX context", glx + GLXBadContext, otherWindow, GameWindow::open, Verdict::goOn},
        {"another extension's error on another client's id", 200, otherWindow, GameWindow::open, Verdict::goOn},
        // The game's window gone, in each form.
        {"the window, a core request", BadWindow, gameWindow, GameWindow::open, Verdict::windowGone},
        {"the window as a drawable (the swap's put)", BadDrawable, gameWindow, GameWindow::open, Verdict::windowGone},
        {"the window as GLX's drawable", glx + GLXBadDrawable, gameWindow, GameWindow::open, Verdict::windowGone},
        {"the window as GLX's window", glx + GLXBadWindow, gameWindow, GameWindow::open, Verdict::windowGone},
        {"GLX's current window (indirect rendering)", glx + GLXBadCurrentWindow, gameContext, GameWindow::open,
         Verdict::windowGone},
        {"GLX's current drawable", glx + GLXBadCurrentDrawable, gameContext, GameWindow::open, Verdict::windowGone},
        {"a window of the game's while SDL makes it", BadWindow, gameWindow, GameWindow::beingMade,
         Verdict::windowGone},
        {"GLX's current window while it is made", glx + GLXBadCurrentWindow, 0, GameWindow::beingMade,
         Verdict::windowGone},
        // The window the game is closing itself.
        {"the closed window, a core request", BadWindow, gameWindow, GameWindow::closed, Verdict::letPass},
        {"the closed window as a drawable", BadDrawable, gameWindow, GameWindow::closed, Verdict::letPass},
        {"GLX's current window once closed", glx + GLXBadCurrentWindow, gameContext, GameWindow::closed,
         Verdict::letPass},
        // Requests only refused: nothing changed.
        {"a refused focus on the window", BadMatch, gameWindow, GameWindow::open, Verdict::goOn},
        {"a value out of range", BadValue, 1234, GameWindow::open, Verdict::goOn},
        {"a refused grab", BadAccess, gameWindow, GameWindow::open, Verdict::goOn},
        {"an unknown atom", BadAtom, 99, GameWindow::open, Verdict::goOn},
        {"an unknown name", BadName, 0, GameWindow::closed, Verdict::goOn},
        // What the game cannot go on from.
        {"the game's own pixmap missing", BadPixmap, gamePixmap, GameWindow::open, Verdict::cannotGoOn},
        {"the game's own GC missing", BadGC, gamePixmap, GameWindow::open, Verdict::cannotGoOn},
        {"another window of the game's", BadWindow, gamePixmap, GameWindow::open, Verdict::cannotGoOn},
        {"the game's own drawable once its window is closed", BadDrawable, gamePixmap, GameWindow::closed,
         Verdict::cannotGoOn},
        {"the game's GLX context", glx + GLXBadContext, gameContext, GameWindow::open, Verdict::cannotGoOn},
        {"GLX's context tag", glx + GLXBadContextTag, 7, GameWindow::open, Verdict::cannotGoOn},
        {"GLX's context state", glx + GLXBadContextState, 0, GameWindow::open, Verdict::cannotGoOn},
        {"out of server memory", BadAlloc, otherWindow, GameWindow::open, Verdict::cannotGoOn},
        {"a request the server does not know", BadRequest, 0, GameWindow::open, Verdict::cannotGoOn},
        {"a request of the wrong length", BadLength, 0, GameWindow::open, Verdict::cannotGoOn},
        {"the server at fault", BadImplementation, 0, GameWindow::open, Verdict::cannotGoOn},
        {"an id the game chose badly", BadIDChoice, gamePixmap, GameWindow::open, Verdict::cannotGoOn},
        {"another extension's error on the game's id", 200, gamePixmap, GameWindow::open, Verdict::cannotGoOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayConnection::decide(factsOf(c)), c.verdict);
    }
}

// Without GLX set up on the connection, a code in GLX's range is only
// another extension's: judged by its resource, never taken for the window.
TEST(XErrorDecision, WithoutGlxItsCodesAreAnotherExtensions) {
    const Case cases[] = {
        {"on the game's id", glx + GLXBadCurrentWindow, gameContext, GameWindow::open, Verdict::cannotGoOn},
        {"on another client's id", glx + GLXBadCurrentWindow, otherWindow, GameWindow::open, Verdict::goOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DisplayConnection::decide(factsOf(c, -1)), c.verdict);
    }
}

}  // namespace
