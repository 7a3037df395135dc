/*
 * Checks MatrixStack's arithmetic with no GL involved. Each test applies push, pop, translate,
 * scale, rotate, setOrtho or clear and then reads the sixteen floats from get(). apply reads them
 * column-major, as a transform acting on a column vector. applyOnRight multiplies a row vector
 * from the left, the way the projection is applied. The setOrtho expectations hold only under that
 * second reading.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/MatrixStack.h"

namespace {

const float pi = 3.14159265358979f;

struct Vec {
    float x, y, z;
};

// Column-major matrix times the column vector (x, y, z, 1).
Vec apply(const MatrixStack& m, float x, float y, float z) {
    const float* e = m.get();
    return {e[0] * x + e[4] * y + e[8] * z + e[12], e[1] * x + e[5] * y + e[9] * z + e[13],
            e[2] * x + e[6] * y + e[10] * z + e[14]};
}

// The row vector (x, y, 0, 1) times the matrix, as the shaders apply the projection.
Vec applyOnRight(const MatrixStack& m, float x, float y) {
    const float* e = m.get();
    return {x * e[0] + y * e[1] + e[3], x * e[4] + y * e[5] + e[7], 0.0f};
}

bool isIdentity(const MatrixStack& m) {
    for (int i = 0; i < 16; ++i)
        if (m.get()[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
    return true;
}

TEST(MatrixStack, StartsAsIdentityAndPopWithNothingSavedGivesIdentity) {
    MatrixStack m;
    EXPECT_TRUE(isIdentity(m));
    // Popping with nothing saved must still give identity.
    m.pop();
    EXPECT_TRUE(isIdentity(m));
    m.translate(3, 4, 0);
    // Popping with nothing saved also discards the current matrix's translation, not only saved
    // state.
    m.pop();
    EXPECT_TRUE(isIdentity(m));
}

TEST(MatrixStack, PushAndPopRestoreTheSavedMatrixLastInFirstOut) {
    MatrixStack m;
    m.scale(2, 2, 1);
    m.push();
    m.translate(5, 6, 0);
    m.push();
    m.rotate(1.0f, 0, 0, 1);
    m.pop();
    // The rotation was popped, leaving scale then translate. The translate acts first: (1+5, 1+6)
    // scaled by 2 gives (12, 14).
    Vec p = apply(m, 1, 1, 0);
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 14.0f);
    m.pop();
    p = apply(m, 1, 1, 0);
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_EQ(m.savedCount(), 0u);
}

TEST(MatrixStack, NewOperationsActFirstOnTheVertex) {
    MatrixStack m;
    m.translate(10, 0, 0);
    m.scale(2, 2, 1);
    // The later scale acts first on the vertex: 1*2 = 2, then +10 gives 12.
    Vec p = apply(m, 1, 0, 0);
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    // A translation sits in elements 12 to 14.
    MatrixStack t;
    t.translate(1, 2, 3);
    EXPECT_EQ(t.get()[12], 1.0f);
    EXPECT_EQ(t.get()[13], 2.0f);
    EXPECT_EQ(t.get()[14], 3.0f);
}

TEST(MatrixStack, RotationTurnsXTowardsMinusYAndNormalisesTheAxis) {
    for (float axisZ : {1.0f, 2.0f, 0.0f}) {
        MatrixStack m;
        // The unit, doubled and zero z axes must all give the same quarter turn here.
        m.rotate(pi / 2, 0, 0, axisZ);
        Vec p = apply(m, 1, 0, 0);
        EXPECT_NEAR(p.x, 0.0f, 1e-6f) << axisZ;
        EXPECT_NEAR(p.y, -1.0f, 1e-6f) << axisZ;
        EXPECT_NEAR(p.z, 0.0f, 1e-6f) << axisZ;
    }
    // About the x axis: y goes to -z.
    MatrixStack x;
    x.rotate(pi / 2, 3, 0, 0);
    Vec p = apply(x, 0, 1, 0);
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, -1.0f, 1e-6f);
}

TEST(MatrixStack, SetOrthoReplacesTheCurrentMatrixAndKeepsTheSavedOnes) {
    MatrixStack m;
    m.push();
    m.translate(100, 100, 0);
    m.setOrtho(0, 1280, 720, 0);
    EXPECT_EQ(m.savedCount(), 1u);
    // Element 0 is 2/(r-l) = 2/1280 = 0.0015625 and element 3 is -(r+l)/(r-l) = -1. Element 5 is
    // 2/(t-b) = -2/720 and element 7 is -(t+b)/(t-b) = 1. The offsets sit in elements 3 and 7, not
    // 12 to 14, and the earlier translation is gone.
    EXPECT_FLOAT_EQ(m.get()[0], 0.0015625f);
    EXPECT_FLOAT_EQ(m.get()[3], -1.0f);
    EXPECT_FLOAT_EQ(m.get()[5], -2.0f / 720.0f);
    EXPECT_FLOAT_EQ(m.get()[7], 1.0f);
    EXPECT_FLOAT_EQ(m.get()[10], 1.0f);
    EXPECT_FLOAT_EQ(m.get()[12], 0.0f);
    // 640*0.0015625 - 1 = 0 and 360*(-2/720) + 1 = 0: the centre of the area maps to the origin.
    Vec centre = applyOnRight(m, 640, 360);
    EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
    Vec corner = applyOnRight(m, 1280, 720);
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, -1.0f, 1e-6f);
    Vec origin = applyOnRight(m, 0, 0);
    EXPECT_NEAR(origin.x, -1.0f, 1e-6f);
    EXPECT_NEAR(origin.y, 1.0f, 1e-6f);
}

// A viewport of no size asks for an empty range: no division by zero, and
// the empty axis maps everything to 0 while the other one is still projected.
TEST(MatrixStack, SetOrthoOfAnEmptyRangeStaysFinite) {
    struct Case {
        float l, r, b, t;
    } cases[] = {{0, 0, 0, 0}, {0, 0, 720, 0}, {0, 1280, 5, 5}};
    for (const Case& c : cases) {
        MatrixStack m;
        m.setOrtho(c.l, c.r, c.b, c.t);
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m.get()[i])) << c.r << " " << c.b << " element " << i;
        // The scale element must be exactly zero when, and only when, that axis's range is empty.
        EXPECT_EQ(m.get()[0] == 0.0f, c.r == c.l);
        EXPECT_EQ(m.get()[5] == 0.0f, c.t == c.b);
    }
    MatrixStack m;
    m.setOrtho(0, 1280, 5, 5);
    // With t equal to b, both y elements are 0, so any y maps to exactly 0 while x is still
    // projected.
    Vec corner = applyOnRight(m, 1280, 720);
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_EQ(corner.y, 0.0f);
}

TEST(MatrixStack, ClearDropsTheSavedMatricesOnly) {
    MatrixStack m;
    m.push();
    m.push();
    m.translate(7, 0, 0);
    m.clear();
    EXPECT_EQ(m.savedCount(), 0u);
    // clear keeps the current matrix, including its translation.
    EXPECT_EQ(m.get()[12], 7.0f);
    m.pop();
    // No saved matrices remain after clear, so pop falls back to identity.
    EXPECT_TRUE(isIdentity(m));
}

TEST(MatrixStack, ScaleWithZeroZLosesDepthOnly) {
    MatrixStack m;
    m.scale(1, 8, 0);
    // A zero z scale zeroes element 10 only: x and y are still scaled, but every z becomes 0.
    EXPECT_EQ(m.get()[10], 0.0f);
    Vec p = apply(m, 1, 1, 5);
    EXPECT_FLOAT_EQ(p.y, 8.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
}

}  // namespace
