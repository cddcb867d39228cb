// The game session's hold on the level's entity layer: what it makes, what it destroys, and the services
// that the layers above keep with it.
#include "support/TestSessionShell.h"
#include "game/entities/session/GameSession.h"

#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypeTable.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/network/EntityOwner.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkObject.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/views/Viewports.h"

#include <gtest/gtest.h>

#include <vector>

#include <string>
#include "tests/game/entities/session/MainGameValuesBase.h"

namespace
{
class CCountedEntity : public CGameEntity
{
public:
    explicit CCountedEntity(int* pDestroyed) : m_pDestroyed(pDestroyed) {}
    ~CCountedEntity() override { ++*m_pDestroyed; }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{}; }

private:
    int* m_pDestroyed;
};

TEST(GameSession, ClosingTheSessionDestroysTheLevelsEntitiesAndTables)
{
    ASSERT_EQ(CGameSession::Get(), nullptr);
    CGameSession::Create();
    ASSERT_NE(CEntityPool::Get(), nullptr);
    ASSERT_NE(CGameEntityManager::Get(), nullptr);
    ASSERT_NE(CEntityTypeTable::Get(), nullptr);
    ASSERT_NE(CEntityGrid::Get(), nullptr);
    int nDestroyed = 0;
    const int32_t nFirst = CGameEntity::GetRegistryCount();
    for (int i = 0; i < 3; ++i)
        CEntityPool::Get()->AddEntity(new CCountedEntity(&nDestroyed));
    EXPECT_EQ(CGameEntity::GetRegistryCount(), nFirst + 3);

    CGameSession::Destroy();
    EXPECT_EQ(nDestroyed, 3) << "the registry owns the entities the pools pointed at";
    EXPECT_EQ(CGameEntity::GetRegistryCount(), 0);
    EXPECT_EQ(CGameEntity::GetRegistered(nFirst), nullptr);
    EXPECT_EQ(CEntityPool::Get(), nullptr);
    EXPECT_EQ(CEntityTypeTable::Get(), nullptr);
    EXPECT_EQ(CEntityGrid::Get(), nullptr);

    // The next level's entities register from index 0 again.
    CGameSession::Create();
    auto* pNext = new CCountedEntity(&nDestroyed);
    EXPECT_EQ(pNext->GetRegistryIndex(), 0);
    CGameSession::Destroy();
    EXPECT_EQ(nDestroyed, 4);
}

std::string s_sSteps; // what the hooks below did, in order

TEST(GameSession, ServiceHooksRunInTheirOrderAndAreDestroyedInReverse)
{
    const auto createA = [] { s_sSteps += "+A"; };
    const auto destroyA = [] { s_sSteps += "-A"; };
    const auto createB = [] { s_sSteps += "+B"; };
    const auto destroyB = [] { s_sSteps += "-B"; };
    s_sSteps.clear();
    ASSERT_TRUE(CGameSession::AddServiceHooks(createA, destroyA));
    ASSERT_TRUE(CGameSession::AddServiceHooks(createB, destroyB));
    ASSERT_TRUE(CGameSession::AddServiceHooks(createA, destroyA)) << "installed once";
    CGameSession::Create();
    CGameSession::Create(); // the running session is kept
    CGameSession::Destroy();
    EXPECT_EQ(s_sSteps, "+A+B-B-A");

    CGameSession::RemoveServiceHooks(createA);
    CGameSession::Create();
    CGameSession::Destroy();
    EXPECT_EQ(s_sSteps, "+A+B-B-A+B-B");
    CGameSession::RemoveServiceHooks(createB);
}

