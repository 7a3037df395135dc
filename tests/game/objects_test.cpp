// The match's small widgets stepped without a window: sparks of a particle
// system, the announcer's queue and slide, and what a power bar draws. The
// drawing calls are recorded by a renderer that draws nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <string>
#include <vector>

#include "Announcer.h"
#include "ParticleSystem.h"
#include "PowerBar.h"
#include "drawing/ClearOnlyDrawer.h"
#include "framework/RandomGenerator.h"

namespace {

// One recorded image or text call.
struct Call {
    // Only the fields that belong to a call's kind are filled in; the others keep these defaults,
    // so an image call has an alignment of -1 and a text scale of 0.
    std::string kind;  // "image", "sub" or "text"
    std::wstring name; // image name, or the text
    TwoFloats position, scale, subCorner, subSize;
    ThreeFloats colour;
    float alpha = 0.0f;
    std::wstring font;
    // Holds the address of the caller's layout rather than a copy, so a test can check which
    // layout object a text call used. It stays valid only while that layout lives.
    const TextLayout* layout = nullptr;
    float maxWidth = 0.0f;
    int alignment = -1;
    float textScale = 0.0f;
};

// Stands in for the renderer: each image, sub-image and text call is appended to calls in the
// order it arrives. Tests can then check both what was drawn and the drawing order, such as shadow
// before text.
class RecordingDrawer : public ClearOnlyDrawer {
public:
    void drawImage(const std::wstring& name, const TwoFloats& position, const TwoFloats& scale,
                   const ThreeFloats& colour, float alpha) override {
        // A fresh Call per draw keeps the fields of an earlier call from leaking into this one.
        Call c;
        c.kind = "image";
        c.name = name;
        c.position = position;
        c.scale = scale;
        c.colour = colour;
        c.alpha = alpha;
        calls.push_back(c);
    }
    void drawSubImage(const std::wstring& name, const TwoFloats& position, const TwoFloats& subCorner,
                      const TwoFloats& subSize, const TwoFloats& scale, const ThreeFloats& colour,
                      float alpha) override {
        Call c;
        c.kind = "sub";
        c.name = name;
        c.position = position;
        c.subCorner = subCorner;
        c.subSize = subSize;
        c.scale = scale;
        c.colour = colour;
        c.alpha = alpha;
        calls.push_back(c);
    }
    void drawText(const std::wstring& text, const std::wstring& font, TextLayout& layout,
                  const TwoFloats& position, float maxWidth, int alignment, float scale,
                  const ThreeFloats& colour, float alpha) override {
        Call c;
        c.kind = "text";
        c.name = text;
        c.font = font;
        // The address is kept so that CopiesShare-style checks can compare it with
        // &announcer.layout.
        c.layout = &layout;
        c.position = position;
        c.maxWidth = maxWidth;
        c.alignment = alignment;
        c.textScale = scale;
        c.colour = colour;
        c.alpha = alpha;
        calls.push_back(c);
    }
    // The overload without a layout fails the test, so every text drawn under test must go through
    // the kept-layout overload.
    void drawText(const std::wstring& text, const std::wstring&, const TwoFloats&, float, int, float,
                  const ThreeFloats&, float) override {
        ADD_FAILURE() << "text drawn without a kept layout";
    }
    // Returns a reference to area, so a test can change area before draw to move what is placed
    // relative to the screen height.
    TwoFloats& getDrawingAreaSize() override { return area; }

    // Matches the 1280 by 720 design size, so slides that end at the right edge finish at 1280.
    TwoFloats area{1280.0f, 720.0f};
    std::vector<Call> calls;
};

// EXPECT_FLOAT_EQ allows only a few units in the last place, so expected positions must come out
// of the same arithmetic, not merely be close.
void expectPair(const TwoFloats& expected, const TwoFloats& actual, const char* what) {
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
}

void expectColour(const ThreeFloats& expected, const ThreeFloats& actual, const char* what) {
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.z, actual.z) << what;
}

