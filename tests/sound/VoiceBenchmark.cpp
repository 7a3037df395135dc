// Cost of mixing voices and the delay into 512-frame buffers, as the sound
// engine does on the audio thread. "share_of_real_time" is the time taken per
// second of sound produced. Streams are refilled between timed buffers.
// "refill" is the engine thread's side: one streamed voice decoding each
// buffer it has left from a real Vorbis file.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sound/DelayEffect.h"
#include "sound/Voice.h"
#include "sound/VorbisfileLoader.h"

namespace {

const uint32_t bufferFrames = 512;

std::wstring widePath(const std::string& path) {
    std::wstring wide;
    for (char c : path) wide += c == '/' ? L'\\' : wchar_t(c);
    return wide;
}

double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::wstring soundPath(const std::string& fileName) {
    return widePath(std::string(VQ_SOURCE_DIR) + "/tests/data/sound/" + fileName);
}

void mixVoices(benchmark::State& state, bool streamed) {
    const int count = static_cast<int>(state.range(0));
    auto loader = std::make_shared<VorbisfileLoader>(soundPath("Sweep60000.ogg"));
    std::vector<float> whole(2 * loader->getTotalFrames());
    int64_t position = 0;
    loader->read(whole.data(), position, static_cast<int32_t>(whole.size()), 0);
    for (int b = 0; b < Voice::bufferCount; ++b) {
        loader->startBuffers.emplace_back(new float[Voice::bufferSamples]);
        std::copy(whole.begin() + b * Voice::bufferSamples, whole.begin() + (b + 1) * Voice::bufferSamples,
                  loader->startBuffers.back().get());
    }
    std::vector<std::unique_ptr<Voice>> voices;
    for (int i = 0; i < count; ++i) {
        voices.push_back(std::make_unique<Voice>());
        Voice& voice = *voices.back();
        voice.setLoop(true);
        voice.setGain(0.5f, false);
        voice.setPan(static_cast<float>(i) / static_cast<float>(count));
        if (streamed)
            voice.playStream(loader);
        else
            voice.playPreloaded(whole.data(), static_cast<int32_t>(whole.size()), L"Sweep");
    }
    auto delay = std::make_unique<DelayEffect>();
    delay->setDelay(0.25f);
    delay->setFeedback(0.66f);
    delay->setMix(0.125f);
    std::vector<float> out(2 * bufferFrames);
    long buffers = 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (auto& voice : voices) voice->mix(out.data(), bufferFrames);
        delay->process(out.data(), bufferFrames);
        benchmark::DoNotOptimize(out.data());
        if (streamed && ++buffers % 8 == 0) {
            state.PauseTiming();
            for (auto& voice : voices) voice->refill();
            state.ResumeTiming();
        }
    }
    state.counters["share_of_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * bufferFrames / 44100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One streamed voice plays a game sound of 2.7 s, and each buffer it leaves
// is refilled, as the engine's thread does; only the refills are timed. An
// iteration mixes one buffer's worth (11025 frames, 512 at a time) and
// refills the buffer left; the sound starts again once it has ended. The
// start buffers are decoded as the engine decodes them when it adds the
// sound. "core_share" is refill time (the thread's own CPU time) over the
// sound's real time: what one streamed voice costs the engine's thread.
void refill(benchmark::State& state) {
    auto loader = std::make_shared<VorbisfileLoader>(
        widePath(std::string(VQ_SOURCE_DIR) + "/assets/sounds/PointScoredRed.ogg"));
    for (int b = 0; b < Voice::bufferCount; ++b) {
        loader->startBuffers.emplace_back(new float[Voice::bufferSamples]);
        int64_t position = static_cast<int64_t>(b) * Voice::bufferFrames;
        loader->read(loader->startBuffers.back().get(), position, Voice::bufferSamples, 0);
    }
    Voice voice;
    std::vector<float> out(2 * bufferFrames);
    double busy = 0.0;
    for (auto _ : state) {
        if (!voice.isPlaying()) voice.playStream(loader);
        for (uint32_t frames = 0; frames < Voice::bufferFrames;) {
            const uint32_t n = std::min<uint32_t>(bufferFrames, Voice::bufferFrames - frames);
            voice.mix(out.data(), n);
            frames += n;
        }
        double seconds = 0.0;
        if (voice.isPlaying()) {
            const double t0 = threadSeconds();
            voice.refill();
            seconds = threadSeconds() - t0;
        }
        state.SetIterationTime(seconds);
        busy += seconds;
    }
    state.counters["core_share"] =
        busy / (static_cast<double>(state.iterations()) * Voice::bufferFrames / 44100.0);
}

void preloaded(benchmark::State& state) { mixVoices(state, false); }
void streamed(benchmark::State& state) { mixVoices(state, true); }

}  // namespace

BENCHMARK(preloaded)->Arg(1)->Arg(32)->Arg(128);
BENCHMARK(streamed)->Arg(1)->Arg(32)->Arg(128);
BENCHMARK(refill)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
