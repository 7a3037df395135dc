#pragma once
// Tweeners move a value that their owner keeps elsewhere from a start to an
// end value over update steps, along an easing curve. T is float, TwoFloats
// or ThreeFloats. Owners advance them with a step of 1 per update of 1/60 s;
// a move of speed s ends at the update on which the single-precision sum of
// the steps reaches 1. All arithmetic is single precision.
// Main thread only.

#include <cmath>

#include "framework/FloatTuples.h"

namespace tween {

constexpr float pi = 3.1415927f;

// from * (1 - e) + to * e, component by component.
inline float blend(const float& from, const float& to, float oneMinusE, float e) {
    float a = from * oneMinusE;
    float b = to * e;
    return a + b;
}
inline TwoFloats blend(const TwoFloats& from, const TwoFloats& to, float oneMinusE, float e) {
    return TwoFloats(blend(from.x, to.x, oneMinusE, e), blend(from.y, to.y, oneMinusE, e));
}
inline ThreeFloats blend(const ThreeFloats& from, const ThreeFloats& to, float oneMinusE, float e) {
    return ThreeFloats(blend(from.x, to.x, oneMinusE, e), blend(from.y, to.y, oneMinusE, e),
                       blend(from.z, to.z, oneMinusE, e));
}

// The easing curves; each gives exactly 0 at p = 0 and 1 at p = 1.
inline float linear(float p) { return p; }
// (1 - cos(p pi)) / 2: eases in and out.
inline float cosine(float p) {
    float angle = p * pi;
    float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    float half = c * 0.5f + 0.5f;
    return 1.0f - half;
}
// Within 1e-7 of 3p / (2p + 1): fast at first, ending gently.
inline float logCurve(float p) {
    float pull = (p - 1.0f) * -0.33333337f;
    float denominator = p + pull;
    return p / denominator;
}
// 1 - acos(2p - 1) / pi: the inverse of the cosine curve.
inline float arcCosine(float p) {
    float x = 2.0f * p - 1.0f;
    float a = static_cast<float>(std::acos(static_cast<double>(x)));
    float fraction = a / pi;
    return 1.0f - fraction;
}

}  // namespace tween

// Linear easing.
template <class T>
class Tweener {
public:
    // from and to take the target's current value; progress and delay are 0.
    // The target must outlive the tweener.
    Tweener(T* target, float speed) : target(target), from(*target), to(*target), speed(speed) {}
    // Leaves the target alone.
    virtual ~Tweener() = default;

    // Adds speed * steps to progress (at most 1) and, once progress is 0 or
    // more, writes the eased value into the target. After the end it writes
    // the end value again.
    virtual void update(float steps) { advance(steps, tween::linear); }

    // Moves from the target's current value to newEnd, after the delay. The
    // target is written at the next update.
    void restart(const T& newEnd) {
        from = *target;
        to = newEnd;
        progress = -delay;
    }

    T* target;
    T from;
    T to;
    // Below 0 while waiting out the delay, 0 to 1 while moving, 1 when done.
    float progress = 0.0f;
    // Progress gained per update step.
    float speed;
    // Steps to wait after a restart before moving.
    float delay = 0.0f;

protected:
    template <class Curve>
    void advance(float steps, Curve curve) {
        float gained = speed * steps;
        progress = progress + gained;
        if (progress > 1.0f) progress = 1.0f;
        if (progress >= 0.0f) {
            float e = curve(progress);
            float oneMinusE = 1.0f - e;
            *target = tween::blend(from, to, oneMinusE, e);
        }
    }
};

// Cosine easing: slow at both ends.
template <class T>
class STweener : public Tweener<T> {
public:
    using Tweener<T>::Tweener;
    void update(float steps) override { this->advance(steps, tween::cosine); }
};

// Ease-out close to 3p / (2p + 1).
template <class T>
class LogTweener : public Tweener<T> {
public:
    using Tweener<T>::Tweener;
    void update(float steps) override { this->advance(steps, tween::logCurve); }
};

// Arc-cosine easing: steep at both ends, flat in the middle.
template <class T>
class RotSTweener : public Tweener<T> {
public:
    using Tweener<T>::Tweener;
    void update(float steps) override { this->advance(steps, tween::arcCosine); }
};
