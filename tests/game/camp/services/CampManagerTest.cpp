// The camp manager: made with every game session, it owns the camp entity (type 2006) whose nine components
// carry the camp's level, skills, save, inventory and crafting queue, and saves and loads the camp through
// them.
#include "support/TestSessionShell.h"
#include "tests/game/camp/CampFixture.h"

#include "game/camp/services/CampEntity.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/services/CampComponents.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/data/characters/GameLevels.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/session/GameSession.h"
#include "online/account/LevelKinds.h"
#include "net/session/NetworkSessions.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
TEST(CampManager, EverySessionMakesTheCampEntityWithItsComponentsInOrder)
{
    CTestValues values;
    IMainGameValues* pPrevious = SetMainGameValues(&values);
    CCampManager::InstallInSession();
    for (int32_t nKind : {1, 2})
    {
        SCOPED_TRACE(nKind);
        values.nKind = nKind;
        CGameSession::Create();
        CCampManager* pCamp = CCampManager::Get();
        ASSERT_NE(pCamp, nullptr);
        CGameEntity* pEntity = pCamp->GetCampEntity();
        ASSERT_NE(pEntity, nullptr);
        EXPECT_EQ(GetCampEntities(), pCamp);
        EXPECT_EQ(pEntity->GetEntityType(), kEntityTypeCampManager);
        EXPECT_GE(pEntity->GetNetworkId(), 0) << "numbered like every entity taken during a load";
        const int32_t aKinds[] = {43, 43, 37, 43, 43, 43, 28, 43, 30};
        ASSERT_EQ(pEntity->GetComponentCount(), 9);
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_EQ(pEntity->GetComponent(i)->GetKind(), aKinds[i]) << i;
        EXPECT_NE(dynamic_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1)), nullptr);
        EXPECT_NE(dynamic_cast<CGameEntity_CampManager::CGameComponent_Save*>(pEntity->GetComponent(3)), nullptr);
        EXPECT_NE(dynamic_cast<CGameComponent_SaveBaseStatus*>(pEntity->GetComponent(7)), nullptr);
        auto* pCraft = static_cast<CGameComponent_Craft*>(pEntity->GetComponent(8));
        EXPECT_EQ(pCraft->Gameplay()->GetQueue().nStationId, int32_t(HashStringId("ID_CAMP")));
        // Outside the camp the camp inventory needs no download (message 83); in the camp it waits.
        auto* pInventory = static_cast<CGameComponent_Inventory*>(pEntity->GetComponent(6));
        EXPECT_EQ(pInventory->GetInventory().IsSynchronised(), nKind != 1);
        CGameSession::Destroy();
        EXPECT_EQ(CCampManager::Get(), nullptr);
    }
    CCampManager::UninstallFromSession();
    SetMainGameValues(pPrevious);
}

TEST(CampManager, UniqueBuildingsAreListedOnceAndAtMostTen)
{
    CCampManager::Destroy();
    CCampManager::Create();
    CCampManager& camp = *CCampManager::Get();
    camp.AddUniqueBuilding(7);
    camp.AddUniqueBuilding(7);
    EXPECT_EQ(camp.GetUniqueBuildingCount(), 1);
    for (uint32_t n = 100; n < 112; ++n)
        camp.AddUniqueBuilding(n);
    EXPECT_EQ(camp.GetUniqueBuildingCount(), CCampManager::kMaxUniqueBuildings);
    EXPECT_FALSE(camp.HasUniqueBuilding(109)) << "the eleventh is ignored";
    camp.RemoveUniqueBuilding(7);
    EXPECT_FALSE(camp.HasUniqueBuilding(7));
    EXPECT_TRUE(camp.HasUniqueBuilding(108)) << "the last one takes the removed place";
    CCampManager::Destroy();
}