// The pools get each pooled type's count from the maker its owner installed; the type is the pooled one
// whatever the maker set, the level's one wave spawner is taken at once, and a maker that fails ends its
// type's share with what was made.
TEST(GameSession, EntityPoolsAreFilledByTheInstalledMakers)
{
    static int s_nMade = 0;
    static int s_nDestroyed = 0;
    s_nMade = 0;
    s_nDestroyed = 0;
    const CGameSession::FEntityFactory pfnItems = [] () -> CGameEntity* {
        ++s_nMade;
        return new CCountedEntity(&s_nDestroyed);
    };
    const CGameSession::FEntityFactory pfnFailing = [] () -> CGameEntity* {
        return ++s_nMade <= CGameSession::GetPooledCount(2001) + 3 ? new CCountedEntity(&s_nDestroyed) : nullptr;
    };
    ASSERT_EQ(CGameSession::GetPooledCount(2001), 30);
    const CGameSession::FEntityFactory pfnPreviousItems = CGameSession::SetEntityFactory(2001, pfnItems);
    const CGameSession::FEntityFactory pfnPreviousSpawner = CGameSession::SetEntityFactory(2009, pfnItems);
    const CGameSession::FEntityFactory pfnPreviousPuddles = CGameSession::SetEntityFactory(2008, pfnFailing);
    EXPECT_EQ(CGameSession::GetPooledCount(2004), 64) << "the level's NPC groups (no maker installed here)";

    CGameSession::Create()->CreateEntityPools(false);
    CEntityPool* pPool = CEntityPool::Get();
    EXPECT_EQ(s_nMade, 30 + 1 + 4) << "30 items, the spawner, 3 puddles and the failed one";
    EXPECT_EQ(pPool->GetInactiveCount(), 30 + 3);
    EXPECT_EQ(pPool->GetAwaitingCount(), 1) << "the spawner is taken from the pool at once";
    int32_t nItems = 0;
    for (int32_t i = 0; i < CGameEntity::GetRegistryCount(); ++i)
        nItems += CGameEntity::GetRegistered(i)->GetEntityType() == 2001;
    EXPECT_EQ(nItems, 30);
    CGameSession::Destroy();
    EXPECT_EQ(s_nDestroyed, 34) << "the made entities go with the session";

    CGameSession::SetEntityFactory(2001, pfnPreviousItems);
    CGameSession::SetEntityFactory(2009, pfnPreviousSpawner);
    CGameSession::SetEntityFactory(2008, pfnPreviousPuddles);
}
} // namespace

// ---- the session's players: starts, joins, spawns and the view ----

namespace
{
// The main game as the session sees it: level kind 2, every pad slot and answer under the test's control.
class CTestShell : public CTestSessionShell
{
public:
    bool IsPlayerSlotUsed(int32_t nPad) const override { return abUsed[nPad]; }
    int32_t GetPlayerSlotProfile(int32_t nPad) const override { return anProfile[nPad]; }
    void SetPlayerSlot(int32_t nPad, bool bUsed, int32_t nProfile) override
    {
        abUsed[nPad] = bUsed;
        anProfile[nPad] = nProfile;
    }
    bool GetRandomStartPosition(SVec3* pOut) override
    {
        *pOut = vStart;
        return true;
    }
    bool QuerySpawnPosition(SVec3* pInOut, int32_t, int32_t) override
    {
        *pInOut = vSpawn;
        return bSpawnReady;
    }
    void FindFreeSpawnPosition(SVec3* pOut, const SVec3& vCentre, float fRadius) override
    {
        *pOut = vCentre + SVec3(fRadius * 0.5f, 0.0f, 0.0f);
    }
    bool IsSegmentFree(const SVec3&, const SVec3&) const override { return bSegmentFree; }
    void OpenProfileMenu(int32_t nPad) override { profileMenuPads.push_back(nPad); }
    bool IsDispatchingPeer() const override { return bDispatching; }
    bool IsCloudSaveIdle() const override { return bCloudIdle; }

    std::vector<int32_t> profileMenuPads; // the slot choices asked for, by pad
    bool abUsed[4] = {};
    int32_t anProfile[4] = {-1, -1, -1, -1};
    SVec3 vStart{5.0f, 0.0f, 5.0f};
    SVec3 vSpawn{1000.0f, 20.0f, 500.0f};
    bool bSpawnReady = true;
    bool bSegmentFree = true;
    bool bDispatching = true; // holds the dispatch role (alone: every role)
    bool bCloudIdle = true;
};

class CKindTwoValues : public CMainGameValuesBase
{
public:
    bool IsLevelRunning() const override { return true; }
    bool IsLoading() const override { return false; }
    int32_t GetLevelKind() const override { return nKind; }
    bool IsDirectStart() const override { return bDirectStart; }
    int32_t nKind = 2;
    bool bDirectStart = false;
    bool IsClosing() const override { return false; }
    bool IsMenuInStack(int32_t) const override { return false; }
    void ShowStartMenuError(uint32_t) override {}
    bool IsNetworkDebugDisplay() const override { return false; }
};

class GameSessionPlayers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPreviousShell = CGameSession::SetShell(&m_Shell);
        m_pPreviousValues = SetMainGameValues(&m_Values);
        m_fFrameTime = GetGameFrameTime();
        SetGameFrameTime(0.02f);
        m_pSession = CGameSession::Create();
    }
    void TearDown() override
    {
        CGameSession::Destroy();
        SetGameFrameTime(m_fFrameTime);
        SetMainGameValues(m_pPreviousValues);
        CGameSession::SetShell(m_pPreviousShell);
    }
    // Free player characters in the level's pool.
    void PoolPlayers(int32_t nCount)
    {
        for (int32_t i = 0; i < nCount; ++i)
            CEntityPool::Get()->AddEntity(new CPersonnage); // owned by the entity registry
    }

    CTestShell m_Shell;
    CKindTwoValues m_Values;
    CGameSession* m_pSession = nullptr;

