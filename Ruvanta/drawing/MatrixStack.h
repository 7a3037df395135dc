#pragma once
// A 4 x 4 float matrix in OpenGL's column-major order (element = column * 4 +
// row) with a stack of saved copies. Operations multiply onto the right of
// the current matrix, so the newest one acts first on a vertex, as OpenGL's
// fixed-function calls do. Makes no OpenGL call; main thread only.

#include <cstddef>
#include <deque>

class MatrixStack {
public:
    MatrixStack();

    // Replaces the current matrix with an orthographic projection stored with
    // its translation in elements 3 and 7 (applied on the right of a row
    // vector); depth passes through. An axis whose range is empty maps
    // everything to 0.
    void setOrtho(float left, float right, float bottom, float top);
    // current = current x operand.
    void multiplyCurrent();
    void translate(float x, float y, float z);
    void scale(float x, float y, float z);
    // About the axis (normalised; a zero axis means z). A positive angle maps
    // (1, 0, 0) to (cos a, -sin a, 0): the transpose of OpenGL's rotation.
    void rotate(float angle, float x, float y, float z);
    // Saves a copy of the current matrix.
    void push();
    // Restores the last saved matrix; with none saved, the identity.
    void pop();
    // Drops every saved matrix; the current one stays.
    void clear();
    void loadIdentity();

    // The current matrix, 16 floats, ready for glUniformMatrix4fv.
    const float* get() const { return current; }
    std::size_t savedCount() const { return saved.size(); }

private:
    struct Matrix {
        float m[16];
    };
    static void setIdentity(float* m);

    float current[16];
    float operand[16];
    float scratch[16];
    std::deque<Matrix> saved;
};
