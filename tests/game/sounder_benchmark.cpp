// The cost of the sound engine's process at full load: 128 voices playing
// (a quarter of them streamed), 128 echo envelopes active, the delay on, the
// input measured and recorded, 512-frame buffers at 44100 Hz. Only process is
// timed; between buffers the voices and envelopes are topped up and the
// streams refilled, as the main thread and the engine's thread do.
// "core_share" is process time over the buffers' real time. The second and
// third arguments switch the voices and the echoes on (1) or off (0), to
// show each one's share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "sounder_probe.h"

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
            s->playOneShot(started % 4 == 0 ? L"Stream" : L"Whole", 0.1f, (started % 5) / 4.0f);
            ++started;
        }
        if (withEchoes)
            for (int i = 0; i < QuorrelSounder::echoCount; ++i) s->playVoiceEcho(0.01f, (i % 3) / 2.0f);
        probe.refillAll();

        const auto t0 = std::chrono::steady_clock::now();
        s->process(in.data(), out.data(), frames);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out.data());
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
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

BENCHMARK_MAIN();
