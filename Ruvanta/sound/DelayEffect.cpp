#include "sound/DelayEffect.h"

DelayEffect::DelayEffect() {
    for (int i = 0; i < lineLength; ++i) leftLine[i] = rightLine[i] = 0.0f;
}

void DelayEffect::process(float* frames, uint32_t frameCount) {
    // The ring runs over slots 1 to length; slot 0 is written only on the very
    // first frame. The tap after the last slot reads slot 1, so every slot is
    // heard once per cycle.
    float length = sampleRate * delay;
    if (!(length >= 1.0f)) length = 1.0f;
    if (length > static_cast<float>(lineLength - 1)) length = static_cast<float>(lineLength - 1);
    const int last = static_cast<int>(length);
    const float dry = 1.0f - mix;
    for (uint32_t i = 0; i < frameCount; ++i) {
        float* frame = frames + 2 * i;
        const float inL = frame[0];
        const float inR = frame[1];
        const int w = static_cast<int>(writePos);
        leftLine[w] = leftLine[w] * feedback + inL;
        rightLine[w] = rightLine[w] * feedback + inR;
        writePos += 1.0f;
        if (writePos > length) writePos -= length;
        const int tap = w >= last ? 1 : w + 1;
        frame[0] = dry * inL + mix * leftLine[tap];
        frame[1] = dry * inR + mix * rightLine[tap];
    }
}
