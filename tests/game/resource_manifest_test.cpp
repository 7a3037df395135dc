// The game's manifest and its stored images.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include "GameImages.h"
#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "TestSupport.h"
#include "framework/ResourceList.h"
#include "helper/FilePath.h"

namespace {

// Reduces a full path to its last component, so the sound checks can compare bare names wherever
// the executable lives.
std::wstring fileName(const std::wstring& path) { return FilePath(path).getFileName(); }

// Checks what a default-constructed ResourceList holds: fonts, images, atlases and sounds in a
// fixed order, with every path rooted at the executable's directory.
TEST(ResourceManifest, ListsAfterConstruction) {
    ResourceList list;
    FilePath exe = FilePath::getExeDir();

    ASSERT_EQ(list.fonts.size(), 3u);
    struct FontCase {
        const wchar_t* name;
        float size;
        const wchar_t* file;
    } fonts[] = {{L"TimeFont", 64.0f, L"LeagueGothic-Regular.otf"},
                 {L"ScoreFont", 128.0f, L"LeagueGothic-Regular.otf"},
                 {L"AnnounceFont", 144.0f, L"LeagueGothic-Italic.otf"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.fonts[i]->name, fonts[i].name);
        EXPECT_EQ(list.fonts[i]->size, fonts[i].size);
        // Each font file is expected under fonts/ beside the executable; the first two entries
        // share one file at sizes 64 and 128.
        EXPECT_EQ(list.fonts[i]->path, exe.join(L"fonts").join(fonts[i].file).str());
    }

    ASSERT_EQ(list.images.size(), 2u);
    EXPECT_EQ(list.images[0]->getName(), L"VertLine");
    EXPECT_EQ(list.images[1]->getName(), L"PlayerTrail");

    ASSERT_EQ(list.atlases.size(), 2u);
    // dynamic_cast yields null when the type does not match, so these check each slot's concrete
    // atlas type, with TitleAtlas first.
    EXPECT_NE(dynamic_cast<TitleAtlas*>(list.atlases[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<MainAtlas*>(list.atlases[1].get()), nullptr);

    // Indices 0 to 29 are Whisper00 to Whisper29 and 30 to 37 the other eight sounds; only the
    // ends of each run are checked by name.
    ASSERT_EQ(list.soundFiles.size(), 38u);
    EXPECT_EQ(fileName(list.soundFiles[0]), L"Whisper00.ogg");
    EXPECT_EQ(fileName(list.soundFiles[29]), L"Whisper29.ogg");
    EXPECT_EQ(fileName(list.soundFiles[30]), L"BeepHi.ogg");
    EXPECT_EQ(fileName(list.soundFiles[37]), L"PowerUpRed.ogg");
    // Every sound must sit directly in sounds/ beside the executable, not in a subfolder.
    for (const std::wstring& path : list.soundFiles)
        EXPECT_EQ(FilePath(path).getParent().str(), exe.join(L"sounds").str());

    EXPECT_TRUE(list.imageFolders.empty());
    EXPECT_TRUE(list.shaders.empty());
}

TEST(ResourceManifest, RegionTables) {
    MainAtlas main;
    ASSERT_EQ(main.regionCount, 19);
    const TextureAtlas::Region& ball = main.regions[17];
    EXPECT_EQ(ball.imageName, L"Ball");
    EXPECT_EQ(ball.atlasName, L"MainAtlas");
    // Coordinates are fractions of the atlas size: on the 1024x256 main atlas, x 0.4140625 is
    // pixel 424, y 0.50390625 is row 129, and w and h are both 24 pixels.
    EXPECT_EQ(ball.x, 0.4140625f);
    EXPECT_EQ(ball.y, 0.50390625f);
    EXPECT_EQ(ball.w, 0.0234375f);
    EXPECT_EQ(ball.h, 0.09375f);
    EXPECT_EQ(main.regions[0].imageName, L"PowerBarFront");
    EXPECT_EQ(main.regions[0].w, 0.2529296875f);
    EXPECT_EQ(main.regions[0].h, 0.16015625f);
    EXPECT_EQ(main.regions[18].imageName, L"ArenaCornerLine");

    TitleAtlas title;
    ASSERT_EQ(title.regionCount, 2);
    EXPECT_EQ(title.regions[0].imageName, L"TitleText0");
    EXPECT_EQ(title.regions[1].imageName, L"TitleText1");
    EXPECT_EQ(title.regions[1].atlasName, L"TitleAtlas");
    // The title atlas is 512 high, so its second region starts at pixel row 193.
    EXPECT_EQ(title.regions[1].y, 193.0f / 512.0f);
}

TEST(ResourceManifest, StoredImagesDecodeToTheirSizes) {
    // The PNG loader must be ready before any stored image is decoded from memory.
    ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0);
    MainAtlas main;
    TitleAtlas title;
    PlayerTrail trail;
    VertLine line;
    struct Case {
        const char* what;
        const unsigned char* data;
        int size;
        uint32_t width, height;
    } cases[] = {{"MainAtlas", main.data, main.dataSize, 1024, 256},
                 {"TitleAtlas", title.data, title.dataSize, 1024, 512},
                 {"PlayerTrail", trail.data, trail.dataSize, 64, 8},
                 {"VertLine", line.data, line.dataSize, 4, 16}};
    for (const Case& c : cases) {
        LoadedImage image = SDL2_0ImageLoader().loadFromMemory(c.data, c.size);
        EXPECT_NE(image.pixels, nullptr) << c.what;
        EXPECT_EQ(image.width, c.width) << c.what;
        EXPECT_EQ(image.height, c.height) << c.what;
        // The test frees the decoded pixel buffer itself, with delete[].
        delete[] image.pixels;
    }
    // Pairs with the IMG_Init at the start of this test.
    IMG_Quit();
}

}  // namespace
