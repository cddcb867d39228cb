/*
 * Finds the position by asking the presentation first and falling back to the movable object
 * component.
 */
#include "game/levels/instances/AutoUpdateEntity.h"

#include "game/entities/entity/ComponentKinds.h"
#include "game/levels/objects/props/MovableObject.h"

#include <cstring>

namespace
{
constexpr int32_t kMsgDrawPosition = 104; // presentation: out position (3 float)
} // namespace

void CGameEntity_AutoUpdate::GetPosition(SEntityPosition* pOut)
{
    *pOut = SEntityPosition();
    float aPosition[3] = {0.0f, 0.0f, 0.0f};
    SendDrawMessage(kMsgDrawPosition, aPosition, sizeof(aPosition));
    // Still zero means the message left the array untouched or reported the origin; both lead to
    // the component. Without one, pOut keeps the default set at the top.
    if (aPosition[0] == 0.0f && aPosition[1] == 0.0f && aPosition[2] == 0.0f)
    {
        const int32_t nIndex = FindComponentIndex(e_ComponentKind_MovableObject);
        if (nIndex < 0)
            return;
        const auto* pMovable = static_cast<const CGameComponent_MovableObject*>(GetComponent(nIndex));
        std::memcpy(aPosition, pMovable->GetDrawPosition(), sizeof(aPosition));
    }
    pOut->x = aPosition[0];
    pOut->y = aPosition[1];
    pOut->z = aPosition[2];
}
