#pragma once
// A file system in memory for the fuzz targets. Linked with
// -Wl,--wrap=<call> for the calls listed in run-fuzz.sh, it takes over every
// path below one root folder: stat, mkdir, fopen, open, rename and unlink
// there see only memory files (each a memfd, so fdopen, fchmod, fsync and the
// FILE calls work on it unchanged). Paths elsewhere go to the real calls. The
// library under test is compiled unchanged; only the link differs.

#include <initializer_list>
#include <string>

namespace memfiles {
// Takes over the paths below root (a system path without a trailing slash)
// and empties the memory; root itself exists as a folder.
void setRoot(const std::string& root);
// Forgets every file and folder below the root except the folders listed in
// keepFolders (system paths, parents first).
void reset(std::initializer_list<std::string> keepFolders);
// Creates or replaces a file (its folder must exist).
void put(const std::string& path, const std::string& bytes);
// The file's bytes; false when no file is at the path.
bool get(const std::string& path, std::string& bytes);
// Removes a file; false when there was none.
bool remove(const std::string& path);
// Number of files and folders below the root, the root excluded.
size_t count();
}  // namespace memfiles
