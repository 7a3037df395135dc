// Starts, mixes and refills all at once: playOneShot, playVoiceEcho and the
// setters on the main thread, process on an audio thread of the test's own,
// the refill on the engine's thread. Built with -fsanitize=thread this run
// must report no data race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "sounder_probe.h"

TEST(SounderRace, StartsMixesAndRefillsRunTogether) {
    auto s = makeSounder();
    std::vector<std::shared_ptr<SequenceLoader>> streams = {std::make_shared<SequenceLoader>(L"StreamA", 200000),
                                                            std::make_shared<SequenceLoader>(L"StreamB", 100000)};
    for (auto& loader : streams) s->addSound(loader);
    s->addSound(std::make_shared<SequenceLoader>(L"ShortA", 3000));
    s->addSound(std::make_shared<SequenceLoader>(L"ShortB", 20000));
    s->setBlueChannel(1);

    std::atomic<bool> stop{false};
    std::atomic<long> buffers{0};
    std::atomic<bool> allFinite{true};
    std::atomic<float> loudest{0.0f};
    std::thread audio([&] {
        std::vector<float> in(2 * 512), out(2 * 512);
        long frame = 0;
        while (!stop.load()) {
            for (int i = 0; i < 512; ++i, ++frame) {
                in[2 * i] = 0.5f * std::sin(static_cast<float>(frame % 100) * 0.0628318f);
                in[2 * i + 1] = 0.25f * std::sin(static_cast<float>(frame % 60) * 0.1047197f);
            }
            s->process(in.data(), out.data(), 512);
            float peak = loudest.load();
            for (float v : out) {
                if (!std::isfinite(v)) allFinite = false;
                peak = std::max(peak, std::fabs(v));
            }
            loudest.store(peak);
            buffers.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const wchar_t* names[] = {L"StreamA", L"ShortA", L"StreamB", L"ShortB"};
    float levels = 0.0f;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        s->playOneShot(names[i % 4], 0.3f, (i % 5) / 4.0f);
        s->playVoiceEcho(0.2f, (i % 3) / 2.0f);
        s->setImmediateEcho(i % 7 == 0);
        s->setRedChannel(i % 2);
        s->setBlueChannel((i + 1) % 2);
        levels += s->redLevel.load() + s->blueLevel.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // As the application does: the audio stops before the engine goes.
    stop = true;
    audio.join();
    EXPECT_GT(buffers.load(), 20);
    EXPECT_TRUE(allFinite.load());
    EXPECT_GT(loudest.load(), 0.0f);
    EXPECT_GT(levels, 0.0f);
    for (auto& loader : streams) EXPECT_GT(loader->readsFinished.load(), 3) << "refills ran";
    s.reset();
}
