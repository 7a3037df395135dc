#include "sound/PortAudioDevice.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "helper/DebugFile.h"
#include "helper/UTF8File.h"
#include "sound/JackThreadStart.h"

namespace {
// name: accepted by setAPI and used in the "Using X API." entry; alias: also
// accepted, and the name PortAudio gives the host API, which is stored.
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

// A stream direction on `device` with `channels` float channels at the
// device's default low latency (0 for an unknown device).
PaStreamParameters streamParameters(PaDeviceIndex device, int channels, bool output) {
    PaStreamParameters params;
    std::memset(&params, 0, sizeof(params));
    params.device = device;
    params.channelCount = channels;
    params.sampleFormat = paFloat32;
    const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
    if (info) params.suggestedLatency = output ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
    return params;
}

// ALSA's and JACK's libraries report their probing (missing cards, plugins
// not set up, no JACK server) on standard error by default. Their handlers
// are process-wide: from the first device on, the messages go to the debug
// log instead, which belongs to the thread that made that device; a message
// on any other thread (PortAudio's audio threads, JACK's own) is dropped, and
// ALSA's before it is formatted. Once PortAudio's JACK host API has connected
// to a server, PortAudio takes JACK's error messages over for its own error
// texts, and writes none of them.
std::atomic<pthread_t> libraryLogThread{};
std::atomic<bool> libraryLogThreadSet{false};

bool onLibraryLogThread() {
    return libraryLogThreadSet.load(std::memory_order_acquire) &&
           pthread_equal(pthread_self(), libraryLogThread.load());
}

void alsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    if (!onLibraryLogThread()) return;
    char text[1024];
    int used = std::snprintf(text, sizeof(text), "ALSA lib %s:%i:(%s) ", file ? file : "", line,
                             function ? function : "");
    if (used < 0) return;
    if (static_cast<size_t>(used) < sizeof(text)) {
        va_list args;
        va_start(args, fmt);
        const int more = std::vsnprintf(text + used, sizeof(text) - used, fmt, args);
        va_end(args);
        if (more > 0) used += more;
    }
    if (err && static_cast<size_t>(used) < sizeof(text))
        std::snprintf(text + used, sizeof(text) - used, ": %s", snd_strerror(err));
    RVT_LOG(UTF8File::charToWstring(text));
}

// JACK's messages arrive formatted, one line each.
void jackMessage(const char* text) {
    if (text && onLibraryLogThread()) RVT_LOG(UTF8File::charToWstring(text));
}

// Installed once, by the first device; the end of the process destroys it
// before the debug log, which is made first, and gives the libraries their
// own handlers back.
struct LibraryMessageRoute {
    LibraryMessageRoute() {
        libraryLogThread.store(pthread_self());
        libraryLogThreadSet.store(true, std::memory_order_release);
        snd_lib_error_set_handler(&alsaMessage);
        jack_set_info_function(&jackMessage);
    }
    ~LibraryMessageRoute() {
        libraryLogThreadSet.store(false, std::memory_order_release);
        snd_lib_error_set_handler(nullptr);
        jack_set_error_function(nullptr);
        jack_set_info_function(nullptr);
    }
};

void routeLibraryMessages() {
    DebugFile::instance();
    static LibraryMessageRoute route;
    // PortAudio's JACK host API keeps JACK's error handler for itself, also
    // after Pa_Terminate: every device takes it back before it initialises
    // PortAudio.
    jack_set_error_function(&jackMessage);
}

// What tells this process's JACK clients from every other's: the process
// number and eight random hex digits. The number alone is not enough: in a
// sandbox (Flatpak, a container) each program has process numbers of its own,
// and two copies of the game may both be process 1 or 2 there.
const std::string& processToken() {
    static const std::string token = [] {
        uint32_t random = 0;
        if (getrandom(&random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random)))
            random = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        char hex[9];
        std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(random));
        return std::to_string(getpid()) + "." + hex;
    }();
    return token;
}