class CampSaveTest : public camptest::CampLayerTest
{
protected:
    void SetUp() override
    {
        CampLayerTest::SetUp();
        m_Values.nKind = 2;
        m_Levels = GetGameLevels();
    }
    void TearDown() override
    {
        CCampManager::Destroy();
        GetGameLevels() = m_Levels;
        CampLayerTest::TearDown();
    }
    // The camp manager made as a level's loading makes it, its entity active.
    CGameEntity* CreateActiveCamp()
    {
        m_pPool->SetLoadTimeIds(1);
        CCampManager::Create();
        m_pPool->SetLoadTimeIds(0);
        m_pPool->ActivateAwaitingEntities();
        return CCampManager::Get()->GetCampEntity();
    }
    SGameLevels m_Levels;
};

TEST_F(CampSaveTest, TheCampsLevelSkillsAndOrdersSurviveASaveAndALoad)
{
    CCampManager::Create();
    CGameEntity* pEntity = CCampManager::Get()->GetCampEntity();
    ASSERT_NE(pEntity, nullptr);
    auto* pLevel = static_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1));
    auto* pSkills = static_cast<CGameComponent_Skills*>(pEntity->GetComponent(2));
    pLevel->Gameplay()->Set(3, 2);
    pSkills->Gameplay()->SetEntry(0, {1, 2});
    pSkills->Gameplay()->SetEntry(1, {4, 0});
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewElement("camp"));
    CCampManager::Get()->SaveXML(document);
    EXPECT_EQ(GetGameLevels().m_nCampLevel, 3);
    for (const char* pName : {"globalLevel", "Skills_Info", "saveId", "craft"})
        EXPECT_NE(document.RootElement()->FirstChildElement(pName), nullptr) << pName;

    CCampManager::Destroy();
    CCampManager::Create();
    pEntity = CCampManager::Get()->GetCampEntity();
    pLevel = static_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1));
    pSkills = static_cast<CGameComponent_Skills*>(pEntity->GetComponent(2));
    EXPECT_EQ(pLevel->Gameplay()->GetLevel(), 1);
    CCampManager::Get()->LoadXML(document);
    EXPECT_EQ(pLevel->Gameplay()->GetLevel(), 3);
    EXPECT_EQ(pLevel->Gameplay()->GetProgression(), 2);
    EXPECT_EQ(pSkills->Gameplay()->GetEntry(0).nStep, 1);
    EXPECT_EQ(pSkills->Gameplay()->GetEntry(0).nProgress, 2);
    EXPECT_EQ(pSkills->Gameplay()->GetEntry(1).nStep, 4);
    int32_t nSaveId = 0;
    pEntity->SendGameplayMessage(CGameComponent_Camp_SaveId::kMessageQuery, &nSaveId, 4);
    EXPECT_EQ(nSaveId, 1);

    // Text that is not XML leaves the camp as it is.
    tinyxml2::XMLDocument broken;
    EXPECT_NE(broken.Parse("not xml <<"), tinyxml2::XML_SUCCESS);
    CCampManager::Get()->LoadXML(broken);
    EXPECT_EQ(pLevel->Gameplay()->GetLevel(), 3);
}

// The save manager's camp document has no root of its own: the first element written, "globalLevel",
// becomes the root and the camp's other elements go under it. Read back from its text, the camp finds its
// level there.
TEST_F(CampSaveTest, ACampSavedIntoAnEmptyDocumentComesBackWithItsLevel)
{
    CCampManager::Create();
    CGameEntity* pEntity = CCampManager::Get()->GetCampEntity();
    ASSERT_NE(pEntity, nullptr);
    static_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1))->Gameplay()->Set(3, 2);
    static_cast<CGameComponent_Skills*>(pEntity->GetComponent(2))->Gameplay()->SetEntry(1, {4, 1});
    tinyxml2::XMLDocument document;
    CCampManager::Get()->SaveXML(document);
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Name(), "globalLevel");
    EXPECT_EQ(document.RootElement()->FirstChildElement("globalLevel"), nullptr) << "one level element";
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);

    CCampManager::Destroy();
    CCampManager::Create();
    pEntity = CCampManager::Get()->GetCampEntity();
    auto* pLevel = static_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1));
    auto* pSkills = static_cast<CGameComponent_Skills*>(pEntity->GetComponent(2));
    tinyxml2::XMLDocument loaded;
    ASSERT_EQ(loaded.Parse(printer.CStr()), tinyxml2::XML_SUCCESS);
    CCampManager::Get()->LoadXML(loaded);
    EXPECT_EQ(pLevel->Gameplay()->GetLevel(), 3);
    EXPECT_EQ(pLevel->Gameplay()->GetProgression(), 2);
    EXPECT_EQ(pSkills->Gameplay()->GetEntry(1).nStep, 4);
    EXPECT_EQ(pSkills->Gameplay()->GetEntry(1).nProgress, 1);
}

