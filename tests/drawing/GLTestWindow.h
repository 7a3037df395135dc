#pragma once
// Test helpers for the renderers: a real SDL window with an OpenGL
// (compatibility) context, a renderer initialised on it, pixel look-ups in
// read-back buffers and a view of the debug-log entries written meanwhile.

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "drawing/GLESDrawer.h"

namespace vqtest {

// One window of the given size with its context current, until destroyed.
class GLTestWindow {
public:
    // The process keeps one window for the tests; it is made again only when
    // a test asks for another size. Its context is current on return.
    static GLTestWindow& shared(int width, int height);

    GLTestWindow(int width, int height);
    ~GLTestWindow();
    bool ok() const { return context != nullptr; }
    const std::string& error() const { return failure; }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int width = 0, height = 0;

private:
    std::string failure;
};

// The debug log is switched on; text() holds what was logged since the
// watch was made.
class LogWatch {
public:
    LogWatch();
    std::string text() const;
    bool contains(const std::string& entry) const { return text().find(entry) != std::string::npos; }
    size_t count(const std::string& entry) const;

private:
    size_t start;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A pixel of a readScreenPixels buffer, x from the left, y from the top.
Rgb pixelAt(const std::vector<unsigned char>& pixels, int width, int height, int x, int y);

// A solid premultiplied RGBA buffer for the renderers' loads.
unsigned char* solidImage(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                          unsigned char a = 255);

// Writes the buffer as a PNG (rows bottom first, as read back), for looking
// at a test's picture.
bool saveScreenshot(const std::vector<unsigned char>& pixels, int width, int height, const std::string& path);

}  // namespace vqtest