// PortAudio names its JACK client "PortAudio" unless told otherwise, as does
// every other program on it that does not name its own; a client of that name
// on a server started again is not ours (see jackClientState). Ours carries
// the program's name and the process token: "vyrant-quorrel.1234.9f3c01ab",
// as ALSA's jack plugin names its clients after the program and the number.
// The program's name is shortened to keep the whole within JACK's limit, less
// the room JACK needs to rename a taken name ("-01"); a colon, which JACK
// puts between a client's and a port's name, becomes an underscore. PortAudio
// keeps the pointer, and reads it only at Pa_Initialize.
void nameJackClient() {
    static char name[64];
    const std::string token = "." + processToken();
    std::string program = program_invocation_short_name ? program_invocation_short_name : "";
    if (program.empty()) program = "PortAudio";
    const size_t renameRoom = 3;
    const size_t room = std::min(sizeof(name), static_cast<size_t>(jack_client_name_size())) - 1 - renameRoom;
    if (program.size() + token.size() > room) program.resize(room - token.size());
    for (char& c : program)
        if (c == ':') c = '_';
    std::snprintf(name, sizeof(name), "%s%s", program.c_str(), token.c_str());
    PaJack_SetClientName(name);
}
}  // namespace

// [SECTION] construction and host APIs

PortAudioDevice::PortAudioDevice() {
    routeLibraryMessages();
    JackThreadStart::install();
    nameJackClient();
    if (Pa_Initialize() != paNoError) {
        RVT_LOG(L"PortAudioDevice Error: Could not initialise.");
    } else {
        initialised = true;
        for (PaHostApiIndex i = 0; i < Pa_GetHostApiCount(); ++i) {
            const PaHostApiInfo* info = Pa_GetHostApiInfo(i);
            if (info && info->deviceCount > 0) apis.push_back(UTF8File::charToWstring(info->name));
        }
        // PaJack_GetClientName is not asked here: under load PortAudio's
        // JACK client was seen unusable right after initialise, and reading
        // its name crashed inside libjack. jackClientState reads it at the
        // stop or the end, once the client has long been made or has failed.
        if (Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0) {
            const char* server = std::getenv("JACK_DEFAULT_SERVER");
            jackServerName = server && *server ? server : "default";
        }
    }
    setAPI(L"Default");
}

PortAudioDevice::~PortAudioDevice() {
    stop();
    if (!initialised) return;
    // Every check opens a client of its own on the server: a stop that has
    // just asked is not asked again.
    const JackClientState state = lostStreamJackClient != JackClientState::served ? lostStreamJackClient
                                  : stopFoundJackClientServed                      ? JackClientState::served
                                                                                   : jackClientState();
    if (state == JackClientState::serverGone) {
        RVT_LOG(L"PortAudioDevice: The JACK server has gone, so PortAudio is left to the end of the program.");
        return;
    }
    if (state == JackClientState::clientDropped) {
        RVT_LOG(L"PortAudioDevice: The JACK server no longer serves PortAudio's client, so PortAudio is left to "
                L"the end of the program.");
        return;
    }
    Pa_Terminate();
}

