// Frame costs of the renderers, buffer swap included, each run in a fresh
// window of 1280 x 720.
//
// Match frames (default): the same frozen match (players under way, trails,
// ball, scores, clock, power bars) drawn N times by the shader renderer and
// by the fixed-function one, with the game's manifest loaded. Prints CPU time
// per frame (all threads of the process, so llvmpipe's rasteriser threads
// count), wall time per frame and the ratio of the two renderers. Under
// callgrind each renderer's frames are dumped as their own part
// ("frames-GLESDrawer", ...), with the loading left out.
//
// Loading frames (--loading): the game's loading screen on the chosen
// renderer, from its first frame to the switch to the start screen, with the
// time of every frame and the item it loaded; under callgrind every frame is
// dumped as its own part ("loading-07-sound Whisper00.ogg", ...).
//
// Not a test: run tools/bench-match-frame.sh (it starts Xvfb and can run the
// match frames under callgrind for instruction counts).
//   frame_benchmark [--frames N] [--only GLESDrawer|GLImmediateDrawer]
//   frame_benchmark --loading [--only GLESDrawer|GLImmediateDrawer]
#include <GL/glew.h>
#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>
#include <time.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AppSettings.h"
#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "drawing/GLESDrawer.h"
#include "drawing/GLImmediateDrawer.h"
#include "framework/LoadingScreen.h"
#include "framework/RandomGenerator.h"
#include "helper/FilePath.h"
#include "helper/UTF8File.h"
#include "match_support.h"

