/*
 * Routes calls for lights and effects to one installed provider, with a do-nothing object standing
 * in when there is none.
 */
#include "game/levels/LevelEffects.h"

namespace
{
// No effects layer: no light, always day, no effect.
class CNoEffects : public ILevelEffects
{
public:
    void* AcquireLight(bool) override { return nullptr; }
    void ReleaseLight(void*) override {}
    void SetupLight(void*, float, float, const float*, float) override {}
    void PlaceLight(void*, const SVec3&, float) override {}
    void SetLightFactor(void*, float) override {}
    float GetNightFactor() override { return 0.0f; }
    std::unique_ptr<CFX_BaseEditor> CreateEffect(const char*) override { return nullptr; }
};

CNoEffects s_NoEffects;
// Never null, so GetLevelEffects can dereference it unchecked. The provider is not owned and must
// be replaced here before it is destroyed.
ILevelEffects* s_pEffects = &s_NoEffects; // main thread
} // namespace

void SetLevelEffects(ILevelEffects* pEffects)
{
    s_pEffects = pEffects ? pEffects : &s_NoEffects;
}

ILevelEffects& GetLevelEffects()
{
    return *s_pEffects;
}
