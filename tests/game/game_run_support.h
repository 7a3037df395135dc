#pragma once
// Shared by the tests that start the real game and wait for its title screen:
// the log line that says it is up, a bound for starts that may hang, and
// counting in a log.

#include <string>

namespace vqtest {

// ms; a loaded machine reaches the title in well under it, so a run killed at
// the bound hung.
constexpr int startBound = 90000;
constexpr const char* titleScreenLine = "QuorrelApplication: New state created: TitleScreen";

inline size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace vqtest
