#pragma once
// One stream of 32-bit float samples, interleaved by frame (channel c of
// frame k is element k * channels + c), with input and output, on a host API
// and devices chosen by name. Every buffer goes to one AudioDeviceCallback.
// Settings take effect at the next start(); callers stop the device before
// they change them. Every operation runs on the main thread; only the
// callback runs on the audio library's thread.

#include <string>
#include <vector>

class AudioDeviceCallback {
public:
    virtual ~AudioDeviceCallback() = default;
    // Audio thread, once per buffer. input is null when the stream has no
    // input channels; output arrives cleared to 0. Must not allocate, lock,
    // log or decode.
    virtual void audioCallback(const float* input, float* output, unsigned long frames) = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // The callback of the next stream; null gives silence. Not owned.
    virtual void setCallback(AudioDeviceCallback* callback) = 0;
    // Channel counts of the next stream; 0 leaves that direction out.
    virtual void setChannels(int inputChannels, int outputChannels) = 0;
    // Frames per second of the next stream.
    virtual void setSampleRate(double rate) = 0;
    // Chooses the host API by name and rebuilds the device lists; a host API
    // that is not available keeps the old lists.
    virtual void setAPI(const std::wstring& name) = 0;
    // Device names for the next stream; "Default" (or a name not found)
    // selects the host API's default device.
    virtual void setDevices(const std::wstring& inputDevice, const std::wstring& outputDevice) = 0;
    // Opens and starts the stream. True only when it runs; false also when it
    // runs already (that stream stays).
    virtual bool start() = 0;
    // Stops and closes a running stream; nothing otherwise. The last callback
    // has returned when it returns.
    virtual void stop() = 0;
    virtual int getInputChannels() = 0;
    virtual int getOutputChannels() = 0;
    // The rate of the next stream, which a device may have moved at start().
    virtual double getSampleRate() = 0;
    // The chosen host API's own name; setAPI with it selects it again.
    virtual std::wstring getAPIName() = 0;
    // Host APIs that have at least one device.
    virtual const std::vector<std::wstring>& getAPIs() = 0;
    // The chosen host API's devices with at least one input (output) channel;
    // a device with both is in both lists.
    virtual const std::vector<std::wstring>& getInputDevices() = 0;
    virtual const std::vector<std::wstring>& getOutputDevices() = 0;
    // The channel count of entry index of the matching device list, which it
    // must lie within.
    virtual int getInputDeviceChannels(int index) = 0;
    virtual int getOutputDeviceChannels(int index) = 0;
};
