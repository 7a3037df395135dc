// GLImmediateDrawer: the drawing operations, transformations, viewports and
// the off-screen frame buffer, all as quads between glBegin and glEnd.
#include <GL/glew.h>

#include "drawing/GLImmediateDrawer.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "drawing/DrawingArea.h"

namespace {

// 180 / pi in single precision.
const float degreesPerRadian = 57.295776f;

void setColour(const ThreeFloats& colour, float alpha) {
    // Premultiplies the colour: (1, 0.5, 0) with alpha 0.5 gives (0.5, 0.25, 0, 0.5), which suits
    // the GL_ONE source factor.
    glColor4f(colour.x * alpha, colour.y * alpha, colour.z * alpha, alpha);
}

// Texture coordinates on unit 0 (plain glTexCoord2f where the multitexture
// entry point is missing: it addresses the same unit).
void texCoord(float u, float v) {
    if (glMultiTexCoord2fARB)
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, u, v);
    else
        glTexCoord2f(u, v);
}

void activateUnit0() {
    // Without the entry point there is no unit to switch, and the call does nothing.
    if (glActiveTextureARB) glActiveTextureARB(GL_TEXTURE0_ARB);
}

// One quad: corners top-left, top-right, bottom-right, bottom-left with
// their texture coordinates (u0, v0) to (u1, v1).
void texturedQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    // Immediate mode, one glBegin and glEnd per quad, so the colour set just before it applies to
    // all four corners.
    glBegin(GL_QUADS);
    texCoord(u0, v0);
    glVertex2f(x0, y0);
    texCoord(u1, v0);
    glVertex2f(x1, y0);
    texCoord(u1, v1);
    glVertex2f(x1, y1);
    texCoord(u0, v1);
    glVertex2f(x0, y1);
    glEnd();
}

// The normal of the segment from a to b, (0, 0) when it has no length.
TwoFloats segmentNormal(const TwoFloats& a, const TwoFloats& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Also catches NaN lengths.
    if (!(length > 0.0f)) return TwoFloats(0.0f, 0.0f);
    // For a segment along +x, the normal is (0, -1), which is upward on a y-down screen.
    return TwoFloats(dy / length, -dx / length);
}

}  // namespace

// [SECTION] Shared steps

bool GLImmediateDrawer::bindTexture(unsigned int texture, bool activate) {
    // The cache avoids redundant binds. It is only right while every bind goes through here or
    // resets boundTexture.
    if (texture == boundTexture) return false;
    if (activate) activateUnit0();
    glBindTexture(GL_TEXTURE_2D, texture);
    boundTexture = texture;
    if (!currentShader.empty()) {
        auto shader = shaders.find(currentShader);
        // Points the program's sampler at unit 0 after each real bind.
        if (shader != shaders.end() && shader->second.program != 0) glUniform1i(shader->second.baseLocation, 0);
    }
    return true;
}

void GLImmediateDrawer::unbindTexture() {
    // Binds 0 even when the cache already says 0, so an unrecorded binding is cleared too.
    activateUnit0();
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture = 0;
}

// The image's own quad through the model-view the caller pushed and
// composed; pops it again.
void GLImmediateDrawer::drawImageQuad(const DrawerImage& image, const ThreeFloats& colour, float alpha) {
    bindTexture(image.texture);
    setColour(colour, alpha);
    texturedQuad(0.0f, 0.0f, image.width, image.height, image.u, image.v, image.u + image.du, image.v + image.dv);
    // Every caller must have pushed the matrix first, or this pop would be unbalanced.
    glPopMatrix();
}

// [SECTION] Images

void GLImmediateDrawer::drawImage(const std::wstring& name, const TwoFloats& p, const TwoFloats& s,
                                  const ThreeFloats& colour, float alpha) {
    DrawerImage* image = findImage(name);
    if (!image) return;
    glPushMatrix();
    glTranslatef(p.x, p.y, 0.0f);
    // Translate first, then scale: the image's top-left lands at p and it is drawn width times s.x
    // wide.
    glScalef(s.x, s.y, 1.0f);
    drawImageQuad(*image, colour, alpha);
}

void GLImmediateDrawer::drawRotatedImage(const std::wstring& name, const TwoFloats& p, float angle,
                                         const TwoFloats& c, const TwoFloats& s, const ThreeFloats& colour,
                                         float alpha) {
    DrawerImage* image = findImage(name);
    if (!image) return;
    glPushMatrix();
    glTranslatef(p.x, p.y, 0.0f);
    // The centre is in image units and is scaled with it. Centre (16, 16) at scale 2 rotates about
    // the point 32, 32 past p.
    glTranslatef(c.x * s.x, c.y * s.y, 0.0f);
    glRotatef(angle * degreesPerRadian, 0.0f, 0.0f, 1.0f);
    glTranslatef(-c.x * s.x, -c.y * s.y, 0.0f);
    glScalef(s.x, s.y, 1.0f);
    drawImageQuad(*image, colour, alpha);
}

