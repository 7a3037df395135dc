// The game's 38 sound files as the build places them in sounds/ beside the
// executable: each opens with libvorbisfile as stereo 44100 Hz, decodes to
// its stated length, is audible without clipping, and has the length that
// decides how the sound engine plays it (whispers decoded whole, goal stings
// streamed).

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Sounds from this many frames on are streamed by the sound engine.
constexpr long long kStreamFrames = 88200;

enum class Kind { Whisper, Beep, Goal, Power };

struct SoundFile {
    std::string name;
    Kind kind;
};

std::vector<SoundFile> gameSounds() {
    std::vector<SoundFile> sounds;
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Whisper%02d", i);
        sounds.push_back({name, Kind::Whisper});
    }
    sounds.push_back({"BeepHi", Kind::Beep});
    sounds.push_back({"BeepLo", Kind::Beep});
    sounds.push_back({"PointScoredBlue", Kind::Goal});
    sounds.push_back({"PointScoredRed", Kind::Goal});
    sounds.push_back({"PowerDownBlue", Kind::Power});
    sounds.push_back({"PowerDownRed", Kind::Power});
    sounds.push_back({"PowerUpBlue", Kind::Power});
    sounds.push_back({"PowerUpRed", Kind::Power});
    return sounds;
}

std::string soundsDir() {
    std::string exe = vqtest::gameExecutable();
    return exe.substr(0, exe.rfind('/')) + "/sounds";
}

struct Decoded {
    bool opened = false;
    int channels = 0;
    long rate = 0;
    long long statedFrames = -1;  // ov_pcm_total
    long long decodedFrames = 0;
    float peak = 0;
    bool readError = false;
};

Decoded decode(const std::string& path) {
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return d;
    d.opened = true;
    vorbis_info* info = ov_info(&vf, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    d.statedFrames = ov_pcm_total(&vf, -1);
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n == 0) break;
        if (n < 0) {
            d.readError = true;
            break;
        }
        for (int c = 0; c < d.channels; ++c)
            for (long i = 0; i < n; ++i) d.peak = std::fmax(d.peak, std::fabs(pcm[c][i]));
        d.decodedFrames += n;
    }
    ov_clear(&vf);
    return d;
}

TEST(SoundAssets, EveryFileIsStereo44100AndSizedForHowItPlays) {
    for (const SoundFile& s : gameSounds()) {
        SCOPED_TRACE(s.name);
        Decoded d = decode(soundsDir() + "/" + s.name + ".ogg");
        ASSERT_TRUE(d.opened) << "not in " << soundsDir() << " or not Ogg Vorbis";
        EXPECT_EQ(d.channels, 2);
        EXPECT_EQ(d.rate, 44100);
        EXPECT_FALSE(d.readError);
        EXPECT_EQ(d.decodedFrames, d.statedFrames);
        // Audible, and not clipped (Vorbis may overshoot a little, not to 1).
        EXPECT_GT(d.peak, 0.1f);
        EXPECT_LT(d.peak, 0.99f);
        switch (s.kind) {
            case Kind::Whisper:
                // A bounce sound: short, decoded whole.
                EXPECT_GT(d.statedFrames, 4410);
                EXPECT_LT(d.statedFrames, 66150);  // well under 2 s
                break;
            case Kind::Goal:
                EXPECT_GE(d.statedFrames, kStreamFrames);
                break;
            case Kind::Beep:
            case Kind::Power:
                EXPECT_GT(d.statedFrames, 2205);
                EXPECT_LT(d.statedFrames, kStreamFrames);
                break;
        }
    }
}

TEST(SoundAssets, AllSoundsDiffer) {
    // Thirty different whispers, two different stings, the red and the blue
    // power pairs distinct: no two files carry the same bytes.
    std::set<std::string> contents;
    for (const SoundFile& s : gameSounds()) {
        std::string bytes = vqtest::readFile(soundsDir() + "/" + s.name + ".ogg");
        ASSERT_FALSE(bytes.empty()) << s.name;
        EXPECT_TRUE(contents.insert(bytes).second) << s.name << " repeats another sound";
    }
}

}  // namespace
