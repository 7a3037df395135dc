#pragma once
// The audio device on PortAudio. Host APIs are chosen by the names of this
// table (case-sensitive): "DirectSound"/"Windows DirectSound", "ASIO", "MME",
// "WDM"/"Windows WDM-KS", "WASAPI"/"Windows WASAPI", "ALSA",
// "JACK"/"JACK Audio Connection Kit", "OSS", "CoreAudio"/"Core Audio". Any
// other name ("Default" included), and the constructor, choose PortAudio's
// default host API of this platform under its own name. The stream opens at
// 44100 Hz, or at 48000 Hz from the first output device that refuses 44100 on.
// stop() aborts a stream that has lost its server or device instead of
// draining it. PortAudio is left to the end of the program once its JACK
// client has lost its server, or the server no longer serves it. From
// the first device on, the ALSA and JACK libraries' messages go to the debug
// log, from the thread that made that device.

#include <portaudio.h>

#include <atomic>
#include <string>

#include "sound/AudioDevice.h"

class PortAudioDevice : public AudioDevice {
public:
    PortAudioDevice();
    ~PortAudioDevice() override;
    PortAudioDevice(const PortAudioDevice&) = delete;
    PortAudioDevice& operator=(const PortAudioDevice&) = delete;

    void setCallback(AudioDeviceCallback* cb) override { callback = cb; }
    void setChannels(int in, int out) override;
    void setSampleRate(double rate) override { sampleRate = rate; }
    void setAPI(const std::wstring& name) override;
    void setDevices(const std::wstring& in, const std::wstring& out) override;
    bool start() override;
    void stop() override;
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
    PaDeviceIndex findDevice(const std::wstring& name, bool output);
    // What the JACK server under the name PortAudio connected to makes of
    // PortAudio's client: served, no server there, or a server that does not
    // know the client.
    enum class JackClientState { served, serverGone, clientDropped };
    JackClientState jackClientState();
    bool callbackStillComes() const;
    static int streamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags,
                              void* userData);

    PaStream* stream = nullptr;
    AudioDeviceCallback* callback = nullptr;
    std::wstring inputDeviceName = L"Default";
    std::wstring outputDeviceName = L"Default";
    int inputChannels = 0;
    int outputChannels = 2;
    double sampleRate = 44100.0;
    PaHostApiTypeId apiType = paInDevelopment;
    std::wstring apiName;
    std::vector<std::wstring> apis;
    std::vector<std::wstring> inputDevices;
    std::vector<std::wstring> outputDevices;
    std::vector<int> inputDeviceChannels;
    std::vector<int> outputDeviceChannels;
    bool running = false;
    bool initialised = false;
    // What the running stream's callback uses, fixed at start().
    AudioDeviceCallback* streamTarget = nullptr;
    int streamOutputChannels = 0;
    bool streamOnJack = false;
    // What stop() found of PortAudio's JACK client when it gave up a lost
    // JACK stream, which leaves PortAudio unable to be terminated; served
    // while no JACK stream was lost.
    JackClientState lostStreamJackClient = JackClientState::served;
    // Whether the last stop closed a JACK stream once the server said it
    // still served PortAudio's client: until a stream starts again, the
    // release takes that answer instead of asking the server once more.
    bool stopFoundJackClientServed = false;
    // The JACK server PortAudio's JACK host API connected to at initialise
    // (empty when it has none).
    std::string jackServerName;
    // Buffers the stream has called back for.
    std::atomic<unsigned long> callbacks{0};
};
