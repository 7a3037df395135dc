/*
 * Loads the application's resources one per frame behind an animated grid, then fades to the start
 * state. draw drives everything: its first call counts the items through countItems, and each
 * later frame paints the 16 x 9 grid from its heat values. While no fade runs, each frame also
 * loads one item through loadItem and moves shownProgress toward loadedItems / totalItems in 0.02
 * steps, each step lighting a spiral cell. loadItem keeps its place in stage, itemIndex and, for
 * image folders, fileIndex. Once every item has loaded, the fade overlay grows by 0.02 a frame,
 * and at 1 the state changes.
 */
#include "framework/LoadingScreen.h"

#include <cmath>
#include <string>
#include <vector>

#include "SDL2.0Backend/SDL2.0ImageLoader.h"
#include "drawing/Drawer.h"
#include "framework/ResourceList.h"
#include "helper/FilePath.h"
#include "sound/Sounder.h"

namespace {
// One step for three things: the fade's opacity, shownProgress, and each cell's heat per cool
// call; a fade started at 0.02 reaches 1 after about 50 frames.
constexpr float rise = 0.02f;  // fade, progress and cooling step

// Stage numbers index the counts array in countItems and are walked in this order by nextStage;
// Nothing is also the initial stage, where loadItem does nothing until countItems picks a real
// one.
enum Stage { Atlases = 0, Images, ImageFolders, Shaders, Fonts, Sounds, Nothing };

// Lowers a warm cell by one step, clamped at 0; a cell at full heat goes dark after 50 calls, and
// both draw and every spiral step make them.
void cool(float& heat) {
    if (heat > 0.0f) {
        heat -= rise;
        if (heat < 0.0f) heat = 0.0f;
    }
}

// An image folder loads one file per frame: its files are its items, so a
// folder without files adds nothing to the count and takes no frame.
int filesIn(const std::wstring& folder) { return FilePath(folder).getNumChildren(); }

int filesIn(const std::vector<std::wstring>& folders) {
    int files = 0;
    for (const std::wstring& folder : folders) files += filesIn(folder);
    return files;
}
}  // namespace

LoadingScreen::LoadingScreen(Application* app, std::shared_ptr<Sounder>& snd)
    : GameState(app, snd), sounder(snd) {}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::setColours(const ThreeFloats& background, const ThreeFloats& gridFull,
                               const ThreeFloats& gridEmpty, const ThreeFloats& fadeTo) {
    backgroundColour = background;
    gridFullColour = gridFull;
    gridEmptyColour = gridEmpty;
    fadeColour = fadeTo;
}

// [SECTION] Counting and stages

bool LoadingScreen::stageHasItems(int s) const {
    ResourceList& list = application->getResourceList();
    switch (s) {
        case Atlases: return !list.atlases.empty();
        case Images: return !list.images.empty();
        // Image folders count by the files they hold, so a list of only empty folders has nothing
        // to load.
        case ImageFolders: return filesIn(list.imageFolders) > 0;
        case Shaders: return !list.shaders.empty();
        case Fonts: return !list.fonts.empty();
        case Sounds: return !list.soundFiles.empty();
        default: return false;
    }
}

int LoadingScreen::nextStage(int from) const {
    for (int s = from + 1; s < Nothing; ++s)
        if (stageHasItems(s)) return s;
    // With no later stage left, Sounds moves to Nothing, where loadItem does nothing; any earlier
    // stage stays put.
    return from == Sounds ? Nothing : from;
}

void LoadingScreen::countItems() {
    ResourceList& list = application->getResourceList();
    // Listed in Stage order, so counts[s] belongs to stage s.
    const int counts[] = {
        static_cast<int>(list.atlases.size()), static_cast<int>(list.images.size()), filesIn(list.imageFolders),
        static_cast<int>(list.shaders.size()), static_cast<int>(list.fonts.size()),
        static_cast<int>(list.soundFiles.size())};
    totalItems = 0;
    for (int count : counts) totalItems += count;
    // The first stage with items starts; with none, stage keeps its initial Nothing.
    for (int s = Atlases; s < Nothing; ++s) {
        if (counts[s] > 0) {
            stage = s;
            break;
        }
    }
    // Nothing to load: loadedItems = 1 keeps draw from counting again, and a fade above 0 skips
    // loading and starts the fade-out at once.
    if (totalItems == 0) {
        loadedItems = 1;
        totalItems = 1;
        fade += rise;
    }
}

