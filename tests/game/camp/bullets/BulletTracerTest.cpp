// The drawn bullets: a flying round of bullet ammunition draws its tracer into the frame, on the streak
// layer, trailing the drawn bullet and never longer than the way it has come.
#include "game/camp/bullets/BulletNetworkManager.h"

#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/Viewports.h"
#include "game/data/DataTestSupport.h"
#include "game/data/GameDataFixture.h"
#include "game/data/database/DataChecksum.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "game/fx/trails/FxStreakQuads.h"
#include "support/RunFolder.h"
#include "tests/engine/render/FrameFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// The fixture loads a world description in which ID_SHELLS is bullet ammunition, and the test
// spawns shots with the index it keeps. A dynamic geometry frame stays open between calls: SetUp
// begins one, StreakLayerHoldsCommand ends it and begins the next, and TearDown ends the last.
class BulletTracerTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // A negative base means the semantics are not registered yet, so a second test in the same
        // process skips this.
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll(); // as start-up does, once a process
        ResetBillboardViewBases();
        DynamicGeometry::BeginFrame();
        SWorldDescriptionData world = datatest::FixtureWorld();
        // The ammunition type is changed in the plain data before it is written, so the database
        // reads it from the file like any other item.
        for (SItemData& item : world.items)
            if (item.sId == "ID_SHELLS")
                item.sAmmoType = "AMMO_TYPE_BULLET";
        const std::string path = m_Folder.File("WDM2_Tracers.xml");
        ASSERT_TRUE(WriteWorldDescription(path.c_str(), world));
        m_pData = std::make_unique<CGameDataXML>();
        ASSERT_TRUE(m_pData->LoadWorldDescription(path.c_str()));
        m_nAmmo = m_pData->FindObjectIndexByName("ID_SHELLS");
    }
    void TearDown() override
    {
        // The manager goes before the database whose item index its bullets were spawned with.
        m_pManager.reset();
        m_pData.reset();
        CDataChecksum::Reset();
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        ResetBillboardViewBases();
        ViewportReset();
        FrameFixture::TearDown();
    }
    // The frame's commands published: whether the streak layer holds one; a new frame is begun.
    static bool StreakLayerHoldsCommand()
    {
        DynamicGeometry::EndFrame();
        DrawList::Get()->PublishFrame();
        // The layer is asked after publishing and before NextFrame, so the answer covers just the
        // frame that was ended above.
        const bool bHolds = DrawList::Get()->HasCommands(e_DrawLayers, DrawLayerBit(kFxStreakDefaultLayer));
        DrawList::Get()->NextFrame();
        DynamicGeometry::BeginFrame();
        return bHolds;
    }

    testsupport::CTempRunFolder m_Folder;
    std::unique_ptr<CGameDataXML> m_pData;
    std::unique_ptr<CBulletNetworkManager> m_pManager = std::make_unique<CBulletNetworkManager>();
    int32_t m_nAmmo = -1;
};

TEST_F(BulletTracerTest, AFlyingRoundDrawsItsTracerEachFrameUntilItEnds)
{
    ASSERT_GE(m_nAmmo, 0);
    // Asked before any shot, so a command left over from SetUp would fail here instead of making
    // the later checks pass.
    EXPECT_FALSE(StreakLayerHoldsCommand()) << "nothing flies, nothing is drawn";
    SBulletShot shot;
    shot.Init();
    shot.nProjectileItem = m_nAmmo;
    shot.fFixed = 0.1f;
    shot.afSimStart[2] = shot.afVisualStart[2] = 100.0f;
    shot.afSimVelocity[0] = shot.afVisualVelocity[0] = 3000.0f;
    ASSERT_TRUE(m_pManager->SpawnBullet(shot));
    // At a speed of 3000, a step of 0.02 carries the round 60 units, which leaves a way behind it
    // for the tracer to cover.
    m_pManager->Update(0.02f);
    EXPECT_TRUE(StreakLayerHoldsCommand());
    m_pManager->Update(0.02f);
    EXPECT_TRUE(StreakLayerHoldsCommand()) << "drawn again in the next frame";
    // The three steps add up to 0.14, and by then the round has ended.
    m_pManager->Update(0.1f);
    EXPECT_EQ(m_pManager->GetActiveCount(), 0);
    EXPECT_FALSE(StreakLayerHoldsCommand()) << "an ended bullet draws nothing";
}
} // namespace
