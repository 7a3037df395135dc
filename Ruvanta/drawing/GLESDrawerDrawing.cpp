// GLESDrawer: the drawing operations, transformations, viewports, the
// off-screen frame buffer and screen read-back.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "drawing/GLESDrawer.h"

#include "drawing/DrawingArea.h"

// [SECTION] Shared steps

void GLESDrawer::giveModelView() { std::copy(modelView.get(), modelView.get() + 16, currentShader->given.modelView); }

// Only copies the 16 projection floats into the current shader's given block; they reach the GL
// program when drawStrip calls uploadUniforms or when the caller calls uploadGiven.
void GLESDrawer::giveProjection() {
    std::copy(projection.get(), projection.get() + 16, currentShader->given.projection);
}

// Stores the colour premultiplied by alpha, with alpha kept as the fourth value. For example, (1,
// 0.5, 0) at alpha 0.5 becomes (0.5, 0.25, 0, 0.5).
void GLESDrawer::giveColour(const ThreeFloats& colour, float alpha) {
    float* given = currentShader->given.colour;
    given[0] = colour.x * alpha;
    given[1] = colour.y * alpha;
    given[2] = colour.z * alpha;
    given[3] = alpha;
}

// Skips the GL call when gl.boundTexture already holds this name. The result is true only when the
// binding really changed, and drawTiledImage relies on that to set wrap modes once per change.
bool GLESDrawer::bindTexture(unsigned int texture) {
    if (texture == gl.boundTexture) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    gl.boundTexture = texture;
    return true;
}

// textureExists is set only when bindTexture reports a real change; rebinding the same texture
// leaves the flag as it was.
bool GLESDrawer::bindSampledTexture(unsigned int texture) {
    if (!bindTexture(texture)) return false;
    currentShader->given.textureExists = 1.0f;
    return true;
}

// Uses the same cache as bindTexture: gl.boundArray must always mirror GL's bound vertex array, or
// a needed bind would be skipped.
void GLESDrawer::bindArray(unsigned int array) {
    if (array == gl.boundArray) return;
    glBindVertexArray(array);
    gl.boundArray = array;
}

namespace {

// Values far from overflow on every path (a NaN is not): the built-in
// program's texture switch, mix(c, c * b, 0), gives c exactly only for such
// a c, as the plain twin and a clear give it.
bool wellInsideFloatRange(const float* values, int n) {
    // The negated comparison also rejects NaN, since every comparison with NaN is false. For
    // example, 1e31 or -1e31 gives false, while 1e30 passes.
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(values[i]) <= 1e30f)) return false;
    return true;
}

}  // namespace

// The plain twin replaces the current program only for an untextured fill, only while the built-in
// program is current, and only if the twin exists and the colour passes wellInsideFloatRange.
// gl.programInUse caches the active program so glUseProgram runs only on a switch.
void GLESDrawer::drawStrip(int first, int count, bool untexturedFill) {
    DrawerShader* drawing = currentShader;
    if (untexturedFill && currentShader->program == builtInProgram && plainShader.program != 0 &&
        wellInsideFloatRange(currentShader->given.colour, 4))
        drawing = &plainShader;
    if (gl.programInUse != drawing) {
        glUseProgram(drawing->program);
        gl.programInUse = drawing;
    }
    // Values always come from currentShader->given, even when the twin draws, so callers never see
    // the swap.
    uploadUniforms(*drawing, currentShader->given);
    glDrawArrays(GL_TRIANGLE_STRIP, first, count);
}

// Binds the sub-image array and streams the unit square's texture
// coordinates into it.
void GLESDrawer::drawSubQuad(const float* texCoords) {
    // Only binds the array and refills the buffer; the caller's drawStrip(0, 4) draws. Passing
    // nullptr to glBufferData first orphans the old storage before the eight coordinates are
    // written.
    bindArray(subImageArray);
    glBindBuffer(GL_ARRAY_BUFFER, subImageTexCoordBuffer);
    glBufferData(GL_ARRAY_BUFFER, 8 * sizeof(float), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, 8 * sizeof(float), texCoords);
}

