#pragma once
// Four floats worked on at once, for the mixing loops on the audio thread:
// SSE where the compiler targets it, four plain floats elsewhere. Each
// operation is the single-precision operation of every lane, so a loop over
// four samples at a time gives the same floats, bit for bit, as the loop
// over one sample at a time with the operations in the same order.

// Defining RVT_FOUR_FLOATS_PLAIN takes the plain floats also where SSE is
// there, so the plain path can be built and tested on any machine.

#if !defined(RVT_FOUR_FLOATS_PLAIN) && \
    (defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1))
#include <xmmintrin.h>
#define RVT_FOUR_FLOATS_SSE 1
#endif

// Each path in a namespace of its own, so that code built for the one never
// links against the other's inline functions.
#ifdef RVT_FOUR_FLOATS_SSE
inline namespace fourFloatsSse {
#else
inline namespace fourFloatsPlain {
#endif

struct FourFloats {
#ifdef RVT_FOUR_FLOATS_SSE
    __m128 v;

    static FourFloats load(const float* p) { return {_mm_loadu_ps(p)}; }
    static FourFloats all(float x) { return {_mm_set1_ps(x)}; }
    static FourFloats of(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    void store(float* p) const { _mm_storeu_ps(p, v); }
    float first() const { return _mm_cvtss_f32(v); }
    friend FourFloats operator+(FourFloats a, FourFloats b) { return {_mm_add_ps(a.v, b.v)}; }
    friend FourFloats operator*(FourFloats a, FourFloats b) { return {_mm_mul_ps(a.v, b.v)}; }
#else
    float v[4];

    static FourFloats load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static FourFloats all(float x) { return {{x, x, x, x}}; }
    static FourFloats of(float a, float b, float c, float d) { return {{a, b, c, d}}; }
    void store(float* p) const {
        for (int i = 0; i < 4; ++i) p[i] = v[i];
    }
    float first() const { return v[0]; }
    friend FourFloats operator+(FourFloats a, FourFloats b) {
        for (int i = 0; i < 4; ++i) a.v[i] += b.v[i];
        return a;
    }
    friend FourFloats operator*(FourFloats a, FourFloats b) {
        for (int i = 0; i < 4; ++i) a.v[i] *= b.v[i];
        return a;
    }
#endif
};

// Asks the processor to fetch `count` floats from p into its caches ahead of
// their use. Only a hint: it reads nothing the program sees.
inline void prefetchFloats(const float* p, long count) {
    for (long i = 0; i < count; i += 16) {
#ifdef RVT_FOUR_FLOATS_SSE
        _mm_prefetch(reinterpret_cast<const char*>(p + i), _MM_HINT_T0);
#elif defined(__GNUC__)
        __builtin_prefetch(p + i);
#endif
    }
}

}  // inline namespace