private:
    ISessionShell* m_pPreviousShell = nullptr;
    IMainGameValues* m_pPreviousValues = nullptr;
    float m_fFrameTime = 0.0f;
};

TEST_F(GameSessionPlayers, FourPlayersSpawnOnTheLevelsSpawnPositionWithTheirOffsets)
{
    PoolPlayers(4);
    for (int32_t nPad = 1; nPad < 4; ++nPad)
        m_Shell.SetPlayerSlot(nPad, true, nPad);
    m_Shell.SetPlayerSlot(0, true, 0);
    m_pSession->RequestStart();
    int32_t nFrames = 0;
    int32_t nHeldFrames = 0; // frames of the start in which every player taken so far waits in the spawn state
    while (m_pSession->GetStartState() != CGameSession::e_StartStarted && nFrames < 100)
    {
        m_pSession->Update(0.02f);
        ++nFrames;
        bool bHeld = m_pSession->GetPlayerCount() > 0 && m_pSession->GetStartState() != CGameSession::e_StartStarted;
        for (int32_t i = 0; i < m_pSession->GetPlayerCount(); ++i)
            bHeld = bHeld && m_pSession->GetPlayer(i)->GetActionState() == e_PersoState_Spawn;
        nHeldFrames += bHeld ? 1 : 0;
    }
    ASSERT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarted);
    EXPECT_GE(nFrames, 10) << "the players wait for ten ready frames";
    // The first step reads the profile, the second takes the first player; the last one spawns them all.
    EXPECT_EQ(nHeldFrames, nFrames - 2) << "held from the first player's taking to the spawn";
    ASSERT_EQ(m_pSession->GetPlayerCount(), 4);
    EXPECT_EQ(m_pSession->CountLocalPlayers(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_pSession->GetPlayer(i)->GetActionState(), e_PersoState_Free) << "the spawn frees player " << i;
    const SVec3 aOffsets[4] = {{0, 0, 0}, {0, 0, 60}, {60, 0, 0}, {60, 0, 60}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const CPersonnage* pPlayer = m_pSession->GetPlayer(i);
        const int32_t nIndex = pPlayer->GetLocalIndex();
        ASSERT_GE(nIndex, 0);
        ASSERT_LT(nIndex, 4);
        EXPECT_EQ(pPlayer->GetPadIndex(), nIndex);
        EXPECT_EQ(pPlayer->GetProfileIndex(), nIndex);
        const SVec3 vExpected = m_Shell.vSpawn + aOffsets[nIndex];
        EXPECT_EQ(pPlayer->GetLogicalPosition(), vExpected) << "player " << nIndex;
    }
    EXPECT_EQ(m_pSession->GetPlayer(0)->GetLocalIndex(), 0) << "the starting player comes first";
}

