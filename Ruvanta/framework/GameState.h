#pragma once
// The base of every screen and the factories that make screens by name.
// Screens receive calls only from the event loop on the main thread.

#include <memory>
#include <string>

#include "framework/Application.h"
#include "framework/FloatTuples.h"

class Drawer;
class GlobalData;
class ResourceList;
class Sounder;

class GameState {
public:
    GameState(Application* application, std::shared_ptr<Sounder>& sounder);
    virtual ~GameState() = default;

    // One fixed step of 1/60 s.
    virtual void update() {}
    // interpolation: the fraction of a step left over, 0 or more and below 1.
    virtual void draw(std::shared_ptr<Drawer>& drawer, float interpolation) = 0;
    // action: the bound action or empty; input: the key name without prefix,
    // "Joy<n>Button<b>" or the hat name; modifier: 0 none, 1 Ctrl, 2 Shift,
    // 3 Alt, 4 Meta.
    virtual void actionPressed(const std::wstring& action, const std::wstring& input, int modifier) {}
    virtual void actionReleased(const std::wstring& action, const std::wstring& input, int modifier) {}
    virtual void mouseButtonDown(int button, const TwoFloats& position) {}
    virtual void mouseButtonUp(int button, const TwoFloats& position) {}
    virtual void mouseMoved(const TwoFloats& position) {}
    virtual void mouseWheel(bool up) {}
    // value: -1 up to just below 1.
    virtual void axisMoved(const std::wstring& action, float value, int joystick, int axis) {}
    virtual std::wstring getName() = 0;

protected:
    void quit();
    ResourceList& getResourceList();
    TwoFloats& getScreenSize();
    std::shared_ptr<GlobalData> getGlobalData();
    // Must be the last thing the calling operation does.
    void changeState(const std::wstring& name, const std::wstring& argument);

    Application* application;
};

class GameStateCreatorBase {
public:
    virtual ~GameStateCreatorBase() = default;
    // The base makes nothing and returns an empty pointer.
    virtual std::shared_ptr<GameState> create(Application* application,
                                              std::shared_ptr<Sounder>& sounder) {
        return std::shared_ptr<GameState>();
    }
};

template <class T>
class GameStateCreator : public GameStateCreatorBase {
public:
    std::shared_ptr<GameState> create(Application* application,
                                      std::shared_ptr<Sounder>& sounder) override {
        return std::make_shared<T>(application, sounder);
    }
};