void GLImmediateDrawer::drawSubImage(const std::wstring& name, const TwoFloats& p, const TwoFloats& k,
                                     const TwoFloats& z, const TwoFloats& s, const ThreeFloats& colour,
                                     float alpha) {
    DrawerImage* image = findImage(name);
    if (!image) return;
    // The corner and size are fractions of the image. Corner (0.5, 0) with size (0.5, 1) draws the
    // right half at half the image's width.
    const float su = image->u + image->du * k.x, sv = image->v + image->dv * k.y;
    glPushMatrix();
    glTranslatef(p.x, p.y, 0.0f);
    glScalef(s.x, s.y, 1.0f);
    bindTexture(image->texture);
    setColour(colour, alpha);
    texturedQuad(0.0f, 0.0f, image->width * z.x, image->height * z.y, su, sv, su + image->du * z.x,
                 sv + image->dv * z.y);
    glPopMatrix();
}

void GLImmediateDrawer::drawTiledImage(const std::wstring& name, const TwoFloats& p, const TwoFloats& d,
                                       const TwoFloats& o, const TwoFloats& n, const ThreeFloats& colour,
                                       float alpha) {
    DrawerImage* image = findImage(name);
    if (!image) return;
    // When the texture was already bound, the wrap mode is left as it stands.
    if (bindTexture(image->texture)) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    setColour(colour, alpha);
    // Drawn directly at p with no push. The coordinates span the whole texture, so tile count (3,
    // 2) repeats it 3 by 2, ignoring an atlas region's u and v.
    texturedQuad(p.x, p.y, p.x + d.x, p.y + d.y, o.x, o.y, o.x + n.x, o.y + n.y);
}

// [SECTION] Lines

void GLImmediateDrawer::drawLine(const std::wstring& name, const TwoFloats& a, const TwoFloats& b,
                                 const ThreeFloats& colour, float alpha) {
    DrawerImage* image = findLineImage(name);
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction: nothing to draw.
    if (!image || !(length > 0.0f)) return;
    // An offset of 4 to each side gives a quad 8 units wide. From (0, 0) to (10, 0), for example,
    // the corners lie at y 4 and y -4.
    const float nx = -dy / length * 4.0f, ny = dx / length * 4.0f;
    bindTexture(image->texture, false);
    setColour(colour, alpha);
    glBegin(GL_QUADS);
    texCoord(0.0f, 0.0f);
    glVertex2f(a.x + nx, a.y + ny);
    texCoord(0.0f, 1.0f);
    glVertex2f(b.x + nx, b.y + ny);
    texCoord(1.0f, 1.0f);
    glVertex2f(b.x - nx, b.y - ny);
    texCoord(1.0f, 0.0f);
    glVertex2f(a.x - nx, a.y - ny);
    glEnd();
}

void GLImmediateDrawer::drawConnectedLines(const std::wstring& name, const std::vector<TwoFloats>& points,
                                           const std::vector<float>& halfWidths,
                                           const std::vector<ThreeFloats>& colours,
                                           const std::vector<float>& alphas) {
    DrawerImage* image = findLineImage(name);
    if (!image) return;
    bindTexture(image->texture, false);
    // The vectors run in parallel; a short one limits the points drawn.
    const size_t n = std::min({points.size(), halfWidths.size(), colours.size(), alphas.size()});
    if (n < 4) return;
    // Each quad is widened at its start point along the previous segment's normal and at its end
    // point along the next segment's normal.
    TwoFloats normal = segmentNormal(points[0], points[1]);
    glBegin(GL_QUADS);
    // For 5 points, i runs over 1 and 2, drawing the segments from point 1 to 2 and from 2 to 3.
    for (size_t i = 1; i + 2 < n; ++i) {
        const TwoFloats next = segmentNormal(points[i + 1], points[i + 2]);
        // A normal that turns by half a circle (atan2 of the difference at
        // pi) would fold the quad over itself.
        const float turn = std::fabs(std::atan2(next.x - normal.x, next.y - normal.y));
        if (turn < 3.141592f) {
            const TwoFloats start(normal.x * halfWidths[i], normal.y * halfWidths[i]);
            const TwoFloats end(next.x * halfWidths[i + 1], next.y * halfWidths[i + 1]);
            const TwoFloats& p = points[i];
            const TwoFloats& q = points[i + 1];
            texCoord(0.0f, 0.0f);
            // The colour is latched state, so it is set before each vertex that needs it; each end
            // takes its own point's colour and alpha.
            setColour(colours[i], alphas[i]);
            glVertex2f(p.x - start.x, p.y - start.y);
            texCoord(0.0f, 1.0f);
            setColour(colours[i + 1], alphas[i + 1]);
            glVertex2f(q.x - end.x, q.y - end.y);
            texCoord(1.0f, 1.0f);
            glVertex2f(q.x + end.x, q.y + end.y);
            texCoord(1.0f, 0.0f);
            setColour(colours[i], alphas[i]);
            glVertex2f(p.x + start.x, p.y + start.y);
        }
        // Updated even for a skipped segment, so the next quad starts from this segment's far
        // normal.
        normal = next;
    }
    glEnd();
}

