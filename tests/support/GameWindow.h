#pragma once
// Key presses for one running game, sent by the X server to the game's own
// window as events of that window; SDL takes them like typed keys. The window
// can also be destroyed from here, as another client would (a tool, a window
// manager's forced close). The window is told from other games' (tests run
// side by side on one X server) by the process id it carries (_NET_WM_PID).
// Uses the DISPLAY of the environment, connecting again at each look until a
// connection is made.

#include <sys/types.h>

#include <string>
#include <vector>

namespace vqtest {

class GameWindow {
public:
    explicit GameWindow(pid_t pid);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Whether the game's window is there.
    bool isUp();
    // Presses and releases each key in turn, named as X names key symbols
    // ("Up", "space", "Return"); false when the window or a key is missing.
    bool press(const std::vector<std::string>& keys);
    // Destroys the game's window from this connection; false when it is
    // missing.
    bool destroy();
    // The game's window's id, 0 while it is missing.
    unsigned long id() { return find(); }

private:
    unsigned long find();
    unsigned long find(unsigned long window);
    bool carriesPid(unsigned long window);

    pid_t pid;
    void* display;            // Xlib's Display, kept out of this header
    unsigned long time = 1000;  // of the last event sent
};

}  // namespace vqtest
