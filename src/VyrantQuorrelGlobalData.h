#pragma once
// The game's global data: the options the options screen edits, kept across
// runs in options.txt, and the two mode flags the title screen sets for the
// next match. Screens read the members directly and change options only
// through the setters, which write through to the options store. Main thread.

#include <map>
#include <string>

#include "framework/GlobalData.h"
#include "helper/FilePath.h"

// Key/value store behind options.txt: one "key:value" line per entry, in key
// order. Read once when made, written once (only when it holds an entry): by
// save, or else when destroyed. Keys the game does not know are kept and
// written back.
class OptionsFile {
public:
    // Reads options.txt when it exists; the first of two equal keys wins and a
    // last line without a line break is kept like the others. Anything but a
    // regular file in its place counts as missing (a save over it fails); a
    // file that cannot be read leaves the store empty, and is kept by the save
    // (PerUserFile), since it was never loaded.
    OptionsFile();
    // Saves unless save() has run.
    ~OptionsFile();
    OptionsFile(const OptionsFile&) = delete;
    OptionsFile& operator=(const OptionsFile&) = delete;

    // The number at the start of the value; -1 when the key is missing or its
    // value does not begin with a number.
    float getFloat(const std::wstring& key) const;
    int getInt(const std::wstring& key) const;
    // The value; empty when the key is missing.
    std::wstring getString(const std::wstring& key) const;
    // Store the value (numbers in a text stream's default format, so 0.1 is
    // "0.1" and 5.0000005 is "5"), replacing an existing one.
    void setFloat(const std::wstring& key, float value);
    void setInt(const std::wstring& key, int value);
    void setString(const std::wstring& key, const std::wstring& value);

    // Rewrites options.txt completely when the store holds an entry, once:
    // later calls and the destructor write nothing.
    void save();

    const std::map<std::wstring, std::wstring>& getValues() const { return values; }
    // <per-user folder>\<applicationName>\options.txt
    static FilePath getPath();

private:
    std::map<std::wstring, std::wstring> values;
    bool saved = false;
};

class VyrantQuorrelGlobalData : public GlobalData {
public:
    // Defaults, then the stored options that pass their checks.
    VyrantQuorrelGlobalData();
    // Writes options.txt (through the store) before the members go, unless
    // saveOptions has.
    ~VyrantQuorrelGlobalData() override;

    // Writes options.txt now (see OptionsFile::save).
    void saveOptions() { options.save(); }

    // Each sets its member and stores it under its key.
    void setScreenShake(float value);
    void setBackgroundFlash(float value);
    void setBorderFlash(float value);
    void setMatchLength(float value);
    void setAudioAPI(const std::wstring& value);
    void setAudioInputDevice(int value);
    void setRedInputChannel(int value);
    void setBlueInputChannel(int value);
    // Mode of the next match; not stored.
    void setWhisperMode(bool on) { whisperMode = on; }
    void setShoutMode(bool on) { shoutMode = on; }

    // What the options screen shows, which is what the match plays with. The
    // members keep the stored values as read (options.txt gets them back),
    // whatever a hand-edited file holds.
    // A slider's value: within 0 to 1, NaN as 0.
    static float sliderValue(float value);
    // Where the match-length slider stands for a length in minutes.
    static float matchLengthSlider(float minutes) { return sliderValue((minutes - 1.0f) / 14.0f); }
    // The whole minutes, 1 to 15, that the match-length slider shows.
    static int sliderMinutes(float slider) { return static_cast<int>(slider * 14.0f + 1.0001f); }
    float shownScreenShake() const { return sliderValue(screenShake); }
    float shownBackgroundFlash() const { return sliderValue(backgroundFlash); }
    float shownBorderFlash() const { return sliderValue(borderFlash); }
    int shownMatchMinutes() const { return sliderMinutes(matchLengthSlider(matchLength)); }

    float screenShake = 0.1f;     // 0 to 1
    float backgroundFlash = 0.0f;  // 0 to 1
    float borderFlash = 1.0f;     // 0 to 1
    float matchLength = 5.0f;     // minutes
    std::wstring audioAPI;        // host API name as the device reports it; empty until chosen
    int audioInputDevice = 0;     // index into the host API's input devices
    int redInputChannel = 0;
    int blueInputChannel = 0;
    bool whisperMode = false;
    bool shoutMode = false;

private:
    OptionsFile options;  // last member: destroyed, and written, first
};
