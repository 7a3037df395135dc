#pragma once
// A file system in memory for the fuzz targets. Linked with
// -Wl,--wrap=<call> for the calls listed in run-fuzz.sh, it takes over every
// path below one root folder: stat, lstat, mkdir, fopen, open, rename,
// unlink, readlink and opendir/readdir/closedir there see only memory files
// (each a memfd, so fdopen, fchmod, fsync and the FILE calls work on it
// unchanged), folders and symbolic links (as the last part of a path). Paths
// elsewhere go to the real calls. The other wrapped file calls abort, naming
// the call, when given a memory path, and so does a run that finds the root
// made on disk: nothing under test touches the disk unseen. kill(pid, 0)
// sees only this process and the ones registered. The library under test is
// compiled unchanged; only the link differs.

#include <initializer_list>
#include <string>

namespace memfiles {
// Takes over the paths below root (a system path without a trailing slash)
// and empties the memory; root itself exists as a folder.
void setRoot(const std::string& root);
// Forgets every file, link and folder below the root except the folders
// listed in keepFolders (system paths, parents first), and every registered
// process.
void reset(std::initializer_list<std::string> keepFolders);
// Creates or replaces a file (its folder must exist).
void put(const std::string& path, const std::string& bytes);
// Makes path a symbolic link to target (kept as given, as symlink does).
void link(const std::string& path, const std::string& target);
bool isLink(const std::string& path);
// A process kill(pid, 0) finds running, until the next reset.
void addRunningProcess(int pid);
// The file's bytes (links followed); false when no file is at the path.
bool get(const std::string& path, std::string& bytes);
// Removes a file; false when there was none.
bool remove(const std::string& path);
// Number of files and folders below the root, the root excluded.
size_t count();
}  // namespace memfiles
