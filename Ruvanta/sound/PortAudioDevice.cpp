#include "sound/PortAudioDevice.h"

#include <cstring>

#include "helper/DebugFile.h"
#include "helper/UTF8File.h"

namespace {
std::wstring wide(const char* text) {
    std::wstring out;
    if (text) UTF8File::charToWstring(text, out);
    return out;
}

struct NamedApi {
    const wchar_t* name;
    const wchar_t* alias;
    PaHostApiTypeId type;
};
const NamedApi namedApis[] = {
    {L"DirectSound", L"Windows DirectSound", paDirectSound},
    {L"ASIO", L"ASIO", paASIO},
    {L"MME", L"MME", paMME},
    {L"WDM", L"Windows WDM-KS", paWDMKS},
    {L"WASAPI", L"Windows WASAPI", paWASAPI},
    {L"ALSA", L"ALSA", paALSA},
    {L"JACK", L"JACK Audio Connection Kit", paJACK},
    {L"OSS", L"OSS", paOSS},
    {L"CoreAudio", L"Core Audio", paCoreAudio},
};
}  // namespace

// [SECTION] construction and host APIs

PortAudioDevice::PortAudioDevice() {
    if (Pa_Initialize() != paNoError) {
        RVT_LOG(L"PortAudioDevice Error: Could not initialise.");
    } else {
        initialised = true;
        for (PaHostApiIndex i = 0; i < Pa_GetHostApiCount(); ++i) {
            const PaHostApiInfo* info = Pa_GetHostApiInfo(i);
            if (info && info->deviceCount > 0) apis.push_back(wide(info->name));
        }
    }
    setAPI(L"Default");
}

PortAudioDevice::~PortAudioDevice() {
    stop();
    if (!initialised) return;
    if (jackServerLost || jackServerGone()) {
        RVT_LOG(L"PortAudioDevice: The JACK server has gone, so PortAudio is left to the end of the program.");
        return;
    }
    Pa_Terminate();
}

// PortAudio's JACK host API keeps a client of the server that ran at
// Pa_Initialize, whichever host API the stream uses. Once that server has
// gone, stopping a JACK stream waits for a process cycle that never comes,
// and closing it or terminating PortAudio fails an assertion that aborts the
// program. Registering a port is the smallest request that reaches the
// server: a stream opened (never started) and closed again answers whether it
// is still there.
bool PortAudioDevice::jackServerGone() {
    const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    const PaHostApiInfo* info = jack >= 0 ? Pa_GetHostApiInfo(jack) : nullptr;
    if (!info) return false;
    const bool output = info->defaultOutputDevice >= 0;
    PaStreamParameters params;
    std::memset(&params, 0, sizeof(params));
    params.device = output ? info->defaultOutputDevice : info->defaultInputDevice;
    const PaDeviceInfo* device = params.device >= 0 ? Pa_GetDeviceInfo(params.device) : nullptr;
    if (!device) return false;
    params.channelCount = 1;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = output ? device->defaultLowOutputLatency : device->defaultLowInputLatency;
    PaStream* probe = nullptr;
    const PaError error = Pa_OpenStream(&probe, output ? nullptr : &params, output ? &params : nullptr,
                                        device->defaultSampleRate, paFramesPerBufferUnspecified, paNoFlag,
                                        &PortAudioDevice::streamCallback, this);
    if (error != paNoError) return true;
    Pa_CloseStream(probe);
    return false;
}

void PortAudioDevice::setAPI(const std::wstring& name) {
    // The named host APIs store the long name PortAudio gives them; every
    // other name is this platform's default host API under its own name.
    bool named = false;
    for (const NamedApi& api : namedApis) {
        if (name == api.name || name == api.alias) {
            apiType = api.type;
            apiName = api.alias;
            named = true;
            break;
        }
    }
    if (!named) {
        const PaHostApiInfo* info = initialised ? Pa_GetHostApiInfo(Pa_GetDefaultHostApi()) : nullptr;
        apiType = info ? info->type : paInDevelopment;
        apiName = info ? wide(info->name) : std::wstring();
    }
    RVT_LOG(L"PortAudioDevice: API set to " << apiName);

    const PaHostApiIndex apiIndex = initialised ? Pa_HostApiTypeIdToHostApiIndex(apiType) : paNotInitialized;
    const PaHostApiInfo* info = apiIndex >= 0 ? Pa_GetHostApiInfo(apiIndex) : nullptr;
    if (!info) {
        RVT_LOG(L"PortAudioDevice: Unable to set\tAPI to " << apiName);
        return;
    }
    inputDevices.clear();
    outputDevices.clear();
    inputDeviceChannels.clear();
    outputDeviceChannels.clear();
    RVT_LOG(L"PortAudioDevice: Devices for " << apiName << L" API follow");
    for (int i = 0; i < info->deviceCount; ++i) {
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(apiIndex, i);
        const PaDeviceInfo* device = Pa_GetDeviceInfo(index);
        if (!device) continue;
        const std::wstring deviceName = wide(device->name);
        if (device->maxInputChannels > 0) {
            inputDevices.push_back(deviceName);
            inputDeviceChannels.push_back(device->maxInputChannels);
            RVT_LOG(L"\tInput: " << deviceName << L":channels=" << device->maxInputChannels << L":id=" << index);
        }
        if (device->maxOutputChannels > 0) {
            outputDevices.push_back(deviceName);
            outputDeviceChannels.push_back(device->maxOutputChannels);
            RVT_LOG(L"\tOutput: " << deviceName << L":channels=" << device->maxOutputChannels << L":id=" << index);
        }
    }
}

void PortAudioDevice::setChannels(int in, int out) {
    inputChannels = in;
    outputChannels = out;
}

