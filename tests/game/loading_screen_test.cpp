// The loading screen on the real renderer with the game's manifest, and the
// rectangles it draws recorded frame by frame. The cases that start the
// game's application, as the game does once a process, run in a process of
// their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "QuorrelApplication.h"
#include "QuorrelSounder.h"
#include "drawing/GLESDrawer.h"
#include "helper/FilePath.h"
#include "NullDrawer.h"
#include "TestSupport.h"
#include "drawing/Drawer.h"
#include "framework/LoadingScreen.h"

namespace {

// Keeps every fillRect of a frame; loads go nowhere.
class RectRecorder : public NullDrawer {
public:
    // One recorded fillRect call. Rects are kept in call order, so the tests index them by
    // position: 0 is the background, 1 to 144 are the cells, and 145 is the fade.
    struct Rect {
        TwoFloats position, size;
        ThreeFloats colour;
        float alpha;
    };
    // The loading screen sizes its background and cells from drawingSize. For example, 640 x 450
    // gives 16 columns 40 wide and 9 rows 50 high.
    RectRecorder(float width, float height) { drawingSize = TwoFloats(width, height); }
    // This is the only draw call overridden; anything else the screen does with the drawer falls
    // through to NullDrawer.
    void fillRect(const TwoFloats& position, const TwoFloats& size, const ThreeFloats& colour, float alpha) override {
        rects.push_back({position, size, colour, alpha});
    }
    // recordedFrame clears this before each draw, so it holds a single frame's rectangles.
    std::vector<Rect> rects;
};

// These colours are handed to setColours. Cell colours are checked as gridFull * h + gridEmpty *
// (1 - h); for example, heat 0.5 gives a red of 1 * 0.5 + 0 * 0.5 = 0.5.
const ThreeFloats background(0.1f, 0.2f, 0.3f), gridFull(1.0f, 0.5f, 0.25f), gridEmpty(0.0f, 0.25f, 1.0f),
    fadeTo(0.125f, 0.375f, 0.625f);

// The fixture builds a windowed application and a LoadingScreen that is never made current. Tests
// drive the screen by calling its draw directly and watch the application's current screen to see
// when it switches.
class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        VQ_RUN_CASE_IN_OWN_PROCESS();
        // The renderer finds the game's faces in the user's font folder.
        ASSERT_TRUE(vqtest::copyGameFontsTo(FilePath::getSystemFontDirs().at(0).toSystemPath()));
        params = std::make_unique<CmdLineParams>(
            std::vector<std::wstring>{L"--window", L"--width", L"640", L"--height", L"360"});
        app.init(*params);
        // A null window means init could not open a display, so the case stops before any drawing.
        ASSERT_TRUE(app.getWindow()) << "needs an X server";
        screen = std::static_pointer_cast<LoadingScreen>(creator.create(&app, app.getSounder()));
        // The loading screen also asks for a TitleScreen, so the two are told apart by pointer,
        // not by name.
        app.changeState(L"TitleScreen", L"");  // something other than the loading screen is current
        titleScreen = app.getCurrentScreen();
    }

    // Draws one loading frame; true once the screen asked for the start screen.
    bool frame() {
        // The timing covers clear, draw and endFrame together, so it includes the resource loading
        // that happens inside draw.
        auto start = std::chrono::steady_clock::now();
        app.getDrawer()->clear();
        screen->draw(app.getDrawer(), 0.0f);
        app.getDrawer()->endFrame();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        ++frames;
        // The pointer differs only once the loading screen has created its own TitleScreen.
        return app.getCurrentScreen() != titleScreen;
    }

    // Draws one loading frame into the recorder; true once the screen asked
    // for the start screen.
    bool recordedFrame(std::shared_ptr<Drawer>& recorder) {
        // The cast relies on the caller passing a RectRecorder; clearing first leaves only this
        // frame's rectangles.
        static_cast<RectRecorder&>(*recorder).rects.clear();
        screen->draw(recorder, 0.0f);
        return app.getCurrentScreen() != titleScreen;
    }

    void TearDown() override {
        // A timing run, reported rather than asserted: the frames slower than
        // one 60 Hz frame.
        for (size_t i = 0; i < times.size(); ++i)
            if (times[i] > 1000.0 / 60.0) std::printf("slow loading frame %zu of %d: %.1f ms\n", i + 1, frames, times[i]);
    }

    // Holds one entry in milliseconds per frame() call; frames counts the same calls.
    std::vector<double> times;
    int frames = 0;
    QuorrelApplication app;
    std::unique_ptr<CmdLineParams> params;
    GameStateCreator<LoadingScreen> creator;
    std::shared_ptr<LoadingScreen> screen;
    std::shared_ptr<GameState> titleScreen;
};

