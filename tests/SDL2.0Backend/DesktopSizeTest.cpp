// The desktop size when the display cannot be asked: a usable size, logged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "helper/DebugFile.h"
#include "helper/FilePath.h"

namespace {

// Points SDL at an X server that is not there for the length of a test.
class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        save("DISPLAY", display);
        save("SDL_VIDEODRIVER", driver);
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        DebugFile::instance().setEnabled(true);
    }
    void TearDown() override {
        restore("DISPLAY", display);
        restore("SDL_VIDEODRIVER", driver);
    }
    static void save(const char* name, std::string& value) {
        const char* v = std::getenv(name);
        value = v ? v : "\x01";
    }
    static void restore(const char* name, const std::string& value) {
        if (value == "\x01")
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    std::string display, driver;
};

TEST_F(NoDisplay, DesktopSizeFallsBackTo1280By720AndLogsWhy) {
    EXPECT_EQ(FilePath::getDesktopWidth(), 1280);
    EXPECT_EQ(FilePath::getDesktopHeight(), 720);
    std::string log = vqtest::readDebugLog(vqtest::testHome());
    EXPECT_NE(log.find("FilePath: Could not read the desktop size ("), std::string::npos) << log;
    EXPECT_NE(log.find("); using 1280 x 720.\r\n"), std::string::npos) << log;
}

}  // namespace
