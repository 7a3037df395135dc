#pragma once
// One stream of 32-bit float samples, interleaved by frame, with input and
// output, on a host API and devices chosen by name. Settings take effect at
// the next start(). Every operation runs on the main thread; the callback runs
// on the audio library's thread.

#include <string>
#include <vector>

class AudioDeviceCallback {
public:
    virtual ~AudioDeviceCallback() = default;
    // Audio thread. input is null when the stream has no input channels;
    // output arrives cleared to 0.
    virtual void audioCallback(const float* input, float* output, unsigned long frames) = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual void setCallback(AudioDeviceCallback* callback) = 0;
    virtual void setChannels(int inputChannels, int outputChannels) = 0;
    virtual void setSampleRate(double rate) = 0;
    // Chooses the host API by name and rebuilds the device lists.
    virtual void setAPI(const std::wstring& name) = 0;
    // "Default" selects the host API's default device.
    virtual void setDevices(const std::wstring& inputDevice, const std::wstring& outputDevice) = 0;
    // True only when the stream runs.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual int getInputChannels() = 0;
    virtual int getOutputChannels() = 0;
    virtual double getSampleRate() = 0;
    virtual std::wstring getAPIName() = 0;
    virtual const std::vector<std::wstring>& getAPIs() = 0;
    virtual const std::vector<std::wstring>& getInputDevices() = 0;
    virtual const std::vector<std::wstring>& getOutputDevices() = 0;
    // index must lie within the matching device list.
    virtual int getInputDeviceChannels(int index) = 0;
    virtual int getOutputDeviceChannels(int index) = 0;
};