TEST_F(LoadingScreenTest, LoadsTheManifestInStageOrderThenFadesForFortyNineFrames) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    Drawer& drawer = *app.getDrawer();
    // Frame by frame: the title atlas, the main atlas, the two single images,
    // then the fonts and the sounds.
    ASSERT_FALSE(frame());
    // The total of 45 is already known after the first frame, which loaded only the title atlas.
    EXPECT_EQ(screen->getTotalItems(), 45);
    EXPECT_NE(drawer.getImage(L"TitleText0"), nullptr);
    EXPECT_EQ(drawer.getImage(L"Ball"), nullptr);
    ASSERT_FALSE(frame());
    EXPECT_NE(drawer.getImage(L"Ball"), nullptr);
    EXPECT_EQ(drawer.getImage(L"VertLine"), nullptr);
    ASSERT_FALSE(frame());
    EXPECT_NE(drawer.getImage(L"VertLine"), nullptr);
    ASSERT_FALSE(frame());
    EXPECT_NE(drawer.getImage(L"PlayerTrail"), nullptr);
    // Four frames, one per stage item, bring the screen to stage 4.
    EXPECT_EQ(screen->getStage(), 4);
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(frame());
    EXPECT_EQ(screen->getStage(), 5);
    // Counts the seven frames drawn so far.
    int frames = 7;
    while (screen->getFade() <= 0.0f) {
        ASSERT_FALSE(frame());
        ++frames;
    }
    // 45 items take 45 frames, one item per frame.
    EXPECT_EQ(frames, 45) << "the last item starts the fade in its own frame";
    EXPECT_EQ(screen->getLoadedItems(), 45);
    EXPECT_EQ(screen->getStage(), 6);

    // Counts the fade frames that do not switch; the frame that switches adds one more, so 49
    // frames follow the 45th. Together with the 45th, that makes 50 fade frames.
    int fadeFrames = 0;
    while (!frame()) {
        ++fadeFrames;
        ASSERT_LT(fadeFrames, 100);
    }
    EXPECT_EQ(fadeFrames + 1, 49);
    EXPECT_EQ(app.getCurrentScreen()->getName(), L"TitleScreen");

    // Every atlas region, image, font and sound of the manifest is loaded.
    ResourceList& list = app.getResourceList();
    // Each region of an atlas is registered as its own named image.
    for (auto& atlas : list.atlases)
        for (int r = 0; r < atlas->regionCount; ++r)
            EXPECT_NE(drawer.getImage(atlas->regions[r].imageName), nullptr);
    for (auto& image : list.images) EXPECT_NE(drawer.getImage(image->getName()), nullptr);
    auto* sounder = dynamic_cast<QuorrelSounder*>(app.getSounder().get());
    ASSERT_NE(sounder, nullptr);
    // Sounds are keyed by file name without the extension, so a path ending in BeepHi.ogg is
    // looked up as BeepHi.
    for (const std::wstring& path : list.soundFiles)
        EXPECT_TRUE(sounder->hasSound(FilePath(path).getNameWithoutExtension()))
            << std::string(path.begin(), path.end());
    // The fonts load only where the game's faces were fetched.
    auto* gles = dynamic_cast<GLESDrawer*>(&drawer);
    ASSERT_NE(gles, nullptr);
    VQ_REQUIRE_GAME_FONTS();
    for (auto& font : list.fonts)
        EXPECT_NE(gles->getFont(font->name), nullptr) << std::string(font->name.begin(), font->name.end());
}