TEST(GameSessionSpawn, EachPeersPlayersSpawnOnTheirOwnSquareOfSpots)
{
    // Two games of one session each spawn their players: the peer's owner id chooses its square of spots, so
    // the host's and a joiner's players never stand on one spot (a game alone takes the host's). Each square
    // holds a peer's four local players (their offsets reach 60 on either axis).
    const SVec3 vSpawn{1000.0f, 20.0f, 500.0f};
    const float s = 2.0f * CGameSession::kSpawnSpacing;
    const struct
    {
        uint8_t nPeer;
        SVec3 vOffset;
    } cases[] = {
        {Network::kPeerNone, {0, 0, 0}}, {0, {0, 0, 0}}, {1, {s, 0, 0}},         {3, {3 * s, 0, 0}},
        {5, {s, 0, s}},                  {15, {3 * s, 0, 3 * s}}, {16, {0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGameSession::PeerSpawnPosition(vSpawn, c.nPeer), vSpawn + c.vOffset) << "peer " << int(c.nPeer);
}

TEST_F(GameSessionPlayers, AJoinNeedsAFreePlayerCharacterAndLandsNearTheFirstPlayer)
{
    auto* pFirst = new CPersonnage; // owned by the entity registry
    ASSERT_TRUE(m_pSession->AddPlayer(pFirst));
    pFirst->TeleportTo(SVec3(100.0f, 0.0f, 200.0f));

    // No free player character: the join is refused and changes nothing.
    EXPECT_EQ(m_pSession->JoinLocalPlayer(1, 3), nullptr);
    EXPECT_EQ(m_pSession->GetPlayerCount(), 1);
    EXPECT_FALSE(m_Shell.abUsed[1]);

    PoolPlayers(2);
    CPersonnage* pJoined = m_pSession->JoinLocalPlayer(1, 3);
    ASSERT_NE(pJoined, nullptr);
    EXPECT_EQ(m_pSession->GetPlayerCount(), 2);
    EXPECT_EQ(m_pSession->GetPlayer(0), pFirst);
    EXPECT_EQ(pJoined->GetPadIndex(), 1);
    EXPECT_EQ(pJoined->GetProfileIndex(), 3);
    EXPECT_EQ(pJoined->GetLogicalPosition(), SVec3(175.0f, 0.0f, 200.0f)) << "the free spot near the first player";
    EXPECT_EQ(pJoined->GetActionState(), e_PersoState_Free) << "a join in play is not held for a spawn";
    EXPECT_TRUE(m_Shell.abUsed[1]);
    EXPECT_EQ(m_Shell.anProfile[1], 3);
    EXPECT_TRUE(pFirst->IsMultiPlayer());
    EXPECT_EQ(m_pSession->GetLocalPlayerCount(), 2);

    // The way to the free spot is blocked: the joining player stands on the first one.
    m_Shell.bSegmentFree = false;
    CPersonnage* pBlocked = m_pSession->JoinLocalPlayer(2, 0);
    ASSERT_NE(pBlocked, nullptr);
    EXPECT_EQ(pBlocked->GetLogicalPosition(), pFirst->GetLogicalPosition());

    // A start request without a free player character is refused too, and can be asked again.
    m_pSession->RequestStart();
    m_Shell.SetPlayerSlot(0, true, 0);
    m_pSession->Update(0.02f);
    m_pSession->Update(0.02f);
    EXPECT_EQ(m_pSession->GetStartRequestState(), 0);
    EXPECT_EQ(m_pSession->GetStartState(), CGameSession::e_StartIdle);
    EXPECT_EQ(m_pSession->GetPlayerCount(), 3);
}

// A co-op player who leaves from the pause menu names its pad: that player leaves the session and frees its
// slot; the first player and a pad without a player stay as they are.
TEST_F(GameSessionPlayers, APadsLocalPlayerLeavesThroughItsPad)
{
    auto* pFirst = new CPersonnage; // owned by the entity registry
    ASSERT_TRUE(m_pSession->AddPlayer(pFirst));
    PoolPlayers(2);
    ASSERT_NE(m_pSession->JoinLocalPlayer(1, 1), nullptr);
    ASSERT_NE(m_pSession->JoinLocalPlayer(3, 2), nullptr);
    ASSERT_EQ(m_pSession->GetPlayerCount(), 3);

    EXPECT_FALSE(m_pSession->RemoveLocalPlayer(2)) << "nobody plays on pad 2";
    EXPECT_FALSE(m_pSession->RemoveLocalPlayer(-1));
    EXPECT_EQ(m_pSession->GetPlayerCount(), 3);
    EXPECT_TRUE(m_pSession->RemoveLocalPlayer(3));
    ASSERT_EQ(m_pSession->GetPlayerCount(), 2);
    EXPECT_EQ(m_pSession->GetLocalPlayerCount(), 2);
    EXPECT_FALSE(m_Shell.abUsed[3]) << "its pad slot is free again";
    EXPECT_TRUE(m_Shell.abUsed[1]);
    EXPECT_EQ(m_pSession->GetPlayer(0), pFirst);
    EXPECT_EQ(m_pSession->GetPlayer(1)->GetPadIndex(), 1);
    EXPECT_FALSE(m_pSession->RemoveLocalPlayer(3)) << "gone already";
}

// Started straight in a level, the session asks for its own start when the level starts: pad 0 plays with
// profile 0 without a character-slot screen, and the level of kind 3 spawns it without waiting for the
// spawn query. A normal start waits for the shell's request.
TEST_F(GameSessionPlayers, ADirectStartRequestsItsOwnStartWhenTheLevelStarts)
{
    m_Values.nKind = 3;
    m_Shell.bSpawnReady = false;
    PoolPlayers(1);
    m_Values.bDirectStart = true;
    m_pSession->StartLevel();
    EXPECT_EQ(m_pSession->GetStartRequestState(), 1);
    EXPECT_TRUE(m_Shell.abUsed[0]);
    EXPECT_EQ(m_Shell.anProfile[0], 0);
    for (int32_t i = 0; i < 100 && m_pSession->GetStartState() != CGameSession::e_StartStarted; ++i)
        m_pSession->Update(0.02f);
    ASSERT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarted);
    ASSERT_EQ(m_pSession->GetPlayerCount(), 1);
    const CPersonnage* pPlayer = m_pSession->GetPlayer(0);
    EXPECT_EQ(pPlayer->GetPadIndex(), 0);
    EXPECT_EQ(pPlayer->GetProfileIndex(), 0);
    EXPECT_EQ(pPlayer->GetLogicalPosition(), m_Shell.vSpawn) << "the spawn query's position, unready or not";

    m_pSession->StartLevel();
    EXPECT_EQ(m_pSession->GetStartRequestState(), 0) << "a started session is not started again";
}

// Outside a direct start a level of play asks for its start too: with no character slot chosen the session
// asks for the slot choice of pad 0 and waits; the choice (slot 2) starts the first player with it. A slot
// another local player plays with, a player or a slot outside 0..3 are refused.
TEST_F(GameSessionPlayers, ALevelOfPlayAsksTheFirstPlayerForASlotThenStartsHimWithIt)
{
    m_Values.nKind = 3;
    PoolPlayers(1);
    m_pSession->StartLevel();
    EXPECT_EQ(m_pSession->GetStartRequestState(), 1);
    EXPECT_FALSE(m_Shell.abUsed[0]);
    for (int32_t i = 0; i < 10; ++i)
        m_pSession->Update(0.02f);
    EXPECT_EQ(m_Shell.profileMenuPads, std::vector<int32_t>{0});
    EXPECT_EQ(m_pSession->GetPlayerCount(), 0) << "the session waits for the choice";
    m_Shell.SetPlayerSlot(1, true, 3);
    EXPECT_FALSE(m_pSession->AddLocalPlayer(0, 3)) << "slot 3 is played by pad 1";
    EXPECT_FALSE(m_pSession->AddLocalPlayer(0, 4));
    EXPECT_FALSE(m_pSession->AddLocalPlayer(4, 0));
    m_Shell.SetPlayerSlot(1, false, -1);
    ASSERT_TRUE(m_pSession->AddLocalPlayer(0, 2));
    EXPECT_TRUE(m_Shell.abUsed[0]);
    for (int32_t i = 0; i < 100 && m_pSession->GetStartState() != CGameSession::e_StartStarted; ++i)
        m_pSession->Update(0.02f);
    ASSERT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarted);
    ASSERT_EQ(m_pSession->GetPlayerCount(), 1);
    EXPECT_EQ(m_pSession->GetPlayer(0)->GetProfileIndex(), 2);
    EXPECT_EQ(m_Shell.profileMenuPads.size(), 1u);
}

