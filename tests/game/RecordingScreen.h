/*
 * Stands in for a game screen by appending a line to one process-wide Journal for each call it
 * gets, in the form "Recording<Id>: what", so a test can check the order of calls across several
 * screens. The Id parameter makes each instantiation a separate type with its own name. The
 * destructor counts destroyed screens, and the onPressed hook lets a test act from inside
 * actionPressed, for example by calling requestChange. The journal keeps its contents between
 * tests until reset is called.
 */
#pragma once
// A screen that records every call it receives into a shared journal, for
// tests of the event loop and of screen switching.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/GameState.h"

struct Journal {
    std::vector<std::wstring> entries;
    int destroyed = 0;
    // Run inside actionPressed when set; may switch screens.
    std::function<void(GameState&, const std::wstring&)> onPressed;
    // A function-local static, so every RecordingScreen instantiation shares this one journal.
    static Journal& get() {
        static Journal journal;
        return journal;
    }
    // Assigning a fresh Journal clears the entries, the destroyed count and the hook together.
    void reset() { *this = Journal(); }
};

template <int Id>
class RecordingScreen : public GameState {
public:
    RecordingScreen(Application* app, std::shared_ptr<Sounder>& sounder) : GameState(app, sounder) {}
    // The count lets a test check that a screen was destroyed after a switch away from it.
    ~RecordingScreen() override { ++Journal::get().destroyed; }

    void update() override { log(L"update"); }
    void draw(std::shared_ptr<Drawer>&, float interpolation) override {
        std::wostringstream s;
        // The value is streamed with the stream's default formatting of six significant digits.
        s << L"draw " << interpolation;
        log(s.str());
    }
    void actionPressed(const std::wstring& action, const std::wstring& input, int modifier) override {
        log(L"pressed " + action + L"|" + input + L"|" + std::to_wstring(modifier));
        // The hook runs after the press is logged, so the press entry comes before any entries
        // that the hook causes.
        if (Journal::get().onPressed) Journal::get().onPressed(*this, action);
    }
    void actionReleased(const std::wstring& action, const std::wstring& input, int modifier) override {
        log(L"released " + action + L"|" + input + L"|" + std::to_wstring(modifier));
    }
    void mouseButtonDown(int button, const TwoFloats& p) override { logPoint(L"down " + std::to_wstring(button), p); }
    void mouseButtonUp(int button, const TwoFloats& p) override { logPoint(L"up " + std::to_wstring(button), p); }
    void mouseMoved(const TwoFloats& p) override { logPoint(L"moved", p); }
    void mouseWheel(bool up) override { log(up ? L"wheel up" : L"wheel down"); }
    void axisMoved(const std::wstring& action, float value, int joystick, int axis) override {
        std::wostringstream s;
        s << L"axis " << action << L"|" << value << L"|" << joystick << L"|" << axis;
        log(s.str());
    }
    // The name includes Id, so entries from Recording0 and Recording1 can be told apart.
    std::wstring getName() override { return L"Recording" + std::to_wstring(Id); }

    // Lets a test ask for a switch from inside a screen operation.
    void requestChange(const std::wstring& name) { changeState(name, L""); }

private:
    // Every entry is prefixed with this screen's name.
    void log(const std::wstring& what) { Journal::get().entries.push_back(getName() + L": " + what); }
    void logPoint(const std::wstring& what, const TwoFloats& p) {
        std::wostringstream s;
        s << what << L" " << p.x << L"," << p.y;
        log(s.str());
    }
};
