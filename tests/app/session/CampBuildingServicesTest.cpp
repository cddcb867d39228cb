// The camp's answers to the building presentation: a building whose required quest no local player
// character has started stays hidden (its quest is asked of the session's players), and one that shows
// no mesh has no bones.
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/quests/QuestRecords.h"
#include "game/entities/buildings/BuildingPresentation.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/ConditionWorld.h"
#include "game/player/character/Personnage.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(CampBuildingServices, AQuestIsStartedLocallyOnlyOnceALocalPlayerCharacterHasStartedIt)
{
    IConditionWorld* pPreviousWorld = GetConditionWorld();
    CConditionWorld::Install();
    CCampManager::InstallInSession();
    IBuildingPresentationServices& services = GetBuildingPresentationServices();
    const uint32_t nQuest = HashStringId("QUEST_ID_BUILDING_UNLOCK");
    CGameDataXML data;
    ASSERT_GE(data.AddQuest(SQuestRecord(nQuest, false, -1)), 0);
    EXPECT_FALSE(services.IsQuestStartedLocally(int32_t(nQuest))) << "no session, no player";

    CGameSession* pSession = CGameSession::Create();
    ASSERT_NE(pSession, nullptr);
    auto pPlayer = std::make_unique<CPersonnage>();
    pPlayer->ResetQuestMap();
    ASSERT_TRUE(pSession->AddPlayer(pPlayer.get()));
    EXPECT_FALSE(services.IsQuestStartedLocally(int32_t(nQuest))) << "the player has not started it";
    pPlayer->SetQuestState(nQuest, false, true, false);
    EXPECT_TRUE(services.IsQuestStartedLocally(int32_t(nQuest))) << "started";
    pPlayer->SetQuestState(nQuest, true, true, false);
    EXPECT_TRUE(services.IsQuestStartedLocally(int32_t(nQuest))) << "completed counts as started";
    EXPECT_FALSE(services.IsQuestStartedLocally(int32_t(HashStringId("QUEST_ID_OTHER"))));

    pPlayer.reset();
    CGameSession::Destroy();
    CCampManager::UninstallFromSession();
    SetConditionWorld(pPreviousWorld);
}
} // namespace
