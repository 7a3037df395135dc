#pragma once
// Shared by the font and text tests: where the game's faces and the box test
// face are, and what the debug log gained meanwhile.

#include <string>

#include "GLTestWindow.h"
#include "TestSupport.h"
#include "helper/DebugFile.h"
#include "helper/FilePath.h"

namespace vqfont {

inline std::string gameFontDir() { return vqtest::gameFontDir(); }
inline bool gameFontsPresent() { return vqtest::gameFontsPresent(); }

// The wide, backslash-separated path of a face file of the build.
inline std::wstring gameFont(const std::string& file) {
    return FilePath::fromSystemPath(gameFontDir() + "/" + file).str();
}

inline std::wstring boxFont() {
    return FilePath::fromSystemPath(std::string(VQ_SOURCE_DIR) + "/tests/drawing/data/BoxFont.ttf").str();
}

// What the log gained since the watch was made; the watch starts again.
inline std::string takeLog(vqtest::LogWatch& watch) {
    std::string gained = watch.text();
    watch = vqtest::LogWatch();
    return gained;
}

}  // namespace vqfont
