// What only the shader renderer does with text, on a real OpenGL context
// (Xvfb): a font's second atlas texture, text meshes and their batches and
// ageing. What both renderers do alike is in RendererTextTests.cpp.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "TextFixture.h"

namespace {

const ThreeFloats white(1, 1, 1);

class GLESDrawerText : public vqtest::TextFixture<GLESDrawer> {};

}  // namespace

// [SECTION] Missing glyphs

TEST_F(GLESDrawerText, MissingGlyphsFillTheAtlasTextureThenGoIntoANewOne) {
    // 8 points: a small atlas that a few dozen more glyphs fill.
    drawer->loadFont(L"BoxFont", 8.0f, L"Tiny");
    const DrawerFont* font = drawer->getFont(L"Tiny");
    ASSERT_NE(nullptr, font);
    const unsigned int first = font->currentTexture;

    vqtest::LogWatch log;
    begin();
    // Letters outside the set until the atlas is full and a second texture
    // begins (the box face draws its .notdef box for each).
    std::wstring many;
    for (wchar_t c = 0x00E0; c < 0x0800; ++c) many += c;
    for (std::size_t i = 0; i < many.size() && font->textures.size() < 2; ++i)
        drawer->drawText(many.substr(i, 1), L"Tiny", TwoFloats(10, 20), 600, 0, 1.0f, white, 1.0f);
    ASSERT_EQ(2u, font->textures.size());
    const std::string logged = vqfont::takeLog(log);
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: Need new atlas to accommodate missing glyph."));
    EXPECT_NE(std::string::npos, logged.find("GLESDrawer: New atlas initialised."));
    const unsigned int second = font->currentTexture;
    EXPECT_NE(first, second);
    EXPECT_EQ(font->textures[1], second);
    int side = 0;
    texels(second, side);
    EXPECT_EQ(font->atlas->getAtlasSize(), side);

    // A text of old and new glyphs: two batches, six vertices per glyph each.
    wchar_t newest = 0;
    for (const auto& entry : font->glyphs)
        if (drawer->getImage(entry.second.imageName)->texture == second) newest = entry.first;
    ASSERT_NE(0, newest);
    TextLayout layout;
    std::wstring text = L"AB";
    text += newest;
    begin();
    drawer->drawText(text, L"Tiny", layout, TwoFloats(10, 50), 600, 0, 1.0f, white, 1.0f);
    const GLESDrawer::TextMesh* mesh = drawer->getTextMesh(layout);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(2u, mesh->batches.size());
    EXPECT_EQ(std::min(first, second), mesh->batches[0].texture);
    EXPECT_EQ(std::max(first, second), mesh->batches[1].texture);
    const GLESDrawer::TextBatch& oldBatch = mesh->batches[0].texture == first ? mesh->batches[0] : mesh->batches[1];
    const GLESDrawer::TextBatch& newBatch = mesh->batches[0].texture == first ? mesh->batches[1] : mesh->batches[0];
    EXPECT_EQ(12, oldBatch.vertexCount);
    EXPECT_EQ(6, newBatch.vertexCount);
    EXPECT_EQ(0, mesh->batches[0].firstVertex);
    EXPECT_EQ(mesh->batches[0].vertexCount, mesh->batches[1].firstVertex);
}

// [SECTION] Text meshes

