#pragma once
// Ogg Vorbis files through libvorbisfile. A file that cannot be opened gives
// a loader of 0 frames, 44100 Hz and 2 channels whose read writes nothing.

#include <vorbis/vorbisfile.h>

#include "sound/SoundFileLoader.h"

class VorbisfileLoader : public SoundFileLoader {
public:
    class Creator : public SoundFileLoader::Creator {
    public:
        std::shared_ptr<SoundFileLoader> create(const std::wstring& path) override;
    };
    // The creator registered for "ogg".
    static Creator creator;

    explicit VorbisfileLoader(const std::wstring& path);
    ~VorbisfileLoader() override;
    VorbisfileLoader(const VorbisfileLoader&) = delete;
    VorbisfileLoader& operator=(const VorbisfileLoader&) = delete;

    // Seeks to `position` first unless the decoder already stands there, so
    // several voices may read one loader in turn.
    int32_t read(float* out, int64_t& position, int32_t sampleCount, int32_t offset) override;
    int64_t getTotalFrames() override { return totalFrames; }
    float getSampleRate() override { return sampleRate; }
    int32_t getChannels() override { return channels; }
    std::wstring getName() override;

private:
    std::wstring path;
    OggVorbis_File file;
    int64_t totalFrames = 0;
    float sampleRate = 44100.0f;
    int32_t channels = 2;
    bool opened = false;
    // The frame the decoder stands at after a read that ended normally; -1
    // when the next read must seek.
    int64_t nextFrame = -1;
};
