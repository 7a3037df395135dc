#pragma once
// A wide path with backslash separators, and the program's standard folders.

class FilePath {
public:
    // The primary display's size in pixels (defined in the SDL back end).
    static int getDesktopWidth();
    static int getDesktopHeight();
};
