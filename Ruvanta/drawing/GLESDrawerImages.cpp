// GLESDrawer: textures, single images, atlases and their release.
#include <GL/glew.h>

#include "drawing/GLESDrawer.h"
#include "helper/DebugFile.h"

// [SECTION] Quads

void GLESDrawer::appendQuad(const DrawerImage& image, std::vector<float>& out) {
    // Appends one quad of four vertices, each four floats (x, y, u, v), in the order top-left,
    // bottom-left, top-right, bottom-right, so a four-vertex triangle strip covers it. The quad
    // sits at the origin and is the image's own size. For example, a 32 by 16 image with u 0.5, v
    // 0, du 0.25 and dv 0.125 ends with the vertex (32, 16, 0.75, 0.125).
    const float x1 = image.width, y1 = image.height;
    const float u0 = image.u, v0 = image.v, u1 = image.u + image.du, v1 = image.v + image.dv;
    out.insert(out.end(), {0.0f, 0.0f, u0, v0, 0.0f, y1, u0, v1, x1, 0.0f, u1, v0, x1, y1, u1, v1});
}

// Creates a new vertex array and buffer, uploads the vertices with the given usage, and describes
// the layout appendQuad and buildTextMesh write. The stride is 16 bytes (four floats). Position is
// at offset 0 and texture coordinates at offset 8, which is the third float.
void GLESDrawer::makeQuadArray(const std::vector<float>& vertices, unsigned int usage, GLuint& array,
                               GLuint& buffer) {
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 usage);
    glEnableVertexAttribArray(positionAttribute);
    glEnableVertexAttribArray(texCoordAttribute);
    glVertexAttribPointer(positionAttribute, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glBindVertexArray(0);
    // The vertex array was just unbound, so the cache is set to match; a stale value could make a
    // later bind be skipped while nothing is actually bound.
    gl.boundArray = 0;
}

// Gives a single image its own quad and stores it under the name. When the name is taken, the
// stored record wins and the objects just made are deleted. The texture is deleted too only when
// ownTexture says the record owns it, so a glyph never deletes its font's atlas.
void GLESDrawer::storeWithQuad(const std::wstring& name, GLESDrawerImage& record, unsigned int usage,
                               bool ownTexture) {
    std::vector<float> quad;
    appendQuad(record, quad);
    makeQuadArray(quad, usage, record.vertexArray, record.vertexBuffer);
    if (images.emplace(name, record).second) return;
    if (ownTexture) glDeleteTextures(1, &record.texture);
    glDeleteBuffers(1, &record.vertexBuffer);
    glDeleteVertexArrays(1, &record.vertexArray);
}

// [SECTION] Loads
// Deliberate siblings of GLImmediateDrawer's loads, sharing the upload; what
// differs is the quads made for drawing (and the refusal's wording).

void GLESDrawer::loadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name) {
    GLESDrawerImage record;
    if (!uploadSingleImage(pixels, width, height, name, linearFiltering, L"GLESDrawer", L": Could not load image ",
                           record))
        return;
    // Clears the cache so the next draw binds its texture again, rather than trusting a binding
    // the upload could have changed.
    gl.boundTexture = 0;
    storeWithQuad(name, record, GL_STATIC_DRAW, true);
    RVT_LOG(L"GLESDrawer: Single image " << name << L" loaded.");
}

void GLESDrawer::loadTextureAtlas(unsigned char* pixels, int width, int height, TextureAtlas* atlas) {
    UploadedAtlas uploaded;
    if (!uploadAtlas(pixels, width, height, atlas, linearFiltering, L"GLESDrawer", L": Could not load image << ",
                     uploaded))
        return;
    gl.boundTexture = 0;
    // All regions' quads in one buffer, region k from vertex 4 k.
    std::vector<float> quads;
    // Sixteen floats per region, matching what appendQuad adds.
    quads.reserve(uploaded.regions.size() * 16);
    for (const DrawerImage& region : uploaded.regions) appendQuad(region, quads);
    GLuint array = 0, buffer = 0;
    makeQuadArray(quads, GL_STATIC_DRAW, array, buffer);

    // All regions share one vertex array and buffer and differ only in firstVertex. Region 3, for
    // example, starts at vertex 12, which is float 48.
    bool anyStored = false;
    for (size_t k = 0; k < uploaded.regions.size(); ++k) {
        GLESDrawerImage record;
        static_cast<DrawerImage&>(record) = uploaded.regions[k];
        record.vertexArray = array;
        record.vertexBuffer = buffer;
        record.firstVertex = static_cast<int>(4 * k);
        // Region names come from atlas->regions at the same index. A duplicate name keeps the
        // earlier record, and that region's quad stays in the buffer unused.
        anyStored |= images.emplace(atlas->regions[k].imageName, record).second;
    }
    // When at least one record was stored, the shared texture, array and buffer stay alive for it.
    // Here none was, so they go.
    if (!anyStored) {
        // Every name was taken (or the atlas had no region): nothing uses these.
        glDeleteTextures(1, &uploaded.texture);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &array);
    }
    RVT_LOG(L"GLESDrawer: TextureAtlas image " << uploaded.name << L" loaded.");
}

// [SECTION] Release and lookup

// GLImmediateDrawer's releaseImage is a deliberate sibling; this one also
// deletes each record's quad and the text meshes drawn from the texture.
void GLESDrawer::releaseImage(const std::wstring& name) {
    RVT_LOG(L"GLESDrawer: Releasing image " << name);
    auto found = images.find(name);
    if (found == images.end()) {
        RVT_LOG(L"GLESDrawer: Could not find image " << name << L" to release.");
        return;
    }
    // Copied before the erase, because found becomes invalid once it is erased.
    const GLuint texture = found->second.texture;
    // Atlas regions share one array and buffer, so the same names can be deleted more than once
    // here. The bound-array cache is cleared only for a non-zero array that was bound.
    auto forget = [this](const GLESDrawerImage& record) {
        glDeleteBuffers(1, &record.vertexBuffer);
        glDeleteVertexArrays(1, &record.vertexArray);
        if (record.vertexArray != 0 && record.vertexArray == gl.boundArray) gl.boundArray = 0;
    };
    glDeleteTextures(1, &texture);
    forget(found->second);
    images.erase(found);
    // Every other record on the same texture goes as well, such as the other regions of an atlas
    // or glyphs on a font atlas. Releasing any one of them releases them all.
    for (auto it = images.begin(); it != images.end();) {
        if (it->second.texture == texture) {
            forget(it->second);
            it = images.erase(it);
        } else {
            ++it;
        }
    }
    if (texture == gl.boundTexture) gl.boundTexture = 0;
    // Text meshes built from this texture would otherwise keep drawing from a deleted texture
    // name.
    dropTextMeshesOn(texture);
    RVT_LOG(L"GLESDrawer: Image " << name << L" released.");
}

DrawerImage* GLESDrawer::getImage(const std::wstring& name) { return findImage(name); }

GLESDrawerImage* GLESDrawer::findImage(const std::wstring& name) {
    auto found = images.find(name);
    return found == images.end() ? nullptr : &found->second;
}

GLESDrawerImage* GLESDrawer::findLineImage(const std::wstring& name) {
    GLESDrawerImage* image = findImage(name);
    // Falls back to the default line sprite, and is still null when that was never loaded.
    return image ? image : findImage(L"-default-line-");
}
