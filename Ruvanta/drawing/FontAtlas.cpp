#include "drawing/FontAtlas.h"

#include <sys/stat.h>

#include <vector>

#include "helper/FilePath.h"

namespace {
// Only a regular file (or a link to one) is a font: opening a FIFO or a
// device would block the loading screen for good.
bool isFontFile(const FilePath& path) {
    struct stat info;
    return stat(path.toSystemPath().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
}  // namespace

std::wstring findFontFile(const std::wstring& face) {
    const std::vector<FilePath> systemDirs = FilePath::getSystemFontDirs();
    const FilePath besideExe = FilePath::getExeDir().join(L"fonts");
    for (const wchar_t* extension : {L".ttf", L".otf"}) {
        const std::wstring fileName = face + extension;
        for (const FilePath& dir : systemDirs) {
            const FilePath candidate = dir.join(fileName);
            if (isFontFile(candidate))
                return candidate;
        }
        const FilePath candidate = besideExe.join(fileName);
        if (isFontFile(candidate))
            return candidate;
    }
    return L"";
}
