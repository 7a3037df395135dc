/*
 * Fits the drawing area into the window and maps drawing-unit rectangles into window pixels inside
 * that fit. The renderers call fitDrawingArea once at initialise, and its viewport values are the
 * ones later passed to viewportPixels.
 */
#include "drawing/DrawingArea.h"

DrawingAreaFit fitDrawingArea(int windowWidth, int windowHeight, int designWidth, int designHeight,
                              int ratioMode) {
    DrawingAreaFit fit;
    const float W = static_cast<float>(windowWidth), H = static_cast<float>(windowHeight);
    float w = static_cast<float>(designWidth), h = static_cast<float>(designHeight);
    fit.windowSize = TwoFloats(W, H);
    const float windowAspect = H / W;
    const float drawingAspect = h / w;
    // Mode 1 keeps the width and sets the height from the window's aspect: an 800 wide design in a
    // 1000 x 500 window becomes 800 x 400.
    if (ratioMode == 1 && drawingAspect != windowAspect) h = w * windowAspect;
    fit.drawingSize = TwoFloats(w, h);

    // Window 1000 x 500 with design 800 x 800: the drawing aspect 1 is above 0.5, so the viewport
    // is 500 x 500 at x 250.
    if (ratioMode == 0 && drawingAspect != windowAspect) {
        if (drawingAspect > windowAspect) {
            fit.viewportWidth = w / h * H;
            fit.viewportHeight = H;
            fit.viewportX = (W - fit.viewportWidth) * 0.5f;
            fit.viewportY = 0.0f;
        } else {
            fit.viewportWidth = W;
            fit.viewportHeight = drawingAspect * W;
            fit.viewportX = 0.0f;
            fit.viewportY = (H - fit.viewportHeight) * 0.5f;
        }
        fit.barred = true;
    }
    // Written as !(> 0) so that zero and NaN (a zero window width) also fall back to the whole
    // window.
    if (!(fit.viewportWidth > 0.0f)) fit.viewportWidth = W;
    if (!(fit.viewportHeight > 0.0f)) fit.viewportHeight = H;
    return fit;
}

PixelRect viewportPixels(const TwoFloats& p, const TwoFloats& z, const TwoFloats& drawingSize, float vx, float vy,
                         float vw, float vh) {
    const float W = drawingSize.x, H = drawingSize.y;
    PixelRect rect;
    rect.height = static_cast<int>(z.y / H * vh);
    rect.width = static_cast<int>(z.x / W * vw);
    rect.x = static_cast<int>(p.x / W * vw) + static_cast<int>(vx);
    // Drawing y runs down from the top while OpenGL's runs up. With drawing 800 x 800 in viewport
    // (250, 0, 500, 500), p (0, 0) and z (400, 400) give x 250, y 250, 250 x 250.
    rect.y = static_cast<int>(vy) + static_cast<int>(vh) - static_cast<int>(p.y / H * vh) - rect.height;
    return rect;
}
