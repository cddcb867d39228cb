// The main game's services as the player characters call them (game/player/PersoShell.h): the platform
// statistics and achievements, and the return to play. The other requests keep the interface's defaults
// until their screens are connected.
#include "app/MainGame.h"
#include "app/startup/MainStatistics.h"
#include "game/levels/RaidInfo.h"
#include "game/player/PersoShell.h"
#include "online/StatsSteam.h"
#include "online/Trophy.h"
#include "ui/framework/MenuList.h"

namespace
{
class CPlayerShell : public IPersoShell
{
public:
    void AddOneToStatistic(int32_t nStatId) override
    {
        if (nStatId >= 0)
            CStatsSteam::Get().AddOne(nStatId);
    }
    int32_t GetKilledByStatistic(int32_t nNpcKind) const override { return CNpcKindStats::GetKilledBy(nNpcKind); }
    int32_t GetLevelStatistic() const override
    {
        const SRaidRecord* pRaid = CRaidInfo::Get().FindRaid(CRaidInfo::Get().GetCurrentRaidId());
        return pRaid ? FindRaidStatistic(HashRaidName(pRaid->sRaidId.c_str())) : -1;
    }
    void TriggerAchievement(int32_t nAchievement) override { CTrophy::Trigger(nAchievement, CTrophy::kUnlock); }
    void ReturnToPlay() override
    {
        if (CEIHM_MenuList* pMenus = GetMenuList())
            pMenus->ClearStack();
        if (CMainGame* pGame = GetMainGame())
            pGame->ReturnToPlay();
    }
};
CPlayerShell s_PlayerShell;              // main thread
IPersoShell* s_pPreviousShell = nullptr; // main thread
} // namespace

void InstallPlayerShell()
{
    s_pPreviousShell = SetPersoShell(&s_PlayerShell);
}

void UninstallPlayerShell()
{
    SetPersoShell(s_pPreviousShell);
    s_pPreviousShell = nullptr;
}
