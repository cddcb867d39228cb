// Spawn points on the level's real entity layer: the pools hand out a door or a movable object of the
// kind's type, the entity reads its description and follows the spawn point, and goes back to the pools.
#include "game/entities/EntityFixture.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/items/LevelItems.h"
#include "game/entities/items/InventoryComponent.h"

#include <tinyxml2.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <unistd.h>

namespace
{
// What an entity's gameplay half is told by its spawn point.
struct SSpawnedState
{
    float aPosition[3] = {};
    float aRotation[12] = {};
    std::string sDescription; // the "state" attribute of the element handed to the entity
    int32_t nPositions = 0;
    int32_t nRotations = 0;
};

class CSpawnedHalf : public CGC_GameplayInterface
{
public:
    explicit CSpawnedHalf(SSpawnedState& state) : m_State(state) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == CSpawnPoint::kMessageSetPosition && nLength == int32_t(sizeof(m_State.aPosition)))
        {
            std::memcpy(m_State.aPosition, pPayload, sizeof(m_State.aPosition));
            ++m_State.nPositions;
        }
        else if (nId == CSpawnPoint::kMessageSetOrientation && nLength == int32_t(sizeof(m_State.aRotation)))
        {
            std::memcpy(m_State.aRotation, pPayload, sizeof(m_State.aRotation));
            ++m_State.nRotations;
        }
        else if (nId == e_MsgLoadXML)
        {
            const auto* pElement = static_cast<const tinyxml2::XMLElement* const*>(pPayload)[1];
            const char* pState = pElement ? pElement->Attribute("state") : nullptr;
            m_State.sDescription = pState ? pState : "";
        }
    }

private:
    SSpawnedState& m_State;
};

class SpawnPointPoolTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        m_folder = std::filesystem::temp_directory_path() / ("rookfield_spawnpool_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        ClearDataFolders();
        ASSERT_TRUE(AddDataFolder((m_folder.string() + "/").c_str()));
        const std::string sDoor = R"(<movable state="closed"/>)";
        m_sFile = (m_folder / "crate.xml").string();
        ASSERT_TRUE(WriteCipheredFile(m_sFile.c_str(), sDoor.data(), sDoor.size()));
        m_pPool->SetLoadTimeIds(1);
    }
    void TearDown() override
    {
        ClearDataFolders();
        std::filesystem::remove_all(m_folder);
        EntityLayerTest::TearDown();
    }
    // An entity of the type in the pool whose gameplay half keeps what it is told in the state.
    CTestEntity* PooledWithState(int32_t nType, SSpawnedState& state)
    {
        CTestEntity* p = Pooled(nType);
        EXPECT_TRUE(p->AddComponents({new CGameComponent(43, new CSpawnedHalf(state), nullptr)}));
        return p;
    }

    std::filesystem::path m_folder;
    std::string m_sFile;
};

TEST_F(SpawnPointPoolTest, AMovableSpawnTakesItsTypeFromThePoolsAndGivesItBack)
{
    SSpawnedState door, movable;
    PooledWithState(2003, door);
    CTestEntity* pMovable = PooledWithState(2005, movable);
    CSpawnPoint spawn;
    spawn.SetName("movable");
    spawn.SetFilePath(m_sFile.c_str());
    spawn.SetPosition(SVec3{100.0f, 5.0f, -40.0f});
    spawn.Activate(1);
    ASSERT_EQ(spawn.GetEntity(), pMovable) << "the movable kind takes type 2005, not the door";
    EXPECT_EQ(m_pPool->GetInactiveCount(), 1);
    EXPECT_FLOAT_EQ(movable.aPosition[0], 100.0f);
    EXPECT_FLOAT_EQ(movable.aPosition[2], -40.0f);
    EXPECT_EQ(movable.nRotations, 1);
    EXPECT_EQ(movable.sDescription, "closed") << "the entity read its description file";
    EXPECT_EQ(door.nPositions, 0);

    // Active in the level, it is recycled into the pools when the spawn point is deactivated.
    m_pPool->ActivateAwaitingEntities();
    ASSERT_NE(m_pManager->FindByNetworkId(pMovable->GetNetworkId()), nullptr);
    spawn.Deactivate(0);
    EXPECT_EQ(spawn.GetEntity(), nullptr);
    EXPECT_EQ(m_pManager->GetCount(), 0);
    EXPECT_EQ(m_pPool->GetInactiveCount(), 2);
}

