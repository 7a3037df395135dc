/*
 * Answers the Drawer calls without a window or OpenGL, so game logic can run in tests. Images,
 * shaders and fonts are never kept. The only work done is freeing the pixel buffers handed in. The
 * two sizes start at 1280 by 720 and stay there unless a subclass or a caller changes them through
 * the references returned.
 */
#pragma once
// A renderer that draws nothing, for tests of game logic that record the
// drawing calls they care about. No OpenGL.

#include "drawing/Drawer.h"

// Tests that record drawing calls derive from this and override only the calls they check, since
// both sizes are protected.
class NullDrawer : public Drawer {
public:
    void initialise(int, int, AppSettings&) override {}
    void reservedHook(uint32_t) override {}
    // The drawer takes ownership of the pixel buffer and frees it at once, so the caller must have
    // allocated it with new[] and must not free it again.
    void loadSingleImage(unsigned char* pixels, int, int, const std::wstring&) override { delete[] pixels; }
    void loadTextureAtlas(unsigned char* pixels, int, int, TextureAtlas*) override { delete[] pixels; }
    void releaseImage(const std::wstring&) override {}
    // Every shader load reports failure, so callers take whatever path they use when shaders are
    // unavailable.
    bool loadShader(const std::wstring&, const std::wstring&, const std::wstring&) override { return false; }
    void registerUniform(const std::wstring&) override {}
    void releaseShader(const std::wstring&) override {}
    void loadFont(const std::wstring&, float, const std::wstring&) override {}
    void releaseFont(const std::wstring&) override {}
    void clear() override {}
    void endFrame() override {}
    // The caller always gets an empty buffer, with no error, not a screenshot.
    void readScreenPixels(std::vector<unsigned char>& pixels) override { pixels.clear(); }
    void useShader(const std::wstring&) override {}
    void setUniform(const std::wstring&, float) override {}
    void setBlendMode(int) override {}
    void addCustomBlendMode(int, CustomBlendMode*) override {}
    void drawImage(const std::wstring&, const TwoFloats&, const TwoFloats&, const ThreeFloats&, float) override {}
    void drawRotatedImage(const std::wstring&, const TwoFloats&, float, const TwoFloats&, const TwoFloats&,
                          const ThreeFloats&, float) override {}
    void drawSubImage(const std::wstring&, const TwoFloats&, const TwoFloats&, const TwoFloats&,
                      const TwoFloats&, const ThreeFloats&, float) override {}
    void drawTiledImage(const std::wstring&, const TwoFloats&, const TwoFloats&, const TwoFloats&,
                        const TwoFloats&, const ThreeFloats&, float) override {}
    void drawText(const std::wstring&, const std::wstring&, TextLayout&, const TwoFloats&, float, int, float,
                  const ThreeFloats&, float) override {}
    void drawText(const std::wstring&, const std::wstring&, const TwoFloats&, float, int, float,
                  const ThreeFloats&, float) override {}
    void drawLine(const std::wstring&, const TwoFloats&, const TwoFloats&, const ThreeFloats&, float) override {}
    void drawConnectedLines(const std::wstring&, const std::vector<TwoFloats>&, const std::vector<float>&,
                            const std::vector<ThreeFloats>&, const std::vector<float>&) override {}
    void fillRect(const TwoFloats&, const TwoFloats&, const ThreeFloats&, float) override {}
    void fillGradientRect(const TwoFloats&, const TwoFloats&, const ThreeFloats&, const ThreeFloats&, float,
                          float) override {}
    void translate(const TwoFloats&) override {}
    void scale(const TwoFloats&) override {}
    void rotate(float, const TwoFloats&) override {}
    void setViewport(const TwoFloats&, const TwoFloats&) override {}
    void resetViewport() override {}
    void bindFrameBuffer() override {}
    void unbindFrameBuffer() override {}
    std::wstring getFrameBufferImageName() override { return L"-frame-buffer-image-"; }
    // Every Feature is reported as unsupported.
    bool canSupport(Feature) override { return false; }
    // This returns a reference to the member, so a write through it changes what both this call
    // and later calls return.
    TwoFloats& getDrawingAreaSize() override { return drawingSize; }
    TwoFloats& getWindowSize() override { return windowSize; }
    // This is null for any name, including one passed to loadSingleImage, because nothing is
    // stored.
    DrawerImage* getImage(const std::wstring&) override { return nullptr; }

protected:
    TwoFloats drawingSize{1280.0f, 720.0f};
    TwoFloats windowSize{1280.0f, 720.0f};
};
