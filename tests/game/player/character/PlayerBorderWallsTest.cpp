// The screen-border walls: each player's four walls join the level's world and instance table holding the
// unit collision box, disabled; players sharing the game are held inside the shared camera's view while a
// player alone walks out of it; a player destroyed before the level's table takes its walls along. Game time
// is stepped at 1/60 s.
#include "game/player/character/Personnage.h"

#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/mesh/MeshTestFixture.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "tests/game/player/FlatLevelWorld.h"
#include "tools/mesh_samples/MeshSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kLeftScan = 0x1E;

// A level of one wide floor at y = 0, its instance table and the unit collision box in its data folder; the
// shared camera (slot 0) looks along +z, 45 degrees down, from 1,500 above and behind the origin.
class PlayerBorderWalls : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        m_fFrameBefore = GetGameFrameTime();
        SetGameFrameTime(kFrame);
        ClearDataFolders();
        AddDataFolder(m_sFolder.c_str());
        const std::filesystem::path box = m_dir / "Objects/Collisions/Collision1x1";
        std::filesystem::create_directories(box);
        for (const char* szExtension : {".p3m", ".cmh"})
            ASSERT_TRUE(MeshSamples::CollisionBox().Save((box / (std::string("Collision1x1") + szExtension)).string().c_str()));

        m_pRasterizer = std::make_unique<CRasterizer>(16);
        m_pRasterizer->m_nFrameCounter = 1000;
        m_pWorld = MakeFlatLevelWorld();
        CMorvaInstanceTable::Create().Init();
        InitMobileInstances(64, nullptr, 0);

        CKelvarCamera* pCamera = CKelvarCamera::GetActiveCamera(0);
        ASSERT_NE(pCamera, nullptr);
        std::memcpy(m_aCameraOrientation, pCamera->m_aOrientation, sizeof(m_aCameraOrientation));
        std::memcpy(m_aCameraPosition, pCamera->m_aPosition, sizeof(m_aCameraPosition));
        const float s = std::sqrt(0.5f);
        const float aOrientation[9] = {1, 0, 0, 0, s, s, 0, -s, s}; // right, up, forward
        const float aPosition[3] = {0, 1500, -1500};
        std::memcpy(pCamera->m_aOrientation, aOrientation, sizeof(aOrientation));
        std::memcpy(pCamera->m_aPosition, aPosition, sizeof(aPosition));
    }
    void TearDown() override
    {
        m_apPlayers.clear();
        FreeMobileInstances();
        CMorvaInstanceTable::Destroy();
        m_pWorld.reset();
        if (CKelvarCamera* pCamera = CKelvarCamera::GetActiveCamera(0))
        {
            std::memcpy(pCamera->m_aOrientation, m_aCameraOrientation, sizeof(m_aCameraOrientation));
            std::memcpy(pCamera->m_aPosition, m_aCameraPosition, sizeof(m_aCameraPosition));
        }
        ++m_pRasterizer->m_nFrameCounter;
        CKelvarCamera::UpdateViews(); // the cached views show the camera as it was
        m_pRasterizer.reset();
        ClearDataFolders();
        SetGameFrameTime(m_fFrameBefore);
        AssetTablesTest::TearDown();
    }
    CPersonnage* AddPlayer(int32_t nPad, float x, float z)
    {
        m_apPlayers.push_back(std::make_unique<CPersonnage>());
        CPersonnage* p = m_apPlayers.back().get();
        p->SetPadIndex(nPad);
        const float a[3] = {x, 0.0f, z};
        p->SetPosition(a, true);
        return p;
    }
    void Frame()
    {
        ++m_pRasterizer->m_nFrameCounter;
        CCharacterMessage::SwapFrameLists();
        for (const auto& p : m_apPlayers)
            p->Update(true);
    }
    float ScreenX(const CPersonnage* p) const
    {
        const SVec3& v = p->GetLogicalPosition();
        const float a[3] = {v.x, v.y, v.z};
        float aScreen[2] = {0.0f, 0.0f};
        CKelvarCamera::ProjectToScreen(0, a, aScreen);
        return aScreen[0];
    }

    float m_fFrameBefore = 0.0f;
    float m_aCameraOrientation[9] = {};
    float m_aCameraPosition[3] = {};
    std::unique_ptr<CRasterizer> m_pRasterizer;
    std::unique_ptr<CKelvarWorld> m_pWorld;
    std::vector<std::unique_ptr<CPersonnage>> m_apPlayers;
};

