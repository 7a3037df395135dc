// The sound engine behind a real PortAudio stream on a JACK dummy server (the
// harness's, else the test's own), with a JACK client feeding a tone into the
// red input. The audio thread's process is watched for heap allocations and
// locks: this binary replaces malloc and the mutex and semaphore waits with
// versions that count, on the calling thread only, while a thread-local flag
// is armed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "sound/PortAudioDevice.h"
#include "sound/VorbisfileLoader.h"
#include "sounder_probe.h"

// [SECTION] Counting allocations and locks

namespace {
__thread int armed = 0;
__thread long allocations = 0;
__thread long locks = 0;

typedef int (*MutexFn)(pthread_mutex_t*);
typedef int (*SemFn)(sem_t*);
typedef int (*SemTimedFn)(sem_t*, const struct timespec*);
MutexFn realMutexLock = nullptr;
MutexFn realMutexTryLock = nullptr;
SemFn realSemWait = nullptr;
SemTimedFn realSemTimedWait = nullptr;

void resolveLocks() {
    if (realMutexLock) return;
    realSemWait = reinterpret_cast<SemFn>(dlsym(RTLD_NEXT, "sem_wait"));
    realSemTimedWait = reinterpret_cast<SemTimedFn>(dlsym(RTLD_NEXT, "sem_timedwait"));
    realMutexTryLock = reinterpret_cast<MutexFn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    realMutexLock = reinterpret_cast<MutexFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
}
// Resolved before main, while one thread runs.
struct Resolver {
    Resolver() { resolveLocks(); }
} resolver;

inline void countAllocation() {
    if (armed) ++allocations;
}
inline void countLock() {
    if (armed) ++locks;
}

struct Counts {
    long allocations = 0;
    long locks = 0;
};
// Counts what `call` allocates and locks on this thread.
template <class Call>
Counts counted(Call call) {
    const long a = allocations, l = locks;
    ++armed;
    call();
    --armed;
    return Counts{allocations - a, locks - l};
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    countAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    countAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
int pthread_mutex_lock(pthread_mutex_t* m) {
    countLock();
    resolveLocks();
    return realMutexLock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    countLock();
    resolveLocks();
    return realMutexTryLock(m);
}
int sem_wait(sem_t* s) {
    countLock();
    resolveLocks();
    return realSemWait(s);
}
int sem_timedwait(sem_t* s, const struct timespec* t) {
    countLock();
    resolveLocks();
    return realSemTimedWait(s, t);
}
}

namespace {

using soundtest::JackServer;

// [SECTION] The tone feeder and the engine's callback

const float tonePeak = 0.8f;

// A JACK client whose one output, connected to the stream's first input,
// plays a 441 Hz sine of peak 0.8 for a set number of frames, then the
// samples given with it, one a frame, then silence.
class ToneFeeder {
public:
    explicit ToneFeeder(const std::string& port) {
        jack_status_t status;
        client = jack_client_open(soundtest::clientName("vq-tone").c_str(), JackNoStartServer, &status);
        if (!client) return;
        out = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &ToneFeeder::process, this);
        jack_set_xrun_callback(client, &ToneFeeder::xrun, this);
        ok = out && jack_activate(client) == 0 && jack_connect(client, jack_port_name(out), port.c_str()) == 0;
    }
    ~ToneFeeder() {
        if (client) jack_client_close(client);
    }
    void play(long frames, const std::vector<float>& then = {}) {
        afterCount.store(0);
        after = then;
        toneLeft.store(frames);
        afterCount.store(static_cast<int>(then.size()), std::memory_order_release);
    }
    bool ok = false;
    // Cycles the server reported late (xruns) since the feeder started.
    std::atomic<long> xruns{0};

private:
    static int xrun(void* self) {
        static_cast<ToneFeeder*>(self)->xruns.fetch_add(1);
        return 0;
    }
    static int process(jack_nframes_t frames, void* self) {
        ToneFeeder* feeder = static_cast<ToneFeeder*>(self);
        float* buffer = static_cast<float*>(jack_port_get_buffer(feeder->out, frames));
        // The samples after the tone are read first: when there are any, the
        // tone they follow is seen too.
        int afterLeft = feeder->afterCount.load(std::memory_order_acquire);
        long left = feeder->toneLeft.load();
        for (jack_nframes_t i = 0; i < frames; ++i, ++feeder->phase) {
            if (left > 0) {
                buffer[i] = tonePeak * std::sin(2.0f * 3.14159265f * static_cast<float>(feeder->phase % 100) / 100.0f);
                --left;
            } else if (afterLeft > 0) {
                buffer[i] = feeder->after[feeder->after.size() - afterLeft];
                --afterLeft;
            } else {
                buffer[i] = 0.0f;
            }
        }
        feeder->toneLeft.store(left);
        feeder->afterCount.store(afterLeft);
        return 0;
    }
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::atomic<long> toneLeft{0};
    // The samples after the tone; play writes them and toneLeft before
    // afterCount (release).
    std::vector<float> after;
    std::atomic<int> afterCount{0};
    long phase = 0;
};

// Hands each buffer to the engine with the counters armed, and keeps the
// levels after each buffer in storage made up front.
class EngineCallback : public AudioDeviceCallback {
public:
    explicit EngineCallback(QuorrelSounder& s) : s(s), frames(capacity), red(capacity), blue(capacity) {}
    void audioCallback(const float* input, float* output, unsigned long n) override {
        const Counts c = counted([&] { s.process(input, output, static_cast<uint32_t>(n)); });
        allocationsSeen.fetch_add(c.allocations);
        locksSeen.fetch_add(c.locks);
        long notFinite = 0;
        for (unsigned long i = 0; i < 2 * n; ++i) notFinite += std::isfinite(output[i]) ? 0 : 1;
        nonFiniteOutput.fetch_add(notFinite);
        if (input)
            for (unsigned long i = 0; i < n; ++i) nonFiniteRedInput.fetch_add(std::isfinite(input[2 * i]) ? 0 : 1);
        const long at = calls.load(std::memory_order_relaxed);
        if (at < capacity) {
            frames[at] = static_cast<long>(n);
            red[at] = s.redLevel.load();
            blue[at] = s.blueLevel.load();
            framesSeen.fetch_add(static_cast<long>(n), std::memory_order_relaxed);
            calls.store(at + 1, std::memory_order_release);
        }
    }
    // Waits until `count` frames more have gone through the engine. A loaded
    // machine delays the callbacks and the server drops cycles (xruns), so
    // the wait goes on as long as callbacks keep coming; false when they
    // stopped for 10 s (or after 5 minutes), with `why` saying what the
    // stream did meanwhile.
    bool waitFrames(long count, const ToneFeeder& feeder, std::string& why) {
        const long target = framesSeen.load() + count;
        const long xrunsBefore = feeder.xruns.load();
        const auto start = std::chrono::steady_clock::now();
        auto lastCall = start;
        long seenCalls = calls.load();
        while (framesSeen.load() < target) {
            const auto now = std::chrono::steady_clock::now();
            if (calls.load() != seenCalls) {
                seenCalls = calls.load();
                lastCall = now;
            } else if (now - lastCall > std::chrono::seconds(10) || now - start > std::chrono::minutes(5)) {
                why = "the engine got " + std::to_string(framesSeen.load() - (target - count)) + " of " +
                      std::to_string(count) + " frames (" + std::to_string(calls.load()) + " callbacks in all, " +
                      (calls.load() >= capacity ? "the record full" : "the last one " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastCall).count()) +
                       " ms ago") + "); the server reported " + std::to_string(feeder.xruns.load() - xrunsBefore) +
                      " xruns meanwhile";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static const long capacity = 20000;
    QuorrelSounder& s;
    std::vector<long> frames;
    std::vector<float> red, blue;
    std::atomic<long> calls{0};
    std::atomic<long> framesSeen{0};  // in the calls recorded
    std::atomic<long> allocationsSeen{0};
    std::atomic<long> locksSeen{0};
    std::atomic<long> nonFiniteOutput{0};
    std::atomic<long> nonFiniteRedInput{0};  // samples the stream brought in
};

std::wstring gameSound(const std::string& name) {
    const std::string path = std::string(VQ_BINARY_DIR) + "/bin/sounds/" + name + ".ogg";
    std::wstring wide;
    for (char c : path) wide += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

class SounderStreamTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new JackServer(44100, 2, 2, JackServer::shareable); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->running()) << server->failure();
        sounder = makeSounder();
        sounder->setInputChannelCount(2);
        sounder->setRedChannel(0);
        sounder->setBlueChannel(1);
        callback = std::make_unique<EngineCallback>(*sounder);
        device = std::make_unique<PortAudioDevice>();
        device->setAPI(L"JACK");
        device->setChannels(2, 2);
        device->setCallback(callback.get());
        ASSERT_TRUE(device->start());
        feeder = std::make_unique<ToneFeeder>(soundtest::streamPort("PortAudio:in_0"));
        ASSERT_TRUE(feeder->ok);
    }
    // As the application does: the device stops before the engine goes.
    void TearDown() override {
        feeder.reset();
        if (device) device->stop();
        device.reset();
        sounder.reset();
    }

