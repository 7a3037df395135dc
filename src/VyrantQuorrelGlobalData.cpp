/*
 * Keeps the game's options as key/value text in options.txt through OptionsFile and mirrors them
 * in VyrantQuorrelGlobalData's members. The store parses the file into a map when made, its
 * getters convert values in the classic locale and report absence as -1 or an empty string, and
 * save rewrites the whole file once. The global data's constructor copies stored values over the
 * defaults when they pass a range check, and each setter updates both member and store, so the
 * file written at save or destruction holds what the screens last set.
 */
#include "VyrantQuorrelGlobalData.h"

#include <locale>
#include <sstream>

#include "helper/PerUserFile.h"

namespace {
// Reads the number at the start of text (after blanks); false when there is none.
template <class Number>
bool leadingNumber(const std::wstring& text, Number& result) {
    std::wistringstream in(text);
    // The classic locale reads "0.5" as one half whatever the global locale is, matching what
    // numberText writes.
    in.imbue(std::locale::classic());
    Number value{};
    // Extraction stops at the first character that cannot continue the number: "5abc" gives 5, an
    // int reads "2.5" as 2, and "abc" fails, leaving result untouched.
    if (!(in >> value)) return false;
    result = value;
    return true;
}

template <class Number>
std::wstring numberText(Number value) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}
}  // namespace

// [SECTION] Options store

namespace {
const wchar_t* const fileName = L"options.txt";
}

FilePath OptionsFile::getPath() { return PerUserFile::pathOf(fileName); }

OptionsFile::OptionsFile() {
    // Anything but a regular file in its place counts as missing.
    PerUserFile file(fileName);
    // An unreadable file leaves the map empty, and save writes nothing for an empty map.
    if (!file.isReadable()) return;
    std::wstring line;
    // Splits at the first colon, so "a:b:c" is key "a" with value "b:c"; a line without a colon
    // becomes its own key and value and is written back as "line:line". emplace keeps the first of
    // two equal keys.
    auto take = [this](const std::wstring& entry) {
        size_t colon = entry.find(L':');
        if (colon == std::wstring::npos)
            values.emplace(entry, entry);
        else
            values.emplace(entry.substr(0, colon), entry.substr(colon + 1));
    };
    while (!file.readLine(line)) take(line);
    // The read that reports the end still carries a last line without a line
    // break (a hand-edited file): keep it, since the file is rewritten at exit.
    if (!line.empty()) take(line);
}

OptionsFile::~OptionsFile() { save(); }

void OptionsFile::save() {
    // The flag is set before writing, so a write that fails is not tried again by the destructor.
    if (saved || values.empty()) return;
    saved = true;
    PerUserFile file(fileName);
    // The map's order writes the lines sorted by key.
    for (const auto& entry : values) file.write(entry.first + L":" + entry.second + L"\n");
}

float OptionsFile::getFloat(const std::wstring& key) const {
    float value = -1.0f;
    auto found = values.find(key);
    // A stored "-1" cannot be told from a missing key.
    if (found == values.end() || !leadingNumber(found->second, value)) return -1.0f;
    return value;
}

int OptionsFile::getInt(const std::wstring& key) const {
    int value = -1;
    auto found = values.find(key);
    if (found == values.end() || !leadingNumber(found->second, value)) return -1;
    return value;
}

std::wstring OptionsFile::getString(const std::wstring& key) const {
    auto found = values.find(key);
    return found == values.end() ? std::wstring() : found->second;
}

void OptionsFile::setFloat(const std::wstring& key, float value) { values[key] = numberText(value); }

void OptionsFile::setInt(const std::wstring& key, int value) { values[key] = numberText(value); }

void OptionsFile::setString(const std::wstring& key, const std::wstring& value) { values[key] = value; }

// [SECTION] Global data

VyrantQuorrelGlobalData::VyrantQuorrelGlobalData() {
    struct FloatOption {
        const wchar_t* key;
        float* member;
    };
    // Only values above -1 are taken, so a missing or non-numeric key (-1) and a stored -3 keep
    // the default, while 0 or -0.5 are kept as read.
    for (const FloatOption& o : {FloatOption{L"screenShake", &screenShake},
                                 FloatOption{L"backgroundFlash", &backgroundFlash},
                                 FloatOption{L"borderFlash", &borderFlash},
                                 FloatOption{L"matchLength", &matchLength}}) {
        float stored = options.getFloat(o.key);
        if (stored > -1.0f) *o.member = stored;
    }
    audioAPI = options.getString(L"audioAPI");
    struct IntOption {
        const wchar_t* key;
        int* member;
    };
    for (const IntOption& o : {IntOption{L"audioInputDevice", &audioInputDevice},
                               IntOption{L"redInputChannel", &redInputChannel},
                               IntOption{L"blueInputChannel", &blueInputChannel}}) {
        int stored = options.getInt(o.key);
        // Missing keys (-1) and negative indices keep the defaults of 0.
        if (stored >= 0) *o.member = stored;
    }
}

VyrantQuorrelGlobalData::~VyrantQuorrelGlobalData() = default;

float VyrantQuorrelGlobalData::sliderValue(float value) {
    // !(value > 0) catches NaN along with negatives: -0.2 gives 0, 1.7 gives 1, 0.4 stays.
    if (!(value > 0.0f)) return 0.0f;  // also NaN
    return value > 1.0f ? 1.0f : value;
}

// The setters store the value unclamped; the shown getters clamp it on reading.
void VyrantQuorrelGlobalData::setScreenShake(float value) {
    screenShake = value;
    options.setFloat(L"screenShake", value);
}

void VyrantQuorrelGlobalData::setBackgroundFlash(float value) {
    backgroundFlash = value;
    options.setFloat(L"backgroundFlash", value);
}

void VyrantQuorrelGlobalData::setBorderFlash(float value) {
    borderFlash = value;
    options.setFloat(L"borderFlash", value);
}

void VyrantQuorrelGlobalData::setMatchLength(float value) {
    matchLength = value;
    options.setFloat(L"matchLength", value);
}

void VyrantQuorrelGlobalData::setAudioAPI(const std::wstring& value) {
    audioAPI = value;
    options.setString(L"audioAPI", value);
}

void VyrantQuorrelGlobalData::setAudioInputDevice(int value) {
    audioInputDevice = value;
    options.setInt(L"audioInputDevice", value);
}

void VyrantQuorrelGlobalData::setRedInputChannel(int value) {
    redInputChannel = value;
    options.setInt(L"redInputChannel", value);
}

void VyrantQuorrelGlobalData::setBlueInputChannel(int value) {
    blueInputChannel = value;
    options.setInt(L"blueInputChannel", value);
}