TEST_F(PlayerBorderWalls, EachPlayerHasFourDisabledWallsHoldingTheCollisionBoxInTheLevel)
{
    CPersonnage* pPlayer = AddPlayer(0, 0, 0);
    CPersoBorderWalls* pWalls = pPlayer->GetBorderWalls();
    ASSERT_NE(pWalls, nullptr);
    EXPECT_EQ(pWalls->GetPlayer(), pPlayer);
    std::vector<CMorvaInstanceBorderCollision*> walls;
    for (int32_t i = 0; i < CPersoBorderWalls::kWalls; ++i)
    {
        SCOPED_TRACE(i);
        CMorvaInstanceBorderCollision* pWall = pWalls->GetWall(i);
        ASSERT_NE(pWall, nullptr);
        walls.push_back(pWall);
        EXPECT_GE(pWall->m_nMesh, 0) << "the unit collision box";
        ASSERT_GE(pWall->m_nId, 0);
        EXPECT_EQ(m_pWorld->GetInstance(pWall->m_nId), pWall) << "in the world";
        EXPECT_EQ(CMorvaInstanceTable::GetTable()->Get(uint32_t(pWall->m_nId)), pWall) << "at its own handle";
        EXPECT_TRUE(pWall->IsDisabled());
        EXPECT_FALSE(pWalls->IsEnabled(i));
        EXPECT_EQ(pWall->m_nSector, -1) << "not linked until placed";
        EXPECT_FLOAT_EQ(pWall->m_fBoundsMargin, 300300.0f);
    }
    EXPECT_EQ(pWalls->GetWall(4), nullptr);

    // The player goes before the level's table: its walls leave the world, the table and the mobile list,
    // and the table's end frees nothing twice.
    const int32_t nId = walls[0]->m_nId;
    m_apPlayers.clear();
    EXPECT_EQ(m_pWorld->GetInstance(nId), nullptr);
    EXPECT_EQ(CMorvaInstanceTable::GetTable()->Get(uint32_t(nId)), nullptr);
    EXPECT_EQ(CMorvaInstanceTable::GetTable()->GetCreatedCount(), 0);
    for (int32_t i = 0; i < GetMobileInstanceCount(); ++i)
        for (CMorvaInstanceBorderCollision* pWall : walls)
            EXPECT_NE(GetMobileInstance(i), static_cast<CMorvaInstance*>(pWall));
    CMorvaInstanceTable::Destroy();
}

TEST_F(PlayerBorderWalls, PlayersSharingTheScreenStopAtTheViewsEdgeAndAPlayerAloneWalksOut)
{
    inputtest::CFakeInputScope input;
    CPaddleManager manager;
    ASSERT_TRUE(manager.SetLinkKeyboard(0, 2, KeyOfScanCode(kLeftScan))); // goal 2: left
    manager.SetPlayerPaddle(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        manager.Update(kFrame); // a freshly linked button is inhibited for 0.1 s

    for (const bool bShared : {false, true})
    {
        SCOPED_TRACE(bShared ? "two players" : "one player");
        m_apPlayers.clear();
        CPersonnage* pWalker = AddPlayer(0, 0, 0);
        if (bShared)
            AddPlayer(1, 0, 300);
        Frame();
        const float fStartX = ScreenX(pWalker);
        ASSERT_GT(fStartX, 200.0f);
        ASSERT_LT(fStartX, 440.0f);

        // Six seconds to the left: far beyond the edge of the view (about 1,000 units away).
        input.m_backend.Key(kLeftScan, true);
        for (int i = 0; i < 360; ++i)
        {
            manager.Update(kFrame);
            Frame();
        }
        input.m_backend.Key(kLeftScan, false);
        manager.Update(kFrame);

        const float fEndX = ScreenX(pWalker);
        const float fMoved = pWalker->GetLogicalPosition().x;
        EXPECT_LT(fMoved, -500.0f) << "the player walked";
        if (bShared)
        {
            EXPECT_GT(fEndX, 0.0f) << "held inside the view";
            EXPECT_LT(fEndX, 640.0f);
            EXPECT_GT(fMoved, -1400.0f) << "stopped near the edge";
            EXPECT_TRUE(pWalker->IsOnGround());
            EXPECT_NEAR(pWalker->GetLogicalPosition().y, 0.0f, 0.01f) << "the walls hold sideways only";
        }
        else
            EXPECT_TRUE(fEndX < 0.0f || fEndX > 640.0f) << "out of the view: " << fEndX;
        for (int32_t i = 0; i < CPersoBorderWalls::kWalls; ++i)
            EXPECT_FALSE(pWalker->GetBorderWalls()->IsEnabled(i)) << "solid only during the sweep";
    }
}
} // namespace
