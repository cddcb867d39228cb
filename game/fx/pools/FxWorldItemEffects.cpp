/*
 * Drives fire, smoke and a borrowed night light for objects lying on the ground, with one record
 * per slot of the world item manager. For each drawn object the manager calls
 * DriveWorldItemEffects, which finds or resets the slot's record, stamps it with the current draw
 * number and updates its effects at the tip. When the draw ends, records without that stamp give
 * their light back and the number moves on. Pool entries are used only while the light pool's
 * generation matches the one stored with them.
 */
#include "game/fx/pools/FxWorldItemEffects.h"

#include "engine/foundation/math/Random.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/fire/FxItemFire.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/FxShared_local.h"

#include <vector>

namespace
{
// One slot's records, and the object they belong to.
struct SWorldItemFx
{
    // World id and definition together identify the slot's owner; a change in either one resets
    // the record.
    int32_t nWorldId = -1;
    int32_t nDefinition = -1;
    SItemFire fire;
    SSmokingTip smoke;
    // The burning item's night light, borrowed from the FX light pool of that generation.
    SFxLightEntry* pLight = nullptr;
    // Tells whether pLight still belongs to the present pool; a pointer from an earlier generation
    // must not be released or read.
    uint32_t nLightGeneration = 0;
    float fFlickerTime = 0.0f, fFlickerPeriod = 0.0f;
    float fPreviousFlicker = 0.0f, fNextFlicker = 0.0f;
    float fLightLevel = 0.0f;
    uint32_t nDrawnAt = 0; // the manager's draw this record was last driven in
};
// Growing the vector can move its records, so a reference to one holds only until another slot is
// added.
std::vector<SWorldItemFx> s_aWorldItemFx; // by slot; main thread
// Starts at 1 so that a fresh record, stamped 0, does not count as drawn.
uint32_t s_nDraw = 1;                      // the manager's current draw; main thread

void GiveLightBack(SWorldItemFx& r)
{
    // An entry of an older generation is simply forgotten. Calling this again on a record without
    // a light does nothing.
    if (r.pLight && r.nLightGeneration == CFxLightPool::GetGeneration())
        CFxLightPool::Release(r.pLight);
    r.pLight = nullptr;
    r.fLightLevel = 0.0f;
}

// At night the burning item holds a flickering light of the FX light pool above its tip; by day, or when
// the pool has none free, it holds none (and asks again on its next draw).
void UpdateBurningLight(SWorldItemFx& r, const float* pTip)
{
    const float f = CDayNightCycle::GetNightFactorInside(CDayNightCycle::Get(), kBurningLightNightRamp);
    if (f <= 0.0f)
    {
        GiveLightBack(r);
        return;
    }
    if (r.pLight && r.nLightGeneration != CFxLightPool::GetGeneration())
        r.pLight = nullptr; // its pool went with the last level
    const float aPosition[4] = {pTip[0], pTip[1] + kBurningLightRaise, pTip[2], 1.0f};
    if (!r.pLight)
    {
        CFxLightPool* pPool = CFxLightPool::Get();
        r.pLight = pPool ? pPool->Acquire(kBurningLightKind) : nullptr;
        r.nLightGeneration = CFxLightPool::GetGeneration();
        if (!r.pLight)
            return;
        // A period of 0 makes the test below succeed at once, so a new light picks its first
        // random level in the same call and rises from the minimum.
        r.fFlickerTime = r.fFlickerPeriod = 0.0f;
        r.fPreviousFlicker = r.fNextFlicker = kBurningLightFlickerMin;
        if (CMorvaInstanceLight* pLight = r.pLight->m_pLight)
        {
            for (int32_t i = 0; i < 3; ++i)
                pLight->m_aColour[i] = kBurningLightColour[i];
            pLight->m_aColour[3] = 1.0f;
            pLight->m_fRange = kBurningLightRange;
            pLight->m_fVolumeParameter = kBurningLightSecondRange;
        }
    }
    r.fFlickerTime += FxDt();
    if (r.fFlickerTime >= r.fFlickerPeriod)
    {
        r.fFlickerTime = 0.0f;
        r.fFlickerPeriod = kBurningLightFlickerPeriod[0] +
                           RandomFloat() * (kBurningLightFlickerPeriod[1] - kBurningLightFlickerPeriod[0]);
        // The old target becomes the new start, so the level never jumps when a new period begins.
        r.fPreviousFlicker = r.fNextFlicker;
        r.fNextFlicker = kBurningLightFlickerMin + RandomFloat() * (kBurningLightFlickerMax - kBurningLightFlickerMin);
    }
    const float fBlend = r.fFlickerPeriod > 0.0f ? r.fFlickerTime / r.fFlickerPeriod : 0.0f;
    // Blends between the two levels and scales by the night factor: from 0.6 to 1.0, halfway
    // through the period, at a factor of 0.5, the level is 0.8 x 0.5 = 0.4.
    r.fLightLevel = (r.fPreviousFlicker + (r.fNextFlicker - r.fPreviousFlicker) * fBlend) * f;
    if (CMorvaInstanceLight* pLight = r.pLight->m_pLight)
    {
        pLight->SetPosition(aPosition);
        pLight->SetIntensity(r.fLightLevel);
    }
    if (r.pLight->m_nLightIndex >= 0 && LightsManager::HasInstance())
        SetLightIntensityFactor(LightsManager::GetInstance()->GetLight(r.pLight->m_nLightIndex), 1.0f);
}

SWorldItemFx& WorldItemFxRecordOf(int32_t nSlot, const SWorldItemSlot& slot)
{
    if (s_aWorldItemFx.size() <= size_t(nSlot))
        s_aWorldItemFx.resize(size_t(nSlot) + 1);
    SWorldItemFx& r = s_aWorldItemFx[size_t(nSlot)];
    if (r.nWorldId != slot.nWorldId || r.nDefinition != slot.nDefinition)
    {
        // The light must go back before the record is overwritten; otherwise its pointer is lost
        // and the entry stays taken.
        GiveLightBack(r);
        r = SWorldItemFx();
        r.nWorldId = slot.nWorldId;
        r.nDefinition = slot.nDefinition;
    }
    r.nDrawnAt = s_nDraw;
    return r;
}

float WorldItemRainLevel()
{
    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    // Without a weather object the level counts as 0, so smoke is allowed.
    return pMeteo ? pMeteo->m_fRainLevelReturnValue : 0.0f;
}
} // namespace

