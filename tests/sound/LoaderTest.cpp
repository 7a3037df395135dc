// Sound-file loaders on the project's own test sounds, and a Vorbis stream
// played by a voice while a real thread refills it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "SDL2.0Backend/SDL2.0Thread.h"
#include "SoundTestSupport.h"
#include "TestSupport.h"
#include "framework/ResourceList.h"
#include "helper/FilePath.h"
#include "helper/Thread.h"
#include "sound/SoundFileLoader.h"
#include "sound/Voice.h"
#include "sound/VorbisfileLoader.h"

namespace {

using soundtest::soundPath;

std::shared_ptr<SoundFileLoader> open(const std::string& name) {
    return std::make_shared<VorbisfileLoader>(soundPath(name));
}

// The whole sound through one read.
std::vector<float> decodeWhole(SoundFileLoader& loader) {
    const int64_t total = loader.getTotalFrames();
    std::vector<float> all(2 * total, 0.0f);
    int64_t position = 0;
    EXPECT_EQ(loader.read(all.data(), position, static_cast<int32_t>(all.size()), 0), total);
    return all;
}

const float sentinel = 9.0f;

// Opens a FIFO for writing once after three seconds, unless gone by then, so
// that a reader blocked in opening it goes on.
class FifoUnblocker {
public:
    explicit FifoUnblocker(const std::string& path)
        : thread([this, path] {
              for (int waited = 0; waited < 3000 && !done; waited += 10)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (done) return;
              const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0) ::close(fd);
          }) {}
    ~FifoUnblocker() {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

class CountingCreator : public SoundFileLoader::Creator {
public:
    std::shared_ptr<SoundFileLoader> create(const std::wstring&) override {
        ++calls;
        return nullptr;
    }
    int calls = 0;
};

}  // namespace

// [SECTION] choosing a loader

TEST(SoundFileLoaderRegistry, ChoosesByExactExtension) {
    const std::string dir = vqtest::makeTempDir("loaders") + "/sounds";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string bytes = vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/tests/data/sound/Stereo300.ogg");
    for (const char* name : {"Whisper00.ogg", "Upper.OGG", "NoExtension"}) vqtest::writeFile(dir + "/" + name, bytes);
    const FilePath folder = FilePath::fromSystemPath(dir);

    SoundFileLoaderRegistry registry;
    registry.registerLoader(L"ogg", &VorbisfileLoader::creator);
    CountingCreator second;
    registry.registerLoader(L"ogg", &second);

    std::shared_ptr<SoundFileLoader> whisper = registry.create(folder.join(L"Whisper00.ogg"));
    ASSERT_TRUE(std::dynamic_pointer_cast<VorbisfileLoader>(whisper));
    EXPECT_EQ(whisper->getName(), L"Whisper00");
    EXPECT_EQ(whisper->getTotalFrames(), 300);
    EXPECT_EQ(second.calls, 0) << "the first creator for an extension stays";
    EXPECT_FALSE(registry.create(folder.join(L"Upper.OGG")));
    EXPECT_FALSE(registry.create(folder.join(L"NoExtension")));
}

TEST(ResourceList, LoadSoundMakesANewVorbisLoaderForOggFiles) {
    ResourceList list;
    const size_t first = list.soundFiles.size();
    list.addSoundFile(soundPath("Stereo300.ogg"));
    list.addSoundFile(soundPath("Stereo300.OGG"));
    list.addSoundFile(soundPath("Stereo300.wav"));
    std::shared_ptr<SoundFileLoader> a = list.loadSound(static_cast<int>(first));
    std::shared_ptr<SoundFileLoader> b = list.loadSound(static_cast<int>(first));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "each call makes its own loader";
    EXPECT_EQ(a->getName(), L"Stereo300");
    EXPECT_FALSE(list.loadSound(static_cast<int>(first + 1)));
    EXPECT_FALSE(list.loadSound(static_cast<int>(first + 2)));
}

// [SECTION] reading

TEST(VorbisfileLoader, ShortStereoFileReadsToItsEnd) {
    auto loader = open("Stereo300.ogg");
    EXPECT_EQ(loader->getTotalFrames(), 300);
    EXPECT_EQ(loader->getChannels(), 2);
    EXPECT_EQ(loader->getSampleRate(), 44100.0f);

    std::vector<float> buffer(22050, sentinel);
    int64_t position = 0;
    EXPECT_EQ(loader->read(buffer.data(), position, 22050, 0), 300);
    EXPECT_EQ(position, 0) << "the end of the data sets the position back";
    for (size_t i = 600; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], sentinel);
    float peakLeft = 0, peakRight = 0, difference = 0;
    for (size_t f = 0; f < 300; ++f) {
        peakLeft = std::max(peakLeft, std::fabs(buffer[2 * f]));
        peakRight = std::max(peakRight, std::fabs(buffer[2 * f + 1]));
        difference = std::max(difference, std::fabs(buffer[2 * f] - buffer[2 * f + 1]));
    }
    EXPECT_GT(peakLeft, 0.3f);
    EXPECT_GT(peakRight, 0.3f);
    EXPECT_GT(difference, 0.1f) << "two different tones";