void PortAudioDevice::setDevices(const std::wstring& in, const std::wstring& out) {
    inputDeviceName = in;
    outputDeviceName = out;
}

PaDeviceIndex PortAudioDevice::findDevice(const std::wstring& name, bool output) {
    const PaHostApiIndex apiIndex = Pa_HostApiTypeIdToHostApiIndex(apiType);
    const PaHostApiInfo* info = apiIndex >= 0 ? Pa_GetHostApiInfo(apiIndex) : nullptr;
    if (!info) return paNoDevice;
    const PaDeviceIndex fallback = output ? info->defaultOutputDevice : info->defaultInputDevice;
    if (name == L"Default") return fallback;
    std::string wanted;
    UTF8File::wstringToChar(name, wanted, true);
    for (int i = 0; i < info->deviceCount; ++i) {
        const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(apiIndex, i);
        const PaDeviceInfo* device = Pa_GetDeviceInfo(index);
        if (device && device->name && wanted == device->name) return index;
    }
    return fallback;
}

// [SECTION] the stream

bool PortAudioDevice::start() {
    if (!initialised || running) return false;
    if (Pa_HostApiTypeIdToHostApiIndex(apiType) == paHostApiNotFound) return false;

    switch (apiType) {
        case paDirectSound: RVT_LOG(L"PortAudioDevice: Using DirectSound API."); break;
        case paMME: RVT_LOG(L"PortAudioDevice: Using MME API."); break;
        case paASIO: RVT_LOG(L"PortAudioDevice: Using ASIO API."); break;
        case paWDMKS: RVT_LOG(L"PortAudioDevice: Using WDM API."); break;
        case paWASAPI: RVT_LOG(L"PortAudioDevice: Using WASAPI API."); break;
        case paALSA: RVT_LOG(L"PortAudioDevice: Using ALSA API."); break;
        case paJACK: RVT_LOG(L"PortAudioDevice: Using JACK API."); break;
        case paOSS: RVT_LOG(L"PortAudioDevice: Using OSS API."); break;
        case paCoreAudio: RVT_LOG(L"PortAudioDevice: Using CoreAudio API."); break;
        default: break;
    }

    PaStreamParameters inParams;
    std::memset(&inParams, 0, sizeof(inParams));
    inParams.device = findDevice(inputDeviceName, false);
    inParams.channelCount = inputChannels;
    inParams.sampleFormat = paFloat32;
    const PaDeviceInfo* inInfo = inParams.device >= 0 ? Pa_GetDeviceInfo(inParams.device) : nullptr;
    inParams.suggestedLatency = inInfo ? inInfo->defaultLowInputLatency : 0.0;
    RVT_LOG(L"PortAudioDevice: Input device index = " << inParams.device);

    PaStreamParameters outParams;
    std::memset(&outParams, 0, sizeof(outParams));
    outParams.device = findDevice(outputDeviceName, true);
    outParams.channelCount = outputChannels;
    outParams.sampleFormat = paFloat32;
    const PaDeviceInfo* outInfo = outParams.device >= 0 ? Pa_GetDeviceInfo(outParams.device) : nullptr;
    outParams.suggestedLatency = outInfo ? outInfo->defaultLowOutputLatency : 0.0;
    RVT_LOG(L"PortAudioDevice: Output device index = " << outParams.device);

    if (Pa_IsFormatSupported(nullptr, &outParams, sampleRate) == paInvalidSampleRate) {
        RVT_LOG(L"44100Hz samplerate not supported, using 48000Hz.");
        sampleRate = 48000.0;
        if (Pa_IsFormatSupported(nullptr, &outParams, sampleRate) == paInvalidSampleRate)
            RVT_LOG(L"48000Hz not supported either?");
    }

    streamTarget = callback;
    streamOutputChannels = outputChannels > 0 ? outputChannels : 0;
    PaError error = Pa_OpenStream(&stream, inputChannels >= 1 ? &inParams : nullptr,
                                  outputChannels >= 1 ? &outParams : nullptr, sampleRate,
                                  paFramesPerBufferUnspecified, paNoFlag, &PortAudioDevice::streamCallback, this);
    if (error != paNoError) {
        stream = nullptr;
        RVT_LOG(L"PortAudioDevice Error: Could not open stream.");
        RVT_LOG(wide(Pa_GetErrorText(error)));
        return false;
    }
    if (Pa_StartStream(stream) != paNoError) {
        RVT_LOG(L"PortAudioDevice Error: Could not start stream.");
        Pa_CloseStream(stream);
        stream = nullptr;
        return false;
    }
    RVT_LOG(L"PortAudioDevice: Stream started successfully");
    running = true;
    streamOnJack = apiType == paJACK;
    return true;
}

void PortAudioDevice::stop() {
    if (!initialised || !running) return;
    PaStream* closing = stream;
    stream = nullptr;
    running = false;
    // The stream's callback never ends it, so an inactive stream has lost its
    // server or device.
    if (Pa_IsStreamActive(closing) == 0) {
        RVT_LOG(L"PortAudioDevice Error: The stream was lost: its audio server or device has gone.");
        if (streamOnJack) {
            // Stopping or closing it would hang or abort (see jackServerGone).
            jackServerLost = true;
            return;
        }
    }
    Pa_StopStream(closing);
    Pa_CloseStream(closing);
}

// Audio thread: clears the output and makes one call.
int PortAudioDevice::streamCallback(const void* input, void* output, unsigned long frames,
                                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
    const PortAudioDevice* device = static_cast<const PortAudioDevice*>(userData);
    float* out = static_cast<float*>(output);
    if (out) std::memset(out, 0, sizeof(float) * frames * static_cast<unsigned long>(device->streamOutputChannels));
    if (device->streamTarget) device->streamTarget->audioCallback(static_cast<const float*>(input), out, frames);
    return paContinue;
}