// The menu level starts its first player too, behind the title screens: with the default profile, without a
// slot choice and without the wait for the spawn; the first pad's slot stays free for the level of play.
TEST_F(GameSessionPlayers, TheMenuLevelStartsItsFirstPlayerAtOnceWithTheDefaultProfile)
{
    m_Values.nKind = 0;
    PoolPlayers(1);
    m_pSession->StartLevel();
    EXPECT_EQ(m_pSession->GetStartRequestState(), 1);
    for (int32_t i = 0; i < 3; ++i)
        m_pSession->Update(0.02f);
    EXPECT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarted);
    ASSERT_EQ(m_pSession->GetPlayerCount(), 1);
    EXPECT_EQ(m_pSession->GetLocalPlayerCount(), 1);
    EXPECT_EQ(m_pSession->GetPlayer(0)->GetPadIndex(), 0);
    EXPECT_EQ(m_pSession->GetPlayer(0)->GetProfileIndex(), 0);
    EXPECT_TRUE(m_Shell.profileMenuPads.empty()) << "no slot choice in the menu level";
    EXPECT_FALSE(m_Shell.abUsed[0]);
}

TEST_F(GameSessionPlayers, PadsTogglePlayersAndThreeLocalPlayersShareOneView)
{
    auto* pFirst = new CPersonnage;
    ASSERT_TRUE(m_pSession->AddPlayer(pFirst));
    PoolPlayers(2);
    m_pSession->ToggleLocalPlayer(1, 1);
    m_pSession->ToggleLocalPlayer(2, 2);
    m_pSession->ToggleLocalPlayer(2, -1); // present already: a press without a profile does nothing
    ASSERT_EQ(m_pSession->CountLocalPlayers(), 3);

    const bool bHadRasterizer = CKelvarRasterizer::Get() != nullptr;
    CKelvarRasterizer* pRasterizer = bHadRasterizer ? CKelvarRasterizer::Get() : CKelvarRasterizer::Create(16, 1024);
    const int32_t nViews = pRasterizer->GetViewCount();
    const bool bSecondViewport = ViewportIsActive(1);
    pRasterizer->SetViewCount(3);
    ViewportDeactivate(1);
    m_pSession->StartLevel();
    EXPECT_EQ(pRasterizer->GetViewCount(), 1);
    EXPECT_FALSE(ViewportIsActive(1));
    m_pSession->SetSessionMode(1);
    m_pSession->StartLevel();
    EXPECT_EQ(pRasterizer->GetViewCount(), 1);
    EXPECT_TRUE(ViewportIsActive(1)) << "session mode 1 also shows the second viewport";

    pRasterizer->SetViewCount(nViews);
    bSecondViewport ? ViewportActivate(1) : ViewportDeactivate(1);
    if (!bHadRasterizer)
        CKelvarRasterizer::Destroy();

    // The second pad leaves when pressed with a profile.
    CPersonnage* pSecond = m_pSession->GetPlayer(2);
    ASSERT_NE(pSecond, nullptr);
    m_pSession->ToggleLocalPlayer(pSecond->GetPadIndex(), 0);
    EXPECT_EQ(m_pSession->CountLocalPlayers(), 2);
}
} // namespace

