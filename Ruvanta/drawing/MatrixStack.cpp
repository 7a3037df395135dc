/*
 * Keeps a current 4 x 4 matrix and changes it in place. translate, scale and rotate each build
 * their factor in operand, then call multiplyCurrent, which copies current into scratch and writes
 * scratch x operand back into current. operand and scratch are overwritten by each of these calls
 * and hold nothing between them. push and pop copy current into and out of the saved deque.
 */
#include "drawing/MatrixStack.h"

#include <cmath>
#include <cstring>

MatrixStack::MatrixStack() {
    setIdentity(current);
    setIdentity(operand);
    setIdentity(scratch);
}

void MatrixStack::setIdentity(float* m) {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void MatrixStack::loadIdentity() { setIdentity(current); }

void MatrixStack::setOrtho(float l, float r, float b, float t) {
    for (int i = 0; i < 16; ++i) current[i] = 0.0f;
    // An empty range (a viewport of no size) has no projection: its axis
    // collapses onto 0 rather than dividing by zero.
    if (r != l) {
        // Example: setOrtho(0, 800, 600, 0) gives element 0 = 2 / 800 = 0.0025 and element 3 = -1,
        // so x 0 maps to -1 and x 800 maps to 1.
        current[0] = 2.0f / (r - l);
        current[3] = -(r + l) / (r - l);
    }
    if (t != b) {
        // With bottom 600 and top 0, element 5 = -1 / 300 and element 7 = 1, so y 0 maps to 1 and
        // y 600 maps to -1, which flips the y axis.
        current[5] = 2.0f / (t - b);
        current[7] = -(t + b) / (t - b);
    }
    current[10] = 1.0f;
    current[15] = 1.0f;
}

void MatrixStack::multiplyCurrent() {
    // The loop below reads and writes current, so this copy keeps the left factor intact while its
    // elements are overwritten.
    std::memcpy(scratch, current, sizeof(current));
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += scratch[k * 4 + row] * operand[col * 4 + k];
            current[col * 4 + row] = sum;
        }
    }
}

void MatrixStack::translate(float x, float y, float z) {
    setIdentity(operand);
    operand[12] = x;
    operand[13] = y;
    operand[14] = z;
    multiplyCurrent();
}

void MatrixStack::scale(float x, float y, float z) {
    setIdentity(operand);
    operand[0] = x;
    operand[5] = y;
    operand[10] = z;
    multiplyCurrent();
}

void MatrixStack::rotate(float angle, float x, float y, float z) {
    float n = std::sqrt(x * x + y * y + z * z);
    if (n == 0.0f) {
        x = 0.0f;
        y = 0.0f;
        z = 1.0f;
    } else if (n != 1.0f) {
        x /= n;
        y /= n;
        z /= n;
    }
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    float* o = operand;
    o[0] = c + t * x * x;
    o[1] = t * x * y - s * z;
    o[2] = t * x * z + s * y;
    o[3] = 0.0f;
    o[4] = t * x * y + s * z;
    o[5] = c + t * y * y;
    o[6] = t * y * z - s * x;
    o[7] = 0.0f;
    o[8] = t * x * z - s * y;
    o[9] = t * y * z + s * x;
    o[10] = c + t * z * z;
    o[11] = 0.0f;
    o[12] = o[13] = o[14] = 0.0f;
    o[15] = 1.0f;
    multiplyCurrent();
}

void MatrixStack::push() {
    saved.emplace_back();
    std::memcpy(saved.back().m, current, sizeof(current));
}

void MatrixStack::pop() {
    if (saved.empty()) {
        setIdentity(current);
        return;
    }
    std::memcpy(current, saved.back().m, sizeof(current));
    saved.pop_back();
}

void MatrixStack::clear() { saved.clear(); }