TEST_F(GLESDrawerText, AKeptLayoutIsOneBatchAgedOutAfter1801FramesAndRebuiltWithoutNewLayout) {
    drawer->loadFont(L"BoxFont", 50.0f, L"TimeFont");
    TextLayout layout;
    begin();
    drawer->drawText(L"Hello there", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    ASSERT_EQ(11u, layout.size());
    const GLESDrawer::TextMesh* mesh = drawer->getTextMesh(layout);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(1u, mesh->batches.size());
    EXPECT_EQ(66, mesh->batches[0].vertexCount);
    // The vertices: TL, TL, BL, TR, BR, BR of the first glyph.
    std::vector<float> v(24);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 24 * sizeof(float), v.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const DrawerImage* h = drawer->getImage(L"TimeFontH");
    const float x0 = layout[0].x, y0 = layout[0].y;
    const float expected[24] = {x0, y0, h->u, h->v, x0, y0, h->u, h->v, x0, y0 + h->height, h->u, h->v + h->dv,
                                x0 + h->width, y0, h->u + h->du, h->v, x0 + h->width, y0 + h->height,
                                h->u + h->du, h->v + h->dv, x0 + h->width, y0 + h->height, h->u + h->du,
                                h->v + h->dv};
    for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(expected[i], v[std::size_t(i)]) << i;
    drawer->endFrame();

    for (int frame = 1; frame < 1800; ++frame) drawer->endFrame();
    EXPECT_NE(nullptr, drawer->getTextMesh(layout)) << "1800 undrawn frames keep it";
    drawer->endFrame();
    EXPECT_EQ(nullptr, drawer->getTextMesh(layout)) << "the 1801st removes it";

    // Drawn again: rebuilt from the kept layout; the text argument is not read.
    begin();
    drawer->drawText(L"Other", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    ASSERT_EQ(11u, layout.size());
    EXPECT_EQ(L'H', layout[0].character);
    mesh = drawer->getTextMesh(layout);
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(66, mesh->batches[0].vertexCount);

    // A mesh drawn every frame never ages out.
    for (int frame = 0; frame < 2000; ++frame) {
        drawer->drawText(L"", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
        drawer->endFrame();
    }
    EXPECT_EQ(mesh, drawer->getTextMesh(layout));
    // An emptied layout is laid out again and its mesh replaced.
    layout.clear();
    begin();
    drawer->drawText(L"Hi", L"TimeFont", layout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    EXPECT_EQ(12, drawer->getTextMesh(layout)->batches[0].vertexCount);
}

// A released font's texture name is free for the next texture made: the
// meshes drawn from it must go with it, or a kept layout draws another
// font's pixels once its own font is loaded again.
TEST_F(GLESDrawerText, AReleasedFontTakesItsTextMeshesAlong) {
    drawer->loadFont(L"BoxFont", 64.0f, L"TimeFont");
    drawer->loadFont(L"BoxFont", 50.0f, L"Keep");
    TextLayout timeLayout, keepLayout;
    begin();
    drawer->drawText(L"Hello", L"TimeFont", timeLayout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    drawer->drawText(L"Hello", L"Keep", keepLayout, TwoFloats(10, 200), 600, 0, 1.0f, white, 1.0f);
    ASSERT_NE(nullptr, drawer->getTextMesh(timeLayout));
    const GLESDrawer::TextMesh* kept = drawer->getTextMesh(keepLayout);
    ASSERT_NE(nullptr, kept);

    drawer->releaseFont(L"TimeFont");
    EXPECT_EQ(nullptr, drawer->getTextMesh(timeLayout));
    EXPECT_EQ(kept, drawer->getTextMesh(keepLayout)) << "other fonts' meshes stay";

    // Another font takes the freed name, then TimeFont comes back.
    drawer->loadFont(L"BoxFont", 32.0f, L"Other");
    drawer->loadFont(L"BoxFont", 64.0f, L"TimeFont");
    begin();
    drawer->drawText(L"", L"TimeFont", timeLayout, TwoFloats(10, 100), 600, 0, 1.0f, white, 1.0f);
    const GLESDrawer::TextMesh* mesh = drawer->getTextMesh(timeLayout);
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(1u, mesh->batches.size());
    EXPECT_EQ(drawer->getImage(L"TimeFontH")->texture, mesh->batches[0].texture);
    EXPECT_NE(drawer->getImage(L"OtherH")->texture, mesh->batches[0].texture);
}

// Like every other drawing operation, a kept text draws nothing while no
// program is in use: the fixed-function pipeline would draw its raw quads
// (which happen to show nothing here, so the primitives are counted).
TEST_F(GLESDrawerText, AKeptTextDrawsNothingWithoutAProgram) {
    drawer->loadFont(L"BoxFont", 64.0f, L"TimeFont");
    TextLayout layout;
    GLuint query = 0;
    glGenQueries(1, &query);
    auto primitivesOfText = [&] {
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        drawer->drawText(L"Hello", L"TimeFont", layout, TwoFloats(0, 0), 600, 0, 1.0f, white, 1.0f);
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint count = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        return count;
    };
    begin();
    EXPECT_GT(primitivesOfText(), 0u) << "drawn with the program";
    ASSERT_NE(nullptr, drawer->getTextMesh(layout));

    begin();
    drawer->useShader(L"NotLoaded");
    EXPECT_EQ(primitivesOfText(), 0u);
    std::vector<int> px = grab();
    EXPECT_EQ(0, *std::max_element(px.begin(), px.end()));
    glDeleteQueries(1, &query);
}
