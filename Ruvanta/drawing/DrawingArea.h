#pragma once
// Fits the drawing area into the window by the settings' ratio mode, for
// both renderers: 0 keeps the aspect between two equal bars, 1 makes the
// drawing height follow the window's aspect, anything else stretches.

#include "framework/FloatTuples.h"

struct DrawingAreaFit {
    TwoFloats windowSize;
    TwoFloats drawingSize;
    // In window pixels; the whole window unless KeepRatio bars it.
    float viewportX = 0.0f, viewportY = 0.0f, viewportWidth = 0.0f, viewportHeight = 0.0f;
    bool barred = false;  // KeepRatio changed the viewport (the renderer logs it)
};

DrawingAreaFit fitDrawingArea(int windowWidth, int windowHeight, int designWidth, int designHeight,
                              int ratioMode);

// A rectangle in window pixels, y counted from the bottom as OpenGL does.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window pixels of a part of the drawing area (position and size in
// drawing units) inside the fitted viewport, each value truncated.
PixelRect viewportPixels(const TwoFloats& position, const TwoFloats& size, const TwoFloats& drawingSize,
                         float viewportX, float viewportY, float viewportWidth, float viewportHeight);
