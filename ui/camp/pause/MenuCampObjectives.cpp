/*
 * Picks the camp objectives that apply to the first player and draws them each frame as a
 * right-aligned column. DrawMain first decides whether the list may show, then has CollectShown
 * filter the game data into text ids and stacks one line per text. Quest states come through one
 * replaceable function pointer shared by the whole file. m_fListBottom is zeroed by Open and moved
 * down with each drawn line, for others to read.
 */
#include "ui/camp/pause/MenuCampObjectives.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/session/MenuIds.h"

#include <utility>

namespace
{
int32_t GameQuestState(uint32_t nQuestId)
{
    const CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
    return pPlayer ? pPlayer->GetQuestState(nQuestId) : -1;
}

CMenuCampObjectives::QuestStateSource s_pfnQuestState = &GameQuestState; // main thread
} // namespace

// Hands back the former source so a caller can restore it. A null source makes CollectShown report
// nothing.
CMenuCampObjectives::QuestStateSource CMenuCampObjectives::SetQuestStateSource(QuestStateSource pfnSource)
{
    return std::exchange(s_pfnQuestState, pfnSource);
}

CMenuCampObjectives* CMenuCampObjectives::Get()
{
    return FindMenu<CMenuCampObjectives>(kMenuIndex);
}

int32_t CMenuCampObjectives::CollectShown(int32_t* pTextIds, int32_t nCapacity)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData || !s_pfnQuestState)
        return 0;
    int32_t nShown = 0;
    for (int32_t i = 0; i < pData->GetIntraCampQuestCount() && nShown < nCapacity; ++i)
    {
        const SIntraCampQuest* pObjective = pData->GetIntraCampQuest(i);
        if (!pObjective)
            continue;
        // An unnamed quest (-1) becomes state 1, which passes the test below without asking the
        // source.
        const int32_t nFinished =
            pObjective->nFinishedQuestId == -1 ? 1 : s_pfnQuestState(uint32_t(pObjective->nFinishedQuestId));
        // Here state -1 passes, so an unnamed quest does not block. A quest that is merely known
        // (0) does not block either, while 1 or 2 hides the objective.
        const int32_t nNotFinished =
            pObjective->nNotFinishedQuestId == -1 ? -1 : s_pfnQuestState(uint32_t(pObjective->nNotFinishedQuestId));
        if ((nFinished == 1 || nFinished == 2) && (nNotFinished == -1 || nNotFinished == 0))
            pTextIds[nShown++] = pObjective->nTextId;
    }
    return nShown;
}

void CMenuCampObjectives::Open()
{
    CGameMenu::Open();
    m_fListBottom = 0.0f;
}

void CMenuCampObjectives::DrawMain()
{
    CGameMenu::DrawMain();
    const CEIHM_MenuList* pMenus = GetMenuList();
    const IMainGameValues* pValues = GetMainGameValues();
    constexpr int32_t kStatePlay = 1;
    // Gameplay blocked (not in play, or a blocking screen stacked) hides the list, unless a tutorial shows.
    const bool bTutorial = pMenus && pMenus->IsMenuInStack(kMenuTutorial);
    // Missing main values do not count as blocked; the state is compared only when they exist.
    const bool bBlocked = (pValues && pValues->GetState() != kStatePlay) || (pMenus && pMenus->IsAnyOpenMenuBlocking());
    if (!bTutorial && bBlocked)
        return;
    const CPersonnage* pPlayer = CPersonnage::GetFirstLocalPlayer();
    if (!pPlayer || !pPlayer->IsActive())
        return;
    const CGameSession* pSession = CGameSession::Get();
    float y = pSession && pSession->GetLocalPlayerCount() >= 2 ? kTopSplit : kTopOnePlayer;
    int32_t anTexts[kMaxLines];
    const int32_t nShown = CollectShown(anTexts, kMaxLines);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t n = 0; n < nShown; ++n)
    {
        const GlyphCode* pText = CTextTable::GetText(anTexts[n]);
        if (!pText)
            continue;
        float w = 0.0f, h = kTextSize;
        CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kTextSize, &w, &h);
        draw.DrawTextAligned(kRightEdge, y, 2, pText, kDefaultFontId, kTextSize, FadeColour(0x808080u, 1.0f));
        y += h;
        m_fListBottom = y;
    }
}
