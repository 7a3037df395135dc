// A probe for the test main's exit codes (see check-skip-report.sh): one case
// passes, one skips, one fails when asked, one leaves a file the main cannot
// remove when asked.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(SkipProbe, Passes) { SUCCEED(); }

TEST(SkipProbe, Skips) { GTEST_SKIP() << "the probe's skip"; }

TEST(SkipProbe, FailsWhenAsked) {
    if (std::getenv("VQ_PROBE_FAIL")) FAIL() << "the probe's failure";
}

// An immutable file (for root, who may remove anything else) in a folder
// without write access (for everyone else). The path goes to stdout, so the
// check can unlock it afterwards.
TEST(SkipProbe, LocksAFileWhenAsked) {
    if (!std::getenv("VQ_PROBE_LOCK")) return;
    const std::string dir = vqtest::testHome() + "/locked";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string file = dir + "/file";
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    std::printf("locked: %s\n", dir.c_str());
    std::fflush(stdout);
    bool locked = true;
    if (geteuid() == 0) {
        int flags = 0;
        locked = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                 (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    close(fd);
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    if (!locked) GTEST_SKIP() << "this file system or user cannot make a file immutable";
}
