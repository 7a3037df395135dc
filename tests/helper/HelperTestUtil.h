#pragma once
// Small helpers for the helper tests: watching what the debug log gains,
// setting environment variables for one test, temporary folders as FilePath.

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "helper/DebugFile.h"
#include "helper/FilePath.h"

namespace vqtest {

// Enables the debug log and remembers how long it is, so a test can look at
// the entries made after it started.
class LogWatch {
public:
    LogWatch() {
        DebugFile::instance().setEnabled(true);
        start = readDebugLog(testHome()).size();
    }
    std::string added() const {
        std::string all = readDebugLog(testHome());
        std::string text = all.size() > start ? all.substr(start) : std::string();
        if (start == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // the file's mark
        return text;
    }
    bool saw(const std::string& text) const { return added().find(text) != std::string::npos; }

private:
    size_t start = 0;
};

// A fresh temporary folder as a backslash path.
inline FilePath tempFolder(const std::string& label) { return FilePath::fromSystemPath(makeTempDir(label)); }

}  // namespace vqtest
