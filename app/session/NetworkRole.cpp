/*
 * Both tests compare the local peer id and accept the no-session id; only the second looks at the
 * pause flag, where a missing game counts as running.
 */
#include "app/session/NetworkRole.h"

#include "app/MainGame.h"
#include "net/object/NetworkObject.h"

bool IsPeerOneOrAlone()
{
    const uint8_t nPeer = GetLocalPeerId();
    return nPeer == 1 || nPeer == Network::kPeerNone;
}

bool IsPeerZeroOrAloneAndRunning()
{
    const CMainGame* pGame = GetMainGame();
    if (pGame && (pGame->GetFrameFlags() & e_FramePaused))
        return false;
    const uint8_t nPeer = GetLocalPeerId();
    return nPeer == Network::kPeerHost || nPeer == Network::kPeerNone;
}
