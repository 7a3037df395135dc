#pragma once
// One text file: UTF-8 with a byte-order mark (EF BB BF) and CR LF line ends.
// It opens itself lazily and once: the first write() opens it for writing
// (creating or truncating it), the first readLine() for reading. A file that
// fails to open is never tried again; its writes go nowhere and its reads
// report the end. Also home of the system's converters between wide text and
// UTF-8. One thread at a time per object; the converters run on any thread.

#include <cstdio>
#include <string>

#include "helper/FilePath.h"

class UTF8File {
public:
    UTF8File() = default;
    explicit UTF8File(const FilePath& path);
    // Closes the file (see close()).
    virtual ~UTF8File();
    UTF8File(const UTF8File&) = delete;
    UTF8File& operator=(const UTF8File&) = delete;

    // Sets the path; logs when one was set before. An open file stays open on
    // its old path.
    void setFilePath(const FilePath& path);
    const FilePath& getFilePath() const { return filePath; }

    // Appends text as UTF-8, each LF stored as CR LF; opens for writing first
    // when not open. flush: the text is handed to the system before returning.
    void write(const std::wstring& text, bool flush = false);
    // Reads the next line (without its LF; a CR right before the LF dropped)
    // of at most 16383 bytes, up to its first NUL, into line; the rest of a
    // longer line is skipped. Returns true when no further line can be read:
    // the end was reached during this read (a last line without a line break
    // comes back with true), or the file cannot be opened or read (line empty).
    // Only a regular file, or a link to one, is opened, for reading and for
    // writing alike: anything else (a FIFO, a device, a folder) is logged and
    // acts as a file that cannot be opened.
    bool readLine(std::wstring& line);

    // Closes an open file, writing out what is buffered; false when the file
    // failed to open or a write did not reach it. Closing again does nothing
    // and returns the first result.
    bool close();

    // The path was empty or the file could not be opened.
    bool hasFailed() const { return failed; }

    // The bytes write() puts into the file for text: its UTF-8 form with
    // every LF as CR LF.
    static std::string fileBytes(const std::wstring& text);

    // The UTF-8 form of every character of text, NUL characters included. An
    // empty text leaves out unchanged and, unless quiet, logs.
    static void wstringToChar(const std::wstring& text, std::string& out, bool quiet = false);
    // The wide form of bytes up to their first NUL; every byte that does not
    // begin a valid UTF-8 sequence becomes U+FFFD.
    static void charToWstring(const std::string& bytes, std::wstring& out);
    // The same for a library's C string, where null reads as empty.
    static std::wstring charToWstring(const char* text);

    // The same pair for what the system hands over and takes back (paths, the
    // environment, folder listings), where every byte string must survive the
    // trip: a byte b that is not valid UTF-8 becomes the lone surrogate
    // U+DC00 + b (U+DC80 to U+DCFF, which no valid UTF-8 gives) and goes back
    // as that byte. Valid UTF-8 reads as with the converters above.
    static void systemToWstring(const std::string& bytes, std::wstring& out);
    static void wstringToSystem(const std::wstring& text, std::string& out);

    // Longest line readLine() delivers, in bytes.
    static constexpr size_t maxLineBytes = 16383;

protected:
    // Steps of opening and closing that a class storing the text another way
    // replaces (see PerUserFile). Such a class calls close() in its own
    // destructor: by the time this class's destructor runs, its overrides are
    // gone.

    // Creates the missing parent folder (one level); before opening in either mode.
    virtual void checkParentDir();
    // Opens the stream the text is written to: the file itself, created or
    // truncated. Null when it cannot be opened or is not a regular file.
    virtual std::FILE* openForWriting(const std::string& systemPath);
    // Ends writing: flushes and closes the stream. writeError is the errno of
    // the first write that failed, 0 when none did. True when the text is in
    // the file.
    virtual bool finishWriting(std::FILE* stream, int writeError);
    // Called when the regular file there could not be opened for reading (no
    // permission, say) or a read of it failed; error is the errno. Reading
    // then ends as at the end of the file. Does nothing here.
    virtual void readFailed(int error) const;

private:
    // Opens the file in the given mode unless it failed before.
    void initStream(bool readMode);
    // The file open for reading; null when it cannot be opened or is not a
    // regular file (logged).
    std::FILE* openForReading(const std::string& systemPath) const;
    // Keeps the errno of the first failed write.
    void noteWriteError();

    FilePath filePath;
    std::FILE* stream = nullptr;
    bool readMode = false;
    bool failed = false;
    int writeError = 0;  // errno of the first write or flush that did not reach the file
    bool closed = false;
    bool closeResult = true;
};
