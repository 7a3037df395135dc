// The real game with its home, per-user, font and program folders under names
// that are not plain UTF-8 text: Latin-1 bytes, stray continuation bytes, an
// overlong form, a backslash. A path the game takes from the system and hands
// back names the same file, byte for byte: the settings files and the debug
// log land in exactly the named folders, the fonts and sounds are found there,
// and nothing is made anywhere else.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>

#include "TestSupport.h"
#include "game_run_support.h"

using namespace vqtest;

namespace {

// Every entry below root, as paths relative to it, links not followed.
void walk(const std::string& root, const std::string& relative, std::set<std::string>& out) {
    DIR* dir = opendir((root + "/" + relative).c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        out.insert(path);
        struct stat info;
        if (lstat((root + "/" + path).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) walk(root, path, out);
    }
    closedir(dir);
}

std::set<std::string> tree(const std::string& root) {
    std::set<std::string> entries;
    walk(root, "", entries);
    return entries;
}

std::set<std::string> added(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> out;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(out, out.end()));
    return out;
}

// The name made printable for failure messages.
std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string lines(const std::set<std::string>& entries) {
    std::string out;
    for (const std::string& e : entries) out += "  " + shown(e) + "\n";
    return out;
}

void copyFolder(const std::string& from, const std::string& to) {
    ASSERT_TRUE(makeFolders(to));
    for (const std::string& name : listFiles(from, "")) {
        if (name[0] == '.') continue;
        ASSERT_TRUE(copyFile(from + "/" + name, to + "/" + name)) << name;
    }
}

struct Name {
    const char* what;
    std::string bytes;
};

const Name names[] = {
    {"Latin-1", "j\xF6rg"},
    {"lone continuation byte", "a\x80z"},
    {"overlong slash", "ov\xC0\xAF" "er"},
    {"backslash", "we\\ird"},
    {"Latin-1 and backslash", "j\xF6\\rg"},
};

// A folder named like the part before the name's first backslash: where an
// old reading of the backslash as a separator would put the files.
void makeDecoy(const std::string& parent, const std::string& name) {
    const size_t slash = name.find('\\');
    if (slash == std::string::npos) return;
    ASSERT_TRUE(makeFolders(parent + "/" + name.substr(0, slash)));
}

void expectFontsAndSounds(const std::string& log, const std::string& what) {
    for (const char* font : {"TimeFont", "ScoreFont", "AnnounceFont"})
        EXPECT_EQ(countOf(log, "GLESDrawer: Font " + std::string(font) + " loaded.\r\n"), 1u) << what << ": " << font;
    EXPECT_EQ(countOf(log, "VorbisfileLoader:"), 0u) << what << ": every sound is found\n" << log;
}

class FolderNames : public ::testing::Test {
protected:
    void SetUp() override {
        VQ_REQUIRE_GAME_FONTS();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server";
    }

    // The game copied into root/exe/<name>, with its sounds and without its
    // fonts, which it then finds only in the user's font folder.
    std::string copyGame(const std::string& root, const std::string& name) {
        const std::string built = gameExecutable().substr(0, gameExecutable().rfind('/'));
        const std::string folder = root + "/exe/" + name;
        makeDecoy(root + "/exe", name);
        copyFolder(built + "/sounds", folder + "/sounds");
        const std::string exe = folder + "/vyrant-quorrel";
        EXPECT_TRUE(copyFile(gameExecutable(), exe));
        EXPECT_EQ(0, chmod(exe.c_str(), 0755));
        return exe;
    }

    GameRun run(const std::string& home, const std::vector<std::string>& env, const std::string& exe) {
        return runGame({"--debug", "--window", "-w", "640", "-h", "360"}, home, env, 0, startBound, SIGTERM, titleScreenLine,
                       exe);
    }

    void expectCleanRun(const GameRun& run, const std::string& what) {
        EXPECT_FALSE(run.timedOut) << what << ": killed after " << startBound << " ms\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.output;
    }
};

}  // namespace

// HOME alone names the per-user folder (HOME/.config), the debug log's folder
// and the user's font folder (HOME/.local/share/fonts); the program runs from
// a folder of the same name.
TEST_F(FolderNames, HomeAndProgramFolder) {
    for (const Name& n : names) {
        const std::string root = makeTempDir("home-names");
        const std::string home = root + "/home/" + n.bytes;
        makeDecoy(root + "/home", n.bytes);
        ASSERT_TRUE(makeFolders(home + "/.local/share"));
        ASSERT_TRUE(copyGameFontsTo(home + "/.local/share/fonts"));
        const std::string exe = copyGame(root, n.bytes);
        const std::set<std::string> before = tree(root);

        const GameRun game = run(home, {"XDG_CONFIG_HOME=", "XDG_DATA_HOME="}, exe);
        expectCleanRun(game, n.what);
        const std::string folder = "home/" + n.bytes + "/.config/Vyrant Quorrel";
        const std::set<std::string> made = added(before, tree(root));
        std::set<std::string> expected = {"home/" + n.bytes + "/.config", folder, folder + "/config.txt",
                                          folder + "/keyconfig.txt", "home/" + n.bytes + "/game-output.txt"};
        for (const std::string& log : listFiles(home, "TobrenDebugFile-")) expected.insert("home/" + n.bytes + "/" + log);
        EXPECT_EQ(listFiles(home, "TobrenDebugFile-").size(), 1u) << n.what;
        EXPECT_EQ(made, expected) << n.what << ": made\n" << lines(made) << "expected\n" << lines(expected);
        EXPECT_EQ(readFile(root + "/" + folder + "/config.txt").rfind("\xEF\xBB\xBF-a Default\r\n", 0), 0u)
            << n.what;
        const std::string log = readDebugLog(home);
        EXPECT_EQ(countOf(log, std::string(titleScreenLine) + "\r\n"), 1u) << n.what << "\n" << log;
        expectFontsAndSounds(log, n.what);
    }
}

// XDG_CONFIG_HOME names the per-user folder (made when missing) and
// XDG_DATA_HOME the folder of the user's font folder.
TEST_F(FolderNames, XdgFolders) {
    for (const Name& n : names) {
        const std::string root = makeTempDir("xdg-names");
        const std::string home = root + "/plain";
        ASSERT_TRUE(makeFolders(home));
        makeDecoy(root + "/config", n.bytes);
        ASSERT_TRUE(makeFolders(root + "/config"));
        const std::string config = root + "/config/" + n.bytes;
        const std::string data = root + "/data/" + n.bytes;
        makeDecoy(root + "/data", n.bytes);
        ASSERT_TRUE(copyGameFontsTo(data + "/fonts"));
        const std::string exe = copyGame(root, "game");
        const std::set<std::string> before = tree(root);

        const GameRun game = run(home, {"XDG_CONFIG_HOME=" + config, "XDG_DATA_HOME=" + data}, exe);
        expectCleanRun(game, n.what);
        const std::string folder = "config/" + n.bytes + "/Vyrant Quorrel";
        const std::set<std::string> made = added(before, tree(root));
        std::set<std::string> expected = {"config/" + n.bytes, folder, folder + "/config.txt",
                                          folder + "/keyconfig.txt", "plain/game-output.txt"};
        for (const std::string& log : listFiles(home, "TobrenDebugFile-")) expected.insert("plain/" + log);
        EXPECT_EQ(made, expected) << n.what << ": made\n" << lines(made) << "expected\n" << lines(expected);
        const std::string log = readDebugLog(home);
        EXPECT_EQ(countOf(log, std::string(titleScreenLine) + "\r\n"), 1u) << n.what << "\n" << log;
        expectFontsAndSounds(log, n.what);
    }
}