float length(const TwoFloats& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Builds a particle by hand with no random draws, so its path depends only on the numbers given
// here; life starts full at 1 unless told otherwise.
Particle spark(TwoFloats position, TwoFloats direction, float speed, float life = 1.0f) {
    Particle p;
    p.position = position;
    p.direction = direction;
    p.speed = speed;
    p.life = life;
    return p;
}

}  // namespace

// [SECTION] Particle system

TEST(ParticleSystem, BurstAddsEightFreshSparksFromTwoDrawsEach) {
    ParticleSystem system;
    EXPECT_TRUE(system.particles.empty());
    RandomGenerator& random = RandomGenerator::instance();
    // Resetting the shared counter makes the burst's draws repeatable. Other tests move the
    // counter too, so each one sets it before bursting.
    random.counter = 0;
    system.burst(TwoFloats(100.0f, 200.0f));
    ASSERT_EQ(8u, system.particles.size());
    // 8 sparks times 2 draws each gives 16.
    EXPECT_EQ(16, random.counter) << "one draw for the angle and one for the speed of every spark";

    // The first spark takes the first two draws of a counter at 0: the angle
    // from 0.38681346, the speed from 0.64681643.
    const float angle = 0.38681346f * 2.0f * 3.1415927f;
    // The angle maps to direction (sin, cos), which is a unit vector for any angle.
    EXPECT_NEAR(std::sin(angle), system.particles[0].direction.x, 1e-6);
    EXPECT_NEAR(std::cos(angle), system.particles[0].direction.y, 1e-6);
    // Speed is 0.5 plus the draw times 5.5, so a draw in [0, 1] gives 0.5 to 6. Here 0.5 + 0.6468
    // × 5.5 ≈ 4.06.
    EXPECT_NEAR(0.5f + 0.64681643f * 5.5f, system.particles[0].speed, 1e-5);

    for (const Particle& p : system.particles) {
        expectPair(TwoFloats(100.0f, 200.0f), p.position, "born at the burst point");
        EXPECT_EQ(1.0f, p.life);
        EXPECT_GE(p.speed, 0.5f);
        EXPECT_LE(p.speed, 6.0f);
        EXPECT_NEAR(1.0f, length(p.direction), 1e-6);
    }

    // A second burst from the same counter throws the same sparks again,
    // after the first ones.
    random.counter = 0;
    // A second burst appends to the existing sparks rather than replacing them, so indices 8 to 15
    // repeat 0 to 7.
    system.burst(TwoFloats(100.0f, 200.0f));
    ASSERT_EQ(16u, system.particles.size());
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(system.particles[i].speed, system.particles[i + 8].speed);
        EXPECT_EQ(system.particles[i].direction.x, system.particles[i + 8].direction.x);
    }
}

TEST(ParticleSystem, FastestSparkFliesStraightAndEndsOnItsEighthStep) {
    ParticleSystem system;
    // Direction (0.6, 0.8) is a unit vector, so each step moves the spark by exactly speed ×
    // direction = (3.6, 4.8).
    system.particles.push_back(spark(TwoFloats(10.0f, 20.0f), TwoFloats(0.6f, 0.8f), 6.0f));
    for (int step = 1; step <= 7; ++step) {
        system.update();
        ASSERT_EQ(1u, system.particles.size()) << "step " << step;
        const Particle& p = system.particles[0];
        // Life falls by speed / 48 per step: 6 / 48 = 0.125, so after step 7 it is 0.125, and step
        // 8 brings it to 0 and removes the spark.
        EXPECT_FLOAT_EQ(1.0f - 0.125f * step, p.life) << "step " << step;
        EXPECT_FLOAT_EQ(0.6f, p.direction.x);
        EXPECT_FLOAT_EQ(0.8f, p.direction.y);
        EXPECT_NEAR(10.0f + 3.6f * step, p.position.x, 1e-4);
        EXPECT_NEAR(20.0f + 4.8f * step, p.position.y, 1e-4);
    }
    system.update();
    EXPECT_TRUE(system.particles.empty());
}

