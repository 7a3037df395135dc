#include "drawing/FontAtlas.h"

#include <vector>

#include "helper/FilePath.h"

// Only a regular file (or a link to one) counts: a FIFO or a device in a
// font's place would block the loading screen for good, so it is passed over.
std::wstring findFontFile(const std::wstring& face) {
    const std::vector<FilePath> systemDirs = FilePath::getSystemFontDirs();
    const FilePath besideExe = FilePath::getExeDir().join(L"fonts");
    for (const wchar_t* extension : {L".ttf", L".otf"}) {
        const std::wstring fileName = face + extension;
        for (const FilePath& dir : systemDirs) {
            const FilePath candidate = dir.join(fileName);
            if (candidate.isRegularFile())
                return candidate;
        }
        const FilePath candidate = besideExe.join(fileName);
        if (candidate.isRegularFile())
            return candidate;
    }
    return L"";
}
