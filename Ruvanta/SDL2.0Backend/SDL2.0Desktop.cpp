// The desktop size of FilePath, through SDL: the primary display's mode.
#include <SDL.h>

#include "helper/FilePath.h"

namespace {
SDL_DisplayMode desktopMode() {
    SDL_DisplayMode mode{};
    bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!started && SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) < 0) mode = SDL_DisplayMode{};
    if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return mode;
}
}  // namespace

int FilePath::getDesktopWidth() { return desktopMode().w; }

int FilePath::getDesktopHeight() { return desktopMode().h; }