// [SECTION] Rectangles

void GLImmediateDrawer::fillRect(const TwoFloats& p, const TwoFloats& d, const ThreeFloats& colour, float alpha) {
    // With no texture bound the quad takes the plain colour; the texture coordinates have no
    // effect.
    unbindTexture();
    setColour(colour, alpha);
    texturedQuad(p.x, p.y, p.x + d.x, p.y + d.y, 0.0f, 0.0f, 1.0f, 1.0f);
}

void GLImmediateDrawer::fillGradientRect(const TwoFloats& p, const TwoFloats& d, const ThreeFloats& top,
                                         const ThreeFloats& bottom, float topAlpha, float bottomAlpha) {
    unbindTexture();
    glBegin(GL_QUADS);
    // The top corners take the top colour and the bottom corners the bottom one, and GL_SMOOTH
    // blends between them.
    setColour(top, topAlpha);
    glVertex2f(p.x, p.y);
    glVertex2f(p.x + d.x, p.y);
    setColour(bottom, bottomAlpha);
    glVertex2f(p.x + d.x, p.y + d.y);
    glVertex2f(p.x, p.y + d.y);
    glEnd();
}

// [SECTION] Transformations

void GLImmediateDrawer::translate(const TwoFloats& o) { glTranslatef(o.x, o.y, 0.0f); }

void GLImmediateDrawer::scale(const TwoFloats& f) { glScalef(f.x, f.y, 0.0f); }

// Moves the centre to the origin, rotates, and moves it back, so the rotation turns about c; the
// angle is in radians.
void GLImmediateDrawer::rotate(float angle, const TwoFloats& c) {
    glTranslatef(c.x, c.y, 0.0f);
    glRotatef(angle * degreesPerRadian, 0.0f, 0.0f, 1.0f);
    glTranslatef(-c.x, -c.y, 0.0f);
}

// [SECTION] Viewports and the frame buffer

void GLImmediateDrawer::setViewport(const TwoFloats& p, const TwoFloats& z) {
    // viewportPixels maps the drawing-area rectangle into pixels within the stored viewport.
    const PixelRect rect =
        viewportPixels(p, z, drawingAreaSize, viewport.x, viewport.y, viewport.width, viewport.height);
    glViewport(rect.x, rect.y, rect.width, rect.height);
    // The projection spans the viewport's own size, so drawing inside it starts at 0, 0. Size
    // (200, 100), for example, gives a projection 200 by 100 units.
    setProjection(z.x, z.y);
}

void GLImmediateDrawer::resetViewport() {
    // Returns to the pixel rectangle initialise stored and to the whole drawing area's projection.
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
               static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    setProjection(drawingAreaSize.x, drawingAreaSize.y);
}

void GLImmediateDrawer::bindFrameBuffer() {
    // Without the entry point or a frame buffer, nothing changes and drawing stays on screen.
    if (!glBindFramebufferEXT || frameBuffer == 0) return;
    const GLsizei width = static_cast<GLsizei>(drawingAreaSize.x);
    const GLsizei height = static_cast<GLsizei>(drawingAreaSize.y);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameBuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The frame buffer is the drawing area's size, so the viewport covers it all in drawing units.
    glViewport(0, 0, width, height);
    gluOrtho2D(0.0, width, 0.0, height);
    glMatrixMode(GL_MODELVIEW);
}

void GLImmediateDrawer::unbindFrameBuffer() {
    if (glBindFramebufferEXT && frameBuffer != 0) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Runs even when no frame buffer was bound, restoring the y-down projection.
    resetViewport();
}