TEST(ParticleSystem, EverySparkTravelsAboutFortyEightUnits) {
    struct Case {
        float speed;
        int minSteps, maxSteps;
    };
    // ceil(48 / speed) steps, or one more where rounding leaves a sliver of life.
    const Case cases[] = {{0.5f, 96, 96}, {1.0f, 48, 49}, {3.0f, 16, 17}, {5.5f, 9, 10}, {6.0f, 8, 8}};
    for (const Case& c : cases) {
        ParticleSystem system;
        system.particles.push_back(spark(TwoFloats(0.0f, 0.0f), TwoFloats(1.0f, 0.0f), c.speed));
        int steps = 0;
        // The cap of 200 ends the loop if a spark never dies; the slowest case needs 96 steps.
        while (!system.particles.empty() && steps < 200) {
            system.update();
            ++steps;
        }
        EXPECT_GE(steps, c.minSteps) << "speed " << c.speed;
        EXPECT_LE(steps, c.maxSteps) << "speed " << c.speed;
    }
}

TEST(ParticleSystem, SpentSparksLeaveTheOthersInOrder) {
    ParticleSystem system;
    // Oldest first: slow, fast (dies first), slow, fast, slow.
    const float speeds[] = {0.5f, 6.0f, 1.0f, 6.0f, 2.0f};
    for (float s : speeds) system.particles.push_back(spark(TwoFloats(0.0f, 0.0f), TwoFloats(0.0f, 1.0f), s));
    for (int i = 0; i < 8; ++i) system.update();
    ASSERT_EQ(3u, system.particles.size());
    // The survivors keep their relative order, so removal neither swaps nor moves the last element
    // into a gap.
    EXPECT_EQ(0.5f, system.particles[0].speed);
    EXPECT_EQ(1.0f, system.particles[1].speed);
    EXPECT_EQ(2.0f, system.particles[2].speed);
}

TEST(ParticleSystem, GravityTurnsDirectionsThatStayUnitVectors) {
    ParticleSystem system;
    // Gravity is added to each direction after the move, and the sum is normalised back to unit
    // length.
    system.gravity = TwoFloats(0.0f, 0.5f);
    system.particles.push_back(spark(TwoFloats(0.0f, 0.0f), TwoFloats(1.0f, 0.0f), 0.5f));
    // Straight against the pull: the sum is the zero vector, which stays zero.
    system.particles.push_back(spark(TwoFloats(0.0f, 0.0f), TwoFloats(0.0f, -0.5f), 0.5f));
    system.update();
    const Particle& turned = system.particles[0];
    EXPECT_NEAR(1.0f, length(turned.direction), 1e-6);
    // (1, 0) + (0, 0.5) = (1, 0.5), whose length is √5 / 2, giving (2/√5, 1/√5).
    EXPECT_NEAR(2.0f / std::sqrt(5.0f), turned.direction.x, 1e-6);
    EXPECT_NEAR(1.0f / std::sqrt(5.0f), turned.direction.y, 1e-6);
    EXPECT_FLOAT_EQ(0.5f, turned.position.x) << "moved before turning";
    EXPECT_FLOAT_EQ(0.0f, turned.position.y);
    // (0, -0.5) + (0, 0.5) = (0, 0): normalising would divide by zero, and the direction stays (0,
    // 0) instead of turning into NaN.
    expectPair(TwoFloats(0.0f, 0.0f), system.particles[1].direction, "zero sum");
}

TEST(ParticleSystem, EmptySystemUpdatesAndDrawsNothing) {
    ParticleSystem system;
    RecordingDrawer drawer;
    system.update();
    // With no sparks, neither update nor draw touches the renderer.
    system.draw(drawer, 0.5f);
    EXPECT_TRUE(system.particles.empty());
    EXPECT_TRUE(drawer.calls.empty());
}

