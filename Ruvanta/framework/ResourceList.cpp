/*
 * Registers the ogg loader before the game manifest runs; loadSound asks that registry for a new
 * loader per call.
 */
#include "framework/ResourceList.h"

#include "sound/VorbisfileLoader.h"

ResourceList::ResourceList() {
    loaders.registerLoader(L"ogg", &VorbisfileLoader::creator);
    addGameResources();
}

ResourceList::~ResourceList() = default;

std::shared_ptr<SoundFileLoader> ResourceList::loadSound(int index) { return loaders.create(soundFiles[index]); }