TEST_F(LoadingScreenTest, EmptyListFadesOutInFiftyFramesAndLightsNothing) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    ResourceList& list = app.getResourceList();
    list.atlases.clear();
    list.images.clear();
    list.fonts.clear();
    list.soundFiles.clear();
    // Starts at 1 to count the frame that switches, which the loop's own count leaves out.
    int frames = 1;
    while (!frame()) {
        ++frames;
        ASSERT_LT(frames, 100);
    }
    // With nothing to load, the fade starts on frame 1, and 50 steps of 0.02 take it to the
    // switch.
    EXPECT_EQ(frames, 50);
    // With no item loaded, no spiral step runs, so every cell stays at heat 0.
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 16; ++column) EXPECT_EQ(screen->getHeat(row, column), 0.0f);
}

// A folder without files adds nothing to the count, so it must take no frame
// either: otherwise the fade starts one item early and the last one is never
// loaded.
TEST_F(LoadingScreenTest, EmptyImageFoldersTakeNoFrameAndEverythingAfterThemLoads) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    Drawer& drawer = *app.getDrawer();
    ResourceList& list = app.getResourceList();
    // The first atlas's in-memory bytes are reused as PNG content for the folder images.
    const std::string png(reinterpret_cast<const char*>(list.atlases[0]->data),
                          static_cast<size_t>(list.atlases[0]->dataSize));
    const std::wstring empty = FilePath::fromSystemPath(vqtest::makeTempDir("no-images")).str();
    const std::string twoDir = vqtest::makeTempDir("two-images");
    vqtest::writeFile(twoDir + "/FolderImageA.png", png);
    vqtest::writeFile(twoDir + "/FolderImageB.png", png);
    const std::wstring two = FilePath::fromSystemPath(twoDir).str();
    list.atlases.clear();
    list.images.clear();
    list.fonts.clear();
    // Keeps only the first sound of the manifest.
    list.soundFiles.resize(1);  // one sound after the folders

    // Places empty folders before, after and on both sides of the folder holding two images.
    const std::vector<std::wstring> cases[] = {{empty, two}, {two, empty}, {empty, two, empty, empty}};
    for (const auto& folders : cases) {
        SCOPED_TRACE(folders.size());
        list.imageFolders = folders;
        // Each case gets a fresh screen, so its item and frame counts start from zero.
        screen = std::static_pointer_cast<LoadingScreen>(creator.create(&app, app.getSounder()));
        int loadingFrames = 0;
        while (screen->getFade() <= 0.0f) {
            ASSERT_FALSE(frame());
            ASSERT_LT(++loadingFrames, 10);
        }
        // Two images plus one sound make 3; the empty folders add nothing.
        EXPECT_EQ(screen->getTotalItems(), 3);
        EXPECT_EQ(loadingFrames, 3);
        EXPECT_NE(drawer.getImage(L"FolderImageA"), nullptr);
        EXPECT_NE(drawer.getImage(L"FolderImageB"), nullptr);
        EXPECT_EQ(screen->getStage(), 6) << "the sound after the folders was loaded";
        // Releasing the images lets the next case's getImage checks see only its own loads.
        drawer.releaseImage(L"FolderImageA");
        drawer.releaseImage(L"FolderImageB");
    }
}

