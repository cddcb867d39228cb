#pragma once
// The session's players of a test shell: what a test does not answer itself answers as for bare entities (no
// character behind them: local, alive, at the origin, full health, no pad, no network id; the character
// operations change nothing).
#include "game/entities/session/SessionPlayers.h"

class CSessionPlayersBase : public ISessionPlayers
{
public:
    CPersonnage* AsPlayer(CGameEntity* /*pEntity*/) const override { return nullptr; }
    bool IsLampOn(CGameEntity* /*pPlayer*/) const override { return false; }
    bool IsSprinting(CGameEntity* /*pPlayer*/) const override { return false; }
    void ResetCharacter(CPersonnage* /*pPlayer*/) override {}
    void InitialiseCharacter(CPersonnage* /*pPlayer*/, int32_t /*nSlot*/) override {}
    void LoadCharacter(CPersonnage* /*pPlayer*/) override {}
    void SaveAndReset(CPersonnage* /*pPlayer*/) override {}
    void ReturnToStart(CPersonnage* /*pPlayer*/) override {}
    SVec3 GetCharacterPosition(const CPersonnage* /*pPlayer*/) const override { return SVec3(); }
    float GetHealthRatio(const CPersonnage* /*pPlayer*/) const override { return 1.0f; }
    void TeleportTo(CPersonnage* /*pPlayer*/, const SVec3& /*vPosition*/) override {}
    void MarkSpawned(CPersonnage* /*pPlayer*/) override {}
    void SetControl(CPersonnage* /*pPlayer*/, int32_t /*nPad*/, int32_t /*nIndex*/, int32_t /*nProfile*/) override {}
    int32_t GetPad(const CPersonnage* /*pPlayer*/) const override { return -1; }
    int32_t GetPlayerIndex(const CPersonnage* /*pPlayer*/) const override { return 0; }
    int32_t GetProfile(const CPersonnage* /*pPlayer*/) const override { return -1; }
    bool IsLocalCharacter(const CPersonnage* /*pPlayer*/) const override { return true; }
    bool IsAlive(const CPersonnage* /*pPlayer*/) const override { return true; }
    void SetActionState(CPersonnage* /*pPlayer*/, int32_t /*nState*/) override {}
    void EnterSpawnState(CPersonnage* /*pPlayer*/) override {}
    int32_t GetActionState(const CPersonnage* /*pPlayer*/) const override { return 0; }
    void SetProtection(CPersonnage* /*pPlayer*/, float /*fSeconds*/) override {}
    void SetMultiPlayer(CPersonnage* /*pPlayer*/, bool /*bOn*/) override {}
    void ClearMenuInput(CPersonnage* /*pPlayer*/) override {}
    int32_t GetNetworkId(const CPersonnage* /*pPlayer*/) const override { return -1; }
    void Vibrate(CPersonnage* /*pPlayer*/, float /*fFirst*/, float /*fSecond*/, float /*fHold*/, float /*fFade*/) override { }
};
