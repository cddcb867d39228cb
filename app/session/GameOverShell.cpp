/*
 * Connects the game-over menu to the running game by handing it a table of callbacks, and keeps
 * the table it displaces so that uninstalling can put it back. Through these callbacks the menu
 * reads penalties, lost experience and the kind of level, draws its effects, and carries out the
 * player's way out. One way revives the local players in the current level at a point chosen by
 * whether it is the camp; the other starts a session on the default quest. Game, player and
 * tracker are looked up at each call, so nothing here holds a pointer to them.
 */
#include "app/session/GameOverShell.h"

#include "app/MainGame.h"
#include "engine/foundation/debug/Log.h"
#include "game/camp/containers/Craft.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/RaidInfo.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/player/character/Personnage.h"
#include "ui/hud/MenuGameOver.h"

namespace
{
constexpr float kBuildingSpawnRadius = 300.0f; // around the nearest building
constexpr float kBuildingSpawnRise = 100.0f;
constexpr float kPadSpacing = 60.0f;           // between the local players at the return point
constexpr int32_t kBuildingScan = 256;
constexpr int32_t kQuestSessionPlayer = 255;

CMenuGameOver::SShellHooks s_PreviousGameOverHooks;

bool IsCamp()
{
    const CMainGame* pGame = GetMainGame();
    return pGame && pGame->IsLevelKind1();
}
} // namespace

bool IsEliteQuestRunning()
{
    // The tracker writes its state into the local answer during the call. No tracker, quest id 0
    // and an id without a record all count as not Elite.
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    if (!pTracker)
        return false;
    SQuestTrackerAnswer answer;
    pTracker->SendDrawMessage(e_MsgQuestTrackerState, &answer, sizeof(answer));
    const SQuestRecord* pQuest = answer.nQuestId != 0 ? FindQuestRecord(static_cast<uint32_t>(answer.nQuestId)) : nullptr;
    return pQuest && pQuest->bElite;
}

namespace
{

// The camp's return point: a free spot near the building nearest the first player, raised; with no
// building the first player's saved position.
bool FindCampReturnPoint(const CPersonnage& first, SVec3* pOut)
{
    const SVec3 vFrom = first.GetLogicalPosition();
    CGameEntity* apBuildings[kBuildingScan];
    CGameEntityManager* pManager = CGameEntityManager::Get();
    const int32_t nCount = pManager ? pManager->FindAllByType(kEntityTypeCampBuilding, apBuildings, kBuildingScan) : 0;
    // A squared distance cannot be negative, so -1 marks that no building was found yet, and the
    // same test after the loop selects the saved position. Squares are enough for comparing:
    // offsets (30, 0, 40) give 2500 and lose to (10, 0, 20) with 500.
    float fBest = -1.0f;
    SVec3 vBuilding{};
    for (int32_t i = 0; i < nCount; ++i)
    {
        SEntityPosition p;
        apBuildings[i]->GetPosition(&p);
        const float dx = p.x - vFrom.x, dy = p.y - vFrom.y, dz = p.z - vFrom.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (fBest < 0.0f || d < fBest)
        {
            fBest = d;
            vBuilding = SVec3{p.x, p.y, p.z};
        }
    }
    if (fBest < 0.0f)
    {
        *pOut = first.GetSavedPosition();
        return true;
    }
    FindFreeSpawnPosition(pOut, vBuilding, kBuildingSpawnRadius, 0, nullptr);
    // The rise is added to the spot found beside a building; the saved position above returns
    // earlier and is used as it is.
    pOut->y += kBuildingSpawnRise;
    return true;
}

void ReturnPlayers()
{
    CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
    if (!pFirst)
        return;
    // Starts as the first player's own position, which is what remains when there is no level to
    // ask.
    SVec3 vPoint = pFirst->GetLogicalPosition();
    if (IsCamp())
        FindCampReturnPoint(*pFirst, &vPoint);
    else if (!g_pGameLevel || !g_pGameLevel->GetRandomItemPosition(&vPoint))
        LogPrintf("CMenuGameOver: the level has no spawn point; the players stay where they are\n");
    CGameSession::ForEachPlayer([&vPoint](CPersonnage& player) {
        if (player.IsRemote())
            return;
        const int32_t nPad = player.GetPadIndex() < 0 ? 0 : player.GetPadIndex();
        // Pads fill a two by two square, so revived players do not overlap: pad 0 stands on the
        // point, pad 1 at z + 60, pad 2 at x + 60, pad 3 at both. A negative pad index counts as
        // pad 0.
        const SVec3 vAt{vPoint.x + float(nPad / 2) * kPadSpacing, vPoint.y, vPoint.z + float(nPad % 2) * kPadSpacing};
        player.ReviveAt(vAt);
    });
    if (CMainGame* pGame = GetMainGame())
    {
        if (CRookfieldCameraKillzone* pRig = pGame->GetCameraRig())
            pRig->Recentre(0, 0, 0); // on the players at once, no smoothed swing from the place of death
        pGame->FadeFromColor(CMenuGameOver::kTransitionTime, 0x000000u);
    }
}

bool ReturnToCamp()
{
    CMainGame* pGame = GetMainGame();
    if (!pGame || !pGame->StartQuestSession(kQuestSessionPlayer, int32_t(GetDefaultQuestId()), -1, -1))
        return false;
    // The popup follows a session that did start; on failure the menu gets false and nothing is
    // shown.
    pGame->ShowStartMenuPopup(CRaidInfo::Get().GetCurrentRaidId(), nullptr);
    return true;
}
} // namespace

void InstallGameOverScreen()
{
    CMenuGameOver::SShellHooks hooks;
    hooks.pfnSpawnFx = [](float fStrength) { SpawnGameOverFx(fStrength); };
    hooks.pfnGetLostExperience = [] {
        const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
        return pFirst ? pFirst->GetLostExperience() : 0;
    };
    hooks.pfnIsCampLevel = IsCamp;
    hooks.pfnIsEliteQuest = IsEliteQuestRunning;
    hooks.pfnGetCampPenaltyPercent = CPersonnage::GetCampPenaltyPercent;
    hooks.pfnGetQuestPenaltyPercent = CPersonnage::GetRaidXpPenaltyPercent;
    hooks.pfnDrawBlackScreen = [] {
        if (CMainGame* pGame = GetMainGame())
            pGame->DrawBlackScreen();
    };
    hooks.pfnReturnToCamp = ReturnToCamp;
    hooks.pfnReturnPlayers = ReturnPlayers;
    s_PreviousGameOverHooks = CMenuGameOver::SetShellHooks(hooks);
}

void UninstallGameOverScreen() { CMenuGameOver::SetShellHooks(s_PreviousGameOverHooks); }
