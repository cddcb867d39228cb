/*
 * Answers the camera rig's questions about the game by asking the session, the main game, the menu
 * list and the level on each call. It stores nothing itself, so answers follow the current state
 * and no call order is needed. Player queries go through one lookup that gives null for a bad slot
 * or a missing session, and each query turns that null into a neutral answer.
 */
#include "app/frame/CameraRigWorld.h"

#include "app/MainGame.h"
#include "app/session/NetworkRole.h"
#include "game/levels/level/GameLevel.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/menus/MenuList.h"
#include "game/entities/session/MenuIds.h"

#include <cmath>

namespace
{

class CCameraRigWorld : public ICameraRigWorld
{
public:
    int32_t GetSessionPlayerCount() const override
    {
        int32_t n = 0;
        for (int32_t i = 0; i < kPlayerSlots; ++i)
            if (Player(i))
                ++n;
        return n;
    }
    bool IsActivePlayer(int32_t nPlayer) const override
    {
        const CPersonnage* p = Player(nPlayer);
        // A missing player is neither active nor dead, so this is not the plain opposite of
        // IsPlayerDead.
        return p && p->GetActionState() != e_PersoState_Dead;
    }
    bool PlayerExists(int32_t nPlayer) const override { return Player(nPlayer) != nullptr; }
    bool IsPlayerDead(int32_t nPlayer) const override
    {
        const CPersonnage* p = Player(nPlayer);
        return p && p->GetActionState() == e_PersoState_Dead;
    }
    int32_t GetPlayerActionState(int32_t nPlayer) const override
    {
        const CPersonnage* p = Player(nPlayer);
        // 0 also stands for a missing player; PlayerExists tells the cases apart.
        return p ? p->GetActionState() : 0;
    }
    SVec3 GetPlayerPosition(int32_t nPlayer) const override
    {
        const CPersonnage* p = Player(nPlayer);
        return p ? p->GetLogicalPosition() : SVec3();
    }
    // The player's direction in the horizontal plane; along x without a player or a horizontal direction.
    SVec3 GetPlayerFacing(int32_t nPlayer) const override
    {
        CPersonnage* p = Player(nPlayer);
        if (!p)
            return kNoFacing;
        float d[3];
        p->GetDirection(d);
        // Height is dropped before scaling: (3, 9, 4) has length 5 and gives (0.6, 0, 0.8). A
        // purely vertical direction has length 0 and must not be divided by.
        const float l = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        return l > 0.0f ? SVec3(d[0] / l, 0.0f, d[2] / l) : kNoFacing;
    }
    void ResetPlayerForRecentre(int32_t nPlayer) override
    {
        if (CPersonnage* p = Player(nPlayer))
            p->PlaceInstance();
    }
    bool AreMenusHoldingCamera() const override
    {
        const CMainGame* pGame = GetMainGame();
        const CEIHM_MenuList* pMenus = GetMenuList();
        // In play the session counts as ready only behind a blocking menu.
        return (pGame && pGame->GetState() == IMainGameValues::e_StatePlay && pGame->IsSessionReady()) ||
               (pMenus && pMenus->IsMenuInStack(kMenuLevelMap));
    }
    bool IsGamePaused() const override
    {
        const CMainGame* pGame = GetMainGame();
        return pGame && (pGame->GetFrameFlags() & e_FramePaused) != 0;
    }
    // A zone item of the level's blocks around the position (the level's zoom zones).
    bool IsInZoomZone(const SVec3& vPosition) const override
    {
        // Only the yes or no is wanted, so the three optional results are passed as null.
        return g_pGameLevel && g_pGameLevel->FindZoneAt(vPosition, nullptr, nullptr, nullptr);
    }
    // The leading :: is needed: without it the member would call itself without end.
    bool IsPeerZeroOrAloneAndRunning() const override { return ::IsPeerZeroOrAloneAndRunning(); }
    bool IsZoomJustPressed() const override { return IsPadZoomJustPressed(); }
    void ProjectToScreen(const SVec3& vPoint, float* pOut2) const override { ProjectToCameraScreen(vPoint, pOut2); }

private:
    static constexpr SVec3 kNoFacing{1.0f, 0.0f, 0.0f};
    static CPersonnage* Player(int32_t nSlot)
    {
        const CGameSession* pSession = CGameSession::Get();
        // The slot is checked before the session is asked, so callers may pass any number, -1
        // included.
        return pSession && nSlot >= 0 && nSlot < kPlayerSlots ? pSession->GetPlayer(nSlot) : nullptr;
    }
};
CCameraRigWorld s_CameraRigWorld; // main thread
} // namespace

ICameraRigWorld* GetCameraRigWorld()
{
    // The object lives as long as the program; callers must not delete it.
    return &s_CameraRigWorld;
}