TEST(ParticleSystem, SparksShrinkAndFadeTowardsTheEndColour) {
    ParticleSystem system;
    system.setColour(ThreeFloats(1.0f, 0.5f, 0.0f));
    system.endColour = ThreeFloats(0.0f, 0.0f, 1.0f);
    system.particles.push_back(spark(TwoFloats(100.0f, 50.0f), TwoFloats(1.0f, 0.0f), 1.0f, 1.0f));
    system.particles.push_back(spark(TwoFloats(300.0f, 40.0f), TwoFloats(1.0f, 0.0f), 1.0f, 0.25f));
    RecordingDrawer drawer;
    system.draw(drawer, 0.75f);
    ASSERT_EQ(2u, drawer.calls.size());

    const Call& fresh = drawer.calls[0];
    EXPECT_EQ("image", fresh.kind);
    EXPECT_EQ(L"Blob", fresh.name);
    // Scale is half the life, and the position is moved up and left by half the drawn size. For
    // life 1 the scale is 0.5 and the offset is 8, so the image is 32 units across: 100 - 8 = 92
    // and 50 - 8 = 42.
    expectPair(TwoFloats(92.0f, 42.0f), fresh.position, "fresh spark: half size, centred");
    expectPair(TwoFloats(0.5f, 0.5f), fresh.scale, "fresh spark scale");
    expectColour(ThreeFloats(1.0f, 0.5f, 0.0f), fresh.colour, "fresh spark: start colour");
    EXPECT_FLOAT_EQ(1.0f, fresh.alpha);

    const Call& old = drawer.calls[1];
    EXPECT_EQ(L"Blob", old.name);
    expectPair(TwoFloats(298.0f, 38.0f), old.position, "old spark");
    expectPair(TwoFloats(0.125f, 0.125f), old.scale, "old spark scale");
    // The colour mixes by life: 0.25 × start + 0.75 × end = 0.25 × (1, 0.5, 0) + 0.75 × (0, 0, 1)
    // = (0.25, 0.125, 0.75). Alpha equals life.
    expectColour(ThreeFloats(0.25f, 0.125f, 0.75f), old.colour, "old spark: mostly end colour");
    EXPECT_FLOAT_EQ(0.25f, old.alpha);
}

TEST(ParticleSystem, UntintedSparksStayWhite) {
    ParticleSystem system;
    // Any counter value works here: with no setColour, both start and end colours are white, so
    // the mix stays white at every life.
    RandomGenerator::instance().counter = 1000;
    system.burst(TwoFloats(640.0f, 360.0f));
    RecordingDrawer drawer;
    for (int step = 0; step < 5; ++step) {
        system.update();
        system.draw(drawer, 0.0f);
    }
    ASSERT_FALSE(drawer.calls.empty());
    for (const Call& c : drawer.calls) expectColour(ThreeFloats(1.0f, 1.0f, 1.0f), c.colour, "white");
}

// [SECTION] Announcer

TEST(Announcer, IdleAnnouncerAnswersFalseAndStaysPut) {
    Announcer announcer;
    RecordingDrawer drawer;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(announcer.update());
    // -640 and a finished slide (progress 1) are the idle state before any announce.
    EXPECT_FLOAT_EQ(-640.0f, announcer.stripX);
    EXPECT_FLOAT_EQ(1.0f, announcer.slide.progress);
    announcer.draw(drawer);
    EXPECT_TRUE(drawer.calls.empty());
}

