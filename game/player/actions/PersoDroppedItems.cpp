/*
 * Turns burning torches removed from a player's inventory into add requests for world items, set
 * in a row across the player's facing. InstallPlayerDroppedItems registers the callback that does
 * this. The callback keeps no state between calls, so each removal is handled on its own.
 */
#include "game/player/actions/PersoDroppedItems.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/character/Personnage.h"

#include <algorithm>
#include <cmath>

void OnPlayerItemsRemoved(CGameEntity* pEntity, int32_t nDefinition, int32_t nCount)
{
    CPersonnage* pPlayer = dynamic_cast<CPersonnage*>(pEntity);
    if (!pPlayer || !pPlayer->IsSimulatedHere() || nCount <= 0)
        return;
    const int32_t nBurning = CWorldItemManager::GetBurningItem();
    if (nBurning < 0 || nDefinition != nBurning)
        return;
    CWorldItemManager* pItems = CWorldItemManager::Get();
    if (!pItems)
    {
        LogPrintf("Player %d: no world items here, the torch is gone\n", pPlayer->GetNetworkId());
        return;
    }
    float aFeet[3], aFacing[3];
    pPlayer->GetPosition(aFeet);
    pPlayer->GetDirection(aFacing);
    float fLength = std::hypot(aFacing[0], aFacing[2]);
    // A vertical facing has no horizontal length, and the negated test also catches NaN; +Z then
    // stands in, keeping the division below finite.
    if (!(fLength > 1e-4f) || !std::isfinite(fLength))
        aFacing[0] = 0.0f, aFacing[2] = 1.0f, fLength = 1.0f;
    const float fx = aFacing[0] / fLength, fz = aFacing[2] / fLength;
    const int32_t nLaid = std::min(nCount, kMaxDroppedTorches);
    for (int32_t i = 0; i < nLaid; ++i)
    {
        // Centres the row: four torches get offsets -37.5, -12.5, 12.5 and 37.5, a single one 0.
        const float fSide = (float(i) - float(nLaid - 1) * 0.5f) * kDroppedTorchSpacing;
        SWorldItemEvent event;
        event.nDefinition = nDefinition;
        event.nCount = kDroppedTorchFuel;
        // (-fz, fx) is the facing turned a quarter in the ground plane, so fSide leaves the
        // distance ahead unchanged.
        event.aPosition[0] = aFeet[0] + fx * kDroppedTorchAhead - fz * fSide;
        event.aPosition[1] = aFeet[1];
        event.aPosition[2] = aFeet[2] + fz * kDroppedTorchAhead + fx * fSide;
        event.nShown = 1;
        event.nEffect = 1;
        if (!pItems->RequestAdd(event))
            LogPrintf("Player %d: the torch laid down could not be sent\n", pPlayer->GetNetworkId());
    }
    LogPrintf("Player %d lays %d burning torch(es) down at %.0f %.0f %.0f\n", pPlayer->GetNetworkId(), nLaid,
              double(aFeet[0]), double(aFeet[1]), double(aFeet[2]));
}

void InstallPlayerDroppedItems()
{
    CGameComponent_Inventory::SetItemsRemoved(&OnPlayerItemsRemoved);
}