TEST_F(SpawnPointPoolTest, MovingASpawnPointMovesItsEntityAndSendsItsStateAgain)
{
    JoinSession(0);
    SSpawnedState movable;
    CTestEntity* pEntity = PooledWithState(2005, movable);
    CSpawnPoint spawn;
    spawn.SetName("movable");
    spawn.SetFilePath(m_sFile.c_str());
    spawn.Activate(1);
    ASSERT_EQ(spawn.GetEntity(), pEntity);
    m_pPool->ActivateAwaitingEntities();
    m_pOwner->AddPlayer(0);
    Step(40); // the state of the new entity goes out
    const int32_t nId = pEntity->GetNetworkId();
    const uint32_t nBit = 1u << m_pOwner->FindPlayer(0)->nBit;
    const auto pending = [&] { return m_pOwner->FindOwned(nId) && (m_pOwner->FindOwned(nId)->nPendingPlayers & nBit); };
    ASSERT_FALSE(pending());

    spawn.SetPosition(SVec3{7.0f, 0.0f, 9.0f});
    EXPECT_FLOAT_EQ(movable.aPosition[0], 7.0f);
    EXPECT_FLOAT_EQ(movable.aPosition[2], 9.0f);
    EXPECT_TRUE(pending()) << "a moved entity's state goes to every player again";
    Step(40);
    ASSERT_FALSE(pending());

    const float aQuarterTurn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    spawn.SetRotation(aQuarterTurn);
    // A movable object reads its position, then the rotation row by row.
    EXPECT_FLOAT_EQ(movable.aRotation[0], 7.0f);
    EXPECT_FLOAT_EQ(movable.aRotation[2], 9.0f);
    EXPECT_FLOAT_EQ(movable.aRotation[3 + 2], 1.0f);
    EXPECT_FLOAT_EQ(movable.aRotation[3 + 6], -1.0f) << "row by row";
    EXPECT_TRUE(pending());
    Step(40);

    // The per-frame refresh follows the item only on the peer holding role 1.
    Network::CNetworkSessions::Get().SetRoleOwner(1, 4);
    const int32_t nPositions = movable.nPositions;
    spawn.SyncTransform(0);
    EXPECT_EQ(movable.nPositions, nPositions);
    EXPECT_FALSE(pending());
    Network::CNetworkSessions::Get().SetRoleOwner(1, 0);
    spawn.SyncTransform(0);
    EXPECT_EQ(movable.nPositions, nPositions + 1);
    EXPECT_TRUE(pending());
    spawn.Deactivate(0);
}

// Each kind gets its orientation in the layout it reads: a door the nine rotation values row by row and
// three zero words, a movable object its position first (given the door's layout, it would stand at the
// rotation's first row).
TEST_F(SpawnPointPoolTest, EachKindGetsItsOrientationInTheLayoutItReads)
{
    const float aQuarterTurn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const float aDoorExpected[12] = {0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 0};
    const float aMovableExpected[12] = {100, 5, -40, 0, 0, 1, 0, 1, 0, -1, 0, 0};
    for (const auto& [szKind, nType, pExpected] :
         {std::tuple{"door", 2003, aDoorExpected}, std::tuple{"movable", 2005, aMovableExpected}})
    {
        SSpawnedState state;
        CTestEntity* pEntity = PooledWithState(nType, state);
        CSpawnPoint spawn;
        spawn.SetName(szKind);
        spawn.SetFilePath(m_sFile.c_str());
        spawn.SetPosition(SVec3{100.0f, 5.0f, -40.0f});
        spawn.SetRotation(aQuarterTurn);
        spawn.Activate(1);
        ASSERT_EQ(spawn.GetEntity(), pEntity) << szKind;
        EXPECT_EQ(state.nRotations, 1) << szKind;
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(state.aRotation[i], pExpected[i]) << szKind << " word " << i;
        spawn.Deactivate(0);
    }
}
} // namespace
