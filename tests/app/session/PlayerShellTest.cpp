// The main game's services to the player characters: statistics reach the platform statistics (deaths by
// an NPC kind and the current raid's statistic named by the statistics tables), achievements the platform's;
// a held action's progress takes a world gauge of the HUD; the aiming beam and the accurate-shot reticle
// become draws of the frame.
#include "tests/engine/render/FrameFixture.h"

#include "app/MainGame.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/HudProgressGauge.h"
#include "game/levels/DebugDraw.h"
#include "game/data/StringId.h"
#include "game/levels/RaidInfo.h"
#include "game/player/PersoShell.h"
#include "game/player/Personnage.h"
#include "online/StatsSteam.h"
#include "online/Trophy.h"

#include "platform/render/ShaderBlob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
TEST(PlayerShell, StatisticsAndAchievementsReachThePlatformServices)
{
    ASSERT_EQ(CRaidInfo::Get().GetRaidCount(), 0) << "the test fills the raid table itself";
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();
    CStatsSteam& stats = CStatsSteam::Get();
    const int32_t nDeaths = stats.GetValue(0);
    shell.AddOneToStatistic(0);
    EXPECT_EQ(stats.GetValue(0), nDeaths + 1);

    EXPECT_EQ(shell.GetKilledByStatistic(5), 7);
    EXPECT_EQ(shell.GetKilledByStatistic(27), 1);
    EXPECT_EQ(shell.GetKilledByStatistic(28), -1) << "no such NPC kind";

    EXPECT_EQ(shell.GetLevelStatistic(), -1) << "no raid is played";
    SRaidRecord raid;
    raid.sRaidId = "S00R02";
    ASSERT_TRUE(CRaidInfo::Get().AddRaid(raid, false, false));
    CRaidInfo::Get().SetCurrentRaidId(int32_t(HashStringId("S00R02")));
    EXPECT_EQ(shell.GetLevelStatistic(), 29);

    shell.TriggerAchievement(47);
    EXPECT_TRUE(CTrophy::IsUnlocked(47));

    UninstallPlayerShell();
    EXPECT_NE(&GetPersoShell(), &shell) << "the previous shell is back";
    CTrophy::Clear();
    CRaidInfo::Get().Reset();
    stats.SetValue(0, nDeaths);
}

TEST(PlayerShell, HoldProgressIsAWorldGaugeAboveThePlayerUntilFreed)
{
    CHudProgressGauge::ResetPool();
    InstallPlayerShell();
    IPersoShell& shell = GetPersoShell();
    CPersonnage player;
    const int32_t nGauge = shell.ShowHoldProgress(&player, -1, 0.25f);
    const CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(nGauge);
    ASSERT_NE(pGauge, nullptr);
    EXPECT_FALSE(pGauge->IsFree());
    EXPECT_FLOAT_EQ(pGauge->GetProgress(), 0.25f);
    EXPECT_EQ(shell.ShowHoldProgress(&player, nGauge, 0.5f), nGauge) << "the display is kept while shown";
    EXPECT_FLOAT_EQ(pGauge->GetProgress(), 0.5f);

    // Not shown for longer than a gauge lasts: it goes back to the pool, and the next frame of the hold
    // takes a gauge again.
    CHudProgressGauge::UpdatePool(1.0f);
    ASSERT_TRUE(pGauge->IsFree());
    const int32_t nAgain = shell.ShowHoldProgress(&player, nGauge, 0.75f);
    ASSERT_GE(nAgain, 0);
    EXPECT_FLOAT_EQ(CHudProgressGauge::GetPooled(nAgain)->GetProgress(), 0.75f);

    // Freed: back to the pool at once. With every gauge in use, no display and no failure.
    shell.FreeHoldProgress(nAgain);
    EXPECT_TRUE(CHudProgressGauge::GetPooled(nAgain)->IsFree());
    for (int32_t i = 0; i < CHudProgressGauge::kPoolSize; ++i)
        ASSERT_GE(CHudProgressGauge::TakeFree(), 0);
    EXPECT_EQ(shell.ShowHoldProgress(&player, -1, 0.5f), -1);
    shell.FreeHoldProgress(-1);

    UninstallPlayerShell();
    CHudProgressGauge::ResetPool();
}

