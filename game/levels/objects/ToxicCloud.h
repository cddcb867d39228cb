#pragma once
// CToxicCloud: a gas volume placed in a level. Whether a point stands in it is the cached volume test of
// its base.
#include "game/levels/objects/VirtualIsItInOptimizer.h"

class CToxicCloud : public CVirtualIsItInOptimizer
{
public:
    const char* GetClassName() const override { return "CToxicCloud"; }
};
