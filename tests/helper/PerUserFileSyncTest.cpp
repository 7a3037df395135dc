// A save must reach the disk before the rename makes it the file: otherwise a
// power cut right after the rename can leave an empty or partial file where
// the old one was. This executable replaces fsync, fdatasync and rename with
// versions that record each call (and what the synced file held) before
// passing it on.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HelperTestUtil.h"
#include "helper/PerUserFile.h"

namespace {
struct Call {
    std::string what;     // "sync" or "rename"
    std::string path;     // the synced file, or the rename's source
    std::string to;       // the rename's destination
    std::string content;  // what the synced file held when it was synced
};
std::vector<Call> calls;
bool recording = false;

std::string pathOfDescriptor(int fd) {
    char target[4096] = {};
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void recordSync(int fd) {
    if (!recording) return;
    const std::string path = pathOfDescriptor(fd);
    calls.push_back({"sync", path, "", vqtest::readFile(path)});
}
}  // namespace

extern "C" int fsync(int fd) {
    recordSync(fd);
    return next<int (*)(int)>("fsync")(fd);
}

extern "C" int fdatasync(int fd) {
    recordSync(fd);
    return next<int (*)(int)>("fdatasync")(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (recording) calls.push_back({"rename", from, to, ""});
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

TEST(PerUserFileSync, TheNewTextIsSyncedBeforeTheRenameReplacesTheOldFile) {
    const std::string configHome = vqtest::makeTempDir("sync");
    vqtest::ScopedEnv env("XDG_CONFIG_HOME", configHome.c_str());
    const std::string folder = configHome + "/Vyrant Quorrel";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    vqtest::writeFile(folder + "/options.txt", "\xEF\xBB\xBF" "old:1\r\n");

    // More than one stdio buffer, so part of it is written before close.
    std::wstring text;
    std::string expected = "\xEF\xBB\xBF";
    for (int i = 0; i < 2000; ++i) {
        text += L"key" + std::to_wstring(i) + L":value\n";
        expected += "key" + std::to_string(i) + ":value\r\n";
    }
    calls.clear();
    recording = true;
    {
        PerUserFile file(L"options.txt");
        file.write(text);
        EXPECT_TRUE(file.close());
    }
    recording = false;
    ASSERT_EQ(vqtest::readFile(folder + "/options.txt"), expected);

    size_t renamed = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].what == "rename" && calls[i].to == folder + "/options.txt") renamed = i;
    ASSERT_LT(renamed, calls.size()) << "the new file is renamed over the old one";
    const std::string temporary = calls[renamed].path;
    bool synced = false;
    for (size_t i = 0; i < renamed; ++i) {
        if (calls[i].what != "sync" || calls[i].path != temporary) continue;
        synced = true;
        EXPECT_EQ(calls[i].content.size(), expected.size()) << "synced with all of the text written";
        EXPECT_TRUE(calls[i].content == expected);
    }
    EXPECT_TRUE(synced) << "no sync of " << temporary << " before the rename";
}