// The frame's draw lists on the memory device, the 2D shader from stub shader files, the debug material
// recording the draws it is given; camera 0 looks down at the origin from behind.
class PlayerShellFrame : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        DynamicGeometry::Release();
        ASSERT_TRUE(DynamicGeometry::Create(1 << 20, 1));
        m_Dir = std::filesystem::path(::testing::TempDir()) / ("player_shell_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Dir);
        SetShaderFolder(0, (m_Dir.string() + "/").c_str());
        ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), "2DShader", false));
        ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), "2DShader", true));
        static const MaterialLibraryEntry kTable[] = {{"DebugDraw", &FrameTest::DrawOnce}, {nullptr, nullptr}};
        ASSERT_TRUE(RegisterMaterialLibrary(kTable));
        CKelvarCamera::ResetAll();
        CKelvarCamera::SetMode(0, 1);
        CKelvarCamera::SetFixeMotion(0, m_afCamera);
        CKelvarCamera::GetTargetCamera(0)->m_pTarget = m_afLook;
        CKelvarCamera::UpdateSlot(0, 0.1f);
        DynamicGeometry::BeginFrame();
        ClearDebugLineBuffers();
        m_bDebugLines = AreDebugLinesEnabled();
        EnableDebugLines(false); // the beam is a game effect, drawn without the debug lines
        m_nViewMask = GetCurrentViewMask();
        SetCurrentViewMask(0xFFFFFFFFu); // every view drawn, as a frame before its views are chosen
        InstallPlayerShell();
    }
    void TearDown() override
    {
        UninstallPlayerShell();
        ClearDebugLineBuffers();
        EnableDebugLines(m_bDebugLines);
        SetCurrentViewMask(m_nViewMask);
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        CKelvarCamera::ResetAll();
        ResetMaterialLibrariesForTests();
        ReleaseRegisteredShaders();
        SetShaderFolder(0, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
        FrameFixture::TearDown();
    }
    static SVec3 Vertex(const DynamicDraw* pDraw, int32_t n)
    {
        const auto* p = static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[0], pDraw->m_aOffsets[0]));
        return {p[3 * n], p[3 * n + 1], p[3 * n + 2]};
    }
    static uint32_t Colour(const DynamicDraw* pDraw, int32_t n)
    {
        return static_cast<const uint32_t*>(DynamicGeometry::Address(pDraw->m_apStreams[11], pDraw->m_aOffsets[11]))[n];
    }

    std::filesystem::path m_Dir;
    bool m_bDebugLines = false;
    uint32_t m_nViewMask = 0;
    float m_afCamera[3] = {0.0f, 600.0f, -800.0f};
    float m_afLook[3] = {0.0f, 0.0f, 0.0f};
};

TEST_F(PlayerShellFrame, TheAimingBeamAndTheReticleAreDrawnInTheFrame)
{
    IPersoShell& shell = GetPersoShell();
    // A beam from a muzzle at (0, 100, 0) along +x, 200 units long and 15 wide, fading to black.
    const float afMuzzle[3] = {0.0f, 100.0f, 0.0f}, afAlong[3] = {1.0f, 0.0f, 0.0f};
    shell.DrawAimBeam(afMuzzle, afAlong, 200.0f, 15.0f, 0xFF40C020u, 0xFF000000u);
    int32_t nTriangles = 0;
    const DynamicDraw* pBeam = GetDebugBatch(e_DebugBatchTriangles, &nTriangles);
    ASSERT_NE(pBeam, nullptr);
    ASSERT_EQ(nTriangles, 2) << "one quad";
    const SVec3 vMuzzle(0.0f, 100.0f, 0.0f), vCamera(m_afCamera[0], m_afCamera[1], m_afCamera[2]);
    float fFar = 0.0f;
    for (int32_t v = 0; v < 6; ++v)
    {
        const SVec3 p = Vertex(pBeam, v);
        const SVec3 vAcross = p - SVec3(p.x, 100.0f, 0.0f);
        EXPECT_NEAR(Length(vAcross), 7.5f, 1e-3f) << "half the width off the beam's line";
        EXPECT_NEAR(Dot(vAcross, vCamera - vMuzzle), 0.0f, 1e-2f) << "the ribbon faces the camera";
        EXPECT_TRUE(p.x == 0.0f || p.x == 200.0f) << p.x;
        EXPECT_EQ(Colour(pBeam, v), p.x == 0.0f ? 0xFF40C020u : 0xFF000000u) << "the colours at both ends";
        fFar = std::max(fFar, p.x);
    }
    EXPECT_FLOAT_EQ(fFar, 200.0f);

    // The reticle on the camera's target point: a quad centred on the screen.
    const float afTarget[3] = {0.0f, 0.0f, 0.0f};
    shell.DrawReticle(afTarget, 0x000103FDu, 0xFFFFFFFFu, 1.5f);
    // Behind the camera: nothing.
    const float afBehind[3] = {0.0f, 900.0f, -1500.0f};
    shell.DrawReticle(afBehind, 0x000103FDu, 0xFFFFFFFFu, 1.5f);

    DynamicGeometry::EndFrame();
    FrameTest::TakeRan();
    Dev()->ClearTrace();
    DrawList::Get()->Flush(e_DrawLayers, DrawLayerBit(kDebugDraw3DLayer), e_DrawOrderList);
    EXPECT_EQ(FrameTest::TakeRan().size(), 1u) << "the beam is drawn with the world";
    DrawList::Get()->Flush(e_DrawLayers, DrawLayerBit(kDebugDraw2DLayer), e_DrawOrderList);
    int32_t nReticles = 0;
    for (const Gpu::STraceRecord& r : Dev()->GetTrace())
        if (r.m_sCall.find("Draw") == 0 && r.m_sVertexShader.find("2DShader") != std::string::npos)
        {
            ++nReticles;
            EXPECT_EQ(r.m_nCount, 4u) << "one quad";
            EXPECT_GT(r.m_nPixels, 0u) << "on the screen";
        }
    EXPECT_EQ(nReticles, 1) << "the reticle is drawn on the screen's 2D list, not the one behind the camera";
}
} // namespace