namespace {

constexpr int W = 1280;
constexpr int H = 720;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A match some two seconds into play: both players have moved and left
// trails, the ball is under way, one goal each has been scored.
void prepareMatch(vqmatch::MatchRig& rig) {
    rig.stepToPlay();
    rig.match->actionPressed(L"P1Right", L"d", 0);
    rig.match->actionPressed(L"P1Down", L"s", 0);
    rig.match->actionPressed(L"P2Left", L"CursorLeft", 0);
    rig.match->actionPressed(L"P2Up", L"CursorUp", 0);
    rig.step(60);
    rig.match->actionReleased(L"P1Down", L"s", 0);
    rig.match->actionReleased(L"P2Up", L"CursorUp", 0);
    rig.step(60);
    rig.match->redScore = 1;
    rig.match->blueScore = 1;
    rig.match->redPower = 0.4f;
    rig.match->bluePower = 0.7f;
}


void loadManifest(Drawer& drawer, ResourceList& list) {
    for (auto& atlas : list.atlases) {
        LoadedImage image = SDL2_0ImageLoader().loadFromMemory(atlas->data, atlas->dataSize);
        drawer.loadTextureAtlas(image.pixels, int(image.width), int(image.height), atlas.get());
    }
    for (auto& single : list.images) {
        LoadedImage image = SDL2_0ImageLoader().loadFromMemory(single->data, single->dataSize);
        drawer.loadSingleImage(image.pixels, int(image.width), int(image.height), single->getName());
    }
    for (auto& font : list.fonts)
        drawer.loadFont(FilePath(font->path).getNameWithoutExtension(), font->size, font->name);
}

// A window of its own with a compatibility context, as the game makes it.
struct Window {
    Window() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("match frame benchmark", 0, 0, W, H, SDL_WINDOW_OPENGL);
        if (window) context = SDL_GL_CreateContext(window);
    }
    ~Window() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
    }
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// The named renderer initialised on the window as the game sets it up, or
// null without a window.
std::shared_ptr<Drawer> openRenderer(const std::string& name, Window& window) {
    if (!window.context) {
        std::fprintf(stderr, "no OpenGL window: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GL_SetSwapInterval(0);
    AppSettings settings;
    settings.designWidth = W;
    settings.designHeight = H;
    settings.ratioMode = 1;
    std::shared_ptr<Drawer> drawer;
    if (name == "GLImmediateDrawer")
        drawer = std::make_shared<GLImmediateDrawer>();
    else
        drawer = std::make_shared<GLESDrawer>();
    drawer->initialise(W, H, settings);
    return drawer;
}

struct Figures {
    double cpuMs = 0.0;
    double wallMs = 0.0;
};

// Draws the frame `frames` times on a fresh window and renderer.
bool run(const std::string& name, GamePlayState& match, int frames, Figures& out) {
    Window window;
    std::shared_ptr<Drawer> drawer = openRenderer(name, window);
    if (!drawer) return false;
    ResourceList resources;
    loadManifest(*drawer, resources);

    auto frame = [&] {
        drawer->clear();
        match.draw(drawer, 0.0f);
        drawer->endFrame();
        SDL_GL_SwapWindow(window.window);
    };
    // Warm-up: text meshes, first use of every program and texture.
    for (int i = 0; i < 10; ++i) frame();
    glFinish();

    CALLGRIND_ZERO_STATS;
    const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
    for (int i = 0; i < frames; ++i) frame();
    glFinish();
    const double cpu1 = cpuSeconds(), wall1 = wallSeconds();
    const std::string part = "frames-" + name;
    CALLGRIND_DUMP_STATS_AT(part.c_str());

    out.cpuMs = (cpu1 - cpu0) * 1000.0 / frames;
    out.wallMs = (wall1 - wall0) * 1000.0 / frames;
    std::printf("%-18s %d frames: %7.3f ms CPU per frame, %7.3f ms wall per frame\n", name.c_str(), frames,
                out.cpuMs, out.wallMs);
    std::fflush(stdout);
    drawer.reset();
    return true;
}

// The item the loading screen loads in frame k (from 0): the manifest's
// stages in order, then the fade.
std::wstring loadingItem(ResourceList& list, size_t k) {
    if (k < list.atlases.size()) return L"atlas " + list.atlases[k]->regions[0].atlasName;
    k -= list.atlases.size();
    if (k < list.images.size()) return L"image " + list.images[k]->getName();
    k -= list.images.size();
    if (k < list.fonts.size()) return L"font " + list.fonts[k]->name;
    k -= list.fonts.size();
    if (k < list.soundFiles.size()) return L"sound " + FilePath(list.soundFiles[k]).getFileName();
    return L"fade";
}

// The loading screen from its first frame to its switch, each frame timed.
bool runLoading(const std::string& name, vqmatch::MatchApplication& app, std::shared_ptr<Sounder>& sounder) {
    Window window;
    std::shared_ptr<Drawer> drawer = openRenderer(name, window);
    if (!drawer) return false;
    LoadingScreen loading(&app, sounder);
    loading.setColours(ThreeFloats(0, 0, 0), ThreeFloats(1, 0.5f, 0.5f), ThreeFloats(0.52734375f, 0.5f, 1),
                       ThreeFloats(0.125f, 0.125f, 0.125f));
    std::printf("%s loading frames (ms):\n", name.c_str());
    double worstWall = 0.0, totalWall = 0.0;
    int frames = 0;
    CALLGRIND_ZERO_STATS;
    while (app.changes.empty() && frames < 1000) {
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        drawer->clear();
        loading.draw(drawer, 0.0f);
        drawer->endFrame();
        SDL_GL_SwapWindow(window.window);
        glFinish();
        const double cpu = (cpuSeconds() - cpu0) * 1000.0, wall = (wallSeconds() - wall0) * 1000.0;
        std::string item;
        UTF8File::wstringToChar(loadingItem(app.getResourceList(), static_cast<size_t>(frames)), item, true);
        char part[64];
        std::snprintf(part, sizeof part, "loading-%02d-%s", frames, item.c_str());
        CALLGRIND_DUMP_STATS_AT(part);
        if (item != "fade" || wall > 16.7)
            std::printf("  frame %2d %-28s %7.2f wall %7.2f CPU\n", frames, item.c_str(), wall, cpu);
        worstWall = std::max(worstWall, wall);
        totalWall += wall;
        ++frames;
    }
    std::printf("%s: %d loading frames, %.1f ms in all, worst frame %.2f ms\n", name.c_str(), frames, totalWall,
                worstWall);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 200;
    std::string only;
    bool loadingFrames = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--loading")) loadingFrames = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
    }

    // The match's global data reads and writes options.txt: keep it out of
    // the real home.
    char home[] = "/tmp/vq-match-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", home, 1);
    setenv("XDG_DATA_HOME", home, 1);

    IMG_Init(IMG_INIT_PNG);
    RandomGenerator::instance().counter = 12345;
    int rc = 0;
    if (loadingFrames) {
        vqmatch::MatchApplication app;
        std::shared_ptr<Sounder> sounder = vqmatch::sharedSounder();
        if (!runLoading(only.empty() ? "GLESDrawer" : only, app, sounder)) rc = 1;
    } else {
        vqmatch::MatchRig rig;
        prepareMatch(rig);

        Figures shader, fixed;
        if (only.empty() || only == "GLESDrawer")
            if (!run("GLESDrawer", *rig.match, frames, shader)) rc = 1;
        if (only.empty() || only == "GLImmediateDrawer")
            if (!run("GLImmediateDrawer", *rig.match, frames, fixed)) rc = 1;
        if (rc == 0 && only.empty())
            std::printf("GLESDrawer / GLImmediateDrawer: %.2f (CPU), %.2f (wall)\n", shader.cpuMs / fixed.cpuMs,
                        shader.wallMs / fixed.wallMs);
    }
    IMG_Quit();
    std::string cleanup = std::string("rm -rf '") + home + "'";
    if (std::system(cleanup.c_str()) != 0) rc = rc ? rc : 1;
    return rc;
}
