// The game's title and its resource manifest.
#include "framework/ResourceList.h"
#include "helper/ApplicationName.h"

const std::wstring applicationName = L"Vyrant Quorrel";

// PLACEHOLDER: the manifest lists nothing yet.
void ResourceList::addGameResources() {}
