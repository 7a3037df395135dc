/*
 * Maps file extensions to loader creators and builds a loader for a path through the creator
 * registered for its extension.
 */
#include "sound/SoundFileLoader.h"

#include "helper/FilePath.h"

void SoundFileLoaderRegistry::registerLoader(const std::wstring& extension, SoundFileLoader::Creator* creator) {
    creators.emplace(extension, creator);
}

std::shared_ptr<SoundFileLoader> SoundFileLoaderRegistry::create(const std::wstring& path) {
    auto found = creators.find(FilePath(path).getExtension());
    // A null creator registered for an extension counts as none and also yields an empty loader.
    if (found == creators.end() || !found->second) return nullptr;
    return found->second->create(path);
}