// The camp entity sends its state only in a frame that changed it, and then through the owner table's
// reliable channel, so no peer misses a camp level.
TEST_F(CampSaveTest, AChangedCampGoesReliablyToEveryPeerOnlyInTheFrameOfTheChange)
{
    m_pPool->SetLoadTimeIds(1); // as a level load makes it
    CCampManager::Create();
    m_pPool->SetLoadTimeIds(0);
    m_pPool->ActivateAwaitingEntities();
    CGameEntity* pEntity = CCampManager::Get()->GetCampEntity();
    ASSERT_NE(pEntity, nullptr);
    ASSERT_TRUE(pEntity->IsActive());
    const int32_t nCampId = pEntity->GetNetworkId();
    ASSERT_TRUE(pEntity->IsSimulatedHere());
    m_pOwner->AddPlayer(0);
    m_pOwner->AddPlayer(kOtherPeer);
    Step(40); // the first sends of every entity go out
    m_pPeer->Receive();
    const auto ReliableStates = [&] {
        int32_t n = 0;
        for (const Network::SChannelMessage& m : m_pPeer->Receive())
            n += m.sObject == "CEntity_NetworkReliable" ? 1 : 0;
        return n;
    };
    Step(20);
    EXPECT_EQ(ReliableStates(), 0) << "an unchanged camp sends nothing";

    CampRecords::SLevelUpRequest request;
    request.nLevelSeen = 1;
    request.nProgressionSeen = 0;
    request.nRequester = -1; // unanswered
    SendHere(nCampId, CampRecords::SLevelUpRequest::kId, Bytes(request));
    auto* pLevel = static_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1));
    EXPECT_EQ(pLevel->Gameplay()->GetProgression(), 1);
    Step(10); // the owner table's passes
    EXPECT_EQ(ReliableStates(), 1) << "the changed camp reaches the other peer on the reliable channel";
    Step(20);
    EXPECT_EQ(ReliableStates(), 0) << "and only once";
}

// The players' notices of the camp's new levels.
class CCampNoticeShell : public CTestSessionShell
{
public:
    void ShowCampNotification(uint32_t nTextId) override { notices.push_back(nTextId); }
    std::vector<uint32_t> notices;
};

// The fourth accepted step of a level raises the camp's level, and every peer's HUD feed says so once;
// the other steps and a stale request say nothing.
TEST_F(CampSaveTest, ANewCampLevelIsAnnouncedOnTheHudFeed)
{
    CCampNoticeShell shell;
    ISessionShell* pPreviousShell = CGameSession::SetShell(&shell);
    CGameEntity* pEntity = CreateActiveCamp();
    ASSERT_NE(pEntity, nullptr);
    ASSERT_TRUE(pEntity->IsActive());
    auto* pLevel = static_cast<CGameComponent_GlobalLevel*>(pEntity->GetComponent(1));
    const auto Request = [&](uint8_t nLevel, uint8_t nProgression) {
        CampRecords::SLevelUpRequest request;
        request.nLevelSeen = nLevel;
        request.nProgressionSeen = nProgression;
        request.nRequester = -1;
        SendHere(pEntity->GetNetworkId(), CampRecords::SLevelUpRequest::kId, Bytes(request));
        Step(2);
    };
    for (uint8_t nProgression = 0; nProgression < 3; ++nProgression)
        Request(1, nProgression);
    EXPECT_TRUE(shell.notices.empty()) << "steps within the level";
    Request(1, 3);
    EXPECT_EQ(pLevel->Gameplay()->GetLevel(), 2);
    EXPECT_EQ(shell.notices, (std::vector<uint32_t>{CGameEntity_CampManager::CGameComponent_Save::kLevelGainedTextId}));
    Request(1, 3); // stale: refused
    EXPECT_EQ(shell.notices.size(), 1u);
    CGameSession::SetShell(pPreviousShell);
}

