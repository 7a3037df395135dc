#pragma once
// The match: two players, one ball, the countdown, the match clock in real
// milliseconds, goals with their pause, the power the players' voices charge,
// the result at the end, the arena's colours, flashes and shake, and every
// sound of the match. Three ways to play, copied from the global data when
// the match is made: neither flag (voices charge power, bounces echo the
// recorded voices), shouting (the red voice drives the ball) and whispering
// (no power, whispered bounces).
//
// Main thread only. The state is public: the collision pass, the drawing and
// the tests read it; only update and the operations below change it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Announcer.h"
#include "Ball.h"
#include "Collidable.h"
#include "ParticleSystem.h"
#include "Player.h"
#include "PowerBar.h"
#include "Wall.h"
#include "drawing/TextLayout.h"
#include "framework/FloatTuples.h"
#include "framework/GameState.h"
#include "framework/Tweener.h"

class QuorrelSounder;
class VyrantQuorrelGlobalData;

class GamePlayState : public GameState, public CollisionMatch {
public:
    // The sounder should be the game's QuorrelSounder; with any other the
    // match plays silently.
    GamePlayState(Application* application, std::shared_ptr<Sounder>& sounder);
    ~GamePlayState() override;

    // One fixed step: colours, shake, countdown, clock, power, players, ball,
    // collisions, goal pause and goals.
    void update() override;
    // The arena, the actors, scores, clock, bars and announcements.
    void draw(std::shared_ptr<Drawer>& drawer, float fraction) override;
    // "Escape" leaves for the title screen, "Restart" makes a new match;
    // "P1..." actions go to the red player, "P2..." to the blue one.
    void actionPressed(const std::wstring& action, const std::wstring& input, int modifier) override;
    void actionReleased(const std::wstring& action, const std::wstring& input, int modifier) override;
    void axisMoved(const std::wstring& action, float value, int joystick, int axis) override;
    std::wstring getName() override { return L"GamePlayState"; }

    // After a ball's bounce: the voices' echo, or a whisper (never the same
    // twice in a row). pan 0 left, 1 right.
    void playBounceSound(float volume, float pan) override;
    // A hit at the point: sparks, shake, and at most one colour kick a step.
    void flashAt(const TwoFloats& point) override;
    // The collision pass of one step (see Collidable.h) on the match's own
    // actors, walls, powers and mode: borders, trails, then every pair.
    void handleCollisions();
    // The object against the arena's borders and goal mouths.
    void collideWithArena(const std::shared_ptr<Collidable>& object);
    // The object against the owner's trail; nobody meets its own trail.
    void collideWithTrail(const std::shared_ptr<Collidable>& object, const std::shared_ptr<Player>& owner);

    // The players' colours and the colour of a draw.
    static const ThreeFloats redColour;
    static const ThreeFloats blueColour;
    static const ThreeFloats drawColour;

    // The clock's text: whole minutes, ":", seconds with two digits. Any
    // float is safe (a hand-edited match length may be huge or not a
    // number): it is held within int range first, and not a number reads 0.
    static std::wstring clockText(float secondsLeft);

    // [SECTION] Colours, in the order the step moves them
    ThreeFloats background;
    STweener<ThreeFloats> backgroundTween;
    ThreeFloats border;
    STweener<ThreeFloats> borderTween;
    float shakeAmount = 0.0f;  // at most 2; at or below 0 no shake
    float shakePhase = 0.0f;   // 0 to 1
    ThreeFloats leftAccent;
    STweener<ThreeFloats> leftAccentTween;
    ThreeFloats rightAccent;
    STweener<ThreeFloats> rightAccentTween;
    std::vector<TwoFloats> outlineStrips[2];  // top, bottom
    std::vector<float> outlineWidths;
    std::vector<ThreeFloats> outlineColours;
    std::vector<float> outlineAlphas;

    // [SECTION] Score, clock and power
    int redScore = 0;
    int blueScore = 0;
    TextLayout redScoreLayout;   // emptied when the score changes
    TextLayout blueScoreLayout;
    uint32_t clockTicks = 0;     // tick of the last clock reading; 0 before play
    float timeLeft = 300.0f;     // seconds
    int goalPause = 0;           // steps left of the pause after a goal
    PowerBar redBar;
    PowerBar blueBar;
    float redPower = 0.0f;
    float bluePower = 0.0f;

    // [SECTION] Actors
    std::vector<std::shared_ptr<Player>> players;  // red, blue
    std::vector<std::shared_ptr<Ball>> balls;
    std::vector<std::weak_ptr<Collidable>> collidables;  // red, blue, ball
    std::shared_ptr<Wall> arenaWall;
    std::shared_ptr<Wall> tailWall;
    ParticleSystem flashParticles;
    int flashBudget = 1;  // colour kicks left in this step

    // [SECTION] Announcements and modes
    Announcer announcer;
    std::vector<std::wstring> countdownTexts;
    std::vector<ThreeFloats> countdownColours;
    bool whisperMode = false;
    std::vector<std::wstring> whisperNames;
    int lastWhisper = 0;
    bool shoutMode = false;
    std::shared_ptr<QuorrelSounder> sounder;  // null when the sounder is not the game's
    std::shared_ptr<VyrantQuorrelGlobalData> globalData;  // null without the game's global data

private:
    // True on the step the clock runs out.
    bool runClock();
    void updatePower();
    void testGoals();
    // One goal: score, pause, slow ball, announcement, sound, trail lengths.
    void scoreGoal(Ball& ball, int& score, TextLayout& layout, const std::wstring& text, const ThreeFloats& colour,
                   const std::wstring& sound, int redTrailChange);
    void announceResult();
    void playOneShot(const std::wstring& name);
    float redLevel() const;
    float blueLevel() const;
    // The options as the options screen shows them, or their defaults
    // without the game's global data.
    float screenShake() const;
    float backgroundFlash() const;
    float borderFlash() const;
};