TEST(Announcer, QueuedLinesSlideOneAfterTheOther) {
    Announcer announcer;
    announcer.announce(L"3...", ThreeFloats(1.0f, 0.0f, 0.0f));
    // Starts at once, from left of the screen by the text's width.
    EXPECT_FLOAT_EQ(-(4 * 48.0f + 125.0f), announcer.stripX);
    EXPECT_FLOAT_EQ(-(4 * 48.0f + 125.0f), announcer.slide.from);
    EXPECT_FLOAT_EQ(1280.0f, announcer.slide.to);
    EXPECT_FLOAT_EQ(0.0f, announcer.slide.progress);

    // A second line only waits.
    announcer.announce(L"Play ball!", ThreeFloats(0.0f, 0.0f, 1.0f));
    ASSERT_EQ(2u, announcer.lines.size());
    EXPECT_FLOAT_EQ(-(4 * 48.0f + 125.0f), announcer.stripX);
    EXPECT_FLOAT_EQ(0.0f, announcer.slide.progress);

    std::vector<float> positions;
    // Each update returns true while a line is queued; 134 steps take progress from 0 to 1.
    for (int step = 1; step <= 134; ++step) {
        ASSERT_TRUE(announcer.update()) << "step " << step;
        positions.push_back(announcer.stripX);
    }
    EXPECT_EQ(1.0f, announcer.slide.progress) << "the 134th step ends the slide";
    EXPECT_FLOAT_EQ(1280.0f, announcer.stripX);
    ASSERT_EQ(2u, announcer.lines.size()) << "the finished line stays until the next step";

    // Rushes in, slows around the middle, rushes out.
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_GT(positions[i], positions[i - 1]) << i;
    // The entry and exit steps both exceed three times the middle step, which rules out an even,
    // linear slide.
    const float entry = positions[1] - positions[0];
    const float middle = positions[67] - positions[66];
    const float exit = positions[133] - positions[132];
    EXPECT_GT(entry, 3.0f * middle);
    EXPECT_GT(exit, 3.0f * middle);

    // Step 135 drops the first line and starts the next from a little nearer.
    EXPECT_TRUE(announcer.update());
    ASSERT_EQ(1u, announcer.lines.size());
    EXPECT_EQ(L"Play ball!", announcer.lines[0].text);
    // Lines started by update use 118 instead of 125: -(10 × 48 + 118) = -598 for "Play ball!".
    EXPECT_FLOAT_EQ(-(10 * 48.0f + 118.0f), announcer.stripX);
    EXPECT_FLOAT_EQ(-(10 * 48.0f + 118.0f), announcer.slide.from);
    EXPECT_FLOAT_EQ(0.0f, announcer.slide.progress);

    // Its slide advances from the step after, and the step that drops the
    // last line still answers true.
    EXPECT_TRUE(announcer.update());
    EXPECT_GT(announcer.stripX, -(10 * 48.0f + 118.0f));
    int steps = 1;
    while (!announcer.lines.empty() && steps < 1000) {
        EXPECT_TRUE(announcer.update());
        ++steps;
    }
    // One step that leaves progress at 0, then 134 slide steps, including the drop step, make 135
    // counted updates.
    EXPECT_EQ(135, steps);
    // With the queue empty, update answers false again.
    EXPECT_FALSE(announcer.update());
}

TEST(Announcer, IdleAgainTheNextLineStartsAtOnce) {
    // The match feeds its countdown this way: a new text whenever the
    // announcer answers false.
    Announcer announcer;
    int step = 0;
    std::vector<int> fedAt;
    const std::wstring texts[] = {L"Match starts in...", L"3...", L"2..."};
    announcer.announce(texts[0], ThreeFloats(1.0f, 0.95f, 0.45f));
    size_t next = 1;
    // The 600 cap bounds the loop if update never answers false.
    while (step < 600 && next < 3) {
        ++step;
        if (!announcer.update()) {
            announcer.announce(texts[next++], ThreeFloats(1.0f, 1.0f, 1.0f));
            fedAt.push_back(step);
            // An announce on an idle announcer sets stripX at once. "2..." has 4 characters like
            // "3...", so both start at -317.
            EXPECT_FLOAT_EQ(-(4 * 48.0f + 125.0f), announcer.stripX);
        }
    }
    ASSERT_EQ(2u, fedAt.size());
    // The first line is dropped on step 135, and step 136 is the first to answer false. The second
    // line repeats the same count: 136 + 136 = 272.
    EXPECT_EQ(136, fedAt[0]);
    EXPECT_EQ(272, fedAt[1]);
}

