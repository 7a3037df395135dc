#pragma once
// The audio-stream reconfiguration of the title and options screens: stop the
// stream, optionally switch the host API, give the sound engine the new input
// channels, choose the devices and channel counts, start again. The sound
// engine's input channel count, the stride of the buffers the stream hands
// over, thus changes only while the stream is stopped; the players' channels
// are atomics that the options screen also sets on a running stream (a
// channel the input lacks reads as silence).
// Stored indices may come from a run with other devices attached; the range
// checks here keep them within the device's lists. Main thread only.

#include <optional>
#include <string>

class AudioDevice;
class QuorrelSounder;

namespace MenuAudio {

// index when it lies within the host API's input-device list, else 0.
int inputDeviceInRange(AudioDevice& device, int index);
// Channel count of input device `index` (in range); 0 without input devices.
int inputChannelsOf(AudioDevice& device, int index);
// channel when it lies below count, else 0.
int channelInRange(int channel, int count);

struct StreamChange {
    // Set after the stop; none keeps the current host API.
    std::optional<std::wstring> hostApi;
    // Index into the (new) host API's input devices, brought into range.
    int inputDevice = 0;
    // The players' channels for the sound engine, brought into range of the
    // input device's channels; none gives the engine only the channel count.
    struct Players {
        int red = 0;
        int blue = 0;
    };
    std::optional<Players> players;
};

// In this order: stop; setAPI (when asked); the sound engine's input channel
// count, then its red and blue channels (when asked; no engine calls without
// an engine); setDevices and setChannels: every channel of the input device
// and two outputs on "Default", or "Default"/"Default" with no input and two
// outputs when the host API has no input device; start. Returns the input
// device used. The device's results are not looked at: a device that fails
// to start says so itself.
int reopenStream(AudioDevice& device, QuorrelSounder* sounder, const StreamChange& change);

}  // namespace MenuAudio