// Draws the image's own quad through the model-view the caller has pushed
// and composed, then restores the model-view.
void GLESDrawer::drawImageQuad(const GLESDrawerImage& image, const ThreeFloats& colour, float alpha) {
    // Pops the model-view, so each caller must push exactly once before calling. The restored
    // matrix is handed back and uploaded so later draws start from it.
    giveModelView();
    bindSampledTexture(image.texture);
    bindArray(image.vertexArray);
    giveColour(colour, alpha);
    drawStrip(image.firstVertex, 4);
    modelView.pop();
    giveModelView();
    uploadGiven();
}

// [SECTION] Images

void GLESDrawer::drawImage(const std::wstring& name, const TwoFloats& p, const TwoFloats& s,
                           const ThreeFloats& colour, float alpha) {
    GLESDrawerImage* image = findImage(name);
    // An image without its own vertex array is skipped here. drawSubImage and drawTiledImage don't
    // need one because they use subImageArray.
    if (!image || image->vertexArray == 0 || !hasProgram()) return;
    modelView.push();
    modelView.translate(p.x, p.y, 0.0f);
    if (s.x != 1.0f || s.y != 1.0f) modelView.scale(s.x, s.y, 1.0f);
    drawImageQuad(*image, colour, alpha);
}

void GLESDrawer::drawRotatedImage(const std::wstring& name, const TwoFloats& p, float angle, const TwoFloats& c,
                                  const TwoFloats& s, const ThreeFloats& colour, float alpha) {
    GLESDrawerImage* image = findImage(name);
    if (!image || image->vertexArray == 0 || !hasProgram()) return;
    modelView.push();
    // The pivot c is in unscaled image units, so it is scaled by s before the rotation. For
    // example, c = (10, 5) with s = (2, 2) rotates about p + (20, 10). The angle is negated, as in
    // rotate().
    modelView.translate(p.x, p.y, 0.0f);
    modelView.translate(c.x * s.x, c.y * s.y, 0.0f);
    modelView.rotate(-angle, 0.0f, 0.0f, 1.0f);
    modelView.translate(-c.x * s.x, -c.y * s.y, 0.0f);
    if (s.x != 1.0f || s.y != 1.0f) modelView.scale(s.x, s.y, 1.0f);
    drawImageQuad(*image, colour, alpha);
}

void GLESDrawer::drawSubImage(const std::wstring& name, const TwoFloats& p, const TwoFloats& k,
                              const TwoFloats& z, const TwoFloats& s, const ThreeFloats& colour, float alpha) {
    GLESDrawerImage* image = findImage(name);
    if (!image || !hasProgram()) return;
    // k is the offset and z the size, both as fractions of the image's u/du, v/dv region. For
    // example, u = 0.5, du = 0.25, k.x = 0.5, z.x = 0.5 gives u0 = 0.625 and u1 = 0.75.
    const float u0 = image->u + image->du * k.x, u1 = image->u + image->du * (k.x + z.x);
    const float v0 = image->v + image->dv * k.y, v1 = image->v + image->dv * (k.y + z.y);
    const float texCoords[8] = {u0, v0, u0, v1, u1, v0, u1, v1};
    modelView.push();
    modelView.translate(p.x, p.y, 0.0f);
    // The unit quad is scaled to the chosen part's pixel size: with z.x = 0.5 of a 64-wide image
    // at s.x = 1, it is 32 wide.
    modelView.scale(s.x * image->width * z.x, s.y * image->height * z.y, 1.0f);
    giveModelView();
    bindSampledTexture(image->texture);
    drawSubQuad(texCoords);
    giveColour(colour, alpha);
    drawStrip(0, 4);
    modelView.pop();
    giveModelView();
    uploadGiven();
}

