// GLESDrawer: fonts, missing glyphs and text drawn from cached meshes.
#include <GL/glew.h>

#include <algorithm>

#include "drawing/GLESDrawer.h"
#include "helper/DebugFile.h"

namespace {
// Frames a mesh may go undrawn before it is deleted.
const int maxTextMeshAge = 1800;
}  // namespace

// [SECTION] Fonts

void GLESDrawer::loadFont(const std::wstring& face, float size, const std::wstring& name) {
    // maxTextureSize bounds the font atlas, so it is only meaningful after initialise has read it.
    loadDrawerFont(*this, fonts, *fontAtlasCreator, maxTextureSize, face, size, name, L"GLESDrawer");
}

void GLESDrawer::releaseFont(const std::wstring& name) { releaseDrawerFont(*this, fonts, name, L"GLESDrawer"); }

const DrawerFont* GLESDrawer::getFont(const std::wstring& name) const {
    auto found = fonts.find(name);
    return found == fonts.end() ? nullptr : &found->second;
}

// [SECTION] Missing glyphs

GlyphMap::iterator GLESDrawer::loadMissingGlyph(wchar_t c, GlyphMap& glyphs, const std::wstring& fontName) {
    // renderMissingGlyph fills the record and the image name, and on failure the caller gets
    // glyphs.end().
    GLESDrawerImage record;
    std::wstring imageName;
    if (!renderMissingGlyph(fonts, c, glyphs, fontName, linearFiltering, L"GLESDrawer", record, imageName))
        return glyphs.end();
    gl.boundTexture = 0;

    // The texture is the font's atlas: it stays whatever happens here.
    storeWithQuad(imageName, record, GL_DYNAMIC_DRAW, false);
    // Gives end() when rendering added no entry for c to glyphs.
    return glyphs.find(c);
}

// [SECTION] Text meshes

void GLESDrawer::deleteTextMesh(const TextMesh& mesh) {
    glDeleteBuffers(1, &mesh.vertexBuffer);
    glDeleteVertexArrays(1, &mesh.vertexArray);
    // Clears the cache when the deleted array was the bound one, so the next bindArray binds
    // again.
    if (mesh.vertexArray == gl.boundArray)
        gl.boundArray = 0;
}

// The texture's name may soon belong to another texture: meshes drawing
// from it go, and their layouts' next draws build them again from the images
// stored then.
void GLESDrawer::dropTextMeshesOn(unsigned int texture) {
    // Deletes each mesh that has at least one batch drawing from the texture; meshes on other
    // textures stay.
    for (auto it = textMeshes.begin(); it != textMeshes.end();) {
        const std::vector<TextBatch>& batches = it->second.batches;
        const bool uses = std::any_of(batches.begin(), batches.end(),
                                      [texture](const TextBatch& batch) { return batch.texture == texture; });
        if (uses) {
            deleteTextMesh(it->second);
            it = textMeshes.erase(it);
        } else {
            ++it;
        }
    }
}

// Builds one vertex array per layout holding a batch per texture, so a draw binds each texture
// once. Glyphs whose image is not stored are left out.
void GLESDrawer::buildTextMesh(const TextLayout& layout) {
    // Glyphs grouped by texture (ascending), in layout order within a group.
    std::map<unsigned int, std::vector<std::pair<const LayoutGlyph*, const GLESDrawerImage*>>> groups;
    for (const LayoutGlyph& glyph : layout) {
        const GLESDrawerImage* image = findImage(glyph.imageName);
        if (image)
            groups[image->texture].push_back({&glyph, image});
    }

    // The old mesh goes before the emptiness check, so a layout with nothing to draw ends up with
    // no mesh at all. drawText then tries to build it again on each call.
    auto old = textMeshes.find(&layout);
    if (old != textMeshes.end()) {
        deleteTextMesh(old->second);
        textMeshes.erase(old);
    }
    if (groups.empty())
        return;  // nothing to draw: no mesh

    TextMesh mesh;
    std::vector<float> vertices;
    for (const auto& group : groups) {
        TextBatch batch;
        batch.texture = group.first;
        // Each vertex is four floats. For example, after a first group of 2 glyphs (12 vertices),
        // the next batch starts at vertex 12.
        batch.firstVertex = int(vertices.size() / 4);
        for (const auto& entry : group.second) {
            const float x0 = entry.first->x, y0 = entry.first->y;
            const DrawerImage& im = *entry.second;
            const float x1 = x0 + im.width, y1 = y0 + im.height;
            const float u0 = im.u, v0 = im.v, u1 = im.u + im.du, v1 = im.v + im.dv;
            // TL, TL, BL, TR, BR, BR: the doubled corners join the quads of a
            // strip with degenerate triangles.
            vertices.insert(vertices.end(), {x0, y0, u0, v0, x0, y0, u0, v0, x0, y1, u0, v1,
                                             x1, y0, u1, v0, x1, y1, u1, v1, x1, y1, u1, v1});
        }
        // Six vertices per glyph, so a group of 3 glyphs gives 18.
        batch.vertexCount = int(vertices.size() / 4) - batch.firstVertex;
        mesh.batches.push_back(batch);
    }

    makeQuadArray(vertices, GL_STATIC_DRAW, mesh.vertexArray, mesh.vertexBuffer);
    // Keyed by the layout's address, so only the same TextLayout object finds this mesh again.
    textMeshes[&layout] = mesh;
}

