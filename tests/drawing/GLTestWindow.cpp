/*
 * Gives the renderer tests a real SDL window with an OpenGL context, plus helpers for the debug
 * log and for read-back pixels. shared keeps a single window in a function-local static and makes
 * its context current. A constructor that fails stores SDL's error and leaves context null, so
 * ok() is false. LogWatch remembers how long the log was when it was made, so text() and count()
 * see only later entries. pixelAt and saveScreenshot both flip rows, because read-back buffers
 * start at the bottom row.
 */
#include "GLTestWindow.h"

#include <SDL_image.h>

#include <cstring>
#include <memory>

#include "TestSupport.h"
#include "helper/DebugFile.h"

namespace vqtest {

GLTestWindow& GLTestWindow::shared(int width, int height) {
    static std::unique_ptr<GLTestWindow> window;
    // A failed window is not kept: the next call tries again. A size change also rebuilds the
    // window.
    if (!window || !window->ok() || window->width != width || window->height != height) {
        // Resetting first destroys the old context and window, so two never exist at once.
        window.reset();
        window = std::make_unique<GLTestWindow>(width, height);
    }
    // Made current on every call, not only on creation, so the caller always gets this window's
    // context even if another was bound in the meantime.
    if (window->ok()) SDL_GL_MakeCurrent(window->window, window->context);
    return *window;
}

GLTestWindow::GLTestWindow(int w, int h) : width(w), height(h) {
    // Returning early leaves window and context null. ok() then reports false and error() holds
    // SDL's reason.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failure = SDL_GetError();
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("renderer test", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (!window) {
        failure = SDL_GetError();
        return;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) failure = SDL_GetError();
}

GLTestWindow::~GLTestWindow() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    // Video stays initialised for the next window of the process.
}

LogWatch::LogWatch() {
    DebugFile::instance().setEnabled(true);
    // The log's length right now. text() drops everything before this offset.
    start = readDebugLog(testHome()).size();
}

std::string LogWatch::text() const {
    std::string all = readDebugLog(testHome());
    // If the log is now no longer than at the start, the result is empty and substr never runs
    // past the end.
    return start < all.size() ? all.substr(start) : std::string();
}

size_t LogWatch::count(const std::string& entry) const {
    std::string all = text();
    size_t n = 0;
    // Each search resumes after the end of the last match, so matches do not overlap: "aa" in
    // "aaaa" counts 2.
    for (size_t at = all.find(entry); at != std::string::npos; at = all.find(entry, at + entry.size())) ++n;
    return n;
}

Rgb pixelAt(const std::vector<unsigned char>& pixels, int width, int height, int x, int y) {
    Rgb out;
    if (x < 0 || y < 0 || x >= width || y >= height) return out;
    // Rows run bottom first at 3 bytes per pixel, so y from the top maps to row height-1-y. In a
    // 256-high buffer, y=0 reads row 255.
    size_t at = (static_cast<size_t>(height - 1 - y) * width + x) * 3;
    // A buffer shorter than width x height x 3 gives black instead of reading past its end.
    if (at + 2 >= pixels.size()) return out;
    out.r = pixels[at];
    out.g = pixels[at + 1];
    out.b = pixels[at + 2];
    return out;
}

unsigned char* solidImage(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                          unsigned char a) {
    // The caller owns the buffer and must free it with delete[].
    unsigned char* p = new unsigned char[static_cast<size_t>(width) * height * 4];
    for (int i = 0; i < width * height; ++i) {
        p[i * 4 + 0] = r;
        p[i * 4 + 1] = g;
        p[i * 4 + 2] = b;
        p[i * 4 + 3] = a;
    }
    return p;
}

bool saveScreenshot(const std::vector<unsigned char>& pixels, int width, int height, const std::string& path) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    if (!surface) return false;
    // Copies each read-back row into the surface in reverse order, so the PNG's first row is the
    // top of the picture. surface->pitch may be wider than width*3.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<unsigned char*>(surface->pixels) + y * surface->pitch,
                    pixels.data() + static_cast<size_t>(height - 1 - y) * width * 3, static_cast<size_t>(width) * 3);
    bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

}  // namespace vqtest
