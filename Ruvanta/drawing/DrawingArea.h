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