// PortAudio's JACK host API keeps a client of the server that ran at
// Pa_Initialize, whichever host API the stream uses, and stops, closes and
// terminates with JACK calls that abort or crash the program when they fail.
// They fail once that server has gone (stopping a JACK stream then waits for
// a process cycle that never comes), and once the server under its name no
// longer knows the client: a server started again under that name, or one
// that dropped the client (it drops a connection whose request arrives only
// in part). A client of our own, which never starts a server and registers no
// port, tells whether a server takes clients and asks it for PortAudio's
// client by name. That name holds this process's token (nameJackClient), so
// another program's client is never taken for ours; nothing else tells them
// apart, since client uuids start again with a new server and libjack cannot
// tell a client's process. JACK names a client's socket after the client
// alone, whatever its server, so the check's name holds the token too: two
// processes checking at once would take each other's. PortAudio's
// client name is read first: once a client of ours has opened on a server
// started again, reading it aborts inside libjack. It belongs to the client
// and is not freed, whatever pa_jack.h says.
PortAudioDevice::JackClientState PortAudioDevice::jackClientState() {
    if (jackServerName.empty()) return JackClientState::served;
    const char* name = nullptr;
    std::string portAudioClient;
    if (PaJack_GetClientName(&name) == paNoError && name) portAudioClient = name;
    jack_status_t status;
    const jack_options_t options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    const std::string checkName = "PortAudioDevice-check-" + processToken();
    jack_client_t* client = jack_client_open(checkName.c_str(), options, &status, jackServerName.c_str());
    if (!client) return JackClientState::serverGone;
    JackClientState state = JackClientState::served;
    if (!portAudioClient.empty()) {
        char* uuid = jack_get_uuid_for_client_name(client, portAudioClient.c_str());
        if (uuid)
            jack_free(uuid);
        else
            state = JackClientState::clientDropped;
    }
    jack_client_close(client);
    return state;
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
        apiName = info ? UTF8File::charToWstring(info->name) : std::wstring();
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
        const std::wstring deviceName = UTF8File::charToWstring(device->name);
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
    stopFoundJackClientServed = false;
    if (Pa_HostApiTypeIdToHostApiIndex(apiType) == paHostApiNotFound) return false;

    for (const NamedApi& api : namedApis) {
        if (api.type == apiType) RVT_LOG(L"PortAudioDevice: Using " << api.name << L" API.");
    }

    const PaStreamParameters inParams = streamParameters(findDevice(inputDeviceName, false), inputChannels, false);
    RVT_LOG(L"PortAudioDevice: Input device index = " << inParams.device);
    const PaStreamParameters outParams = streamParameters(findDevice(outputDeviceName, true), outputChannels, true);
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
        RVT_LOG(UTF8File::charToWstring(Pa_GetErrorText(error)));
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
    // server or device; so has an active one whose callback has stopped
    // coming, as an ALSA device whose JACK server has gone.
    const bool inactive = Pa_IsStreamActive(closing) == 0;
    if (inactive || !callbackStillComes()) {
        RVT_LOG(L"PortAudioDevice Error: The stream was lost: its audio server or device has gone.");
        const JackClientState state = streamOnJack ? jackClientState() : JackClientState::served;
        if (streamOnJack && (inactive || state != JackClientState::served)) {
            // Stopping or closing it would hang or abort (see jackClientState).
            // An inactive stream on a server that still serves the client is
            // taken as one whose server has gone.
            lostStreamJackClient = state == JackClientState::served ? JackClientState::serverGone : state;
            return;
        }
        // PortAudio's ALSA thread waits about 25 s for frames before it
        // looks at a stop request; an abort ends it at once.
        Pa_AbortStream(closing);
        stopFoundJackClientServed = streamOnJack;
    } else {
        Pa_StopStream(closing);
        // A server that went while the stream stopped (a quit and a server
        // ending together) would make the close abort: asked once more.
        if (streamOnJack) {
            const JackClientState state = jackClientState();
            if (state != JackClientState::served) {
                RVT_LOG(L"PortAudioDevice Error: The stream was lost: its audio server has gone.");
                lostStreamJackClient = state;
                return;
            }
            stopFoundJackClientServed = true;
        }
    }
    Pa_CloseStream(closing);
}

// A running stream calls back once per buffer, far more often than this
// bound; a healthy stream that is merely slow to call is aborted rather than
// stopped, which only drops the output it had queued.
bool PortAudioDevice::callbackStillComes() const {
    const unsigned long seen = callbacks.load(std::memory_order_acquire);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (callbacks.load(std::memory_order_acquire) == seen) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Audio thread: clears the output, makes one call and counts it.
int PortAudioDevice::streamCallback(const void* input, void* output, unsigned long frames,
                                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
    PortAudioDevice* device = static_cast<PortAudioDevice*>(userData);
    float* out = static_cast<float*>(output);
    if (out) std::memset(out, 0, sizeof(float) * frames * static_cast<unsigned long>(device->streamOutputChannels));
    if (device->streamTarget) device->streamTarget->audioCallback(static_cast<const float*>(input), out, frames);
    device->callbacks.fetch_add(1, std::memory_order_release);
    return paContinue;
}