void GLESDrawer::drawTiledImage(const std::wstring& name, const TwoFloats& p, const TwoFloats& d,
                                const TwoFloats& o, const TwoFloats& n, const ThreeFloats& colour, float alpha) {
    GLESDrawerImage* image = findImage(name);
    if (!image || !hasProgram()) return;
    // The texture coordinates run from o to o + n, so with GL_REPEAT, n = (3, 2) tiles the image
    // three times across and twice down over d. Wrap modes belong to the texture object in GL, so
    // they stay set for later draws of that texture.
    const float texCoords[8] = {o.x, o.y, o.x, o.y + n.y, o.x + n.x, o.y, o.x + n.x, o.y + n.y};
    modelView.push();
    modelView.translate(p.x, p.y, 0.0f);
    modelView.scale(d.x, d.y, 1.0f);
    giveModelView();
    if (bindSampledTexture(image->texture)) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    drawSubQuad(texCoords);
    giveColour(colour, alpha);
    drawStrip(0, 4);
    modelView.pop();
    giveModelView();
    uploadGiven();
}

// [SECTION] Lines

void GLESDrawer::drawLine(const std::wstring& name, const TwoFloats& f, const TwoFloats& t,
                          const ThreeFloats& colour, float alpha) {
    // atan2(dx, dy) measures the angle from the +y axis. For example, f = (0, 0) and t = (0, 16)
    // gives angle 0, length 16 and a y scale of 2.
    const float dx = t.x - f.x, dy = t.y - f.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dx, dy);
    GLESDrawerImage* image = findLineImage(name);
    if (!image || image->vertexArray == 0 || !hasProgram()) return;
    bindTexture(image->texture);  // rvtTextureExists stays as it is
    bindArray(image->vertexArray);
    modelView.push();
    // The two translations net to f. The later -4 shift then moves the quad 4 units to the left
    // along its own rotated axis.
    modelView.translate(f.x - 4.0f, f.y, 0.0f);
    modelView.translate(4.0f, 0.0f, 0.0f);
    modelView.rotate(angle, 0.0f, 0.0f, 1.0f);
    modelView.translate(-4.0f, 0.0f, 0.0f);
    // The scale maps 8 model units in y to the line's length.
    modelView.scale(1.0f, length / 8.0f, 0.0f);
    giveModelView();
    giveColour(colour, alpha);
    drawStrip(image->firstVertex, 4);
    modelView.pop();
    giveModelView();
    uploadGiven();
}