    std::vector<float> tail(22050, sentinel);
    position = 200;
    EXPECT_EQ(loader->read(tail.data(), position, 22050, 0), 100);
    EXPECT_EQ(position, 0);
    for (size_t i = 0; i < 200; ++i) ASSERT_NEAR(tail[i], buffer[400 + i], 1e-4) << i;
    EXPECT_EQ(tail[200], sentinel);

    // A position the decoder cannot seek to reads as the end, never as frames
    // from wherever the decoder stood.
    std::vector<float> beyond(22050, sentinel);
    position = 0;
    ASSERT_EQ(loader->read(beyond.data(), position, 200, 0), 100);  // the decoder stands mid-file
    std::fill(beyond.begin(), beyond.end(), sentinel);
    position = 100000;
    EXPECT_EQ(loader->read(beyond.data(), position, 22050, 0), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(beyond[0], sentinel);
}

TEST(VorbisfileLoader, LongFileReadsInStreamBufferPieces) {
    auto loader = open("Sweep60000.ogg");
    ASSERT_EQ(loader->getTotalFrames(), 60000);
    const std::vector<float> whole = decodeWhole(*loader);

    std::vector<float> pieces;
    int64_t position = 0;
    for (int piece = 0; piece < 6; ++piece) {
        std::vector<float> buffer(22050, sentinel);
        const int64_t before = position;
        const int32_t reached = loader->read(buffer.data(), position, 22050, 0);
        if (piece < 5) {
            EXPECT_EQ(reached, 11025);
            EXPECT_EQ(position, before + 11025);
        } else {
            EXPECT_EQ(reached, 60000 - 5 * 11025);
            EXPECT_EQ(position, 0);
        }
        pieces.insert(pieces.end(), buffer.begin(), buffer.begin() + 2 * reached);
    }
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(pieces[i], whole[i], 1e-4) << "sample " << i;
}

// Two streams taking turns on one loader, each running on buffer after
// buffer, one of them from the start again after the end: every piece holds
// exactly the samples of one whole decode, whether the decoder seeked for it
// or read on from where it stood.
TEST(VorbisfileLoader, StreamsTakingTurnsOnOneLoaderReadExactlyTheWholeDecode) {
    const std::vector<float> whole = decodeWhole(*open("Sweep60000.ogg"));
    auto loader = open("Sweep60000.ogg");
    struct Stream {
        int64_t position;
        int32_t frames;   // a piece
        int32_t offset;   // where each piece starts in its buffer
        int restarts;     // reads from the start left after the end
    };
    Stream streams[] = {{0, 11025, 0, 1}, {30011, 7000, 123, 0}};
    for (bool reading = true; reading;) {
        reading = false;
        for (Stream& s : streams) {
            if (s.position == 0 && s.restarts < 0) continue;
            reading = true;
            std::vector<float> buffer(2 * (s.offset + s.frames), sentinel);
            const int64_t from = s.position;
            const int32_t reached =
                loader->read(buffer.data(), s.position, static_cast<int32_t>(buffer.size()), s.offset);
            const int64_t frames = std::min<int64_t>(s.frames, 60000 - from);
            ASSERT_EQ(reached, s.offset + frames) << "from frame " << from;
            for (int64_t i = 0; i < 2 * frames; ++i)
                ASSERT_EQ(buffer[2 * s.offset + i], whole[2 * from + i]) << "from frame " << from << ", sample " << i;
            if (s.position == 0) --s.restarts;
        }
    }
}

TEST(VorbisfileLoader, FrameOffsetFillsTheRestOfTheBuffer) {
    auto loader = open("Sweep60000.ogg");
    const std::vector<float> whole = decodeWhole(*loader);
    std::vector<float> buffer(22050, sentinel);
    int64_t position = 0;
    EXPECT_EQ(loader->read(buffer.data(), position, 22050, 500), 11025);
    EXPECT_EQ(position, 11025 - 500);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(buffer[i], sentinel);
    for (size_t i = 1000; i < 22050; ++i) ASSERT_NEAR(buffer[i], whole[i - 1000], 1e-4);

    std::vector<float> full(22050, sentinel);
    position = 4000;
    EXPECT_EQ(loader->read(full.data(), position, 22050, 11025), 11025);
    EXPECT_EQ(position, 4000);
    for (float v : full) ASSERT_EQ(v, sentinel);
    // Nothing to read reports no end, so the position stays even where the
    // decoder could not seek to.
    position = 100000;
    EXPECT_EQ(loader->read(full.data(), position, 22050, 11025), 11025);
    EXPECT_EQ(position, 100000);
}

// Missing and damaged files give loaders of 0 frames whose reads write nothing.
// What is not a regular file counts as missing and is never opened: opening a
// FIFO would wait for a writer for ever (here a helper thread opens it after
// a while, so the old fault fails the test instead of hanging it).
TEST(VorbisfileLoader, UnreadableFilesGiveEmptyLoaders) {
    soundtest::enableLog();
    const std::string dir = vqtest::makeTempDir("special-sounds");
    const std::string fifo = dir + "/Fifo.ogg", folder = dir + "/Folder.ogg", device = dir + "/Null.ogg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
    FifoUnblocker unblock(fifo);
    const auto asPath = [](const std::string& file) { return FilePath::fromSystemPath(file).str(); };
    struct Case {
        const char* name;
        std::wstring path;
        const char* message;
    };
    const char* const missing = "VorbisfileLoader: There was no file at: ";
    for (const Case& c : {Case{"missing", soundPath("Missing.ogg"), missing},
                          Case{"damaged", soundPath("Damaged.ogg"), "VorbisfileLoader: Could not open file: "},
                          Case{"FIFO", asPath(fifo), missing}, Case{"folder", asPath(folder), missing},
                          Case{"link to /dev/null", asPath(device), missing},
                          Case{"/dev/null", asPath("/dev/null"), missing}}) {
        SCOPED_TRACE(c.name);
        const size_t mark = soundtest::logText().size();
        auto loader = std::make_shared<VorbisfileLoader>(c.path);
        EXPECT_EQ(soundtest::countInLog(c.message, mark), 1);
        EXPECT_EQ(loader->getTotalFrames(), 0);
        EXPECT_EQ(loader->getChannels(), 2);
        EXPECT_EQ(loader->getSampleRate(), 44100.0f);
        std::vector<float> buffer(22050, sentinel);
        int64_t position = 1234;
        EXPECT_EQ(loader->read(buffer.data(), position, 22050, 17), 17);
        EXPECT_EQ(position, 1234);
        for (float v : buffer) ASSERT_EQ(v, sentinel);
    }
    // A link to a regular file is a regular file.
    const std::string linked = dir + "/Linked.ogg";
    ASSERT_EQ(symlink((std::string(VQ_SOURCE_DIR) + "/tests/data/sound/Stereo300.ogg").c_str(), linked.c_str()), 0);
    EXPECT_EQ(VorbisfileLoader(asPath(linked)).getTotalFrames(), 300);
}

// One-channel files come out as stereo frames with the sample on both sides,
// and a read never writes past the sample count it is given.
TEST(VorbisfileLoader, MonoFilesBecomeStereoFrames) {
    auto shortMono = open("Mono300.ogg");
    EXPECT_EQ(shortMono->getChannels(), 1);
    EXPECT_EQ(shortMono->getTotalFrames(), 300);
    std::vector<float> buffer(22050 + 64, sentinel);
    int64_t position = 0;
    EXPECT_EQ(shortMono->read(buffer.data(), position, 22050, 0), 300);
    float peak = 0;
    for (size_t f = 0; f < 300; ++f) {
        ASSERT_EQ(buffer[2 * f], buffer[2 * f + 1]);
        peak = std::max(peak, std::fabs(buffer[2 * f]));
    }
    EXPECT_GT(peak, 0.3f);
    EXPECT_EQ(buffer[600], sentinel);

    auto longMono = open("MonoSweep20000.ogg");
    std::vector<float> piece(22050 + 64, sentinel);
    position = 0;
    EXPECT_EQ(longMono->read(piece.data(), position, 22050, 0), 11025);
    EXPECT_EQ(position, 11025) << "positions count file frames";
    for (size_t i = 22050; i < piece.size(); ++i) ASSERT_EQ(piece[i], sentinel) << "nothing past the sample count";
    for (size_t f = 0; f < 11025; ++f) ASSERT_EQ(piece[2 * f], piece[2 * f + 1]);
}

// [SECTION] a stream refilled by a real thread

namespace {

class Refiller : public Thread {
public:
    explicit Refiller(Voice& voice) : Thread("Refiller"), voice(voice) {}
    ~Refiller() override {
        stop = true;
        waitToFinish();
    }
    bool run() override {
        while (!stop.load()) {
            if (voice.isPlaying()) voice.refill();
            Thread::sleep(62);
        }
        return true;
    }
    std::atomic<bool> stop{false};

private:
    Voice& voice;
};

}  // namespace

TEST(VoiceStream, RealRefillThreadKeepsAVorbisStreamWhole) {
    Thread::setBackendCreator(&SDL2_0Thread::creator);
    auto loader = open("Sweep60000.ogg");
    const std::vector<float> whole = decodeWhole(*loader);
    // The three start buffers, as the sound engine decodes them when it adds
    // a long sound.
    for (int b = 0; b < 3; ++b) {
        loader->startBuffers.emplace_back(new float[Voice::bufferSamples]);
        int64_t position = b * Voice::bufferFrames;
        ASSERT_EQ(loader->read(loader->startBuffers.back().get(), position, Voice::bufferSamples, 0),
                  Voice::bufferFrames);
    }

    Voice voice;
    voice.playStream(loader);
    std::vector<float> out(2 * 62000, 0.0f);
    {
        Refiller refiller(voice);
        ASSERT_TRUE(refiller.start(&refiller));
        // The test thread stands in for the audio thread: 512 frames at a
        // time at about the real rate.
        auto next = std::chrono::steady_clock::now();
        for (size_t at = 0; at < 62000 && voice.isPlaying(); at += 512) {
            voice.mix(out.data() + 2 * at, static_cast<uint32_t>(std::min<size_t>(512, 62000 - at)));
            next += std::chrono::microseconds(11610);
            std::this_thread::sleep_until(next);
        }
    }
    EXPECT_FALSE(voice.isPlaying());
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(out[i], 0.5f * whole[i], 1e-4) << "sample " << i;
    for (size_t i = whole.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
}
