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
    // Does nothing in any renderer.
    virtual void reservedHook(uint32_t value) = 0;
    // Takes the premultiplied RGBA buffer over; a null buffer stores nothing.
    virtual void loadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name) = 0;
    // One texture, one stored image per region; takes the buffer over.
    virtual void loadTextureAtlas(unsigned char* pixels, int width, int height, TextureAtlas* atlas) = 0;
    // Removes the image and every image sharing its texture.
    virtual void releaseImage(const std::wstring& name) = 0;
    // Compiles and links a program under the name; false without shader
    // support or when no program could be made.
    virtual bool loadShader(const std::wstring& vertexSource, const std::wstring& fragmentSource,
                            const std::wstring& name) = 0;
    // Remembers the current program's uniform of that name for setUniform.
    virtual void registerUniform(const std::wstring& name) = 0;
    virtual void releaseShader(const std::wstring& name) = 0;
    // Finds the face's font file, renders its atlas and stores the font.
    virtual void loadFont(const std::wstring& face, float size, const std::wstring& name) = 0;
    // Releases the font's atlas images and the font.
    virtual void releaseFont(const std::wstring& name) = 0;
    // First call of every frame: clears and resets the model-view.
    virtual void clear() = 0;
    // Last call of every frame, before the buffer swap.
    virtual void endFrame() = 0;
    // Window pixels, 3 bytes each, rows packed, bottom row first.
    virtual void readScreenPixels(std::vector<unsigned char>& pixels) = 0;
    // The empty name selects the renderer's default.
    virtual void useShader(const std::wstring& name) = 0;
    // A float uniform registered for the current program.
    virtual void setUniform(const std::wstring& name, float value) = 0;
    // 0 alpha, 1 additive, other values a registered custom mode.
    virtual void setBlendMode(int mode) = 0;
    // An id already registered keeps its first object; not owned.
    virtual void addCustomBlendMode(int id, CustomBlendMode* mode) = 0;
    // Top-left corner at the position, scaled about it. Names that are not
    // loaded draw nothing, here and in every image operation.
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
    // Fills the rectangle with tileCount repetitions of the whole texture,
    // starting tileOffset tiles in (power-of-two single images tile cleanly).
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
    // The line image (or "-default-line-") stretched from one point to the other.
    virtual void drawLine(const std::wstring& name, const TwoFloats& from, const TwoFloats& to,
                          const ThreeFloats& colour, float alpha) = 0;
    // A textured strip along the points; the vectors run in parallel.
    virtual void drawConnectedLines(const std::wstring& name, const std::vector<TwoFloats>& points,
                                    const std::vector<float>& halfWidths,
                                    const std::vector<ThreeFloats>& colours,
                                    const std::vector<float>& alphas) = 0;
    // Untextured rectangles; the gradient runs from the top edge to the bottom.
    virtual void fillRect(const TwoFloats& position, const TwoFloats& size, const ThreeFloats& colour,
                          float alpha) = 0;
    virtual void fillGradientRect(const TwoFloats& position, const TwoFloats& size,
                                  const ThreeFloats& topColour, const ThreeFloats& bottomColour,
                                  float topAlpha, float bottomAlpha) = 0;
    // Transform every later drawing of the frame (until clear); nothing saves
    // or restores them, callers undo them.
    virtual void translate(const TwoFloats& offset) = 0;
    virtual void scale(const TwoFloats& factors) = 0;
    virtual void rotate(float angle, const TwoFloats& centre) = 0;
    // Restricts drawing to the rectangle (drawing units) with coordinates 0
    // to size across it.
    virtual void setViewport(const TwoFloats& position, const TwoFloats& size) = 0;
    // Back to the viewport and projection of initialise.
    virtual void resetViewport() = 0;
    // Draws into the off-screen frame buffer (drawing-area sized) until
    // unbindFrameBuffer, which also resets the viewport.
    virtual void bindFrameBuffer() = 0;
    virtual void unbindFrameBuffer() = 0;
    // "-frame-buffer-image-": the frame buffer's colour texture.
    virtual std::wstring getFrameBufferImageName() = 0;
    // Whether the capability is usable on this context; logs the answer.
    virtual bool canSupport(Feature feature) = 0;
    // 1280 x 720 until initialise, then the fitted drawing area.
    virtual TwoFloats& getDrawingAreaSize() = 0;
    // In pixels; 1280 x 720 until initialise.
    virtual TwoFloats& getWindowSize() = 0;
    // The stored record, owned by the renderer, or null.
    virtual DrawerImage* getImage(const std::wstring& name) = 0;
};
