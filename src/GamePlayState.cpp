/*
 * Runs the match one fixed step at a time: colour tweens and shake, then the countdown
 * announcements, then, once the countdown is over and time remains, the clock, power, players,
 * ball, collisions, goal pause and goal tests. Hits found by the collision pass come back through
 * flashAt and playBounceSound, which kick the colours, add shake and play sounds. Every sound goes
 * through the optional QuorrelSounder, and every option comes from the optional global data; when
 * either is absent, silence or a fixed default takes its place. Input actions reach the red or
 * blue player according to their second character.
 */
#include "GamePlayState.h"

#include <algorithm>
#include <cwchar>

#include "QuorrelSounder.h"
#include "VyrantQuorrelGlobalData.h"
#include "framework/RandomGenerator.h"
#include "helper/DebugFile.h"

namespace {

const ThreeFloats backgroundAtRest(0.125f, 0.125f, 0.125f);
const ThreeFloats borderAtRest(0.1875f, 0.1875f, 0.1875f);

// This is the length of the pause after a goal, counted in update steps.
constexpr int goalPauseSteps = 120;
// These are 3π/2 and π/2 radians, the starting headings of red and blue.
constexpr float redHeading = 4.712389f;
constexpr float blueHeading = 1.5707964f;

// This uses exact float equality, which matches only channel values that are bitwise equal.
bool sameColour(const ThreeFloats& a, const ThreeFloats& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// b0 + (value - b0) * share, channel by channel.
ThreeFloats scaleKick(const ThreeFloats& before, const ThreeFloats& value, float share) {
    // With share 0 the colour stays at before, and with share 1 the full kick is kept. For
    // example, before 0.125, kicked 0.25, share 0.5 gives 0.1875.
    return ThreeFloats(before.x + (value.x - before.x) * share, before.y + (value.y - before.y) * share,
                       before.z + (value.z - before.z) * share);
}

}  // namespace

const ThreeFloats GamePlayState::redColour(1.0f, 0.45f, 0.45f);
const ThreeFloats GamePlayState::blueColour(0.53f, 0.45f, 1.0f);
const ThreeFloats GamePlayState::drawColour(1.0f, 0.69f, 0.45f);

// [SECTION] Construction

GamePlayState::GamePlayState(Application* application, std::shared_ptr<Sounder>& sounderIn)
    : GameState(application, sounderIn),
      background(backgroundAtRest),
      backgroundTween(&background, 0.2f),
      border(borderAtRest),
      borderTween(&border, 0.2f),
      leftAccent(1.0f, 1.0f, 0.33f),
      leftAccentTween(&leftAccent, 0.005f),
      rightAccent(1.0f, 0.33f, 0.33f),
      rightAccentTween(&rightAccent, 0.005f),
      redBar(TwoFloats(62.0f, 8.0f), 1.0f),
      blueBar(TwoFloats(961.0f, 8.0f), -1.0f),
      sounder(std::dynamic_pointer_cast<QuorrelSounder>(sounderIn)) {
    // Both accent tweens start at once, each heading from its starting colour toward a different
    // target.
    leftAccentTween.to = ThreeFloats(0.33f, 0.33f, 1.0f);
    rightAccentTween.to = ThreeFloats(0.33f, 1.0f, 0.33f);
    if (!sounder) RVT_LOG(L"GamePlayState: The sounder is not the game's sound engine; the match plays no sound.");

    const TwoFloats size = getScreenSize();
    const float w = size.x;
    const float h = size.y;
    // Without the game's global data the member defaults stay: both mode flags false and 300
    // seconds on the clock.
    globalData = std::dynamic_pointer_cast<VyrantQuorrelGlobalData>(getGlobalData());
    if (globalData) {
        whisperMode = globalData->whisperMode;
        shoutMode = globalData->shoutMode;
        // The minutes the options screen shows, also for a hand-edited length.
        timeLeft = static_cast<float>(globalData->shownMatchMinutes()) * 60.0f;
    } else {
        RVT_LOG(L"GamePlayState: No game global data; the match uses the default options.");
    }

    if (sounder) sounder->setImmediateEcho(shoutMode);

    // This builds the names Whisper00 to Whisper29, which playBounceSound picks from at random.
    for (int i = 0; i < 30; ++i) {
        wchar_t name[16];
        std::swprintf(name, 16, L"Whisper%02d", i);
        whisperNames.push_back(name);
    }

    // Each strip is a horizontal line across the field, at y 64 and at y h − 32. Its three left
    // points take the left accent and its three right points take the right accent, so the colour
    // changes between x 74 and x w − 76.
    const float xs[6] = {74.0f, 74.0f, 74.0f, w - 76.0f, w - 74.0f, w - 74.0f};
    for (float x : xs) {
        outlineStrips[0].push_back(TwoFloats(x, 64.0f));
        outlineStrips[1].push_back(TwoFloats(x, h - 32.0f));
    }
    outlineWidths.assign(6, 4.0f);
    outlineColours.assign(3, leftAccent);
    outlineColours.insert(outlineColours.end(), 3, rightAccent);
    outlineAlphas.assign(6, 1.0f);

    // cy is the vertical centre of the goal mouth. With h 720: (720 − 96)/2 + 64 = 376, halfway
    // between 312 and 440.
    const float cy = (h - 96.0f) / 2.0f + 64.0f;
    players.push_back(std::make_shared<Player>(TwoFloats(384.0f, cy), redHeading, redColour));
    players.push_back(std::make_shared<Player>(TwoFloats(w - 384.0f, cy), blueHeading, blueColour));
    // collidables holds weak references in the order red, blue, ball, the order the header
    // documents.
    for (auto& player : players) collidables.push_back(player);
    balls.push_back(std::make_shared<Ball>(TwoFloats(w / 2.0f, cy)));
    collidables.push_back(balls[0]);

    arenaWall = std::make_shared<Wall>(TwoFloats(0.0f, 0.0f), L"Wall");
    arenaWall->setRadius(18.0f);
    tailWall = std::make_shared<Wall>(TwoFloats(0.0f, 0.0f), L"TailWall");
    tailWall->setRadius(20.0f);

    // update uses these from the front, one entry each time the current announcement finishes.
    countdownTexts = {L"3...", L"2...", L"1...", L"Play ball!"};
    countdownColours = {redColour, ThreeFloats(1.0f, 0.45f, 0.8f), blueColour, drawColour};

    announcer.announce(L"Match starts in...", ThreeFloats(1.0f, 0.95f, 0.45f));
}

GamePlayState::~GamePlayState() = default;

// [SECTION] Step

void GamePlayState::update() {
    const TwoFloats size = getScreenSize();
    const float w = size.x;
    const float h = size.y;
    // The budget is refilled each step, so flashAt kicks the colours at most once per step however
    // many hits happen.
    flashBudget = 1;

    // A finished tween is not updated, so the colours stay where it left them until a flash
    // restarts it.
    if (backgroundTween.progress < 1.0f) backgroundTween.update(1.0f);
    if (borderTween.progress < 1.0f) borderTween.update(1.0f);

    // The right accent wanders between colours of 1 and 0.33 per channel,
    // never white; the left one follows a move behind.
    if (rightAccentTween.progress < 1.0f) {
        rightAccentTween.update(1.0f);
    } else {
        RandomGenerator& random = RandomGenerator::instance();
        ThreeFloats target;
        // The draw repeats until the target is neither white nor equal to the current right
        // accent, so each move lands on a new colour.
        do {
            target.x = random.nextFloat() > 0.5f ? 1.0f : 0.33f;
            target.y = random.nextFloat() > 0.5f ? 1.0f : 0.33f;
            target.z = random.nextFloat() > 0.5f ? 1.0f : 0.33f;
        } while (sameColour(target, ThreeFloats(1.0f, 1.0f, 1.0f)) || sameColour(target, rightAccent));
        rightAccentTween.restart(target);
    }
    if (leftAccentTween.progress < 1.0f)
        leftAccentTween.update(1.0f);
    else
        leftAccentTween.restart(rightAccent);

    // Shake falls by 0.05 per step, so the cap of 2 dies out in 40 steps. The phase wraps every
    // ten steps.
    if (shakeAmount > 0.0f) {
        shakeAmount -= 0.05f;
        shakePhase += 0.1f;
        if (shakePhase > 1.0f) shakePhase -= 1.0f;
    }

    // When the current announcement ends, the next countdown entry is shown. The last one, "Play
    // ball!", gets the high beep because the list is empty after it is removed.
    if (!announcer.update() && !countdownTexts.empty()) {
        announcer.announce(countdownTexts.front(), countdownColours.front());
        countdownTexts.erase(countdownTexts.begin());
        countdownColours.erase(countdownColours.begin());
        playOneShot(countdownTexts.empty() ? L"BeepHi" : L"BeepLo");
    }

    // Nothing below this line runs during the countdown or once time is up. Colours, shake and
    // announcements above still update, so the result message keeps showing.
    if (timeLeft <= 0.0f || !countdownTexts.empty()) return;

    const bool clockRanOut = runClock();
    flashParticles.update();

    if (!whisperMode && !shoutMode) updatePower();
    // In shouting mode the red voice level sets the red bar directly, and both trails flash
    // together once it reaches the threshold.
    if (shoutMode) {
        redBar.setValue(redLevel());
        players[0]->setTrailFlashing(redLevel() >= powerThreshold);
        players[1]->setTrailFlashing(redLevel() >= powerThreshold);
    }

    // During a goal pause the players hold still, but the ball keeps moving, colliding and staying
    // inside the arena.
    if (goalPause == 0) {
        if (shoutMode)
            for (auto& ball : balls) ball->setSpeedFromLevel(redLevel());
        for (auto& player : players) player->update();
    }

    for (auto& ball : balls) ball->update();
    handleCollisions();
    for (auto& ball : balls) ball->keepInArena(TwoFloats(w, h));

    // On the last pause step the players and the ball go back to their starting places and both
    // powers clear. The clock reading is taken again, so the pause never counts as play.
    if (goalPause >= 1) {
        goalPause -= 1;
        if (goalPause == 0) {
            const float cy = (h - 96.0f) / 2.0f + 64.0f;
            players[0]->reset(TwoFloats(384.0f, cy), redHeading);
            players[1]->reset(TwoFloats(w - 384.0f, cy), blueHeading);
            balls[0]->reset(TwoFloats(w / 2.0f, cy));
            clockTicks = application->getTicks();
            redPower = 0.0f;
            bluePower = 0.0f;
        }
    } else {
        testGoals();
    }
    // Announced last, so that a goal of this same step is in the result.
    if (clockRanOut) announceResult();
}

// The clock counts real milliseconds of play: it starts on the first step of
// play and stands still during goal pauses.
bool GamePlayState::runClock() {
    // Zero means play has not started: the first play step only takes the reading and subtracts
    // nothing.
    if (clockTicks == 0) {
        clockTicks = application->getTicks();
        return false;
    }
    // During a pause the reading is not refreshed; the reset at the end of the pause supplies a
    // new one.
    if (goalPause != 0) return false;
    const uint32_t now = application->getTicks();
    const uint32_t elapsed = now - clockTicks;  // wraps with the tick counter
    timeLeft -= static_cast<float>(elapsed) / 1000.0f;
    clockTicks = now;
    // A clock that lands exactly on 0 ends the match as well: from the next
    // step on nothing would announce the result.
    if (timeLeft <= 0.0f) {
        timeLeft = 0.0f;
        return true;
    }
    return false;
}

// Power rises by 0.0033 × voice level per step. It decays by 0.0005 below the threshold and by
// 0.001 at or above it. A voice level below about 0.15 (0.15 × 0.0033 ≈ 0.0005) therefore cannot
// raise power that is below the threshold.
void GamePlayState::updatePower() {
    const float p0 = redPower;
    const float q0 = bluePower;
    redPower += redLevel() * 0.0033f;
    if (redPower > 1.0f) redPower = 1.0f;
    bluePower += blueLevel() * 0.0033f;
    if (bluePower > 1.0f) bluePower = 1.0f;
    redPower -= redPower < powerThreshold ? 0.0005f : 0.001f;
    if (redPower < 0.0f) redPower = 0.0f;
    bluePower -= bluePower < powerThreshold ? 0.0005f : 0.001f;
    if (bluePower < 0.0f) bluePower = 0.0f;

    redBar.setValue(redPower);
    blueBar.setValue(bluePower);
    players[0]->setPower(redPower);
    players[1]->setPower(bluePower);
    // A trail blinks, and stops blocking, while its owner's opponent is powered.
    players[0]->setTrailFlashing(bluePower >= powerThreshold);
    players[1]->setTrailFlashing(redPower >= powerThreshold);

    // Each sound plays only on the step the power crosses the threshold, judged against the value
    // it had at the start of the step.
    if (p0 < powerThreshold && redPower >= powerThreshold)
        playOneShot(L"PowerUpRed");
    else if (p0 >= powerThreshold && redPower < powerThreshold)
        playOneShot(L"PowerDownRed");
    if (q0 < powerThreshold && bluePower >= powerThreshold)
        playOneShot(L"PowerUpBlue");
    else if (q0 >= powerThreshold && bluePower < powerThreshold)
        playOneShot(L"PowerDownBlue");
}

// Red defends the left goal, Blue the right one. In the shouting and
// whispering games the scorer's trail shrinks and the other one grows: by 24
// when Blue scores, by 32 when Red scores.
void GamePlayState::testGoals() {
    // scoreGoal starts the pause, and testGoals is not called during it, so a ball still past the
    // line is not counted again before the reset moves it back.
    const float w = getScreenSize().x;
    for (auto& ball : balls) {
        const float x = ball->position().x;
        if (x < 64.0f)
            scoreGoal(*ball, blueScore, blueScoreLayout, L"Blue point!", blueColour, L"PointScoredBlue", 24);
        else if (x > w - 64.0f)
            scoreGoal(*ball, redScore, redScoreLayout, L"Red point!", redColour, L"PointScoredRed", -32);
    }
}

void GamePlayState::scoreGoal(Ball& ball, int& score, TextLayout& layout, const std::wstring& text,
                              const ThreeFloats& colour, const std::wstring& sound, int redTrailChange) {
    score += 1;
    // The layout is cleared so that the drawing lays out the new number.
    layout.clear();
    goalPause = goalPauseSteps;
    ball.slowAfterGoal();
    announcer.announce(text, colour);
    playOneShot(sound);
    if (whisperMode || shoutMode) {
        players[0]->resizeTrail(redTrailChange);
        // The two trails change by opposite amounts: a Blue goal passes 24, growing red's trail by
        // 24 and shrinking blue's by 24.
        players[1]->resizeTrail(-redTrailChange);
    }
}

void GamePlayState::announceResult() {
    if (redScore > blueScore) {
        announcer.announce(L"Red wins!", redColour);
        playOneShot(L"PointScoredRed");
    } else if (blueScore > redScore) {
        announcer.announce(L"Blue wins!", blueColour);
        playOneShot(L"PointScoredBlue");
    } else {
        // A draw plays both sides' point sounds.
        announcer.announce(L"Humiliating draw!", drawColour);
        playOneShot(L"PointScoredRed");
        playOneShot(L"PointScoredBlue");
    }
}

// [SECTION] Flashes and sounds

void GamePlayState::flashAt(const TwoFloats& point) {
    // b0 and d0 keep the colours from before the kick, so scaleKick can scale just the added part
    // by each option.
    const ThreeFloats b0 = background;
    const ThreeFloats d0 = border;
    flashParticles.burst(point);
    if (flashBudget > 0) {
        // The background brightens in one channel, the border in the two others.
        const int k = RandomGenerator::instance().nextBelow(3);
        if (k == 1) {
            background.y += 0.125f;
            border.x += 0.125f;
            border.z += 0.125f;
        } else if (k == 2) {
            background.z += 0.125f;
            border.x += 0.125f;
            border.y += 0.125f;
        } else {
            background.x += 0.125f;
            border.y += 0.125f;
            border.z += 0.125f;
        }
        // With backgroundFlash 0, the default without global data, the background does not change;
        // the border's default of 1 keeps the whole 0.125 kick.
        background = scaleKick(b0, background, backgroundFlash());
        border = scaleKick(d0, border, borderFlash());
        backgroundTween.restart(backgroundAtRest);
        borderTween.restart(borderAtRest);
        flashBudget -= 1;
    }
    // Each hit adds 1 to the shake, capped at 2, even after the colour budget is spent.
    shakeAmount += 1.0f;
    if (shakeAmount > 2.0f) shakeAmount = 2.0f;
}

void GamePlayState::playBounceSound(float volume, float pan) {
    // Normal play, and shouting at or above the threshold, echo the voices; every other case plays
    // a random whisper.
    const bool firstWay = !whisperMode && !shoutMode;
    if (firstWay || (shoutMode && redLevel() >= powerThreshold)) {
        if (sounder) sounder->playVoiceEcho(volume, pan);
        return;
    }
    RandomGenerator& random = RandomGenerator::instance();
    const float n = static_cast<float>(whisperNames.size());
    int c = 0;
    // Scaling by n − 0.0001 keeps c below n for u values up to 1. The loop draws again until c
    // differs from the last whisper, and since lastWhisper starts at 0, the first whisper is never
    // Whisper00.
    do {
        const float u = random.nextFloat();
        c = static_cast<int>(u * (n - 0.0001f));
    } while (c == lastWhisper);
    if (sounder) sounder->playOneShot(whisperNames[c], volume, pan);
    lastWhisper = c;
}

void GamePlayState::playOneShot(const std::wstring& name) {
    if (sounder) sounder->playOneShot(name, 1.0f, 0.5f);
}

// Both levels are loaded from the sounder's atomics; without the sounder they read 0, so power
// never rises and shouting leaves the ball at level 0.
float GamePlayState::redLevel() const { return sounder ? sounder->redLevel.load() : 0.0f; }
float GamePlayState::blueLevel() const { return sounder ? sounder->blueLevel.load() : 0.0f; }

// These are the defaults without global data: shake 0.1, no background kick, and the full border
// kick.
float GamePlayState::screenShake() const { return globalData ? globalData->shownScreenShake() : 0.1f; }
float GamePlayState::backgroundFlash() const { return globalData ? globalData->shownBackgroundFlash() : 0.0f; }
float GamePlayState::borderFlash() const { return globalData ? globalData->shownBorderFlash() : 1.0f; }

// [SECTION] Input

void GamePlayState::actionPressed(const std::wstring& action, const std::wstring&, int) {
    if (action == L"Escape") {
        changeState(L"TitleScreen", L"");
        return;
    }
    if (action == L"Restart") {
        // The mode flags live in the global data, so the new match plays the same way.
        changeState(L"GamePlayState", L"");
        return;
    }
    // For a player action, index 1 holds the player's digit and the text from index 2 on is passed
    // to that player: "P1Up" sends "Up" to red. Actions shorter than two characters, or with
    // another digit, are ignored.
    if (action.size() < 2) return;
    if (action[1] == L'1')
        players[0]->actionPressed(action.substr(2));
    else if (action[1] == L'2')
        players[1]->actionPressed(action.substr(2));
}

void GamePlayState::actionReleased(const std::wstring& action, const std::wstring&, int) {
    if (action.size() < 2) return;
    if (action[1] == L'1')
        players[0]->actionReleased(action.substr(2));
    else if (action[1] == L'2')
        players[1]->actionReleased(action.substr(2));
}

void GamePlayState::axisMoved(const std::wstring& action, float value, int, int) {
    if (action.size() < 2) return;
    if (action[1] == L'1')
        players[0]->axisMoved(action.substr(2), value);
    else if (action[1] == L'2')
        players[1]->axisMoved(action.substr(2), value);
}

// [SECTION] Collisions

void GamePlayState::handleCollisions() {
    // This passes the match's own actors, walls, powers and whisper flag to the collision module,
    // with this object as the match that receives flashes and bounce sounds.
    collision::handleCollisions(collidables, players, arenaWall, tailWall, redPower, bluePower, whisperMode,
                                getScreenSize(), *this);
}

void GamePlayState::collideWithArena(const std::shared_ptr<Collidable>& object) {
    collision::collideWithArena(object, arenaWall, getScreenSize(), *this);
}

void GamePlayState::collideWithTrail(const std::shared_ptr<Collidable>& object, const std::shared_ptr<Player>& owner) {
    // A null owner makes this a no-op.
    if (owner) collision::collideWithTrail(object, *owner, tailWall, *this);
}