    static JackServer* server;
    SounderPtr sounder;
    std::unique_ptr<EngineCallback> callback;
    std::unique_ptr<PortAudioDevice> device;
    std::unique_ptr<ToneFeeder> feeder;
};
JackServer* SounderStreamTest::server = nullptr;

// The level a peak follower holds after `frames` silent frames.
float fallen(float level, long frames) {
    for (long i = 0; i < frames && level > 0.0f; ++i) {
        level -= 0.00001f;
        if (level < 0.0f) level = 0.0f;
    }
    return level;
}

}  // namespace

// [SECTION] Levels on a real stream

TEST_F(SounderStreamTest, RedLevelFollowsTheTonesPeakAndFallsToZeroAfterIt) {
    std::string why;
    ASSERT_TRUE(callback->waitFrames(20 * 512, *feeder, why)) << why;
    feeder->play(22050);  // half a second
    ASSERT_TRUE(callback->waitFrames(3 * 44100, *feeder, why)) << why;
    device->stop();
    const long calls = callback->calls.load();

    float highest = 0.0f;
    long firstLoud = -1, lastLoud = -1, firstZero = -1;
    for (long c = 0; c < calls; ++c) {
        ASSERT_EQ(callback->blue[c], 0.0f) << "blue is silent, call " << c;
        highest = std::max(highest, callback->red[c]);
        if (callback->red[c] >= tonePeak - 0.002f) {
            if (firstLoud < 0) firstLoud = c;
            lastLoud = c;
        }
        if (lastLoud >= 0 && callback->red[c] == 0.0f && firstZero < 0) firstZero = c;
    }
    EXPECT_NEAR(highest, tonePeak, 1e-6f);
    ASSERT_GE(firstLoud, 0);
    // While the tone plays the level stays at its peak, less at most one
    // period of fall between peaks.
    for (long c = firstLoud + 1; c < lastLoud; ++c) ASSERT_GE(callback->red[c], tonePeak - 0.0011f) << c;
    long toneFrames = 0;
    for (long c = firstLoud; c <= lastLoud; ++c) toneFrames += callback->frames[c];
    EXPECT_NEAR(toneFrames, 22050, 2048);

    // After the tone: 0.00001 a frame, frame for frame, until 0.
    ASSERT_GT(firstZero, lastLoud);
    for (long c = lastLoud + 2; c < firstZero; ++c)
        ASSERT_EQ(callback->red[c], fallen(callback->red[c - 1], callback->frames[c])) << c;
    long fallFrames = 0;
    for (long c = lastLoud + 1; c <= firstZero; ++c) fallFrames += callback->frames[c];
    EXPECT_NEAR(fallFrames / 44100.0, 1.8, 0.05);
    for (long c = firstZero; c < calls; ++c) ASSERT_EQ(callback->red[c], 0.0f);
}

