#pragma once
// The interface through which the program entry drives the application and
// every screen reaches it. Everything runs on the main thread except
// audioCallback, which runs on the audio library's thread.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/FloatTuples.h"

class AppSettings;
class AudioDevice;
class CmdLineParams;
class GameStateCreatorBase;
class GlobalData;
class ResourceList;

class Application {
public:
    virtual ~Application() = default;
    // Start-up: command line, settings, window, renderer, audio, first screen.
    virtual void init(CmdLineParams& params) = 0;
    // Audio thread: interleaved float buffers; output arrives cleared.
    virtual void audioCallback(const float* input, float* output, unsigned long frames) = 0;
    // The event loop; returns when quit has been asked for.
    virtual void run() = 0;
    // Ends the loop after the current frame.
    virtual void quit() = 0;
    // Moves the mouse pointer to a position in drawing units.
    virtual void warpMouse(const TwoFloats& position) = 0;
    // Confines the mouse to the window (true) or releases it.
    virtual void grabMouse(bool grab) = 0;
    // Switches the current screen by name ("-start state-" names the start
    // screen); the argument is ignored. Call it last in a screen operation.
    virtual void changeState(std::wstring name, std::wstring argument) = 0;
    // Makes a screen type known by name; the first registration of a name wins.
    virtual void registerGameStateCreator(const std::wstring& name, GameStateCreatorBase* creator,
                                          bool isStart) = 0;
    // Milliseconds since SDL started; wraps after 2^32 ms.
    virtual uint32_t getTicks() = 0;
    virtual AppSettings& getAppSettings() = 0;
    virtual ResourceList& getResourceList() = 0;
    virtual std::shared_ptr<GlobalData>& getGlobalData() = 0;
    // Drawing-area size as the renderer reported it at start-up.
    virtual TwoFloats& getScreenSize() = 0;
    virtual std::shared_ptr<AudioDevice>& getAudioDevice() = 0;
    // Takes ownership: stops the current device, replaces it and sets the new
    // device's callback to the application. The pointer must not be null.
    virtual void setAudioDevice(AudioDevice* device) = 0;
};
