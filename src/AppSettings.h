#pragma once
// The game's settings: drawing-area size and ratio mode, loading-screen
// colours, the grab flag; registers the screens and default bindings and
// makes the renderer, the sounder and the global data.

#include <map>
#include <memory>
#include <string>

#include "framework/FloatTuples.h"
#include "helper/CmdLineParams.h"

class Application;
class Drawer;
class GlobalData;
class KeyManager;
class Sounder;

class AppSettings : public CmdLineCallback {
public:
    AppSettings();
    ~AppSettings() override;

    // Once, before the command line is parsed.
    void setup(CmdLineParams& params, Application* application, KeyManager& keyManager);
    void setColours(const ThreeFloats& background, const ThreeFloats& gridFull,
                    const ThreeFloats& gridEmpty, const ThreeFloats& fade);
    // Needs a current OpenGL context.
    std::shared_ptr<Drawer> createDrawer(const std::wstring& name);
    std::shared_ptr<Sounder> createSounder();
    std::shared_ptr<GlobalData> createGlobalData();
    void handleParam(const std::wstring& name, const std::wstring& value) override;

    std::map<std::wstring, std::wstring> paramValues;
    int designWidth = 1280;
    int designHeight = 720;
    int ratioMode = 0;
    ThreeFloats loadingBackgroundColour{0.0f, 0.0f, 0.0f};
    ThreeFloats loadingGridFullColour{1.0f, 0.5f, 0.5f};
    ThreeFloats loadingGridEmptyColour{0.0f, 0.0f, 1.0f};
    ThreeFloats loadingFadeColour{0.0f, 0.0f, 0.0f};
    bool grabMouseOnStart = false;
};