// Compares each component with EXPECT_FLOAT_EQ, which allows the rounding of the heat blend.
void expectColour(const ThreeFloats& expected, const ThreeFloats& actual) {
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

// Every frame: the background, then the 144 cells row by row, each as big as
// its heat makes it and centred on its cell, then (while fading) the fade.
TEST_F(LoadingScreenTest, DrawsTheBackgroundTheCellsByTheirHeatAndTheFadeOverTheLastFiftyFrames) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    // 640 / 16 = 40 and 450 / 9 = 50.
    const float W = 640, H = 450;  // cells of 40 x 50
    struct Case {
        const char* list;
        int frames, firstFadeFrame;
    } cases[] = {{"the game's manifest", 94, 45}, {"an empty list", 50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Only the second case clears the list and builds a new screen; the first case uses the
        // screen made in SetUp.
        if (c.firstFadeFrame == 1) {
            ResourceList& list = app.getResourceList();
            list.atlases.clear();
            list.images.clear();
            list.fonts.clear();
            list.soundFiles.clear();
            screen = std::static_pointer_cast<LoadingScreen>(creator.create(&app, app.getSounder()));
        }
        screen->setColours(background, gridFull, gridEmpty, fadeTo);
        std::shared_ptr<Drawer> recorder = std::make_shared<RectRecorder>(W, H);
        const std::vector<RectRecorder::Rect>& rects = static_cast<RectRecorder&>(*recorder).rects;
        float fade = 0.0f;
        int litCells = 0, frame = 0;
        bool switched = false;
        // The bound of 200 ends the loop if the switch never comes.
        while (!switched && frame < 200) {
            ++frame;
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            // The heats are read before drawing, because a draw that loads an item also steps the
            // spiral. The rectangles show the heats as they stood before that step.
            float heat[9][16];
            for (int row = 0; row < 9; ++row)
                for (int column = 0; column < 16; ++column) heat[row][column] = screen->getHeat(row, column);
            switched = recordedFrame(recorder);
            const bool fading = frame >= c.firstFadeFrame;
            // One background and 144 cells, plus one fade rectangle from the first fading frame
            // on.
            ASSERT_EQ(rects.size(), fading ? 146u : 145u);

            EXPECT_EQ(rects[0].position.x, 0.0f);
            EXPECT_EQ(rects[0].position.y, 0.0f);
            EXPECT_EQ(rects[0].size.x, W);
            EXPECT_EQ(rects[0].size.y, H);
            expectColour(background, rects[0].colour);
            EXPECT_EQ(rects[0].alpha, 1.0f);
            for (int row = 0; row < 9; ++row)
                for (int column = 0; column < 16; ++column) {
                    // Cells follow the background row by row; for example, row 2, column 3 is rect
                    // 1 + 32 + 3 = 36.
                    const RectRecorder::Rect& r = rects[1 + row * 16 + column];
                    const float h = heat[row][column];
                    EXPECT_EQ(r.alpha, h) << row << "," << column;
                    EXPECT_FLOAT_EQ(r.size.x, h * 40.0f) << row << "," << column;
                    EXPECT_FLOAT_EQ(r.size.y, h * 50.0f) << row << "," << column;
                    // The centre of column 3 lies at 3.5 * 40 = 140, whatever the cell's size.
                    EXPECT_FLOAT_EQ(r.position.x + r.size.x / 2, (column + 0.5f) * 40.0f) << row << "," << column;
                    EXPECT_FLOAT_EQ(r.position.y + r.size.y / 2, (row + 0.5f) * 50.0f) << row << "," << column;
                    expectColour(ThreeFloats(gridFull.x * h + gridEmpty.x * (1 - h),
                                             gridFull.y * h + gridEmpty.y * (1 - h),
                                             gridFull.z * h + gridEmpty.z * (1 - h)),
                                 r.colour);
                    if (h > 0.0f) {
                        ++litCells;
                        // Spiral cells span columns 3 to 12, and a warmed neighbour reaches one
                        // column further on each side.
                        EXPECT_TRUE(column >= 2 && column <= 13) << "column " << column;
                    }
                }
            if (fading) {
                // Exact equality holds only if the screen adds 0.02f per fade frame in the same
                // order as this running sum.
                fade += 0.02f;
                const RectRecorder::Rect& f = rects[145];
                EXPECT_EQ(f.alpha, fade);
                EXPECT_EQ(f.position.x, 0.0f);
                EXPECT_EQ(f.position.y, 0.0f);
                EXPECT_EQ(f.size.x, W);
                EXPECT_EQ(f.size.y, H);
                expectColour(fadeTo, f.colour);
            }
        }
        EXPECT_EQ(frame, c.frames) << "the switch comes at the end of the last fade frame";
        // Fifty float additions of 0.02f land just under 1.0.
        EXPECT_FLOAT_EQ(fade, 0.9999996f);
        EXPECT_LT(fade, 1.0f);
        if (c.firstFadeFrame == 1)
            EXPECT_EQ(litCells, 0);
        else
            EXPECT_GT(litCells, 0);
        // The switch made a new TitleScreen current, so the next case must compare against it.
        titleScreen = app.getCurrentScreen();
    }
}

TEST_F(LoadingScreenTest, FortyFiveItemsMakeTwoSpiralStepsPerFrame) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    ASSERT_FALSE(frame());
    // One of 45 items is loaded after the first frame.
    EXPECT_EQ(screen->getShownProgress(), 1.0f / 45.0f);
    std::shared_ptr<Sounder> none;
    // A reference screen that is never drawn, built with no Sounder.
    LoadingScreen reference(&app, none);
    // The drawn screen's heats must equal those of two steps, at 0.02 and then at 1/45.
    reference.spiralStep(0.02f);
    reference.spiralStep(1.0f / 45.0f);
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(screen->getHeat(row, column), reference.getHeat(row, column)) << row << "," << column;
}

