// The desktop size of FilePath, through SDL: the primary display's mode.
#include <SDL.h>

#include <string>

#include "helper/DebugFile.h"
#include "helper/FilePath.h"

namespace {
// Taken when the display cannot be asked, so that a window can still be made
// and the renderer never divides by a size of 0.
constexpr int fallbackWidth = 1280;
constexpr int fallbackHeight = 720;

SDL_DisplayMode desktopMode() {
    SDL_DisplayMode mode{};
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    const bool up = started || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const bool read = up && SDL_GetDesktopDisplayMode(0, &mode) == 0;
    if (!read || mode.w < 1 || mode.h < 1) {
        RVT_LOG(L"FilePath: Could not read the desktop size (" << SDL_GetError() << L"); using " << fallbackWidth
                                                               << L" x " << fallbackHeight << L".");
        mode.w = fallbackWidth;
        mode.h = fallbackHeight;
    }
    if (up && !started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return mode;
}
}  // namespace

int FilePath::getDesktopWidth() { return desktopMode().w; }

int FilePath::getDesktopHeight() { return desktopMode().h; }
