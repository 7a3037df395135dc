// libFuzzer target over the Ogg Vorbis loader: the input is a sound file in
// the memory files (MemoryFiles.h), opened through the loader registry as the
// loading screen does and read the ways the sound engine and the voices read
// it. No read may write past what it reports or past its sample count, every
// loop must end, and a short read must leave the position at 0.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "MemoryFiles.h"
#include "helper/ApplicationName.h"
#include "helper/FilePath.h"
#include "sound/SoundFileLoader.h"
#include "sound/VorbisfileLoader.h"

const std::wstring applicationName = L"Vyrant Quorrel";

// [SECTION] Sound files from memory

namespace {
struct MemorySource {
    std::string bytes;
    size_t at = 0;
};

size_t readSource(void* out, size_t size, size_t count, void* source) {
    auto* s = static_cast<MemorySource*>(source);
    if (size == 0) return 0;
    size_t items = std::min(count, (s->bytes.size() - s->at) / size);
    std::memcpy(out, s->bytes.data() + s->at, items * size);
    s->at += items * size;
    return items;
}

int seekSource(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<MemorySource*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->at)
                                                                   : static_cast<ogg_int64_t>(s->bytes.size());
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(s->bytes.size())) return -1;
    s->at = static_cast<size_t>(to);
    return 0;
}

int closeSource(void* source) {
    delete static_cast<MemorySource*>(source);
    return 0;
}

long tellSource(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->at); }
}  // namespace

extern "C" int __real_ov_fopen(const char* path, OggVorbis_File* file);

// ov_fopen opens with the C library inside libvorbisfile, out of reach of the
// wrapped calls: a memory file opens through callbacks instead.
extern "C" int __wrap_ov_fopen(const char* path, OggVorbis_File* file) {
    auto* source = new MemorySource;
    if (!memfiles::get(path, source->bytes)) {
        delete source;
        return __real_ov_fopen(path, file);
    }
    const ov_callbacks callbacks = {readSource, seekSource, closeSource, tellSource};
    int result = ov_open_callbacks(source, file, nullptr, 0, callbacks);
    if (result != 0) delete source;  // a failed open leaves the source to the caller
    return result;
}

// [SECTION] The loader

namespace {
std::string folder;       // system path of the sound folder
std::wstring soundPath;   // the sound file as the game names it
SoundFileLoaderRegistry registry;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

void setUp() {
    if (!folder.empty()) return;
    const char* given = std::getenv("VQ_FUZZ_DIR");
    std::string root = given && *given ? given : "/tmp/vq-fuzz-memory";
    memfiles::setRoot(root);
    folder = root + "/sounds";
    soundPath = FilePath::fromSystemPath(folder + "/Fuzzed.ogg").str();
    registry.registerLoader(L"ogg", &VorbisfileLoader::creator);
    memfiles::reset({folder});
    memfiles::put(folder + "/probe", "x");
    check(FilePath::fromSystemPath(folder + "/probe").exists(), "library calls reach the memory files");
}

// The fill of every output buffer: a read must leave it where it writes no frame.
const std::vector<float>& untouched() {
    static const std::vector<float> fill(1 << 18, -1234.5f);
    return fill;
}

bool keptFill(const float* from, int32_t count) {
    return count <= 0 || std::memcmp(from, untouched().data(), sizeof(float) * static_cast<size_t>(count)) == 0;
}

// One read into a buffer of exactly sampleCount floats, checked against what
// it reports. Returns the frame offset reached.
int32_t checkedRead(SoundFileLoader& loader, int64_t& position, int32_t sampleCount, int32_t offset) {
    check(static_cast<size_t>(sampleCount) <= untouched().size(), "the fill covers the buffer");
    std::unique_ptr<float[]> out(new float[static_cast<size_t>(sampleCount)]);
    std::memcpy(out.get(), untouched().data(), sizeof(float) * static_cast<size_t>(sampleCount));
    const int64_t start = position;
    const int32_t end = sampleCount / 2;
    const int32_t reached = loader.read(out.get(), position, sampleCount, offset);
    check(reached >= offset, "the offset never goes back");
    check(reached <= std::max(offset, end), "no frame past the sample count");
    const int32_t first = std::min(2 * offset, sampleCount);
    const int32_t last = std::max(first, std::min(2 * reached, sampleCount));
    check(keptFill(out.get(), first) && keptFill(out.get() + last, sampleCount - last),
          "nothing written outside the frames read");
    if (reached < end)
        check(position == 0 || (reached == offset && position == start), "a short read rewinds");
    else
        check(position == start + (reached - offset), "the position counts the frames read");
    return reached;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    memfiles::reset({folder});
    memfiles::put(folder + "/Fuzzed.ogg", std::string(reinterpret_cast<const char*>(data), size));
    std::shared_ptr<SoundFileLoader> loader = registry.create(soundPath);
    check(loader != nullptr, "the ogg loader is made");
    check(loader->getName() == L"Fuzzed", "the sound keeps its name");
    const int64_t total = loader->getTotalFrames();
    check(total >= 0, "no negative length");
    check(loader->getChannels() >= 1, "at least one channel");

    // A short sound is decoded whole, a long one as the first three stream
    // buffers; a voice streams on in buffers of 11025 frames.
    int64_t position = 0;
    if (total < 88200) {
        if (total > 0) checkedRead(*loader, position, static_cast<int32_t>(2 * total), 0);
    } else {
        for (int buffer = 0; buffer < 3; ++buffer) {
            position = 11025 * buffer;
            checkedRead(*loader, position, 22050, 0);
        }
    }
    position = 0;
    for (int reads = 0; reads < 12; ++reads)
        if (checkedRead(*loader, position, 22050, 0) < 11025) break;

    // A refill that starts inside a buffer, an odd sample count, and
    // positions at and past the end.
    position = total / 2;
    checkedRead(*loader, position, 22050, 500);
    position = 0;
    checkedRead(*loader, position, 7, 1);
    position = total;
    checkedRead(*loader, position, 22050, 0);
    // A damaged length may be the largest there is: then no position lies past it.
    if (total < std::numeric_limits<int64_t>::max()) {
        position = total + 1;
        checkedRead(*loader, position, 22050, 11025);
    }
    return 0;
}
