// GLESDrawer: textures, single images, atlases and their release.
#include <GL/glew.h>

#include "drawing/GLESDrawer.h"
#include "helper/DebugFile.h"

namespace {

// The quad of an image record: top-left, bottom-left, top-right,
// bottom-right, each x, y, u, v.
void appendQuad(const DrawerImage& image, std::vector<float>& out) {
    const float x1 = image.width, y1 = image.height;
    const float u0 = image.u, v0 = image.v, u1 = image.u + image.du, v1 = image.v + image.dv;
    out.insert(out.end(), {0.0f, 0.0f, u0, v0, 0.0f, y1, u0, v1, x1, 0.0f, u1, v0, x1, y1, u1, v1});
}

// Makes a vertex array over a new buffer holding the quads.
void makeQuadArray(const std::vector<float>& quads, int positionAttribute, int texCoordAttribute,
                   GLuint& array, GLuint& buffer) {
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(float)), quads.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(positionAttribute);
    glEnableVertexAttribArray(texCoordAttribute);
    glVertexAttribPointer(positionAttribute, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glBindVertexArray(0);
}

}  // namespace

// [SECTION] Texture upload

unsigned int GLESDrawer::uploadTexture(unsigned char* pixels, int w, int h, float& du, float& dv, int& tw, int& th) {
    TextureFit fit;
    const unsigned int texture = uploadImage(pixels, w, h, linearFiltering, L"GLESDrawer", fit);
    gl.boundTexture = 0;
    tw = fit.width;
    th = fit.height;
    du = fit.du;
    dv = fit.dv;
    return texture;
}

// [SECTION] Loads

void GLESDrawer::loadSingleImage(unsigned char* pixels, int width, int height, const std::wstring& name) {
    RVT_LOG(L"GLESDrawer: Loading single image: " << name);
    if (!pixels || width < 1 || height < 1) {
        delete[] pixels;
        RVT_LOG(L"GLESDrawer: Could not load image " << name << L" No data passed in!");
        return;
    }
    GLESDrawerImage record;
    int textureWidth = 0, textureHeight = 0;
    record.texture = uploadTexture(pixels, width, height, record.du, record.dv, textureWidth, textureHeight);
    record.width = static_cast<float>(width);
    record.height = static_cast<float>(height);

    std::vector<float> quad;
    appendQuad(record, quad);
    makeQuadArray(quad, positionAttribute, texCoordAttribute, record.vertexArray, record.vertexBuffer);
    gl.boundArray = 0;

    if (!images.emplace(name, record).second) {
        // The name keeps its first image; drop what this load made.
        glDeleteTextures(1, &record.texture);
        glDeleteBuffers(1, &record.vertexBuffer);
        glDeleteVertexArrays(1, &record.vertexArray);
    }
    RVT_LOG(L"GLESDrawer: Single image " << name << L" loaded.");
}

void GLESDrawer::loadTextureAtlas(unsigned char* pixels, int width, int height, TextureAtlas* atlas) {
    const int regionCount = atlas && atlas->regions ? atlas->regionCount : 0;
    const std::wstring atlasName = regionCount > 0 ? atlas->regions[0].atlasName : std::wstring();
    RVT_LOG(L"GLESDrawer: Loading texture atlas: " << atlasName);
    RVT_LOG(L"GLESDrawer: Atlas num images: " << (atlas ? atlas->regionCount : 0));
    RVT_LOG(L"GLESDrawer: Atlas dimensions: " << width << L"x" << height);
    if (!pixels || width < 1 || height < 1) {
        delete[] pixels;
        RVT_LOG(L"GLESDrawer: Could not load image << " << atlasName << L" No data passed in!");
        return;
    }
    float atlasDu = 1.0f, atlasDv = 1.0f;
    int textureWidth = 0, textureHeight = 0;
    const GLuint texture = uploadTexture(pixels, width, height, atlasDu, atlasDv, textureWidth, textureHeight);

    std::vector<GLESDrawerImage> records(static_cast<size_t>(regionCount));
    std::vector<float> quads;
    quads.reserve(records.size() * 16);
    for (int k = 0; k < regionCount; ++k) {
        const TextureAtlas::Region& region = atlas->regions[k];
        GLESDrawerImage& record = records[static_cast<size_t>(k)];
        static_cast<DrawerImage&>(record) = regionImage(region, atlasDu, atlasDv, textureWidth, textureHeight, texture);
        record.firstVertex = 4 * k;
        appendQuad(record, quads);
    }
    GLuint array = 0, buffer = 0;
    makeQuadArray(quads, positionAttribute, texCoordAttribute, array, buffer);
    gl.boundArray = 0;

    bool anyStored = false;
    for (int k = 0; k < regionCount; ++k) {
        GLESDrawerImage& record = records[static_cast<size_t>(k)];
        record.vertexArray = array;
        record.vertexBuffer = buffer;
        anyStored |= images.emplace(atlas->regions[k].imageName, record).second;
    }
    if (!anyStored) {
        // Every name was taken (or the atlas had no region): nothing uses these.
        glDeleteTextures(1, &texture);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &array);
    }
    RVT_LOG(L"GLESDrawer: TextureAtlas image " << atlasName << L" loaded.");
}

// [SECTION] Release and lookup

void GLESDrawer::releaseImage(const std::wstring& name) {
    RVT_LOG(L"GLESDrawer: Releasing image " << name);
    auto found = images.find(name);
    if (found == images.end()) {
        RVT_LOG(L"GLESDrawer: Could not find image " << name << L" to release.");
        return;
    }
    const GLuint texture = found->second.texture;
    auto forget = [this](const GLESDrawerImage& record) {
        glDeleteBuffers(1, &record.vertexBuffer);
        glDeleteVertexArrays(1, &record.vertexArray);
        if (record.vertexArray != 0 && record.vertexArray == gl.boundArray) gl.boundArray = 0;
    };
    glDeleteTextures(1, &texture);
    forget(found->second);
    images.erase(found);
    for (auto it = images.begin(); it != images.end();) {
        if (it->second.texture == texture) {
            forget(it->second);
            it = images.erase(it);
        } else {
            ++it;
        }
    }
    if (texture == gl.boundTexture) gl.boundTexture = 0;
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
    return image ? image : findImage(L"-default-line-");
}
