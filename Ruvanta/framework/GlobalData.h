#pragma once

// Empty base of the game's global data; screens down-cast it with a type test.
class GlobalData {
public:
    virtual ~GlobalData() = default;
};
