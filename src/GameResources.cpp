// The game's title and its resource manifest.
#include <cwchar>
#include <memory>

#include "GameImages.h"
#include "framework/ResourceList.h"
#include "helper/ApplicationName.h"
#include "helper/FilePath.h"

const std::wstring applicationName = L"Vyrant Quorrel";

namespace {
// Fonts are looked up in the fonts folder of exeDir; the name is what draw calls pass, for example
// TimeFont or ScoreFont.
std::shared_ptr<Font> makeFont(const FilePath& exeDir, const wchar_t* file, float size, const wchar_t* name) {
    auto font = std::make_shared<Font>();
    font->path = exeDir.join(L"fonts").join(file).str();
    font->size = size;
    font->name = name;
    return font;
}
}  // namespace

void ResourceList::addGameResources() {
    FilePath exe = FilePath::getExeDir();
    FilePath sounds = exe.join(L"sounds");
    // TimeFont and ScoreFont share one file at 64 and 128; the options screen draws unselected
    // rows with the first and the selected row with the second.
    addFont(makeFont(exe, L"LeagueGothic-Regular.otf", 64.0f, L"TimeFont"));
    addFont(makeFont(exe, L"LeagueGothic-Regular.otf", 128.0f, L"ScoreFont"));
    addImage(std::make_shared<VertLine>());
    addImage(std::make_shared<PlayerTrail>());
    addFont(makeFont(exe, L"LeagueGothic-Italic.otf", 144.0f, L"AnnounceFont"));
    addAtlas(std::make_shared<TitleAtlas>());
    // Thirty whisper sounds numbered with two digits: i = 7 gives Whisper07.ogg, and the last is
    // Whisper29.ogg.
    for (int i = 0; i < 30; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"Whisper%02d.ogg", i);
        addSoundFile(sounds.join(name).str());
    }
    for (const wchar_t* name : {L"BeepHi.ogg", L"BeepLo.ogg", L"PointScoredBlue.ogg", L"PointScoredRed.ogg"})
        addSoundFile(sounds.join(name).str());
    addAtlas(std::make_shared<MainAtlas>());
    for (const wchar_t* name : {L"PowerDownBlue.ogg", L"PowerDownRed.ogg", L"PowerUpBlue.ogg", L"PowerUpRed.ogg"})
        addSoundFile(sounds.join(name).str());
}
