#include "helper/UTF8File.h"

#include "helper/DebugFile.h"

// [SECTION] Conversions

void UTF8File::wstringToChar(const std::wstring& text, std::string& out, bool quiet) {
    if (text.empty()) {
        if (!quiet) RVT_LOG(L"UTF8File: wstringToChar(); string is empty");
        return;
    }
    std::string result;
    result.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned long>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else if (c < 0x800) {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.swap(result);
}

// Invalid sequences become U+FFFD, one per offending byte.
void UTF8File::charToWstring(const std::string& bytes, std::wstring& out) {
    std::wstring result;
    size_t end = bytes.find('\0');
    if (end == std::string::npos) end = bytes.size();
    size_t i = 0;
    while (i < end) {
        auto b = static_cast<unsigned char>(bytes[i]);
        unsigned long c = 0;
        int extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            result += L'\xFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= end || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        static const unsigned long minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            result += L'\xFFFD';
            ++i;
            continue;
        }
        result += static_cast<wchar_t>(c);
        i += static_cast<size_t>(extra) + 1;
    }
    out.swap(result);
}
