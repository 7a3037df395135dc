// The cost of the sound engine's process at full load: 128 voices playing
// (a quarter of them streamed), 128 echo envelopes active, the delay on, the
// input measured and recorded, 512-frame buffers at 44100 Hz. Only process is
// timed; between buffers the voices and envelopes are topped up and the
// streams refilled, as the main thread and the engine's thread do.
// "core_share" is process time over the buffers' real time. The second and
// third arguments switch the voices and the echoes on (1) or off (0), to
// show each one's share. Times are the mixing thread's own CPU time.
//
// Where SDL_mixer is installed, sdlMixerAtFullLoad mixes the same voices
// (128 channels of the same sounds at the same volumes and pans, 512-frame
// float buffers) for comparison. It has no echoes or delay. For instruction
// counts, run it under valgrind --tool=callgrind --collect-atstart=no (the
// mixing of each buffer switches collection on and off) and divide by the
// "buffers" counter. For process alone, add
// --toggle-collect='QuorrelSounder::process*' and divide by the calls of
// process that callgrind_annotate --tree=caller shows (the "(Nx)" of its
// caller): the iteration count leaves out the runs that choose it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "sounder_probe.h"

#ifdef VQ_HAVE_SDL_MIXER
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <thread>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif
#endif

namespace {

double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The benchmark's voices: the n-th one started plays the long sound when n
// is a multiple of 4, else the short one, at volume 0.1 and pan (n mod 5) / 4.
const float voiceVolume = 0.1f;
float voicePan(int n) { return static_cast<float>(n % 5) / 4.0f; }
bool voiceStreams(int n) { return n % 4 == 0; }

}  // namespace

