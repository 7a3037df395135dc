#pragma once
// A wide path with backslash separators, and the program's standard folders.
// Every text operation splits and joins at the backslash only; nothing is
// normalised. At the file-system boundary (toSystemPath) backslashes become
// slashes, so "\home\ann\x.txt" names /home/ann/x.txt. A path from the
// system and back names the same file, byte for byte: bytes that are not
// UTF-8 are held as U+DC80 to U+DCFF (UTF8File::systemToWstring), and a
// backslash inside a name as systemBackslash. Main thread; no state is kept
// between calls.

#include <string>
#include <vector>

class FilePath {
public:
    FilePath() = default;
    FilePath(const std::wstring& path) : path(path) {}
    FilePath(const wchar_t* path) : path(path ? path : L"") {}

    const std::wstring& str() const { return path; }
    operator const std::wstring&() const { return path; }
    bool empty() const { return path.empty(); }
    bool operator==(const FilePath& other) const { return path == other.path; }
    bool operator!=(const FilePath& other) const { return path != other.path; }

    // [SECTION] Text operations

    // The path, one backslash, other -- always, also when the path is empty or
    // already ends in a backslash.
    FilePath join(const std::wstring& other) const;
    // The text before the last backslash; the whole path when it has none.
    FilePath getParent() const;
    // The text after the last backslash; the whole path when it has none.
    std::wstring getFileName() const;
    // The file name cut before its last "."; the whole name when it has none.
    std::wstring getNameWithoutExtension() const;
    // Empty for the empty path or an existing folder; otherwise the text after
    // the last "." of the whole path (the whole path when it has no ".").
    std::wstring getExtension() const;

    // [SECTION] File-system queries

    // A file or folder is at the path; false for the empty path.
    bool exists() const;
    // A regular file, or a link to one, is at the path: the only kind worth
    // opening for reading (a FIFO or a device would block the open).
    bool isRegularFile() const;
    // An existing folder is at the path. Logs the system's error text and
    // returns false when the path's attributes cannot be read.
    bool isDirectory() const;
    // Creates one folder level; false when it exists or its parent is missing.
    bool createDirectory() const;
    // Entries of the folder other than "." and ".."; 0 when not a folder.
    int getNumChildren() const;
    // The path joined with the name of entry number index (listing order);
    // empty when there is no such entry or the folder cannot be listed.
    FilePath getChild(int index) const;

    // The path as the file system and libraries take it: UTF-8, slashes for
    // the separators, systemBackslash as a backslash, escaped bytes as
    // themselves.
    std::string toSystemPath() const;
    // A path from the file system (slashes) as a FilePath. A backslash, which
    // a Linux name may hold, becomes systemBackslash, so that it is no
    // separator; a systemBackslash arriving as UTF-8 is held as its escaped
    // bytes, so that it goes back unchanged.
    static FilePath fromSystemPath(const std::string& systemPath);

    // A backslash that is part of a name, not a separator: a private-use
    // character (as Cygwin keeps characters Windows names cannot hold).
    static constexpr wchar_t systemBackslash = L'\xF05C';

    // [SECTION] Standard folders

    // Per-user files: $XDG_CONFIG_HOME when it is an absolute path, else
    // $HOME/.config; empty on failure.
    // A lookup only: nothing is created.
    static FilePath getAppDataDir();
    // Makes the per-user folder when it is missing: that one level, mode 0700,
    // never its ancestors. Writers of per-user files call it right before they
    // write. Logs and returns false when the folder cannot be made.
    static bool createAppDataDir();
    // $HOME, else the password database's entry; empty on failure.
    static FilePath getHomeDir();
    // The folder of the running executable (/proc/self/exe); empty on failure.
    static FilePath getExeDir();
    // One folder: $XDG_DATA_HOME/fonts when that is an absolute path, else
    // $HOME/.local/share/fonts.
    static std::vector<FilePath> getSystemFontDirs();

    // The primary display's size in pixels (defined in the SDL back end).
    static int getDesktopWidth();
    static int getDesktopHeight();

private:
    std::wstring path;
};
