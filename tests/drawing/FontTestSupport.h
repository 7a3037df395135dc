#pragma once
// Shared by the font and text tests: where the game's faces and the box test
// face are, and a view on what the debug log gained since a mark.

#include <string>

#include "TestSupport.h"
#include "helper/DebugFile.h"
#include "helper/FilePath.h"

namespace vqfont {

// The folder the build puts the game's faces in (fonts/ beside the game).
inline std::string gameFontDir() { return std::string(VQ_BINARY_DIR) + "/bin/fonts"; }

inline bool gameFontsPresent() {
    return vqtest::fileExists(gameFontDir() + "/LeagueGothic-Regular.ttf") &&
           vqtest::fileExists(gameFontDir() + "/LeagueGothic-Italic.ttf");
}

#define VQ_REQUIRE_GAME_FONTS()                                                               \
    do {                                                                                      \
        if (!vqfont::gameFontsPresent())                                                      \
            GTEST_SKIP() << "League Gothic is not in " << vqfont::gameFontDir()              \
                         << ": tools/fetch-fonts.sh could not fetch it from the npm registry";  \
    } while (0)

// The wide, backslash-separated path of a face file of the build.
inline std::wstring gameFont(const std::string& file) {
    return FilePath::fromSystemPath(gameFontDir() + "/" + file).str();
}

inline std::wstring boxFont() {
    return FilePath::fromSystemPath(std::string(VQ_SOURCE_DIR) + "/tests/drawing/data/BoxFont.ttf").str();
}

// Reads what the debug log gained since the last call (logging is switched
// on by the first call).
class LogWatch {
public:
    LogWatch() {
        DebugFile::instance().setEnabled(true);
        mark = vqtest::readDebugLog(vqtest::testHome()).size();
    }
    std::string since() {
        std::string all = vqtest::readDebugLog(vqtest::testHome());
        std::string gained = all.size() > mark ? all.substr(mark) : std::string();
        mark = all.size();
        return gained;
    }

private:
    std::size_t mark = 0;
};

}  // namespace vqfont