namespace
{
// The camp entity's save half as the session asks it: presentation message 180 answers whether the
// dispatcher said every saved camp object was sent (camp event 332).
class CCampWordHalf : public CGC_DrawInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == kCampReadyMessage && pPayload && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = bAllSent ? 1 : 0;
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t) override
    {
        if (nEventId == CGameEntity_Owner::kCampAllSentEvent)
            bAllSent = true;
    }
    static constexpr int32_t kCampReadyMessage = 180;
    bool bAllSent = false;
};

class CCampWordEntity : public CGameEntity
{
public:
    explicit CCampWordEntity(int32_t nType)
    {
        SetEntityType(nType);
        m_pHalf = new CCampWordHalf;
        AddComponent(new CGameComponent(43, nullptr, m_pHalf));
    }
    void GetPosition(SEntityPosition* pOut) override { *pOut = SEntityPosition{}; }
    CCampWordHalf* m_pHalf = nullptr;
};

class CCampWord : public ICampEntities
{
public:
    CGameEntity* GetCampEntity() const override { return pCamp; }
    int32_t GetRestoredCount() const override { return 0; }
    int32_t GetRestoredId(int32_t) const override { return -1; }
    CGameEntity* pCamp = nullptr;
};

// A raid level on both sides of a session. The dispatching peer activates the entities the load numbered
// and counts its ready frames at once; a guest leaves those entities to the dispatcher's announcements and
// waits on its loading screen until the dispatcher's camp event says everything was sent, then starts.
TEST_F(GameSessionPlayers, AGuestWaitsForTheDispatchersCampWordAndLeavesTheLoadsEntitiesToIt)
{
    for (const bool bDispatching : {true, false})
    {
        CGameSession::Destroy();
        m_pSession = CGameSession::Create();
        m_Values.nKind = 2;
        m_Shell.bDispatching = bDispatching;
        CEntityPool* pPool = CEntityPool::Get();
        pPool->SetLoadTimeIds(1); // the level load numbers what it takes
        auto* pCamp = new CCampWordEntity(2006);
        auto* pCrate = new CCampWordEntity(2001);
        pPool->AddEntity(pCamp); // owned by the entity registry
        pPool->AddEntity(pCrate);
        ASSERT_EQ(pPool->TakeEntity(2006), pCamp);
        ASSERT_EQ(pPool->TakeEntity(2001), pCrate);
        pPool->SetLoadTimeIds(0);
        CCampWord word;
        word.pCamp = pCamp;
        ICampEntities* pPreviousCamp = SetCampEntities(&word);
        PoolPlayers(1);
        m_Shell.SetPlayerSlot(0, true, 0);
        m_pSession->RequestStart();
        int32_t nFrames = 0;
        for (; nFrames < 300 && m_pSession->GetStartState() != CGameSession::e_StartStarted; ++nFrames)
            m_pSession->Update(0.02f);
        if (bDispatching)
        {
            EXPECT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarted) << "no word to wait for";
            EXPECT_EQ(pPool->FindAwaitingByNetworkId(pCrate->GetNetworkId()), nullptr) << "activated here";
            EXPECT_EQ(CGameEntityManager::Get()->FindByNetworkId(pCrate->GetNetworkId()), pCrate);
        }
        else
        {
            EXPECT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarting) << "six seconds without the word";
            EXPECT_EQ(pPool->FindAwaitingByNetworkId(pCrate->GetNetworkId()), pCrate) << "the dispatcher's to announce";
            // The dispatcher's camp event arrives for the camp entity the load numbered.
            CNetworkEntityEvent::Deliver(pCamp->GetNetworkId(), CGameEntity_Owner::kCampAllSentEvent, nullptr, 0, -1.0f);
            ASSERT_TRUE(pCamp->m_pHalf->bAllSent);
            for (nFrames = 0; nFrames < 50 && m_pSession->GetStartState() != CGameSession::e_StartStarted; ++nFrames)
                m_pSession->Update(0.02f);
            EXPECT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarted) << "the word starts the guest";
            EXPECT_GE(nFrames, 10) << "after its ten ready frames";
            EXPECT_EQ(pPool->FindAwaitingByNetworkId(pCrate->GetNetworkId()), pCrate);
        }
        SetCampEntities(pPreviousCamp);
    }
}
TEST_F(GameSessionPlayers, TheDispatcherTakesTheLoadsEntitiesOnlyOnceTheCloudSaveIsIdle)
{
    m_Values.nKind = 2;
    CEntityPool* pPool = CEntityPool::Get();
    pPool->SetLoadTimeIds(1);
    auto* pCrate = new CCampWordEntity(2001); // owned by the entity registry
    pPool->AddEntity(pCrate);
    ASSERT_EQ(pPool->TakeEntity(2001), pCrate);
    pPool->SetLoadTimeIds(0);
    PoolPlayers(1);
    m_Shell.SetPlayerSlot(0, true, 0);
    m_Shell.bCloudIdle = false;
    m_pSession->RequestStart();
    for (int32_t i = 0; i < 60; ++i)
        m_pSession->Update(0.02f);
    EXPECT_EQ(pPool->FindAwaitingByNetworkId(pCrate->GetNetworkId()), pCrate) << "a transfer runs";
    EXPECT_EQ(CGameEntityManager::Get()->FindByNetworkId(pCrate->GetNetworkId()), nullptr);
    EXPECT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarting) << "the players wait for the entities";
    m_Shell.bCloudIdle = true;
    for (int32_t i = 0; i < 60 && m_pSession->GetStartState() != CGameSession::e_StartStarted; ++i)
        m_pSession->Update(0.02f);
    EXPECT_EQ(CGameEntityManager::Get()->FindByNetworkId(pCrate->GetNetworkId()), pCrate);
    EXPECT_TRUE(pCrate->IsSimulatedHere());
    EXPECT_EQ(m_pSession->GetStartState(), CGameSession::e_StartStarted);
}
} // namespace
