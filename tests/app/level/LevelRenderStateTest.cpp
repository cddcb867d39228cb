// The renderer's level state through the game's own level flow: made by the level load once the world
// exists, gone after the close (world first, then the light system, the lights manager and the pool), a
// close without a load doing nothing, and the shutdown leaving no level state behind.
#include "app/AppTestSupport.h"
#include "app/StartedGameFixture.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/MainGame.h"
#include "engine/render/frame/handoff/RendererSetup.h"
#include "engine/render/frame/passes/FramePasses.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/render/frame/passes/RenderTargetPool.h"
#include "engine/render/shadows/ShadowRenderer.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/scene/assets/SceneGpu.h"
#include "engine/render/lights/StaticLightSystem.h"
#include "engine/render/effects/VolumeFogMap.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/instance/MorvaInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
class LevelRenderStateTest : public CStartedGameTest
{
};

void ExpectLevelStateGone()
{
    EXPECT_FALSE(IsLevelRendererOpen());
    EXPECT_EQ(RenderTargetPool::GetLevelPool(), nullptr);
    EXPECT_EQ(CKelvarLightSystem::GetCurrent(), nullptr);
    EXPECT_FALSE(LightsManager::HasInstance());
    EXPECT_EQ(VolumeFogMap::Get(), nullptr);
    EXPECT_EQ(SceneTargets::Get(), nullptr);
    EXPECT_EQ(GetInstanceDrawCallbackTableCount(), 0);
}

TEST_F(LevelRenderStateTest, LevelLoadMakesTheStateAndTheCloseReleasesItAfterTheWorld)
{
    // The start-up's menu level: no light file and no fog texture here, and the level still runs.
    ASSERT_TRUE(m_pGame->IsLevelLoaded());
    EXPECT_TRUE(IsLevelRendererOpen());
    EXPECT_NE(RenderTargetPool::GetLevelPool(), nullptr);
    ASSERT_NE(CKelvarLightSystem::GetCurrent(), nullptr);
    EXPECT_EQ(CKelvarLightSystem::GetCurrent()->GetLightCount(), 0u);
    ASSERT_NE(VolumeFogMap::Get(), nullptr);
    EXPECT_EQ(VolumeFogMap::Get()->GetFogTexture(), -1) << "no fog texture: the map without it and no error box";
    EXPECT_GT(GetInstanceDrawCallbackTableCount(), 0);
    EXPECT_EQ(BoxesBesidesMissingData(*m_recorder), std::vector<std::string>{});
    m_pGame->Frame(); // the per-frame steps run with the level's state

    m_pGame->RequestLevelClose(0.0f, false, 0, IMainGameValues::e_StateMenu, 0, false);
    m_pGame->CloseLevel();
    EXPECT_EQ(g_pKelvarWorld, nullptr);
    ExpectLevelStateGone();
    CloseLevelRenderer(); // a second close finds nothing to do
    ExpectLevelStateGone();
    m_pGame->Frame();
}

// Start-up puts the scene's loads on the display's device: the default texture is a device texture that
// binding sends, and the level's frame targets are device targets.
TEST_F(LevelRenderStateTest, StartUpLoadsTexturesAndTargetsOnTheDisplaysDevice)
{
    EXPECT_TRUE(GetSceneGpu()->MakesDeviceViews());
    const CBitmap* pDefault = BitmapGet(BitmapFindByName("DefaultTexture"));
    ASSERT_NE(pDefault, nullptr);
    EXPECT_TRUE(pDefault->m_bDeviceShaderView);
    ASSERT_NE(SceneTargets::Get(), nullptr);
    ASSERT_NE(SceneTargets::Get()->m_pGBuffer1, nullptr);
    const CBitmap* pScene = BitmapGet(SceneTargets::Get()->m_pGBuffer1->m_nBitmap);
    ASSERT_NE(pScene, nullptr);
    EXPECT_NE(pScene->m_pTargetDevice, nullptr);
    m_pGame->Frame();
}

TEST_F(LevelRenderStateTest, LevelLoadSetsUpTheMainLightsAndEachFrameDrawsTheirShadow)
{
    ASSERT_TRUE(LightsManager::HasInstance());
    LightsManager* pLights = LightsManager::GetInstance();
    LightsManagerLight* pMain = pLights->GetMainLightRecord(0);
    ASSERT_NE(pMain, nullptr);
    ASSERT_NE(pMain->m_pShadowMap, nullptr) << "main light 0 has the directional shadow map";
    ASSERT_NE(pMain->m_pLight, nullptr);
    EXPECT_EQ(pMain->m_pLight->GetIntensity(), 1.0f);
    EXPECT_NE(pLights->GetMainLightId(2), -1);
    // The directional light's mask is the full-screen target of the set-up, not a pool entry of the frame.
    ShadowRenderer::AcquireScreenTargets(pMain);
    EXPECT_NE(ShadowRenderer::GetShadowMaskTarget(), nullptr);
    ShadowRenderer::ReleaseScreenTargets(pMain);

    // A frame of play: the hand-off queues the main lights' quad, whose light pass draws the shadow map.
    m_pGame->SetState(IMainGameValues::e_StatePlay);
    constexpr uint32_t kNever = 0xFFFFFFF0u; // no frame of this run has that number
    pMain->m_nLastDrawnFrame = kNever;
    m_pGame->Frame();
    m_pGame->Frame();
    EXPECT_NE(pMain->m_nLastDrawnFrame, kNever);
}

TEST_F(LevelRenderStateTest, ALoadWithoutACloseReplacesTheStateAndShutdownClearsIt)
{
    ASSERT_TRUE(LoadLevelRenderer("", ""));
    EXPECT_TRUE(IsLevelRendererOpen());
    EXPECT_NE(RenderTargetPool::GetLevelPool(), nullptr);
    m_pGame.reset(); // the shutdown
    ExpectLevelStateGone();
}
} // namespace
