#pragma once
// The process-wide debug log. A log statement writes one entry into
// DebugFile::instance().stream and then calls flush(); use RVT_LOG.
// Entries reach the file only while logging is enabled. Main thread only.

#include <sstream>
#include <string>

class DebugFile {
public:
    // The one log, constructed on the first call.
    static DebugFile& instance();

    // Writes the stream's text (up to a NUL) to the file when enabled, then
    // empties the stream.
    void flush();
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }

    // Path of the log file ("TobrenDebugFile-<seconds>.txt" in the home folder).
    const std::wstring& getFilePath() const { return filePath; }

    // Project-relative source path for the entry frame: "..\Ruvanta\helper\X.cpp",
    // "src\X.cpp" or "tests\X.cpp", from the compiler's file name.
    static std::wstring sourcePath(const char* file);

    std::wostringstream stream;

private:
    DebugFile();
    ~DebugFile();
    DebugFile(const DebugFile&) = delete;
    DebugFile& operator=(const DebugFile&) = delete;

    bool enabled = false;
    bool writing = false;
    bool failed = false;
    void* handle = nullptr;   // FILE*, opened on the first write
    std::wstring filePath;
};

#define RVT_LOG(message)                                                          \
    do {                                                                          \
        DebugFile& rvtLog_ = DebugFile::instance();                               \
        rvtLog_.stream << message << L"\n\t\t\t\t\t\t\t\t\t\t("                   \
                       << DebugFile::sourcePath(__FILE__) << L"  line:" << __LINE__ \
                       << L")\n\n";                                               \
        rvtLog_.flush();                                                          \
    } while (0)
