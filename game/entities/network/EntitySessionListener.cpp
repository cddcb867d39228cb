#include "game/entities/network/EntitySessionListener.h"

#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "net/NetworkLayer.h"

namespace
{
class CEntitySessionListener : public Network::ISessionListener
{
public:
    void OnPeerJoined(uint8_t nPeer) override
    {
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
            if (!pOwner->HasPlayer(nPeer))
                pOwner->AddPlayer(nPeer);
    }
    void OnPeerLeft(uint8_t nPeer) override
    {
        if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
            pOwner->RemovePlayer(nPeer);
    }
    void OnRolesChanged() override
    {
        if (CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
            pDispatcher->Update(true);
    }
};

CEntitySessionListener s_Listener; // main thread
} // namespace

void InstallEntitySessionListener()
{
    Network::CNetworkSessions::SetListener(&s_Listener);
}