// The host's camp reaching a new level puts it into the session it plays, where the games list reads it;
// steps within a level leave the session as it was.
TEST_F(CampSaveTest, ANewCampLevelGoesIntoTheHostsSessionRecord)
{
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    sessions.ResetTables();
    sessions.OpenHostSession(Network::SSessionParams{7, 1, -1, 0});
    const Network::SSessionPlayer* pRecord = sessions.FindLocalPresentRecord();
    ASSERT_NE(pRecord, nullptr);
    ASSERT_GT(pRecord->info.nSession, 0);
    CGameEntity* pEntity = CreateActiveCamp();
    ASSERT_NE(pEntity, nullptr);
    for (uint8_t nProgression = 0; nProgression < 4; ++nProgression)
    {
        CampRecords::SLevelUpRequest request;
        request.nLevelSeen = 1;
        request.nProgressionSeen = nProgression;
        request.nRequester = -1;
        SendHere(pEntity->GetNetworkId(), CampRecords::SLevelUpRequest::kId, Bytes(request));
        Step(2);
        pRecord = sessions.FindLocalPresentRecord();
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->info.params.nRaidLevel, nProgression < 3 ? 1 : 2) << "after step " << int(nProgression);
    }
    EXPECT_EQ(pRecord->info.params.nQuestId, 7) << "only the level changes";
    EXPECT_EQ(pRecord->info.params.nMaxPlayers, -1);
    sessions.ResetTables();
}

// A host's session opens when its first player comes, after the camp's load, with no level: a player entering
// it has the host broadcast the camp's level again, which the session's record takes whatever the camp's
// progression; a record that has a level keeps it while the camp's steps stay within the level.
TEST_F(CampSaveTest, ASessionOpenedWithNoLevelTakesTheCampsLevelWhenAPlayerEnters)
{
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const auto sessionLevel = [&] {
        const Network::SSessionPlayer* pRecord = sessions.FindLocalPresentRecord();
        return pRecord ? pRecord->info.params.nRaidLevel : -2;
    };
    sessions.ResetTables();
    CGameEntity* pEntity = CreateActiveCamp();
    ASSERT_NE(pEntity, nullptr);
    const int32_t nCampQuest = Network::CNetworkSessions::GetCampQuestId();
    Network::CNetworkSessions::SetCampQuestId(7);
    // A raid's session (another quest) plays its own level: the camp's is not put in it.
    sessions.OpenHostSession(Network::SSessionParams{8, -1, -1, 0});
    CCampManager::Get()->RequestLevelBroadcast();
    CCampManager::Get()->Update(0.0f);
    EXPECT_EQ(sessionLevel(), -1) << "a raid's session";
    sessions.ResetTables();
    sessions.OpenHostSession(Network::SSessionParams{7, -1, -1, 0});
    CCampManager::Get()->Update(0.0f);
    EXPECT_EQ(sessionLevel(), -1) << "the session opened with no level, and nobody entered";
    CCampManager::Get()->RequestLevelBroadcast();
    CCampManager::Get()->Update(0.0f);
    EXPECT_EQ(sessionLevel(), 1) << "the camp at the start of level 1";
    // One step into the level: the record keeps its level.
    CampRecords::SLevelUpRequest request;
    request.nLevelSeen = 1;
    request.nProgressionSeen = 0;
    request.nRequester = -1;
    SendHere(pEntity->GetNetworkId(), CampRecords::SLevelUpRequest::kId, Bytes(request));
    Step(2);
    EXPECT_EQ(sessionLevel(), 1);
    // A session opened now, with the camp one step into its level, takes the level as a player enters.
    sessions.ResetTables();
    sessions.OpenHostSession(Network::SSessionParams{7, -1, -1, 0});
    EXPECT_EQ(sessionLevel(), -1);
    CCampManager::Get()->RequestLevelBroadcast();
    CCampManager::Get()->Update(0.0f);
    EXPECT_EQ(sessionLevel(), 1) << "the camp one step into level 1";
    EXPECT_EQ(sessions.FindLocalPresentRecord()->info.params.nQuestId, 7) << "only the level changes";
    sessions.ResetTables();
    Network::CNetworkSessions::SetCampQuestId(nCampQuest);
}