// Another JACK client writes NaN and both infinities into the red input right
// after a tone: the output stays finite, past the rings' replay a second
// later and the delay line's returns, and the level falls from the tone's
// peak as after silence.
TEST_F(SounderStreamTest, SamplesThatAreNotFiniteAreHeardAsSilence) {
    std::string why;
    ASSERT_TRUE(callback->waitFrames(20 * 512, *feeder, why)) << why;
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> notFinite = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, inf};
    // A cycle the server drops on a loaded machine (an xrun) can take some or
    // all of the samples with it: then the tone and samples are played again,
    // and only the last attempt's records are judged.
    const long fed = static_cast<long>(notFinite.size());
    long from = 0, brought = 0;
    for (int attempt = 0; attempt < 3 && brought < fed; ++attempt) {
        from = callback->calls.load();
        const long before = callback->nonFiniteRedInput.load();
        feeder->play(4410, notFinite);
        // Three seconds of stream: the fall from the peak (1.8 s), the rings'
        // replay and the delay line's returns, however late the machine runs them.
        ASSERT_TRUE(callback->waitFrames(3 * 44100, *feeder, why)) << why;
        brought = callback->nonFiniteRedInput.load() - before;
    }
    device->stop();
    const long calls = callback->calls.load();
    ASSERT_EQ(brought, fed) << "the stream brought in what the feeder wrote (" << feeder->xruns.load()
                            << " xruns on the server)";

    EXPECT_EQ(callback->nonFiniteOutput.load(), 0) << "non-finite output samples";
    long lastLoud = -1, firstZero = -1;
    float highest = 0.0f;
    for (long c = 0; c < calls; ++c) {
        ASSERT_TRUE(std::isfinite(callback->red[c])) << "call " << c;
        highest = std::max(highest, callback->red[c]);
        if (c < from) continue;
        if (callback->red[c] >= tonePeak - 0.002f) lastLoud = c;
        if (lastLoud >= 0 && callback->red[c] == 0.0f && firstZero < 0) firstZero = c;
    }
    ASSERT_GE(lastLoud, 0) << "the tone was heard";
    // An infinity taken as full scale would lift the level above the tone's.
    EXPECT_LE(highest, tonePeak) << "the samples after the tone were heard as louder than it";
    ASSERT_GT(firstZero, lastLoud) << "the level fell to 0";
    for (long c = lastLoud + 2; c < firstZero; ++c)
        ASSERT_EQ(callback->red[c], fallen(callback->red[c - 1], callback->frames[c])) << c;
    for (long c = firstZero; c < calls; ++c) ASSERT_EQ(callback->red[c], 0.0f);
}

