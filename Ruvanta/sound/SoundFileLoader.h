#pragma once
// A sound file bound to one loader that reports the sound's length, rate and
// channel count and decodes any stretch of it into interleaved stereo float
// frames. Loaders are made by file extension through registered creators.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SoundFileLoader {
public:
    class Creator {
    public:
        virtual ~Creator() = default;
        // A new loader for the file at path; main thread.
        virtual std::shared_ptr<SoundFileLoader> create(const std::wstring& path) = 0;
    };

    virtual ~SoundFileLoader() = default;
    // Decodes from file frame `position` into stereo output frames from frame
    // `offset` up to frame sampleCount / 2, advancing `position` by one per
    // frame written; out holds at least sampleCount floats. One-channel files
    // give the same sample on both sides, files with more channels their first
    // two. Returns the frame offset reached; below sampleCount / 2 the data
    // ended (or failed) and `position` is back at 0. Main thread while
    // loading, afterwards the sound engine's thread.
    virtual int32_t read(float* out, int64_t& position, int32_t sampleCount, int32_t offset) = 0;
    // Frames of the sound; 0 when the file could not be read.
    virtual int64_t getTotalFrames() = 0;
    virtual float getSampleRate() = 0;
    // The file's channel count (2 when the file could not be read); read()
    // gives stereo frames whatever it is.
    virtual int32_t getChannels() = 0;
    // The file name without folder and extension: the name the sound is
    // played by.
    virtual std::wstring getName() = 0;

    // For a streamed sound the sound engine's first three buffers of 22050
    // floats each (the first 33075 frames, stereo); written while the sound is
    // added, afterwards only read on the main thread.
    std::vector<std::unique_ptr<float[]>> startBuffers;
};

// Creators by extension (compared exactly). Main thread.
class SoundFileLoaderRegistry {
public:
    // The first creator registered for an extension stays. The creator is not
    // owned.
    void registerLoader(const std::wstring& extension, SoundFileLoader::Creator* creator);
    // A new loader chosen by the text after the path's last "."; empty when
    // no creator is registered for it.
    std::shared_ptr<SoundFileLoader> create(const std::wstring& path);

private:
    std::map<std::wstring, SoundFileLoader::Creator*> creators;
};
