/*
 * Gives the player's network-event component a draw half that handles the activation event and
 * ignores other event ids; when no dispatcher exists, activation has no effect either.
 */
#include "game/player/PersoComponents.h"

#include "game/entities/EntityDispatcher.h"
#include "game/entities/GameEntity.h"

namespace
{
class CPlayerEventsHalf : public CGC_DrawInterface
{
public:
    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t) override
    {
        if (nEventId == e_EntityEvent_Activation)
            if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
                pDispatcher->SendNextEntityNumber();
    }
};
} // namespace

CPersoComponent_NetworkEvent::CPersoComponent_NetworkEvent()
    : CPersoComponent(e_ComponentKind_Generic, nullptr, new CPlayerEventsHalf)
{
}