// A peer that becomes the camp's dispatcher after the load takes the camp over once: when the previous
// dispatcher never said that every saved object had arrived (event 332), it activates the entities that
// waited; when it did, what waited stays for the entity layer to announce.
TEST_F(CampSaveTest, ANewDispatcherTakesTheCampOverOnceAndActivatesWhatWaitedOnlyWithoutTheLastData)
{
    m_Values.nKind = e_LevelKind_Camp;
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    for (const bool bDataArrived : {false, true})
    {
        SCOPED_TRACE(bDataArrived ? "after event 332" : "before event 332");
        sessions.SetRoleOwner(CGameEntity_CampManager::CGameComponent_Save::kRoleDispatcher, kOtherPeer);
        m_pPool->SetLoadTimeIds(1); // as a level load makes it
        CCampManager::Create();
        m_pPool->SetLoadTimeIds(0);
        CGameEntity* pEntity = CCampManager::Get()->GetCampEntity();
        ASSERT_NE(pEntity, nullptr);
        auto* pSave = static_cast<CGameEntity_CampManager::CGameComponent_Save*>(
            pEntity->GetComponent(CGameEntity_CampManager::kIndexSave));
        auto* pDraw = pSave->Draw();
        if (bDataArrived)
            pDraw->ProcessNetworkEvent(CampRecords::e_CampEvent_AllSavedObjectsUpdated, nullptr, 0);
        const auto InPlay = [&] { return m_pManager->FindByNetworkId(pEntity->GetNetworkId()) == pEntity; };
        pDraw->Update();
        EXPECT_FALSE(pDraw->IsHandOverDone()) << "another peer dispatches";
        EXPECT_FALSE(InPlay()) << "the camp waits among the stand-by entities";

        sessions.SetRoleOwner(CGameEntity_CampManager::CGameComponent_Save::kRoleDispatcher, 0);
        pDraw->Update();
        EXPECT_TRUE(pDraw->IsHandOverDone());
        EXPECT_TRUE(pDraw->IsAllDataDownloaded());
        EXPECT_EQ(InPlay(), !bDataArrived);
        pDraw->Update(); // once only
        EXPECT_TRUE(pDraw->IsHandOverDone());
        CCampManager::Destroy();
    }
}

TEST_F(CampSaveTest, TheSaveIdWrapsAfterItsLastValue)
{
    CCampManager::Create();
    CGameEntity* pEntity = CCampManager::Get()->GetCampEntity();
    for (const auto& [nStored, nNext] : {std::pair{102346, 102347}, {102347, 1}, {0, 1}})
    {
        tinyxml2::XMLDocument document;
        document.InsertEndChild(document.NewElement("camp"));
        document.RootElement()->InsertNewChildElement("saveId")->SetAttribute("id", nStored);
        SSaveXmlMessage message{&document, nullptr};
        pEntity->SendGameplayMessage(e_MsgLoadXML, &message, int32_t(sizeof(message)));
        tinyxml2::XMLDocument saved;
        saved.InsertEndChild(saved.NewElement("camp"));
        SSaveXmlMessage save{&saved, nullptr};
        pEntity->SendGameplayMessage(e_MsgSaveXML, &save, int32_t(sizeof(save)));
        EXPECT_EQ(saved.RootElement()->FirstChildElement("saveId")->IntAttribute("id"), nNext) << nStored;
    }
}
} // namespace