void GLESDrawer::drawConnectedLines(const std::wstring& name, const std::vector<TwoFloats>& points,
                                    const std::vector<float>& halfWidths, const std::vector<ThreeFloats>& colours,
                                    const std::vector<float>& alphas) {
    GLESDrawerImage* image = findLineImage(name);
    if (!image || !hasProgram()) return;
    // The vectors run in parallel; a short one limits the points drawn.
    const size_t n = std::min({points.size(), halfWidths.size(), colours.size(), alphas.size()});
    bindTexture(image->texture);  // rvtTextureExists stays as it is
    bindArray(lineArray);

    // The vertex store only grows. The texture-coordinate buffer is rebuilt only on growth, with
    // one 8-float set for each two points, even when n < 3 then returns without drawing.
    if (n > lineVertices.size() / 12) {
        for (size_t i = lineVertices.size() / 12; i < n; ++i)
            lineVertices.insert(lineVertices.end(), {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
        lineTexCoordPairs = n / 2;
        std::vector<float> texCoords;
        texCoords.reserve(lineTexCoordPairs * 8);
        for (size_t i = 0; i < lineTexCoordPairs; ++i) texCoords.insert(texCoords.end(), {0, 0, 1, 0, 0, 1, 1, 1});
        glBindBuffer(GL_ARRAY_BUFFER, lineTexCoordBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(texCoords.size() * sizeof(float)), texCoords.data(),
                     GL_STATIC_DRAW);
    }
    if (n < 3) return;

    // Only points 0 to n-3 produce vertices, each offset along the normal of the segment to the
    // next point. For example, n = 5 gives 6 vertices, which is 2n - 4, and 144 bytes.
    for (size_t i = 0; i + 2 < n; ++i) {
        const float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // (dy, -dx) / length is perpendicular to the segment. A zero-length segment gets a zero
        // normal, so both of its vertices fall on the point.
        const float nx = length > 0.0f ? dy / length : 0.0f, ny = length > 0.0f ? -dx / length : 0.0f;
        const float w = halfWidths[i], a = alphas[i];
        const ThreeFloats& c = colours[i];
        float* slot = &lineVertices[i * 12];
        const float vertices[12] = {points[i].x - w * nx, points[i].y - w * ny, c.x * a, c.y * a, c.z * a, a,
                                    points[i].x + w * nx, points[i].y + w * ny, c.x * a, c.y * a, c.z * a, a};
        std::copy(vertices, vertices + 12, slot);
    }
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(12 * (n - 2) * sizeof(float));
    glBindBuffer(GL_ARRAY_BUFFER, lineVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, lineVertices.data());
    // Vertex colours are on only for this draw, then cleared and uploaded so later draws use
    // rvtColour again.
    currentShader->given.useVertexColour = 1.0f;
    drawStrip(0, static_cast<int>(2 * n - 4));
    currentShader->given.useVertexColour = 0.0f;
    uploadGiven();
}

// [SECTION] Rectangles

void GLESDrawer::fillRect(const TwoFloats& p, const TwoFloats& d, const ThreeFloats& colour, float alpha) {
    if (!hasProgram()) return;
    // Binds texture 0 directly and keeps the cache in step. Any later textured draw then sees a
    // change, rebinds, and sets textureExists again.
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.boundTexture = 0;
    modelView.push();
    modelView.translate(p.x, p.y, 0.0f);
    modelView.scale(d.x, d.y, 1.0f);
    // The model-view is already composed, so clearInsteadOfFill sees the exact quad the fill would
    // draw.
    if (!clearInsteadOfFill(colour, alpha)) {
        ProgramUniforms& given = currentShader->given;
        giveModelView();
        given.textureExists = 0.0f;
        given.useVertexColour = 0.0f;
        giveColour(colour, alpha);
        bindArray(fillArray);
        // The colour is mixed with the array's opaque black at weight 0.
        drawStrip(0, 4, true);
        // Restoring 1 matches what clearInsteadOfFill leaves, so both paths end in the same
        // program state.
        given.textureExists = 1.0f;
    }
    modelView.pop();
    giveModelView();
    uploadGiven();
}

void GLESDrawer::fillGradientRect(const TwoFloats& p, const TwoFloats& d, const ThreeFloats& top,
                                  const ThreeFloats& bottom, float topAlpha, float bottomAlpha) {
    if (!hasProgram()) return;
    const float t[4] = {top.x * topAlpha, top.y * topAlpha, top.z * topAlpha, topAlpha};
    const float b[4] = {bottom.x * bottomAlpha, bottom.y * bottomAlpha, bottom.z * bottomAlpha, bottomAlpha};
    // The colours go top, bottom, top, bottom, matching the strip order used for drawSubQuad's
    // coordinates: (0,0), (0,1), (1,0), (1,1).
    const float colours[16] = {t[0], t[1], t[2], t[3], b[0], b[1], b[2], b[3],
                               t[0], t[1], t[2], t[3], b[0], b[1], b[2], b[3]};
    ProgramUniforms& given = currentShader->given;
    modelView.push();
    modelView.translate(p.x, p.y, 0.0f);
    modelView.scale(d.x, d.y, 1.0f);
    giveModelView();
    given.textureExists = 0.0f;
    given.useVertexColour = 1.0f;
    glBindBuffer(GL_ARRAY_BUFFER, gradientColourBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(colours), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(colours), colours);
    bindArray(gradientArray);
    // rvtColour is mixed in at weight 0.
    drawStrip(0, 4, wellInsideFloatRange(colours, 16));
    given.useVertexColour = 0.0f;
    given.textureExists = 1.0f;
    modelView.pop();
    giveModelView();
    uploadGiven();
}

namespace {

// A window coordinate the rasteriser meets exactly on a pixel edge; false
// for one between edges (at its 1/256 pixel snapping, far finer than this)
// and for one that is not finite.
bool onPixelEdge(double value, int& edge) {
    // floor(value + 0.5) rounds to the nearest integer. For example, 10.0004 gives 10 and true,
    // while 10.3 gives false. The 1e7 bound keeps the int cast in range, and NaN fails both
    // comparisons.
    const double rounded = std::floor(value + 0.5);
    if (!(std::fabs(value - rounded) <= 1e-3) || !(std::fabs(rounded) <= 1e7)) return false;
    edge = static_cast<int>(rounded);
    return true;
}

// Where the vertex shader puts a point of the fill's unit square, in window
// pixels (y from the bottom): model-view times the point, that as a row
// vector times the projection, then the viewport. False behind the eye.
bool windowPoint(const float* m, const float* q, const int* viewport, double u, double v, double& wx, double& wy) {
    double e[4];
    // The matrix m is column-major, with the translation in m[12..15]. The point's z is 0 and its
    // w is 1.
    for (int r = 0; r < 4; ++r) e[r] = m[r] * u + m[4 + r] * v + m[12 + r];
    double clip[4];
    for (int c = 0; c < 4; ++c)
        clip[c] = e[0] * q[c * 4] + e[1] * q[c * 4 + 1] + e[2] * q[c * 4 + 2] + e[3] * q[c * 4 + 3];
    if (!(clip[3] > 0.0)) return false;
    // For example, a clip x/w of -0.5 in an 800-wide viewport at x 0 gives 0.5 × 0.5 × 800 = 200.
    wx = viewport[0] + (clip[0] / clip[3] + 1.0) * 0.5 * viewport[2];
    wy = viewport[1] + (clip[1] / clip[3] + 1.0) * 0.5 * viewport[3];
    return true;
}

}  // namespace

bool GLESDrawer::clearInsteadOfFill(const ThreeFloats& colour, float alpha) {
    // Only the built-in program's pixels are known here, and only an opaque
    // colour over a replacing blend ignores what lies below. The program
    // mixes the fill array's opaque black in at weight 0.
    const float fill[4] = {colour.x, colour.y, colour.z, 1.0f};
    // Requires the built-in program, a replacing opaque blend, alpha exactly 1 and in-range RGB;
    // otherwise the normal fill draws.
    if (currentShader->program != builtInProgram || builtInProgram == 0 || !gl.opaqueReplaces || alpha != 1.0f ||
        !wellInsideFloatRange(fill, 3))
        return false;
    // The model-view the fill would hand the program, the projection the
    // program holds.
    const float* m = modelView.get();
    const float* q = currentShader->given.projection;
    double x00, y00, x01, y01, x10, y10, x11, y11;
    if (!windowPoint(m, q, gl.viewport, 0, 0, x00, y00) || !windowPoint(m, q, gl.viewport, 0, 1, x01, y01) ||
        !windowPoint(m, q, gl.viewport, 1, 0, x10, y10) || !windowPoint(m, q, gl.viewport, 1, 1, x11, y11))
        return false;
    int left, right, bottom, top, edge;
    // Opposite corners give the four edges. Every corner must land within 1e-3 of a whole pixel,
    // so any rotation or fractional position falls back to drawing.
    if (!onPixelEdge(x00, left) || !onPixelEdge(x11, right) || !onPixelEdge(y00, bottom) || !onPixelEdge(y11, top))
        return false;
    // Axis-aligned: the other two corners share those edges.
    if (!onPixelEdge(x01, edge) || edge != left || !onPixelEdge(x10, edge) || edge != right) return false;
    if (!onPixelEdge(y10, edge) || edge != bottom || !onPixelEdge(y01, edge) || edge != top) return false;
    // The projection flips y, so the corners can arrive in either order.
    if (left > right) std::swap(left, right);
    if (bottom > top) std::swap(bottom, top);
    // Nothing is drawn outside the viewport.
    left = std::max(left, gl.viewport[0]);
    bottom = std::max(bottom, gl.viewport[1]);
    right = std::min(right, gl.viewport[0] + gl.viewport[2]);
    top = std::min(top, gl.viewport[1] + gl.viewport[3]);
    // A fill lying wholly outside the viewport clears nothing but still returns true, just as
    // drawing it would change no pixel.
    if (left < right && bottom < top) {
        // The scissor limits the clear to the rectangle and is then turned off again.
        glEnable(GL_SCISSOR_TEST);
        glScissor(left, bottom, right - left, top - bottom);
        setClearColour(fill);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    // What the drawn fill would leave in the program.
    ProgramUniforms& given = currentShader->given;
    // alpha is 1 here, so the unpremultiplied colour equals what giveColour would store.
    std::copy(fill, fill + 4, given.colour);
    given.textureExists = 1.0f;
    given.useVertexColour = 0.0f;
    return true;
}

// [SECTION] Transformations

void GLESDrawer::translate(const TwoFloats& o) {
    // Changes the current model-view without a push, so the change lasts until the caller undoes
    // it or bindFrameBuffer resets it.
    modelView.translate(o.x, o.y, 0.0f);
    giveModelView();
    uploadGiven();
}

void GLESDrawer::scale(const TwoFloats& f) {
    modelView.scale(f.x, f.y, 0.0f);
    giveModelView();
    uploadGiven();
}

void GLESDrawer::rotate(float angle, const TwoFloats& c) {
    // Rotates about c by -angle, the same convention as drawRotatedImage.
    modelView.translate(c.x, c.y, 0.0f);
    modelView.rotate(-angle, 0.0f, 0.0f, 1.0f);
    modelView.translate(-c.x, -c.y, 0.0f);
    giveModelView();
    uploadGiven();
}

// [SECTION] Viewports and the frame buffer

void GLESDrawer::setViewport(const TwoFloats& p, const TwoFloats& z) {
    const PixelRect rect =
        viewportPixels(p, z, drawingAreaSize, viewport.x, viewport.y, viewport.width, viewport.height);
    setGLViewport(rect.x, rect.y, rect.width, rect.height);
    // Ortho with top 0 and bottom z.y puts the origin at the top-left, in the sub-viewport's own
    // units from (0, 0) to z.
    projection.setOrtho(0.0f, z.x, z.y, 0.0f);
    giveProjection();
    uploadGiven();
}

void GLESDrawer::resetViewport() {
    // The stored viewport is cast to whole pixels.
    setGLViewport(static_cast<int>(viewport.x), static_cast<int>(viewport.y), static_cast<int>(viewport.width),
                  static_cast<int>(viewport.height));
    projection.setOrtho(0.0f, drawingAreaSize.x, drawingAreaSize.y, 0.0f);
    giveProjection();
    uploadGiven();
}

void GLESDrawer::bindFrameBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    // Any accumulated model-view is discarded, and it stays at identity after unbindFrameBuffer.
    modelView.loadIdentity();
    giveModelView();
    // Renders the drawing area at one unit per pixel from the frame buffer's origin, whatever the
    // window viewport is.
    setGLViewport(0, 0, static_cast<int>(drawingAreaSize.x), static_cast<int>(drawingAreaSize.y));
    projection.setOrtho(0.0f, drawingAreaSize.x, drawingAreaSize.y, 0.0f);
    giveProjection();
    uploadGiven();
}

void GLESDrawer::unbindFrameBuffer() {
    // Returns to the default frame buffer with the stored viewport and the drawing-area
    // projection.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    resetViewport();
}

// OpenGL refuses negative sides and clamps large ones: what it holds is
// asked back.
void GLESDrawer::setGLViewport(int x, int y, int width, int height) {
    glViewport(x, y, width, height);
    // gl.viewport thus holds the viewport GL really uses, which clearInsteadOfFill relies on for
    // its pixel mapping and clipping.
    glGetIntegerv(GL_VIEWPORT, gl.viewport);
}

// [SECTION] Read-back

void GLESDrawer::readScreenPixels(std::vector<unsigned char>& pixels) { readWindowPixels(windowSize, pixels); }
