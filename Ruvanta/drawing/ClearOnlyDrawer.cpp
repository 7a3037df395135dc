/*
 * A renderer that only sets the viewport, clears the window to black each frame and reads the
 * window back. In ratio mode 1, initialise fits the drawing height to the window's aspect.
 */
#include "drawing/ClearOnlyDrawer.h"

#include <GL/gl.h>

#include "AppSettings.h"

void ClearOnlyDrawer::initialise(int windowWidth, int windowHeight, AppSettings& settings) {
    windowSize = TwoFloats(static_cast<float>(windowWidth), static_cast<float>(windowHeight));
    drawingSize = TwoFloats(static_cast<float>(settings.designWidth),
                            static_cast<float>(settings.designHeight));
    float windowAspect = windowSize.y / windowSize.x;
    // Example: a 1280 x 720 design in a 1024 x 768 window gives an aspect of 0.75 and a drawing
    // height of 1280 * 0.75 = 960.
    if (settings.ratioMode == 1 && drawingSize.y / drawingSize.x != windowAspect)
        drawingSize.y = drawingSize.x * windowAspect;
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void ClearOnlyDrawer::clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void ClearOnlyDrawer::readScreenPixels(std::vector<unsigned char>& pixels) {
    int w = static_cast<int>(windowSize.x), h = static_cast<int>(windowSize.y);
    pixels.assign(static_cast<size_t>(w) * h * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}
