/*
 * Gives the quest tracker an object that answers its trigger questions from the level: a point
 * test and a count of the active movables by their draw position.
 */
#include "game/levels/level/QuestTriggers.h"

#include "game/entities/quests/QuestTracker.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/objects/props/MovableObject.h"

namespace
{
class CLevelQuestTriggers : public IQuestTriggers
{
public:
    bool IsInTrigger(const float* pPoint3, int32_t nTriggerId) override
    {
        // The leading :: is needed: without it the name would find this member.
        return ::IsInTrigger(SVec3(pPoint3[0], pPoint3[1], pPoint3[2]), nTriggerId);
    }
    int32_t CountMovablesInTrigger(int32_t nTriggerId) override
    {
        int32_t nCount = 0;
        for (int32_t i = 0; i < CGameComponent_MovableObject::GetActiveCount(); ++i)
            if (IsInTrigger(CGameComponent_MovableObject::GetActive(i)->GetDrawPosition(), nTriggerId))
                ++nCount;
        return nCount;
    }
};
CLevelQuestTriggers s_Triggers; // process-wide, stateless
} // namespace

void InstallQuestTriggers()
{
    CGameComponent_QuestTracker::SetTriggers(&s_Triggers);
}
