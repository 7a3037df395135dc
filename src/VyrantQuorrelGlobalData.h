#pragma once
// PLACEHOLDER global data: no options yet. Stands in until options.txt exists.

#include "framework/GlobalData.h"

class VyrantQuorrelGlobalData : public GlobalData {
public:
    bool whispering = false;
    bool shouting = false;
};
