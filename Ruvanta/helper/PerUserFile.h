#pragma once
// One of the player's settings files: <per-user folder>\<applicationName>\<name>,
// read and written as a UTF8File. Writing makes the per-user folder and the
// game's folder inside it when they are missing, and goes to a temporary file
// beside the file the path finally names (symbolic links followed, so a linked
// file is replaced at its target and the link stays). close() syncs the
// temporary and renames it over that file, so a crash, a kill or a full disk
// leaves the previous file whole. A save that fails leaves the previous file
// untouched, is logged, and is said on standard error, naming the file, so the
// player learns that the settings were not kept; so does a save over anything
// but a regular file, and one over a file this process found there but could
// not read (said as well when the read fails): what it holds was never
// loaded, so a save would lose it. Temporaries that killed
// writers left beside the file are removed before each write. Main thread.

#include <string>

#include "helper/FilePath.h"
#include "helper/UTF8File.h"

class PerUserFile : public UTF8File {
public:
    // The file of this name in the game's per-user folder.
    explicit PerUserFile(const std::wstring& name);
    // Closes the file, which finishes a save.
    ~PerUserFile() override;

    // <per-user folder>\<applicationName>\<name>
    static FilePath pathOf(const std::wstring& name);

    // The file is there to be read: a regular file, or a link to one. The
    // readers take anything else in its place (a FIFO, a device, a folder) for
    // a missing file, logged here; a save then fails and leaves it as it is.
    // A regular file that then cannot be read (no permission) counts as there:
    // it reads as empty, and no save of this process replaces it.
    bool isReadable() const;

    // Most symbolic links followed from the path to the file saved; a longer
    // chain (a loop) fails the save and leaves every link as it is.
    static constexpr int maxLinks = 40;

protected:
    void checkParentDir() override;
    std::FILE* openForWriting(const std::string& systemPath) override;
    bool finishWriting(std::FILE* stream, int writeError) override;
    // Remembers the file as one no save may replace; logs it and says it on
    // standard error, once.
    void readFailed(int error) const override;

private:
    // Logs the failed save and says it on standard error.
    void reportFailedSave(const std::string& reason) const;
    // Says on standard error, naming the file: "<title>: <what> <path>: <reason>".
    void tellPlayer(const char* what, const std::string& reason) const;

    std::string temporaryPath;  // system path of the file being written
    std::string replacedPath;   // system path it replaces: the target, links followed
};
