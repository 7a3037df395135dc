#pragma once
// The first screen: loads one resource of the application's ResourceList per
// drawn frame behind a 16 x 9 grid of glowing cells crossed by a growing
// spiral, then fades out and switches to the start screen. Ignores input.

#include <memory>

#include "framework/GameState.h"

class LoadingScreen : public GameState {
public:
    static constexpr int gridColumns = 16;
    static constexpr int gridRows = 9;

    LoadingScreen(Application* application, std::shared_ptr<Sounder>& sounder);
    ~LoadingScreen() override;

    // background, grid full, grid empty, fade; copied.
    void setColours(const ThreeFloats& background, const ThreeFloats& gridFull,
                    const ThreeFloats& gridEmpty, const ThreeFloats& fade);
    void draw(std::shared_ptr<Drawer>& drawer, float interpolation) override;
    std::wstring getName() override { return L"LoadingScreen"; }

    // Read-only views for diagnostics and tests.
    int getTotalItems() const { return totalItems; }
    int getLoadedItems() const { return loadedItems; }
    int getStage() const { return stage; }
    float getFade() const { return fade; }
    float getShownProgress() const { return shownProgress; }
    float getHeat(int row, int column) const { return grid[row][column]; }

    // One step of the progress spiral at progress p: lights the spiral's cell
    // and its neighbours, then cools every warm cell.
    void spiralStep(float progress);
    // The spiral's cell at progress p.
    static void spiralCell(float progress, int& column, int& row);

private:
    void countItems();
    void loadItem(std::shared_ptr<Drawer>& drawer);
    // Moves itemIndex past image folders that hold no file.
    void skipEmptyFolders();
    // The next stage after `from` that has something to load; `from` when none.
    int nextStage(int from) const;
    bool stageHasItems(int s) const;

    int totalItems = 0;
    int loadedItems = 0;
    int stage = 6;
    int itemIndex = 0;
    int fileIndex = 0;
    std::shared_ptr<Sounder> sounder;
    ThreeFloats backgroundColour{0.0f, 0.0f, 0.0f};
    ThreeFloats gridFullColour{1.0f, 0.5f, 0.5f};
    ThreeFloats gridEmptyColour{0.0f, 0.0f, 1.0f};
    ThreeFloats fadeColour{0.0f, 0.0f, 0.0f};
    float grid[gridRows][gridColumns] = {};
    float shownProgress = 0.0f;
    float fade = 0.0f;
};