TEST_F(LoadingScreenTest, InputChangesNothing) {
    VQ_RUN_CASE_IN_OWN_PROCESS();
    ASSERT_FALSE(frame());
    int loaded = screen->getLoadedItems();
    screen->actionPressed(L"Escape", L"Escape", 0);
    screen->actionReleased(L"Action", L"Space", 0);
    screen->axisMoved(L"P1Up", -1.0f, 0, 1);
    screen->mouseButtonDown(1, TwoFloats(10, 10));
    screen->mouseWheel(true);
    // Even update loads nothing and switches nothing; only draw advances loading.
    screen->update();
    EXPECT_EQ(screen->getLoadedItems(), loaded);
    EXPECT_EQ(app.getCurrentScreen(), titleScreen);
}

TEST(LoadingSpiral, CellsStayInsideTheirColumnsAndNeighboursStayInTheGrid) {
    int minColumn = 99, maxColumn = -1, minRow = 99, maxRow = -1;
    // Samples progress at 2001 points from 0 to 1.
    for (float p = 0.0f; p <= 1.0f; p += 0.0005f) {
        int column, row;
        LoadingScreen::spiralCell(p, column, row);
        minColumn = std::min(minColumn, column);
        maxColumn = std::max(maxColumn, column);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
    }
    // These bounds, widened by one neighbour on each side, give the columns 2 to 13 that the
    // drawing test allows to be lit.
    EXPECT_EQ(minColumn, 3);
    EXPECT_LE(maxColumn, 12);
    EXPECT_EQ(minRow, 0);
    EXPECT_EQ(maxRow, 8);
    int column, row;
    // Progress 0 maps to the centre cell, column 8, row 4.
    LoadingScreen::spiralCell(0.0f, column, row);
    EXPECT_EQ(column, 8);
    EXPECT_EQ(row, 4);
}

TEST(LoadingSpiral, StepLightsTheCellAndWarmsItsNeighboursThenCools) {
    std::shared_ptr<Sounder> none;
    // A null application; spiralStep and getHeat work without one.
    LoadingScreen screen(nullptr, none);
    screen.spiralStep(0.0f);  // cell (8, 4)
    // The lit cell gets 0.98 and its four edge neighbours 0.48; diagonal cells stay at 0.
    EXPECT_FLOAT_EQ(screen.getHeat(4, 8), 0.98f);
    EXPECT_FLOAT_EQ(screen.getHeat(3, 8), 0.48f);
    EXPECT_FLOAT_EQ(screen.getHeat(5, 8), 0.48f);
    EXPECT_FLOAT_EQ(screen.getHeat(4, 7), 0.48f);
    EXPECT_FLOAT_EQ(screen.getHeat(4, 9), 0.48f);
    EXPECT_EQ(screen.getHeat(3, 7), 0.0f);
    screen.spiralStep(0.0f);  // the neighbours reach 0.98 and cap there at most
    // A second step at the same cell raises a neighbour from 0.48 to 0.96.
    EXPECT_FLOAT_EQ(screen.getHeat(3, 8), 0.96f);
    // Find a progress whose cell is in row 0: no neighbour above exists.
    for (float p = 0.5f; p <= 1.0f; p += 0.001f) {
        int column, row;
        LoadingScreen::spiralCell(p, column, row);
        if (row == 0) {
            LoadingScreen top(nullptr, none);
            top.spiralStep(p);
            // In row 0, the step writes the lit cell and the neighbour below in row 1, with no row
            // above to warm.
            EXPECT_FLOAT_EQ(top.getHeat(0, column), 0.98f);
            EXPECT_FLOAT_EQ(top.getHeat(1, column), 0.48f);
            break;
        }
    }
}

}  // namespace
