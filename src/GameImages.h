#pragma once
// The four images stored in the program, with the region tables of the two
// atlases. The objects point at constant data and own nothing.

#include <string>

#include "drawing/TextureAtlas.h"

class MainAtlas : public TextureAtlas {
public:
    static constexpr int width = 1024;
    static constexpr int height = 256;
    static constexpr int numRegions = 19;
    MainAtlas();
};

class TitleAtlas : public TextureAtlas {
public:
    static constexpr int width = 1024;
    static constexpr int height = 512;
    static constexpr int numRegions = 2;
    TitleAtlas();
};

class PlayerTrail : public SingleImage {
public:
    PlayerTrail();
    std::wstring getName() override { return L"PlayerTrail"; }
};

class VertLine : public SingleImage {
public:
    VertLine();
    std::wstring getName() override { return L"VertLine"; }
};