void WorldItemTipPoint(const SWorldItemSlot& slot, float* pOut3)
{
    for (int32_t i = 0; i < 3; ++i)
        pOut3[i] = slot.aDisplayPosition[i] + kWorldItemTipReach * slot.aOrientation[i];
}

void DriveWorldItemEffects(int32_t nSlot, const SWorldItemSlot& slot)
{
    if (nSlot < 0 || slot.IsFree())
        return;
    const int32_t nBurning = CWorldItemManager::GetBurningItem();
    const SObjectDefinition* pDefinition = CObjectList::Get().GetAt(slot.nDefinition);
    const bool bBurning = nBurning >= 0 && slot.nDefinition == nBurning;
    // Burning excludes smouldering, so one object never drives both effects in the same call.
    const bool bSmouldering = !bBurning && pDefinition && pDefinition->m_nKind == CWorldItemManager::kSmoulderingKind &&
                              pDefinition->m_nEffectFlag && slot.nEffect &&
                              WorldItemRainLevel() <= kWorldItemSmokeRainLimit;
    // Objects without an effect leave before a record is made or stamped. One that has just
    // stopped burning therefore loses its light when this draw ends.
    if (!bBurning && !bSmouldering)
        return;
    SWorldItemFx& r = WorldItemFxRecordOf(nSlot, slot);
    float tip[3];
    WorldItemTipPoint(slot, tip);
    if (bBurning)
    {
        SItemFire::Update(&r.fire, tip, IsItemFireWeak(slot.nCount));
        UpdateBurningLight(r, tip);
    }
    else
        SSmokingTip::Update(&r.smoke, tip);
}

void InstallWorldItemEffects()
{
    ClearWorldItemEffects();
    CWorldItemManager::SetObjectEffects(&DriveWorldItemEffects);
    CWorldItemManager::SetDrawDone(&EndWorldItemEffectsDraw);
}

void EndWorldItemEffectsDraw()
{
    // Only the light is returned; the fire and smoke records stay for the object's next draw.
    for (SWorldItemFx& r : s_aWorldItemFx)
        if (r.nDrawnAt != s_nDraw)
            GiveLightBack(r);
    // Must follow the loop, which compares the stamps with the draw that has just finished.
    ++s_nDraw;
}

const SFxLightEntry* GetWorldItemLight(int32_t nSlot)
{
    if (nSlot < 0 || size_t(nSlot) >= s_aWorldItemFx.size())
        return nullptr;
    const SWorldItemFx& r = s_aWorldItemFx[size_t(nSlot)];
    // A light from an earlier pool generation is reported as none, even while the record still
    // holds its pointer.
    return r.nLightGeneration == CFxLightPool::GetGeneration() ? r.pLight : nullptr;
}

void ClearWorldItemEffects()
{
    // Lights go back first, because clearing the vector destroys the only pointers to them here.
    for (SWorldItemFx& r : s_aWorldItemFx)
        GiveLightBack(r);
    s_aWorldItemFx.clear();
}