// [SECTION] Loading one item

// An empty folder was not counted, so it must take no frame: the frame goes
// to the next folder's first file.
void LoadingScreen::skipEmptyFolders() {
    const std::vector<std::wstring>& folders = application->getResourceList().imageFolders;
    while (itemIndex < static_cast<int>(folders.size()) && filesIn(folders[itemIndex]) == 0) {
        fileIndex = 0;
        ++itemIndex;
    }
}

void LoadingScreen::loadItem(std::shared_ptr<Drawer>& drawer) {
    ResourceList& list = application->getResourceList();
    bool stageDone = false;
    switch (stage) {
        case Atlases: {
            // Decodes the atlas's in-memory image and passes its pixels and size to the drawer
            // together with the atlas itself.
            std::shared_ptr<TextureAtlas> atlas = list.getAtlas(itemIndex);
            LoadedImage image = SDL2_0ImageLoader().loadFromMemory(atlas->data, atlas->dataSize);
            drawer->loadTextureAtlas(image.pixels, static_cast<int>(image.width), static_cast<int>(image.height),
                                     atlas.get());
            // Pre-increment moves the cursor past the loaded item; with 3 atlases the third call
            // sets itemIndex to 3 and ends the stage.
            stageDone = ++itemIndex >= static_cast<int>(list.atlases.size());
            break;
        }
        case Images: {
            std::shared_ptr<SingleImage> single = list.getImage(itemIndex);
            LoadedImage image = SDL2_0ImageLoader().loadFromMemory(single->data, single->dataSize);
            drawer->loadSingleImage(image.pixels, static_cast<int>(image.width), static_cast<int>(image.height),
                                    single->getName());
            stageDone = ++itemIndex >= static_cast<int>(list.images.size());
            break;
        }
        case ImageFolders: {
            const int folders = static_cast<int>(list.imageFolders.size());
            // Skipping first lands on a folder with files, so this frame loads a real file.
            skipEmptyFolders();
            if (itemIndex < folders) {
                FilePath folder(list.imageFolders[itemIndex]);
                FilePath file = folder.getChild(fileIndex);
                LoadedImage image = SDL2_0ImageLoader().loadFromFile(file.str());
                drawer->loadSingleImage(image.pixels, static_cast<int>(image.width),
                                        static_cast<int>(image.height), file.getNameWithoutExtension());
                // After a folder's last file the cursor moves to the next folder's file 0; a
                // folder with 2 files takes two frames, fileIndex 0 then 1.
                if (++fileIndex >= filesIn(list.imageFolders[itemIndex])) {
                    fileIndex = 0;
                    ++itemIndex;
                }
            }
            // Skipping again ends the stage when only empty folders remain: with folders of 2 and
            // 0 files, after the second file itemIndex reaches 2 here and stageDone is true, so no
            // frame goes to the empty folder.
            skipEmptyFolders();
            stageDone = itemIndex >= folders;
            break;
        }
        case Shaders: {
            std::shared_ptr<ShaderSource> shader = list.getShader(itemIndex);
            drawer->loadShader(shader->vertexSource, shader->fragmentSource, shader->name);
            stageDone = ++itemIndex >= static_cast<int>(list.shaders.size());
            break;
        }
        case Fonts: {
            std::shared_ptr<Font> font = list.getFont(itemIndex);
            drawer->loadFont(FilePath(font->path).getNameWithoutExtension(), font->size, font->name);
            stageDone = ++itemIndex >= static_cast<int>(list.fonts.size());
            break;
        }
        case Sounds:
            // Without a sounder the sound is still counted as loaded, so progress and the stage
            // advance as usual.
            if (sounder) sounder->addSound(list.loadSound(itemIndex));
            stageDone = ++itemIndex >= static_cast<int>(list.soundFiles.size());
            break;
        default:
            break;
    }
    // Cursors reset for the next stage's first item.
    if (stageDone) {
        itemIndex = 0;
        fileIndex = 0;
        stage = nextStage(stage);
    }
}