TEST(Announcer, DrawsTheStripAndTheShadowedTextOfTheFirstLine) {
    Announcer announcer;
    const ThreeFloats gold(1.0f, 0.95f, 0.45f);
    announcer.announce(L"Red point!", gold);
    announcer.announce(L"Blue point!", ThreeFloats(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 40; ++i) announcer.update();
    const float x = announcer.stripX;

    RecordingDrawer drawer;
    // The height 800 puts the vertical centre at 400: the strip at 400 - 72 = 328 and the text at
    // 400 + 32 = 432.
    drawer.area = TwoFloats(1280.0f, 800.0f);  // the height follows the window
    announcer.draw(drawer);
    // Only the first line is drawn: the strip image, then the shadow text and the coloured text.
    ASSERT_EQ(3u, drawer.calls.size());

    const Call& strip = drawer.calls[0];
    EXPECT_EQ("image", strip.kind);
    EXPECT_EQ(L"PickupTextLines", strip.name);
    expectPair(TwoFloats(x, 400.0f - 72.0f), strip.position, "strip");
    expectPair(TwoFloats(1.0f, 1.0f), strip.scale, "strip scale");
    expectColour(gold, strip.colour, "strip colour");
    EXPECT_FLOAT_EQ(1.0f, strip.alpha);

    const Call& shadow = drawer.calls[1];
    const Call& text = drawer.calls[2];
    for (const Call* c : {&shadow, &text}) {
        EXPECT_EQ("text", c->kind);
        EXPECT_EQ(L"Red point!", c->name);
        EXPECT_EQ(L"AnnounceFont", c->font);
        EXPECT_EQ(&announcer.layout, c->layout) << "both calls share the kept layout";
        // The text may run as wide as the area minus the 125-unit lead.
        EXPECT_FLOAT_EQ(1280.0f - 125.0f, c->maxWidth);
        EXPECT_EQ(0, c->alignment);
        EXPECT_FLOAT_EQ(1.0f, c->textScale);
        EXPECT_FLOAT_EQ(1.0f, c->alpha);
    }
    // The shadow is the text moved 8 right and 8 down, drawn before the text so the text covers
    // it.
    expectPair(TwoFloats(x + 126.0f, 440.0f), shadow.position, "shadow");
    expectColour(ThreeFloats(0.0f, 0.0f, 0.0f), shadow.colour, "shadow colour");
    expectPair(TwoFloats(x + 118.0f, 432.0f), text.position, "text");
    expectColour(gold, text.colour, "text colour");
}

TEST(Announcer, CopiesShareNoSlide) {
    // The slide points at its own announcer's strip; copying is ruled out at
    // compile time.
    EXPECT_FALSE(std::is_copy_constructible<Announcer>::value);
    EXPECT_FALSE(std::is_copy_assignable<Announcer>::value);
    Announcer announcer;
    // The slide writes through target into this announcer's own stripX.
    EXPECT_EQ(&announcer.stripX, announcer.slide.target);
}

// [SECTION] Power bar

TEST(PowerBar, MirroredBarCoversTheSameUnitsFromItsRightEnd) {
    PowerBar normal(TwoFloats(62.0f, 8.0f), 1.0f);
    expectPair(TwoFloats(62.0f, 8.0f), normal.position, "normal position");
    expectPair(TwoFloats(1.0f, 1.0f), normal.scale, "normal scale");
    EXPECT_EQ(0.0f, normal.value);
    PowerBar mirrored(TwoFloats(961.0f, 8.0f), -1.0f);
    // The mirrored bar keeps the same screen span by anchoring at its right end: 961 + 259 = 1220
    // with an x scale of -1, so the image is 259 units wide.
    expectPair(TwoFloats(1220.0f, 8.0f), mirrored.position, "mirrored position");
    expectPair(TwoFloats(-1.0f, 1.0f), mirrored.scale, "mirrored scale");
    mirrored.setValue(0.7f);
    EXPECT_EQ(0.7f, mirrored.value);
}

TEST(PowerBar, DrawsShadowFilledFrontAndGreyedBack) {
    struct Expect {
        std::wstring name;
        TwoFloats position, subCorner, subSize;
        ThreeFloats colour;
    };
    struct Case {
        const char* what;
        TwoFloats at;
        float direction, value;
        std::vector<Expect> subs;  // after the shadow
    };
    const ThreeFloats white(1.0f, 1.0f, 1.0f), grey(0.75f, 0.75f, 0.75f);
    const Case cases[] = {
        {"empty", {62, 8}, 1, 0.0f, {{L"PowerBarBack", {62, 8}, {0, 0}, {1, 1}, grey}}},
        {"full", {62, 8}, 1, 1.0f, {{L"PowerBarFront", {62, 8}, {0, 0}, {1, 1}, white}}},
        {"quarter",
         {62, 11},
         1,
         0.25f,
         {{L"PowerBarFront", {62, 11}, {0, 0}, {0.25f, 1}, white},
          {L"PowerBarBack", {62 + 64.75f, 11}, {0.25f, 0}, {0.75f, 1}, grey}}},
        {"mirrored half",
         {961, 8},
         -1,
         0.5f,
         {{L"PowerBarFront", {1220, 8}, {0, 0}, {0.5f, 1}, white},
          {L"PowerBarBack", {1090.5f, 8}, {0.5f, 0}, {0.5f, 1}, grey}}},
        {"mirrored empty", {961, 11}, -1, 0.0f, {{L"PowerBarBack", {1220, 11}, {0, 0}, {1, 1}, grey}}},
        // Outside [0, 1] the bar shows empty or full instead of reaching
        // past its image.
        {"above one", {62, 8}, 1, 1.5f, {{L"PowerBarFront", {62, 8}, {0, 0}, {1, 1}, white}}},
        {"below zero", {961, 8}, -1, -0.2f, {{L"PowerBarBack", {1220, 8}, {0, 0}, {1, 1}, grey}}},
        {"not a number", {62, 8}, 1, std::nanf(""), {{L"PowerBarBack", {62, 8}, {0, 0}, {1, 1}, grey}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PowerBar bar(c.at, c.direction);
        bar.setValue(c.value);
        RecordingDrawer drawer;
        bar.draw(drawer);
        // A value of 0 or 1 draws one image, not two, so no zero-width sub-image is ever
        // requested.
        ASSERT_EQ(1 + c.subs.size(), drawer.calls.size());
        const Call& shadow = drawer.calls[0];
        EXPECT_EQ("image", shadow.kind);
        EXPECT_EQ(L"PowerBarShadow", shadow.name);
        // The shadow sits 4 right and 4 down of the bar's anchor and flips with the bar's
        // direction.
        expectPair(TwoFloats(bar.position.x + 4.0f, bar.position.y + 4.0f), shadow.position, "shadow");
        expectPair(TwoFloats(c.direction, 1.0f), shadow.scale, "shadow scale");
        expectColour(white, shadow.colour, "shadow colour");
        EXPECT_FLOAT_EQ(1.0f, shadow.alpha);
        for (size_t i = 0; i < c.subs.size(); ++i) {
            const Call& call = drawer.calls[i + 1];
            const Expect& e = c.subs[i];
            EXPECT_EQ("sub", call.kind);
            EXPECT_EQ(e.name, call.name);
            expectPair(e.position, call.position, "position");
            expectPair(e.subCorner, call.subCorner, "corner");
            expectPair(e.subSize, call.subSize, "size");
            expectPair(TwoFloats(c.direction, 1.0f), call.scale, "scale");
            expectColour(e.colour, call.colour, "colour");
            EXPECT_FLOAT_EQ(1.0f, call.alpha);
        }
    }
}
