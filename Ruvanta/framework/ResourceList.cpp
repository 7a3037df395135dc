// PLACEHOLDER: no sound-file loaders yet; loadSound makes none.
#include "framework/ResourceList.h"

ResourceList::ResourceList() { addGameResources(); }

ResourceList::~ResourceList() = default;

std::shared_ptr<SoundFileLoader> ResourceList::loadSound(int) { return nullptr; }
