// Cost of a busy frame of the shader renderer: 500 images, 200 filled
// rectangles and 10 connected lines of 300 points, then the buffer swap.
// Reports CPU time per frame (Google Benchmark) and the OpenGL calls the
// renderer makes per frame, counted by wrapping the entry points it uses.
// Run it on an X display, for example an Xvfb screen of 1280 x 720 of its own:
//   sh -c '. tools/test-services.sh && vq_start_x && build/tests/drawing_gles_drawer_benchmark'
#include <GL/glew.h>
#include <SDL.h>
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "AppSettings.h"
#include "drawing/GLESDrawer.h"

namespace {

long glCalls = 0;

template <auto Slot>
struct Hook;
template <typename R, typename... A, R (*(*Slot))(A...)>
struct Hook<Slot> {
    static inline R (*original)(A...) = nullptr;
    static R call(A... a) {
        ++glCalls;
        return original(a...);
    }
    static void install() {
        original = *Slot;
        *Slot = &call;
    }
};

void installGlewHooks() {
    Hook<&__glewUniformMatrix4fv>::install();
    Hook<&__glewUniform1f>::install();
    Hook<&__glewUniform4f>::install();
    Hook<&__glewBindVertexArray>::install();
    Hook<&__glewBindBuffer>::install();
    Hook<&__glewBufferData>::install();
    Hook<&__glewBufferSubData>::install();
    Hook<&__glewUseProgram>::install();
    Hook<&__glewBlendEquation>::install();
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// OpenGL 1.1 entry points come straight from libGL; these definitions stand
// in front of it for the renderer linked into this program.
extern "C" {
void glBindTexture(GLenum target, GLuint texture) {
    static auto f = real<void (*)(GLenum, GLuint)>("glBindTexture");
    ++glCalls;
    f(target, texture);
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto f = real<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    ++glCalls;
    f(mode, first, count);
}
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    static auto f = real<void (*)(GLenum, GLenum, GLint)>("glTexParameteri");
    ++glCalls;
    f(target, name, value);
}
void glClear(GLbitfield mask) {
    static auto f = real<void (*)(GLbitfield)>("glClear");
    ++glCalls;
    f(mask);
}
void glBlendFunc(GLenum src, GLenum dst) {
    static auto f = real<void (*)(GLenum, GLenum)>("glBlendFunc");
    ++glCalls;
    f(src, dst);
}
}

namespace {

struct Scene {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    AppSettings settings;
    std::unique_ptr<GLESDrawer> drawer;
    std::vector<TextureAtlas::Region> regions;
    TextureAtlas atlas;
    std::vector<std::vector<TwoFloats>> trails;
    std::vector<float> halfWidths;
    std::vector<ThreeFloats> colours;
    std::vector<float> alphas;

    bool open() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("benchmark", 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
        if (!window) return false;
        context = SDL_GL_CreateContext(window);
        if (!context) return false;
        SDL_GL_SetSwapInterval(0);
        drawer = std::make_unique<GLESDrawer>();
        drawer->initialise(1280, 720, settings);
        installGlewHooks();

        // A 1024 x 256 atlas of 19 regions, like the game's main atlas.
        for (int k = 0; k < 19; ++k)
            regions.emplace_back(L"Region" + std::to_wstring(k), L"Atlas",
                                 TwoFloats((k % 8) / 8.0f, (k / 8) / 4.0f), TwoFloats(1 / 8.0f, 1 / 4.0f));
        atlas.regionCount = 19;
        atlas.regions = regions.data();
        unsigned char* pixels = new unsigned char[1024 * 256 * 4];
        for (int i = 0; i < 1024 * 256 * 4; ++i) pixels[i] = static_cast<unsigned char>(i * 7);
        drawer->loadTextureAtlas(pixels, 1024, 256, &atlas);

        for (int t = 0; t < 10; ++t) {
            std::vector<TwoFloats> points;
            for (int i = 0; i < 300; ++i)
                points.emplace_back(4.0f * i, 60.0f + 60.0f * t + 30.0f * std::sin(i * 0.05f + t));
            trails.push_back(points);
        }
        for (int i = 0; i < 300; ++i) {
            halfWidths.push_back(1.0f + i * 0.02f);
            colours.emplace_back(1.0f, 0.4f, 0.2f);
            alphas.push_back(i / 300.0f);
        }
        return true;
    }

    void drawFrame() {
        drawer->clear();
        for (int i = 0; i < 200; ++i)
            drawer->fillRect(TwoFloats((i % 20) * 64.0f, (i / 20) * 72.0f), TwoFloats(60, 68),
                             ThreeFloats(0.1f, 0.1f, 0.2f), 0.5f);
        for (int i = 0; i < 500; ++i)
            drawer->drawImage(regions[i % 19].imageName, TwoFloats((i * 37) % 1200, (i * 53) % 650),
                              TwoFloats(1, 1), ThreeFloats(1, 1, 1), 0.8f);
        for (const auto& points : trails) drawer->drawConnectedLines(L"", points, halfWidths, colours, alphas);
        drawer->endFrame();
    }

    ~Scene() {
        drawer.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

Scene* scene = nullptr;

void BM_BusyFrame(benchmark::State& state) {
    long callsBefore = glCalls;
    long frames = 0;
    for (auto _ : state) {
        scene->drawFrame();
        SDL_GL_SwapWindow(scene->window);
        ++frames;
    }
    state.counters["glCallsPerFrame"] =
        benchmark::Counter(static_cast<double>(glCalls - callsBefore) / static_cast<double>(frames));
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The renderer's own part of the frame: the same calls without the swap, so
// the rasteriser's work is not waited for.
void BM_BusyFrameCommandsOnly(benchmark::State& state) {
    for (auto _ : state) {
        scene->drawFrame();
        glFlush();
    }
    glFinish();
}
BENCHMARK(BM_BusyFrameCommandsOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Scene s;
    if (!s.open()) {
        std::fprintf(stderr, "no OpenGL window: %s\n", SDL_GetError());
        return 1;
    }
    scene = &s;
    long before = glCalls;
    s.drawFrame();
    std::printf("OpenGL calls in one busy frame: %ld\n", glCalls - before);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
