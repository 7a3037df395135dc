#pragma once
// The process-wide debug log. A log statement writes one entry into
// DebugFile::instance().stream and then calls flush(); use RVT_LOG. Entries
// reach the file "TobrenDebugFile-<seconds>.txt" in the home folder only while
// logging is enabled; entries made before are discarded. A log that cannot
// be opened (anything but a regular file in its place, such as a FIFO, or a
// home that cannot be written) is skipped: entries go nowhere, and nothing
// waits for it. Main thread only.

#include <sstream>
#include <string>

#include "helper/UTF8File.h"

class DebugFile {
public:
    // The one log, constructed on the first call (not guarded against threads).
    static DebugFile& instance();

    // When enabled and the file has not failed, writes the stream's text up to
    // its first NUL to the file and onto the disk; then empties the stream. A
    // flush entered while one is writing writes nothing: the outer flush
    // empties the stream, discarding the entries made during its write.
    void flush();
    // Called with true by the debug parameter's handler.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }

    // Path of the log file, fixed at construction.
    const std::wstring& getFilePath() const { return file.getFilePath().str(); }

    // Project-relative source path for the entry frame: "..\Ruvanta\helper\X.cpp",
    // "src\X.cpp" or "tests\X.cpp", from the compiler's file name. The
    // project folder is the one the build system names, so the log reads the
    // same from any checkout; a file outside it keeps its name.
    static std::wstring sourcePath(const char* file);
    static std::wstring sourcePath(const char* file, const std::string& root);
    // That folder as the compiler names it, with its trailing slash ("" when
    // the compiler's names are relative to it).
    static std::string sourceRoot();
    // What follows an entry's message: a line break, ten tabs, "(", the
    // source path, "  line:", the line number, ")" and two line breaks.
    static std::wstring entryEnd(const char* file, int line);

    // Receives the entry being made; classic locale, default format.
    std::wostringstream stream;

private:
    DebugFile();
    ~DebugFile() = default;
    DebugFile(const DebugFile&) = delete;
    DebugFile& operator=(const DebugFile&) = delete;

    UTF8File file;
    bool enabled = false;
    bool writing = false;
};

// One entry: the message, then entryEnd.
#define RVT_LOG(message)                                                       \
    do {                                                                       \
        DebugFile& rvtLog_ = DebugFile::instance();                            \
        rvtLog_.stream << message << DebugFile::entryEnd(__FILE__, __LINE__);  \
        rvtLog_.flush();                                                       \
    } while (0)
