#pragma once
// The main game's values of a test shell: what a test does not answer itself answers as before any level
// runs (state 0, game mode 0, no session, no menu opened, developer switches off).
#include "game/entities/session/MainGameValues.h"

class CMainGameValuesBase : public IMainGameValues
{
public:
    bool IsDebugListing() const override { return false; }
    int32_t GetState() const override { return 0; }
    int32_t GetGameMode() const override { return 0; }
    bool IsSessionReady() const override { return false; }
    bool CheckStartMode() const override { return false; }
    bool IsDirectStart() const override { return false; }
    int32_t GetSessionState() const override { return 0; }
    void OpenMenu(int32_t /*nMenu*/, CGameEntity* /*pOwner*/) override {}
    void OpenPauseMenu(int32_t /*nPad*/) override {}
    void ShowMessageScreen(uint32_t /*nTextId*/) override {}
    uint8_t GetOptionByte() const override { return 0; }
    void SetState(int32_t /*nState*/) override {}
};