void GLESDrawer::drawTextMesh(TextMesh& mesh, const TwoFloats& p, float s, const ThreeFloats& colour,
                              float alpha) {
    // Without a program nothing is drawn and the age is not reset, so the mesh can age out.
    if (!hasProgram()) return;
    modelView.push();
    modelView.translate(p.x, p.y, 0.0f);
    // Scale 1 skips the multiplication. Meshes are built at scale 1, so any scale comes from the
    // model-view here.
    if (s != 1.0f)
        modelView.scale(s, s, 1.0f);
    giveModelView();
    bindArray(mesh.vertexArray);
    giveColour(colour, alpha);
    for (const TextBatch& batch : mesh.batches) {
        bindSampledTexture(batch.texture);
        drawStrip(batch.firstVertex, batch.vertexCount);
    }
    modelView.pop();
    // The pop restores the caller's model-view, and it is handed to the program again before the
    // next draw.
    giveModelView();
    uploadGiven();
    // Resets the age so ageTextMeshes keeps the mesh.
    mesh.age = 0;
}

void GLESDrawer::ageTextMeshes() {
    for (auto it = textMeshes.begin(); it != textMeshes.end();) {
        // The age grows by one per call. A mesh goes on the 1801st call without a draw in between.
        if (++it->second.age > maxTextMeshAge) {
            deleteTextMesh(it->second);
            it = textMeshes.erase(it);
        } else {
            ++it;
        }
    }
}

const GLESDrawer::TextMesh* GLESDrawer::getTextMesh(const TextLayout& layout) const {
    auto found = textMeshes.find(&layout);
    return found == textMeshes.end() ? nullptr : &found->second;
}

// [SECTION] Drawing text

void GLESDrawer::drawText(const std::wstring& text, const std::wstring& fontName, TextLayout& layout,
                          const TwoFloats& position, float maxWidth, int alignment, float scale,
                          const ThreeFloats& colour, float alpha) {
    auto font = fonts.find(fontName);
    if (font == fonts.end())
        return;
    // An empty layout is laid out at scale 1 so its mesh serves any scale. A layout already filled
    // keeps its glyphs: text and maxWidth are not read again.
    if (layout.empty()) {
        layout.layout(text, font->second.glyphs, maxWidth, 1.0f, alignment, fontName, this);
        buildTextMesh(layout);
    } else if (!textMeshes.count(&layout)) {
        // The mesh is gone (aged out or dropped with a texture), so it is rebuilt from the
        // existing layout.
        buildTextMesh(layout);
    }
    auto mesh = textMeshes.find(&layout);
    if (mesh != textMeshes.end())
        drawTextMesh(mesh->second, position, scale, colour, alpha);
}

void GLESDrawer::drawText(const std::wstring& text, const std::wstring& fontName, const TwoFloats& position,
                          float maxWidth, int alignment, float scale, const ThreeFloats& colour,
                          float alpha) {
    auto font = fonts.find(fontName);
    if (font == fonts.end())
        return;
    // Laid out at the given scale, so glyph positions are already scaled. Each glyph then goes
    // through drawImage with no mesh kept.
    scratchLayout.layout(text, font->second.glyphs, maxWidth, scale, alignment, fontName, this);
    for (const LayoutGlyph& glyph : scratchLayout)
        drawImage(glyph.imageName, TwoFloats{position.x + glyph.x, position.y + glyph.y}, TwoFloats{scale, scale},
                  colour, alpha);
}
