#include "sound/PortAudioDevice.h"

#include "helper/DebugFile.h"

PortAudioDevice::PortAudioDevice() { setAPI(L"Default"); }

PortAudioDevice::~PortAudioDevice() = default;

void PortAudioDevice::setAPI(const std::wstring& name) { apiName = name; }

bool PortAudioDevice::start() {
    RVT_LOG(L"PortAudioDevice: placeholder device has no stream.");
    return false;
}
