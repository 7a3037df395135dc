#pragma once
// PLACEHOLDER: a silent device that never opens a stream. Stands in until the
// PortAudio stream exists; it keeps the settings it is given.

#include "sound/AudioDevice.h"

class PortAudioDevice : public AudioDevice {
public:
    PortAudioDevice();
    ~PortAudioDevice() override;
    void setCallback(AudioDeviceCallback* cb) override { callback = cb; }
    void setChannels(int in, int out) override { inputChannels = in; outputChannels = out; }
    void setSampleRate(double rate) override { sampleRate = rate; }
    void setAPI(const std::wstring& name) override;
    void setDevices(const std::wstring& in, const std::wstring& out) override {
        inputDeviceName = in;
        outputDeviceName = out;
    }
    bool start() override;
    void stop() override {}
    int getInputChannels() override { return inputChannels; }
    int getOutputChannels() override { return outputChannels; }
    double getSampleRate() override { return sampleRate; }
    std::wstring getAPIName() override { return apiName; }
    const std::vector<std::wstring>& getAPIs() override { return apis; }
    const std::vector<std::wstring>& getInputDevices() override { return inputDevices; }
    const std::vector<std::wstring>& getOutputDevices() override { return outputDevices; }
    int getInputDeviceChannels(int index) override { return inputDeviceChannels[index]; }
    int getOutputDeviceChannels(int index) override { return outputDeviceChannels[index]; }

private:
    AudioDeviceCallback* callback = nullptr;
    std::wstring inputDeviceName = L"Default", outputDeviceName = L"Default";
    int inputChannels = 0, outputChannels = 2;
    double sampleRate = 44100.0;
    std::wstring apiName;
    std::vector<std::wstring> apis, inputDevices, outputDevices;
    std::vector<int> inputDeviceChannels, outputDeviceChannels;
};
