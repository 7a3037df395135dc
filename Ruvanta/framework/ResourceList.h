#pragma once
// The manifest of everything the loading screen loads before the first real
// screen. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "drawing/TextureAtlas.h"
#include "sound/SoundFileLoader.h"

struct Font {
    std::wstring path;  // the font file; the renderer is given its bare name
    float size = 0.0f;  // points (em height in pixels at 72 dpi)
    std::wstring name;  // the name text is drawn by
};

struct ShaderSource {
    std::wstring name;
    std::wstring vertexSource;
    std::wstring fragmentSource;
};

class ResourceList {
public:
    // Runs the game's manifest, addGameResources.
    ResourceList();
    ~ResourceList();

    void addAtlas(std::shared_ptr<TextureAtlas> atlas) { atlases.push_back(atlas); }
    void addImage(std::shared_ptr<SingleImage> image) { images.push_back(image); }
    void addFont(std::shared_ptr<Font> font) { fonts.push_back(font); }
    void addSoundFile(const std::wstring& path) { soundFiles.push_back(path); }

    std::shared_ptr<TextureAtlas> getAtlas(int index) { return atlases[index]; }
    std::shared_ptr<SingleImage> getImage(int index) { return images[index]; }
    std::shared_ptr<ShaderSource> getShader(int index) { return shaders[index]; }
    std::shared_ptr<Font> getFont(int index) { return fonts[index]; }
    // A new loader for the sound file, or empty when no loader fits.
    std::shared_ptr<SoundFileLoader> loadSound(int index);

    std::vector<std::shared_ptr<TextureAtlas>> atlases;
    std::vector<std::shared_ptr<SingleImage>> images;
    std::vector<std::wstring> imageFolders;
    std::vector<std::shared_ptr<ShaderSource>> shaders;
    std::vector<std::shared_ptr<Font>> fonts;
    std::vector<std::wstring> soundFiles;
    // Sound-file loaders by extension; released before the lists.
    SoundFileLoaderRegistry loaders;

private:
    // The game's manifest; defined by the game.
    void addGameResources();
};