// [SECTION] Nothing allocated, nothing locked on the audio thread

TEST_F(SounderStreamTest, ProcessAllocatesNothingAndTakesNoLockUnderFullLoad) {
    // The counters see what this thread allocates and locks. The compiler may
    // drop an allocation or a lock nobody can observe, so both are handed to
    // an empty assembler statement that could read them.
    std::mutex mutex;
    const Counts self = counted([&] {
        std::mutex* m = &mutex;
        asm volatile("" : "+r"(m) : : "memory");
        std::lock_guard<std::mutex> hold(*m);
        std::unique_ptr<int> p(new int(1));
        asm volatile("" : : "r"(p.get()) : "memory");
    });
    ASSERT_GE(self.allocations, 1);
    ASSERT_GE(self.locks, 1);

    for (const char* name : {"Whisper00", "Whisper07", "BeepHi", "PointScoredRed", "PointScoredBlue"})
        sounder->addSound(std::make_shared<VorbisfileLoader>(gameSound(name)));
    auto longStream = std::make_shared<SequenceLoader>(L"LongStream", 44100 * 30);
    sounder->addSound(longStream);
    QuorrelSounderProbe probe(*sounder);
    ASSERT_TRUE(probe.isPreloaded(L"Whisper00"));
    ASSERT_FALSE(probe.isPreloaded(L"PointScoredRed"));

    feeder->play(44100L * 3600);  // on until the end, however long the load lasts
    std::string why;
    ASSERT_TRUE(callback->waitFrames(10 * 512, *feeder, why)) << why;
    const long startCalls = callback->calls.load();
    const wchar_t* names[] = {L"Whisper00", L"Whisper07", L"BeepHi", L"PointScoredRed", L"PointScoredBlue",
                              L"LongStream"};
    // At least 100 rounds of load, then more until the stream and the refill
    // thread have done their share, which a loaded machine delays.
    auto enough = [&] { return callback->calls.load() - startCalls > 100 && longStream->readsFinished.load() > 3; };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int maxPlaying = 0;
    for (int round = 0; round < 100 || (!enough() && std::chrono::steady_clock::now() < giveUp); ++round) {
        for (int i = 0; i < 32; ++i) sounder->playOneShot(names[(round + i) % 6], 0.2f, (i % 5) / 4.0f);
        for (int i = 0; i < 32; ++i) sounder->playVoiceEcho(0.1f, (i % 3) / 2.0f);
        sounder->setImmediateEcho(round % 2 == 0);
        maxPlaying = std::max(maxPlaying, probe.playingVoices());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    device->stop();
    const long calls = callback->calls.load() - startCalls;
    EXPECT_EQ(maxPlaying, QuorrelSounder::voiceCount);
    EXPECT_GT(calls, 100);
    EXPECT_GT(longStream->readsFinished.load(), 3) << "the refill thread ran meanwhile";
    EXPECT_EQ(callback->allocationsSeen.load(), 0);
    EXPECT_EQ(callback->locksSeen.load(), 0);
    EXPECT_GT(sounder->redLevel.load(), 0.5f);
}