static void processAtFullLoad(benchmark::State& state) {
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    const bool withVoices = state.range(1) != 0, withEchoes = state.range(2) != 0;
    auto s = makeSounder();
    s->setBlueChannel(1);
    s->addSound(std::make_shared<SequenceLoader>(L"Whole", 80000));
    s->addSound(std::make_shared<SequenceLoader>(L"Stream", 44100 * 600));
    QuorrelSounderProbe probe(*s);

    std::vector<float> in(2 * frames), out(2 * frames);
    for (uint32_t i = 0; i < frames; ++i) {
        in[2 * i] = 0.5f * std::sin(0.0628318f * static_cast<float>(i % 100));
        in[2 * i + 1] = 0.25f * std::sin(0.1047197f * static_cast<float>(i % 60));
    }
    double busy = 0.0;
    long buffers = 0;
    int started = 0;
    for (auto _ : state) {
        while (withVoices && probe.playingVoices() < QuorrelSounder::voiceCount) {
            s->playOneShot(voiceStreams(started) ? L"Stream" : L"Whole", voiceVolume, voicePan(started));
            ++started;
        }
        if (withEchoes)
            for (int i = 0; i < QuorrelSounder::echoCount; ++i) s->playVoiceEcho(0.01f, (i % 3) / 2.0f);
        probe.refillAll();

        const double t0 = threadSeconds();
        s->process(in.data(), out.data(), frames);
        const double seconds = threadSeconds() - t0;
        benchmark::DoNotOptimize(out.data());
        state.SetIterationTime(seconds);
        busy += seconds;
        ++buffers;
    }
    const double realTime = static_cast<double>(buffers) * frames / 44100.0;
    state.counters["core_share"] = busy / realTime;
    state.counters["voices"] = probe.playingVoices();
}
BENCHMARK(processAtFullLoad)
    ->ArgNames({"frames", "voices", "echoes"})
    ->Args({512, 1, 1})
    ->Args({512, 1, 0})
    ->Args({512, 0, 1})
    ->Args({512, 0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

#ifdef VQ_HAVE_SDL_MIXER
namespace {

// Filled on SDL's audio thread: SDL_mixer calls the music hook first in each
// buffer, after clearing it, and the post-mix hook last. The post-mix hook
// goes in first and out last, and counts only buffers that the music hook
// began, so a buffer mixed between the two never counts half.
struct MixTiming {
    bool started = false;
    double start = 0.0;
    std::atomic<double> last{0.0};
    std::atomic<long> buffers{0};
};
MixTiming mixTiming;

void SDLCALL mixStarts(void*, Uint8*, int) {
    CALLGRIND_TOGGLE_COLLECT;
    mixTiming.started = true;
    mixTiming.start = threadSeconds();
}

void SDLCALL mixEnds(void*, Uint8*, int) {
    if (!mixTiming.started) return;
    mixTiming.started = false;
    mixTiming.last.store(threadSeconds() - mixTiming.start);
    mixTiming.buffers.fetch_add(1);
    CALLGRIND_TOGGLE_COLLECT;
}

// The sequence loader's frames as one interleaved float chunk.
std::vector<float> sequenceFrames(int64_t frames) {
    std::vector<float> data(2 * frames);
    for (int64_t f = 0; f < frames; ++f) {
        data[2 * f] = SequenceLoader::baseValue(f);
        data[2 * f + 1] = -SequenceLoader::baseValue(f);
    }
    return data;
}

}  // namespace

// The same 128 voices on SDL_mixer's channels, on SDL's dummy audio driver,
// which keeps real time. Each channel loops its sound, so all 128 stay busy
// (the long sound is ten seconds here rather than ten minutes). Pans become
// SDL_mixer's panning effect, which it leaves out for the centre.
static void sdlMixerAtFullLoad(benchmark::State& state) {
    // Each repetition counts its own buffers; SDL's audio thread is stopped
    // between repetitions.
    mixTiming.started = false;
    mixTiming.buffers.store(0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        Mix_OpenAudioDevice(44100, AUDIO_F32SYS, 2, 512, nullptr, 0) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Mix_AllocateChannels(QuorrelSounder::voiceCount);
    std::vector<float> whole = sequenceFrames(80000), stream = sequenceFrames(441000);
    Mix_Chunk* wholeChunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(whole.data()),
                                              static_cast<Uint32>(whole.size() * sizeof(float)));
    Mix_Chunk* streamChunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(stream.data()),
                                               static_cast<Uint32>(stream.size() * sizeof(float)));
    for (int n = 0; n < QuorrelSounder::voiceCount; ++n) {
        const float pan = voicePan(n);
        const float left = pan < 0.5f ? 1.0f : 2.0f - 2.0f * pan, right = pan < 0.5f ? 2.0f * pan : 1.0f;
        Mix_Volume(n, static_cast<int>(std::lround(voiceVolume * MIX_MAX_VOLUME)));
        Mix_SetPanning(n, static_cast<Uint8>(std::lround(255 * left)), static_cast<Uint8>(std::lround(255 * right)));
        Mix_PlayChannel(n, voiceStreams(n) ? streamChunk : wholeChunk, -1);
    }
    Mix_SetPostMix(mixEnds, nullptr);
    Mix_HookMusic(mixStarts, nullptr);

    double busy = 0.0;
    long timed = 0;
    long seen = mixTiming.buffers.load();
    for (auto _ : state) {
        while (mixTiming.buffers.load() == seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        seen = mixTiming.buffers.load();
        const double seconds = mixTiming.last.load();
        state.SetIterationTime(seconds);
        busy += seconds;
        ++timed;
    }
    Mix_HookMusic(nullptr, nullptr);
    Mix_SetPostMix(nullptr, nullptr);
    state.counters["core_share"] = busy / (static_cast<double>(timed) * 512 / 44100.0);
    state.counters["buffers"] = static_cast<double>(mixTiming.buffers.load());
    Mix_HaltChannel(-1);
    Mix_FreeChunk(wholeChunk);
    Mix_FreeChunk(streamChunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(sdlMixerAtFullLoad)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK_MAIN();
