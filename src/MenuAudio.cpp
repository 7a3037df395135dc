/*
 * Carries out the range checks and the stream reconfiguration declared in MenuAudio.h, querying
 * the device's lists afresh on each call so that every check sees the host API currently set.
 */
#include "MenuAudio.h"

#include "QuorrelSounder.h"
#include "sound/AudioDevice.h"

namespace MenuAudio {

int inputDeviceInRange(AudioDevice& device, int index) {
    const int count = static_cast<int>(device.getInputDevices().size());
    // Negative or too-large indices fall back to the first device: index 3 with two input devices
    // gives 0.
    return index >= 0 && index < count ? index : 0;
}

int inputChannelsOf(AudioDevice& device, int index) {
    // The emptiness test comes first so that no channel query is made on an empty device list.
    return device.getInputDevices().empty() ? 0 : device.getInputDeviceChannels(index);
}

int channelInRange(int channel, int count) { return channel >= 0 && channel < count ? channel : 0; }

int reopenStream(AudioDevice& device, QuorrelSounder* sounder, const StreamChange& change) {
    device.stop();
    if (change.hostApi) device.setAPI(*change.hostApi);
    // Computed after setAPI, so the index is checked against the new host API's input devices, not
    // the old one's.
    const int input = inputDeviceInRange(device, change.inputDevice);
    const int channels = inputChannelsOf(device, input);
    if (sounder) {
        sounder->setInputChannelCount(channels);
        if (change.players) {
            sounder->setRedChannel(channelInRange(change.players->red, channels));
            sounder->setBlueChannel(channelInRange(change.players->blue, channels));
        }
    }
    if (device.getInputDevices().empty()) {
        device.setDevices(L"Default", L"Default");
        device.setChannels(0, 2);
    } else {
        const std::wstring name = device.getInputDevices()[input];
        device.setDevices(name, L"Default");
        device.setChannels(channels, 2);
    }
    device.start();
    // The checked index is returned so that callers can store the device that was actually opened.
    return input;
}

}  // namespace MenuAudio
