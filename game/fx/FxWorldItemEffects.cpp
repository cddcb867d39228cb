/*
 * Drives the fire or smoke at the tip of an object lying on the ground, through a hook handed to
 * the world item manager. Each call decides whether the object burns or smoulders, fetches its
 * slot's record, computes the tip and updates one of the two emitters. The records outlive the
 * call, so each slot's emitter state carries over to the next one.
 */
#include "game/fx/FxWorldItemEffects.h"

#include "game/entities/entity/ObjectList.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/fx/FxItemFire.h"
#include "game/fx/FxMeteo.h"

#include <vector>

namespace
{
// One slot's records, and the object they belong to.
struct SWorldItemFx
{
    int32_t nWorldId = -1;
    int32_t nDefinition = -1;
    SItemFire fire;
    SSmokingTip smoke;
};
std::vector<SWorldItemFx> s_aWorldItemFx; // by slot; main thread

SWorldItemFx& WorldItemFxRecordOf(int32_t nSlot, const SWorldItemSlot& slot)
{
    // Grows on demand: slot 5 on an empty table makes six records. Growth can move them, so a
    // returned reference holds only until the next call.
    if (s_aWorldItemFx.size() <= size_t(nSlot))
        s_aWorldItemFx.resize(size_t(nSlot) + 1);
    SWorldItemFx& r = s_aWorldItemFx[size_t(nSlot)];
    // Slots are reused, so both ids must match; otherwise a new object would carry on with the
    // previous one's emitter state.
    if (r.nWorldId != slot.nWorldId || r.nDefinition != slot.nDefinition)
        r = SWorldItemFx{slot.nWorldId, slot.nDefinition, SItemFire(), SSmokingTip()};
    return r;
}

float WorldItemRainLevel()
{
    const CFX_Meteo* pMeteo = CFX_Meteo::Get();
    return pMeteo ? pMeteo->m_fRainLevelReturnValue : 0.0f;
}
} // namespace

void WorldItemTipPoint(const SWorldItemSlot& slot, float* pOut3)
{
    for (int32_t i = 0; i < 3; ++i)
        pOut3[i] = slot.aDisplayPosition[i] + kWorldItemTipRaise * slot.aOrientation[3 + i];
}

void DriveWorldItemEffects(int32_t nSlot, const SWorldItemSlot& slot)
{
    if (nSlot < 0 || slot.IsFree())
        return;
    const int32_t nBurning = CWorldItemManager::GetBurningItem();
    const SObjectDefinition* pDefinition = CObjectList::Get().GetAt(slot.nDefinition);
    const bool bBurning = nBurning >= 0 && slot.nDefinition == nBurning;
    // Burning wins, so an object never updates both emitters in one call.
    const bool bSmouldering = !bBurning && pDefinition && pDefinition->m_nKind == CWorldItemManager::kSmoulderingKind &&
                              slot.nEffect && WorldItemRainLevel() <= kWorldItemSmokeRainLimit;
    if (!bBurning && !bSmouldering)
        return;
    SWorldItemFx& r = WorldItemFxRecordOf(nSlot, slot);
    float tip[3];
    WorldItemTipPoint(slot, tip);
    if (bBurning)
        SItemFire::Update(&r.fire, tip, IsItemFireWeak(slot.nCount));
    else
        SSmokingTip::Update(&r.smoke, tip);
}

void InstallWorldItemEffects()
{
    ClearWorldItemEffects();
    CWorldItemManager::SetObjectEffects(&DriveWorldItemEffects);
}

void ClearWorldItemEffects()
{
    s_aWorldItemFx.clear();
}
