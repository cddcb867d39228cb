#pragma once
// Taking a thrown object (a bait, a mine) back: the picker must be a player, and the asking peer must own
// that player and hold the right to take objects back (every right in developer mode); a request from no
// peer (255, this peer's own) is taken as it is. An owner the dispatcher does not know is accepted only for
// this peer's own request. A refused pick-up is logged under the object's name and network id.
#include <cstdint>

class CGameEntity;

namespace ThrownPickUp
{

// True when the peer delivering the current event may have nPicker take the object back.
bool Allowed(const char* pObject, const CGameEntity& object, int32_t nPicker);

// Gives one nItem to nPicker's inventory and recycles the object.
void GiveBack(const CGameEntity& object, int32_t nPicker, int32_t nItem);

} // namespace ThrownPickUp
