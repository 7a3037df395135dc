#include "sound/VorbisfileLoader.h"

#include <cstring>

#include "helper/DebugFile.h"
#include "helper/FilePath.h"

VorbisfileLoader::Creator VorbisfileLoader::creator;

std::shared_ptr<SoundFileLoader> VorbisfileLoader::Creator::create(const std::wstring& path) {
    return std::make_shared<VorbisfileLoader>(path);
}

VorbisfileLoader::VorbisfileLoader(const std::wstring& path) : path(path) {
    std::memset(&file, 0, sizeof(file));
    const FilePath filePath(path);
    // Only a regular file (or a link to one) is opened: a FIFO or a device
    // would block the loading screen for good, a folder reads as nothing.
    if (!filePath.isRegularFile()) {
        RVT_LOG(L"VorbisfileLoader: There was no file at: " << path);
        return;
    }
    if (ov_fopen(filePath.toSystemPath().c_str(), &file) != 0) {
        // A failed open leaves the decoder state cleared.
        std::memset(&file, 0, sizeof(file));
        RVT_LOG(L"VorbisfileLoader: Could not open file: " << path);
        return;
    }
    if (ov_streams(&file) < 1) {
        RVT_LOG(L"VorbisfileLoader: No streams in file? " << path);
        return;
    }
    const vorbis_info* info = ov_info(&file, 0);
    const ogg_int64_t total = ov_pcm_total(&file, 0);
    if (!info || info->channels < 1 || total < 0) {
        RVT_LOG(L"VorbisfileLoader: No streams in file? " << path);
        return;
    }
    sampleRate = static_cast<float>(info->rate);
    channels = info->channels;
    totalFrames = total;
    opened = true;
}

VorbisfileLoader::~VorbisfileLoader() { ov_clear(&file); }

std::wstring VorbisfileLoader::getName() { return FilePath(path).getNameWithoutExtension(); }

int32_t VorbisfileLoader::read(float* out, int64_t& position, int32_t sampleCount, int32_t offset) {
    // Output frames are stereo whatever the file holds, so the frame limit
    // follows from the sample count alone and no write passes it.
    const int32_t end = sampleCount / 2;
    if (!opened) return offset;
    // Nothing to read is no end of the data: the position stays.
    if (offset >= end) return offset;
    // A stream read buffer after buffer finds the decoder where the last read
    // ended: decoding on gives the same samples as a seek, which would cost a
    // fifth as much again as the decoding. A failed seek (a damaged or
    // unseekable file, or past the end) reads as the data ending: never frames
    // from wherever the decoder was.
    if (nextFrame < 0 || position != nextFrame) {
        nextFrame = -1;
        if (ov_pcm_seek(&file, position) != 0) {
            position = 0;
            return offset;
        }
        nextFrame = position;
    }
    while (offset < end) {
        float** pcm = nullptr;
        int bitstream = 0;
        const long got = ov_read_float(&file, &pcm, end - offset, &bitstream);
        if (bitstream > 0 || got <= 0) {
            // The next read seeks, whatever it asks for.
            nextFrame = -1;
            position = 0;
            return offset;
        }
        const float* left = pcm[0];
        const float* right = channels > 1 ? pcm[1] : pcm[0];
        for (long i = 0; i < got && offset < end; ++i) {
            out[2 * offset] = left[i];
            out[2 * offset + 1] = right[i];
            ++offset;
            ++position;
        }
        nextFrame += got;
    }
    return offset;
}