// [SECTION] Spiral

void LoadingScreen::spiralCell(float p, int& column, int& row) {
    // Four turns as p goes from 0 to 1, the radius growing from 0 to 4.41 cells around (8, 4.5); p
    // = 0.125 gives angle pi, sin 0 and cos -1, so column 8 and row int(3.94875) = 3. At p = 1
    // rows stay within 0..8 and columns within 3..12.
    float angle = 8.0f * 3.1415927f * p;
    column = static_cast<int>(std::sin(angle) * p * 4.41f + 8.0f);
    row = static_cast<int>(std::cos(angle) * p * 4.41f + 4.5f);
}

void LoadingScreen::spiralStep(float p) {
    int column, row;
    spiralCell(p, column, row);
    // For p in 0..1 the cell always lies on the grid; the check keeps other values of p from
    // writing outside it.
    if (row >= 0 && row < gridRows && column >= 0 && column < gridColumns) {
        grid[row][column] = 1.0f;
        // The lit cell gets full heat and its four neighbours half, capped at 1; the limits 7 and
        // 14 are gridRows - 2 and gridColumns - 2, keeping each neighbour on the grid.
        auto warm = [](float& heat) { heat = std::fmin(heat + 0.5f, 1.0f); };
        if (row >= 1) warm(grid[row - 1][column]);
        if (row <= 7) warm(grid[row + 1][column]);
        if (column >= 1) warm(grid[row][column - 1]);
        if (column <= 14) warm(grid[row][column + 1]);
    }
    // Cooling runs after the lighting, so the lit cell leaves this step at 0.98.
    for (auto& gridRow : grid)
        for (float& heat : gridRow) cool(heat);
}

// [SECTION] Frame

void LoadingScreen::draw(std::shared_ptr<Drawer>& drawer, float) {
    // loadedItems is 0 only before the first count, since countItems or the first load raises it.
    if (loadedItems <= 0) countItems();

    TwoFloats area = drawer->getDrawingAreaSize();
    // 0.0625 is 1 / gridColumns; the grid fills the whole drawing area.
    TwoFloats cell(area.x * 0.0625f, area.y / 9.0f);
    drawer->fillRect(TwoFloats(0.0f, 0.0f), area, backgroundColour, 1.0f);
    for (int row = 0; row < gridRows; ++row) {
        for (int column = 0; column < gridColumns; ++column) {
            float& heat = grid[row][column];
            // Heat scales the cell's square around its centre, blends its colour from empty to
            // full and is its opacity; cooling each frame makes lit cells fade out.
            TwoFloats size(heat * cell.x, heat * cell.y);
            TwoFloats centre((static_cast<float>(column) + 0.5f) * cell.x,
                             (static_cast<float>(row) + 0.5f) * cell.y);
            ThreeFloats colour(gridFullColour.x * heat + gridEmptyColour.x * (1.0f - heat),
                               gridFullColour.y * heat + gridEmptyColour.y * (1.0f - heat),
                               gridFullColour.z * heat + gridEmptyColour.z * (1.0f - heat));
            drawer->fillRect(TwoFloats(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), size, colour, heat);
            cool(heat);
        }
    }

    if (fade <= 0.0f) {
        // One item per frame, only while no fade runs.
        loadItem(drawer);
        ++loadedItems;
        if (loadedItems >= totalItems) fade += rise;
        // With 10 items each load raises the target by 0.1, so about five 0.02 steps light five
        // spiral cells; fmin lands the last step exactly on the target so the loop ends.
        float target = static_cast<float>(loadedItems) / static_cast<float>(totalItems);
        while (shownProgress < target) {
            shownProgress = std::fmin(shownProgress + rise, target);
            spiralStep(shownProgress);
        }
    }

    // A fade started this frame is already drawn here and grows by 0.02 every frame after.
    if (fade > 0.0f) {
        drawer->fillRect(TwoFloats(0.0f, 0.0f), area, fadeColour, fade);
        fade += rise;
    }
    // Loading stopped when the fade began, so by now every counted item has been handed over.
    if (fade >= 1.0f) changeState(L"-start state-", L"");
}
