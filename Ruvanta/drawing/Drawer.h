#pragma once
// The renderer interface. Drawing units: the drawing area is 1280 wide, origin
// top left, y down. Colours are premultiplied by their alpha before use;
// blending is one, one-minus-source-alpha. Angles in radians, positive turns
// clockwise on screen. Every operation runs on the main thread with the
// renderer's OpenGL context current.

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/TextureAtlas.h"
#include "framework/FloatTuples.h"

class AppSettings;
class TextLayout;

class Drawer {
public:
    enum Feature { Shaders = 0, FrameBuffer = 1, VertexArrayObjects = 2 };

    // Frees the stores' memory only; the OpenGL context is gone by then.
    virtual ~Drawer() {}
    // Stores the window size, fits the drawing area by the settings' ratio
    // mode, sets the GL state and loads the built-in resources.
    virtual void initialise(int windowWidth, int windowHeight, AppSettings& settings) = 0;
    virtual void reservedHook(uint32_t value) = 0;
    // Takes the premultiplied RGBA buffer over; a null buffer stores nothing.
    virtual void loadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name) = 0;
    // One texture, one stored image per region; takes the buffer over.
    virtual void loadTextureAtlas(unsigned char* pixels, int width, int height, TextureAtlas* atlas) = 0;
    // Removes the image and every image sharing its texture.
    virtual void releaseImage(const std::wstring& name) = 0;
    virtual bool loadShader(const std::wstring& vertexSource, const std::wstring& fragmentSource,
                            const std::wstring& name) = 0;
    virtual void registerUniform(const std::wstring& name) = 0;
    virtual void releaseShader(const std::wstring& name) = 0;
    virtual void loadFont(const std::wstring& face, float size, const std::wstring& name) = 0;
    virtual void releaseFont(const std::wstring& name) = 0;
    // First call of every frame: clears and resets the model-view.
    virtual void clear() = 0;
    // Last call of every frame, before the buffer swap.
    virtual void endFrame() = 0;
    // Window pixels, 3 bytes each, rows packed, bottom row first.
    virtual void readScreenPixels(std::vector<unsigned char>& pixels) = 0;
    // The empty name selects the renderer's default.
    virtual void useShader(const std::wstring& name) = 0;
    virtual void setUniform(const std::wstring& name, float value) = 0;
    // 0 alpha, 1 additive, other values a registered custom mode.
    virtual void setBlendMode(int mode) = 0;
    virtual void addCustomBlendMode(int id, CustomBlendMode* mode) = 0;
    virtual void drawImage(const std::wstring& name, const TwoFloats& position, const TwoFloats& scale,
                           const ThreeFloats& colour, float alpha) = 0;
    // centre in image pixels, scaled with the image.
    virtual void drawRotatedImage(const std::wstring& name, const TwoFloats& position, float angle,
                                  const TwoFloats& centre, const TwoFloats& scale,
                                  const ThreeFloats& colour, float alpha) = 0;
    // corner and size of the part as fractions of the image.
    virtual void drawSubImage(const std::wstring& name, const TwoFloats& position,
                              const TwoFloats& subCorner, const TwoFloats& subSize,
                              const TwoFloats& scale, const ThreeFloats& colour, float alpha) = 0;
    virtual void drawTiledImage(const std::wstring& name, const TwoFloats& position, const TwoFloats& size,
                                const TwoFloats& tileOffset, const TwoFloats& tileCount,
                                const ThreeFloats& colour, float alpha) = 0;
    // Lays the text out into the layout only while the layout is empty.
    virtual void drawText(const std::wstring& text, const std::wstring& font, TextLayout& layout,
                          const TwoFloats& position, float maxWidth, int alignment, float scale,
                          const ThreeFloats& colour, float alpha) = 0;
    // Lays the text out again on every call.
    virtual void drawText(const std::wstring& text, const std::wstring& font, const TwoFloats& position,
                          float maxWidth, int alignment, float scale, const ThreeFloats& colour,
                          float alpha) = 0;
    virtual void drawLine(const std::wstring& name, const TwoFloats& from, const TwoFloats& to,
                          const ThreeFloats& colour, float alpha) = 0;
    virtual void drawConnectedLines(const std::wstring& name, const std::vector<TwoFloats>& points,
                                    const std::vector<float>& halfWidths,
                                    const std::vector<ThreeFloats>& colours,
                                    const std::vector<float>& alphas) = 0;
    virtual void fillRect(const TwoFloats& position, const TwoFloats& size, const ThreeFloats& colour,
                          float alpha) = 0;
    virtual void fillGradientRect(const TwoFloats& position, const TwoFloats& size,
                                  const ThreeFloats& topColour, const ThreeFloats& bottomColour,
                                  float topAlpha, float bottomAlpha) = 0;
    virtual void translate(const TwoFloats& offset) = 0;
    virtual void scale(const TwoFloats& factors) = 0;
    virtual void rotate(float angle, const TwoFloats& centre) = 0;
    virtual void setViewport(const TwoFloats& position, const TwoFloats& size) = 0;
    virtual void resetViewport() = 0;
    virtual void bindFrameBuffer() = 0;
    virtual void unbindFrameBuffer() = 0;
    virtual std::wstring getFrameBufferImageName() = 0;
    virtual bool canSupport(Feature feature) = 0;
    virtual TwoFloats& getDrawingAreaSize() = 0;
    virtual TwoFloats& getWindowSize() = 0;
    virtual DrawerImage* getImage(const std::wstring& name) = 0;
};
