/*
 * Gives the quest menus their shared access to the application shell and to quest data. The
 * accessors at the top read the installed hooks and fall back to a fixed answer when one is null;
 * the rest derive values from quest records, the text table and the player entity, and keep no
 * state.
 */
#include "ui/hud/QuestMenuShell.h"

#include <algorithm>
#include <utility>

#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/quests/Conditions.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/entity/GameEntity.h"
#include "game/player/weapons/PersoEquipment.h"

namespace QuestMenus
{
namespace
{
SHooks s_Hooks; // main thread
} // namespace

SHooks SetHooks(const SHooks& hooks)
{
    return std::exchange(s_Hooks, hooks);
}

const SHooks& GetHooks()
{
    return s_Hooks;
}

// True without a hook, unlike the helper of the same name in the tutorial screen.
bool IsKeyboardMouse()
{
    return !s_Hooks.pfnIsKeyboardMouse || s_Hooks.pfnIsKeyboardMouse();
}

int32_t GetLevelKind()
{
    return s_Hooks.pfnGetLevelKind ? s_Hooks.pfnGetLevelKind() : 0;
}

int32_t GetLoadedLevel()
{
    return s_Hooks.pfnGetLevel ? s_Hooks.pfnGetLevel() : 1;
}

bool IsRunEnd(const GlyphCode* pText)
{
    if (!pText)
        return true;
    GlyphCode aDashes[4] = {};
    TextToGlyphs(aDashes, "---", 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        // A shorter text such as "--" differs at its end glyph, so the comparison stops before
        // reading past it. An empty text is not an end.
        if (pText[i] != aDashes[i])
            return false;
        if (aDashes[i] == kGlyphEnd)
            break;
    }
    return true;
}

int32_t CountRun(int32_t nFirst, int32_t nMax)
{
    if (nFirst == -1)
        return 0;
    int32_t n = 0;
    // Texts A, B, "---" count as 2; a null text also ends the run.
    while (n < nMax && !IsRunEnd(CTextTable::GetText(nFirst + n)))
        ++n;
    return n;
}

int32_t AskPlayerLevel(CGameEntity* pPlayer)
{
    // The message writes its answer into the payload; the preset 1 stands if there is no player or
    // no answer.
    int32_t aPayload[2] = {1, 0};
    if (pPlayer)
        pPlayer->SendDrawMessage(CPersoEquipment::kMessagePlayerLevel, aPayload, int32_t(sizeof(aPayload)));
    return aPayload[0] > 0 ? aPayload[0] : 1;
}

int32_t GetMinLevel(const SQuestRecord& quest)
{
    const int32_t nCount = std::min<int32_t>(quest.nConditionCount, kMaxQuestConditions);
    // The first player-level condition decides; later ones are ignored.
    for (int32_t i = 0; i < nCount; ++i)
        if (quest.aConditions[i].m_nKind == e_ConditionPlayerLevel)
            return quest.aConditions[i].m_nMin;
    return 1;
}

int32_t GetTotalExperience(const SQuestRecord& quest)
{
    int32_t nTotal = 0;
    // The clamp keeps a bad count inside the objectives array.
    const int32_t nCount = std::clamp<int32_t>(quest.nObjectiveCount, 0, kMaxQuestObjectives);
    for (int32_t i = 0; i < nCount; ++i)
        nTotal += quest.aObjectives[i].nExperience;
    return nTotal;
}

float GetRewardFactor(int32_t nLevel)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetCurve(e_CurveRaidRewardFactorXP).Evaluate(nLevel) : 1.0f;
}

bool IsCampAttack(const SQuestRecord& quest)
{
    return quest.nObjectiveCount > 0 && quest.aObjectives[0].nKind == e_QuestAttackCamp;
}

int32_t FindQuestIndex(uint32_t nQuestId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // Id 0 means no quest here, so it never matches a record.
    if (!pData || nQuestId == 0)
        return -1;
    for (int32_t i = 0; i < pData->GetQuestCount(); ++i)
        if (const SQuestRecord* pQuest = pData->GetQuest(i); pQuest && pQuest->nId == nQuestId)
            return i;
    return -1;
}
} // namespace QuestMenus