namespace
{
// The session's private chest is a building: placed with its building information (message 91, as the
// player binds it), it answers that information (171), which the character save checks before writing it.
TEST(WorldEntityKinds, APrivateChestAnswersTheBuildingInformationItIsPlacedWith)
{
    datatest::CTempFolder folder("privatechest");
    SWorldDescriptionData world = datatest::FixtureWorld();
    world.workshops.push_back(SBuildingData{"ID_BUILDING_PRIVATE_CHEST"});
    world.workshops.back().nLevelMin = 1;
    world.workshops.back().nLevelMax = 1;
    const std::string path = folder.File("WDM2_Chest.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
    auto pData = std::make_unique<CGameDataXML>();
    ASSERT_TRUE(pData->LoadWorldDescription(path.c_str()));
    InstallWorldEntityKindsInSession();
    CGameSession::Create()->CreateEntityPools(false);
    CEntityPool* pPool = CEntityPool::Get();
    ASSERT_NE(pPool, nullptr);
    CGameEntity* pChest = pPool->TakeEntity(kEntityTypePrivateChest);
    ASSERT_NE(pChest, nullptr);
    SBuildingInfo placed;
    placed.aPosition[0] = 200.0f;
    placed.aPosition[2] = 250.0f;
    placed.fRotation = 0.5f;
    placed.nLevel = 1;
    placed.nBuildingId = int32_t(HashStringId("ID_BUILDING_PRIVATE_CHEST"));
    pChest->SendGameplayMessage(e_MsgBuildingSetInfo, &placed, sizeof(placed));
    SBuildingInfo answer;
    pChest->SendGameplayMessage(e_MsgBuildingInfo, &answer, sizeof(answer));
    EXPECT_EQ(answer.nBuildingId, placed.nBuildingId);
    EXPECT_EQ(answer.nLevel, 1);
    EXPECT_FLOAT_EQ(answer.aPosition[2], 250.0f);
    EXPECT_GE(pChest->FindComponentIndex(e_ComponentKind_Inventory), 0);
    CGameSession::Destroy();
    UninstallWorldEntityKindsFromSession();
    pData.reset();
    CDataChecksum::Reset();
}

TEST(WorldEntityKinds, SpecialBuildingsRegisterWhileInUseAndLeaveEveryEntry)
{
    std::vector<std::unique_ptr<CGameEntity_SpecialBuilding>> buildings;
    for (int32_t i = 0; i < 12; ++i)
    {
        buildings.push_back(std::make_unique<CGameEntity_SpecialBuilding>());
        buildings.back()->LeaveRegistry();
        buildings.back()->Reset();
    }
    EXPECT_EQ(CGameEntity_SpecialBuilding::GetRegisteredCount(), CGameEntity_SpecialBuilding::kMaxRegistered)
        << "an eleventh is not registered";
    buildings[3]->Deactivate();
    buildings[0]->Deactivate();
    EXPECT_EQ(CGameEntity_SpecialBuilding::GetRegisteredCount(), 8);
    // Registered twice, deactivated once: both entries go.
    buildings[3]->Reset();
    buildings[3]->Reset();
    EXPECT_EQ(CGameEntity_SpecialBuilding::GetRegisteredCount(), 10);
    buildings[3]->Deactivate();
    EXPECT_EQ(CGameEntity_SpecialBuilding::GetRegisteredCount(), 8);
    for (int32_t i = 0; i < CGameEntity_SpecialBuilding::GetRegisteredCount(); ++i)
        EXPECT_NE(CGameEntity_SpecialBuilding::GetRegistered(i), buildings[3].get());
    buildings.clear();
    EXPECT_EQ(CGameEntity_SpecialBuilding::GetRegisteredCount(), 0);

    CGameEntity_GroundPuddle puddle;
    puddle.LeaveRegistry();
    const float afAt[3] = {5, 6, 7};
    puddle.SetPuddlePosition(afAt);
    SEntityPosition at;
    puddle.GetPosition(&at);
    EXPECT_EQ(at.z, 7.0f);
    {
        CGameEntity_WaveSpawner spawner;
        spawner.LeaveRegistry();
        EXPECT_EQ(CGameEntity_WaveSpawner::Get(), &spawner);
    }
    EXPECT_EQ(CGameEntity_WaveSpawner::Get(), nullptr);
}
} // namespace
