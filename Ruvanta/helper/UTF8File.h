#pragma once
// UTF-8 text files and the system's converters between wide text and UTF-8.

#include <string>

class UTF8File {
public:
    // The UTF-8 form of every character of text, NUL characters included. An
    // empty text leaves out unchanged and, unless quiet, logs.
    static void wstringToChar(const std::wstring& text, std::string& out, bool quiet = false);
    // The wide form of bytes up to their first NUL. A failed conversion logs
    // and leaves out unchanged.
    static void charToWstring(const std::string& bytes, std::wstring& out);
};
