// The level load's GPU work: recorded on the display's deferred context while the "LoadResource" thread
// draws loading frames on the immediate context, executed by the next drawn frame; without a deferred
// context the load works on the immediate context and the loading screen skips its frames meanwhile.
#include "app/AppTestSupport.h"
#include "app/level/LoadingScreenThread.h"
#include "app/MainGame.h"
#include "app/StartedGameFixture.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "platform/render/GpuDevice.h"
#include "platform/render/TestTexels.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace apptest;

namespace
{
constexpr int32_t kLevelStartDrawMessage = 161;

// A loading screen that keeps going for a few frames after the load.
class CShortScreen : public ILoadingScreen
{
public:
    bool IsRunning() const override { return m_bRunning; }
    void Reset() override {}
    bool Update(float, bool bLoadDone) override
    {
        m_bRunning = !(bLoadDone && m_nAfter-- <= 0);
        return m_bRunning;
    }
    void Draw() override {}

private:
    bool m_bRunning = false;
    int m_nAfter = 3;
};

// A player whose level-start draw message (sent by the load on the main thread) does GPU work: a target
// and viewport of its own and a clear.
class CDrawingPlayer : public CPersonnage
{
public:
    CDrawingPlayer() { AddComponent(new CGameComponent(e_ComponentKind_Generic, nullptr, new CHalf(this))); }

    // The presentation half through which the player's draw messages arrive.
    class CHalf : public CGC_DrawInterface
    {
    public:
        explicit CHalf(CDrawingPlayer* pPlayer) : m_pPlayer(pPlayer) {}
        void HandleMessage(int32_t nId, void*, int32_t, bool*) override { m_pPlayer->OnDrawMessage(nId); }

    private:
        CDrawingPlayer* m_pPlayer;
    };

    void OnDrawMessage(int32_t nMessage)
    {
        if (nMessage != kLevelStartDrawMessage || !m_pTarget)
            return;
        // With a deferred context to record on, the loading screen draws meanwhile: wait for one of its
        // frames so that both surely work at the same time.
        if (m_pLoader && IsThreadRecording())
        {
            const int32_t drawn = m_pLoader->m_nDrawnFrames.load();
            m_bOverlapped = testwait::WaitUntil([&] { return m_pLoader->m_nDrawnFrames.load() != drawn; });
        }
        m_bRecording = IsThreadRecording();
        m_pContext = GetCurrentContext();
        const uint64_t before = m_pContext->GetCallCount(Gpu::e_CallClearRenderTargetView);
        static const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        SetRenderTarget(m_pTarget, 0);
        SetViewport(0, 0, 4, 4);
        ApplyRenderTargets();
        GetDisplay()->ClearRenderTarget(m_pTarget, kRed);
        SetDefaultRenderTarget();
        ApplyRenderTargets();
        m_nClears = m_pContext->GetCallCount(Gpu::e_CallClearRenderTargetView) - before;
        ++m_nLevelStarts;
    }

    Gpu::IRenderTargetView* m_pTarget = nullptr;
    CThreadResourceLoader* m_pLoader = nullptr;
    int m_nLevelStarts = 0;
    bool m_bRecording = false;
    bool m_bOverlapped = false;
    Gpu::IContext* m_pContext = nullptr;
    uint64_t m_nClears = 0;
};

// The level's player, made with each game session as the session's entity pools make the players, drawing
// into the test's target; the level's close destroys it with the other entities.
CDrawingPlayer* s_pLevelPlayer = nullptr;
Gpu::IRenderTargetView* s_pPlayerTarget = nullptr;
CThreadResourceLoader* s_pPlayerLoader = nullptr;
void MakeLevelPlayer()
{
    s_pLevelPlayer = new CDrawingPlayer; // owned by the entity registry
    s_pLevelPlayer->m_pTarget = s_pPlayerTarget;
    s_pLevelPlayer->m_pLoader = s_pPlayerLoader;
}
void ForgetLevelPlayer()
{
    s_pLevelPlayer = nullptr;
}

class LevelLoadRecordingTest : public CStartedGameTest
{
protected:
    void SetUp() override
    {
        Gpu::DeviceTestHooks().m_bFailDeferredContexts = m_bFailDeferredContexts;
        CStartedGameTest::SetUp();
        Gpu::DeviceTestHooks().m_bFailDeferredContexts = false;
        ASSERT_NE(GetDisplay(), nullptr);
        ASSERT_NE(GetDisplay()->m_pDevice, nullptr);
        Gpu::STexture2DDesc t;
        t.m_nWidth = 4;
        t.m_nHeight = 4;
        t.m_nFormat = Gpu::e_FormatR8G8B8A8Unorm;
        t.m_nBindFlags = Gpu::e_BindRenderTarget;
        ASSERT_EQ(Gpu::e_Ok, Dev()->CreateTexture2D(t, nullptr, &m_pTexture));
        ASSERT_EQ(Gpu::e_Ok, Dev()->CreateRenderTargetView(m_pTexture, nullptr, &m_pTarget));
    }
    void TearDown() override
    {
        // The player of the test's level goes with the test.
        CGameSession::RemoveServiceHooks(MakeLevelPlayer);
        delete s_pLevelPlayer;
        ForgetLevelPlayer();
        s_pPlayerTarget = nullptr;
        s_pPlayerLoader = nullptr;
        m_pGame->GetLoader()->SetScreens(nullptr, nullptr);
        Gpu::SafeRelease(m_pTarget);
        Gpu::SafeRelease(m_pTexture);
        CStartedGameTest::TearDown();
        Gpu::ResetDeviceTestHooks();
    }

    Gpu::IDevice* Dev() { return GetDisplay()->m_pDevice; }

    // The first texel of the target, read back on the immediate context (nothing draws meanwhile).
    uint32_t Texel() { return Gpu::ReadFirstTexel(Dev(), GetDisplay()->GetContext(), m_pTexture); }

    void ExpectNoSharedContext()
    {
        for (const Gpu::SDeviceMessage& m : Dev()->GetMessages())
            EXPECT_EQ(m.m_sText.find("in use by another thread"), std::string::npos) << m.m_sText;
    }

    // The next levels' players draw into the target (waiting for the loader's frames when given one).
    void MakePlayersDrawing(CThreadResourceLoader* pLoader)
    {
        s_pPlayerTarget = m_pTarget;
        s_pPlayerLoader = pLoader;
        ASSERT_TRUE(CGameSession::AddServiceHooks(MakeLevelPlayer, ForgetLevelPlayer));
    }

    bool m_bFailDeferredContexts = false;
    Gpu::ITexture2D* m_pTexture = nullptr;
    Gpu::IRenderTargetView* m_pTarget = nullptr;
};

TEST_F(LevelLoadRecordingTest, LoadsGpuWorkIsRecordedWhileTheLoadingScreenDrawsAndRunsInTheNextFrame)
{
    CMainGame& game = *m_pGame;
    CDisplay* pDisplay = GetDisplay();
    DeviceContextSlot* pSecondary = &GetDeviceContextTable()->m_aSlots[pDisplay->m_nSecondarySlot];
    ASSERT_NE(pSecondary->m_pContext, nullptr);
    Gpu::IContext* immediate = pDisplay->GetContext();
    CShortScreen screen;
    game.GetLoader()->SetScreens(nullptr, &screen);
    MakePlayersDrawing(game.GetLoader());
    Dev()->ClearMessages();
    const uint64_t executed = immediate->GetCallCount(Gpu::e_CallExecuteCommandList);

    game.RequestClose(0.0f, 1);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 1);
    EXPECT_TRUE(game.IsLevelLoaded());
    ASSERT_NE(s_pLevelPlayer, nullptr) << "the level's own player";
    const CDrawingPlayer& player = *s_pLevelPlayer;
    ASSERT_EQ(player.m_nLevelStarts, 1);
    EXPECT_TRUE(player.m_bRecording) << "the load records on the deferred context";
    EXPECT_TRUE(player.m_bOverlapped) << "the loading screen drew while the load recorded";
    EXPECT_EQ(player.m_pContext, pSecondary->m_pContext);
    EXPECT_EQ(player.m_nClears, 1u) << "the clear landed in the deferred list";
    EXPECT_FALSE(IsThreadRecording()) << "the main thread is back on the immediate context";
    EXPECT_EQ(GetCurrentContext(), immediate);
    ExpectNoSharedContext();

    // The frames after the load have run the list on the immediate context.
    game.Frame();
    game.Frame();
    EXPECT_GT(immediate->GetCallCount(Gpu::e_CallExecuteCommandList), executed);
    EXPECT_EQ(pSecondary->m_pCommandList, nullptr);
    EXPECT_EQ(Texel(), 0xFF0000FFu) << "the recorded clear has run";
    EXPECT_EQ(game.GetLevelKind(), 1);
    ExpectNoSharedContext();
}

class LevelLoadWithoutDeferredContextTest : public LevelLoadRecordingTest
{
protected:
    void SetUp() override
    {
        m_bFailDeferredContexts = true;
        LevelLoadRecordingTest::SetUp();
    }
};

TEST_F(LevelLoadWithoutDeferredContextTest, LoadRunsOnTheImmediateContextAndTheScreenKeepsTicking)
{
    CMainGame& game = *m_pGame;
    CDisplay* pDisplay = GetDisplay();
    ASSERT_EQ(GetDeviceContextTable()->m_aSlots[pDisplay->m_nSecondarySlot].m_pContext, nullptr);
    CShortScreen screen;
    game.GetLoader()->SetScreens(nullptr, &screen);
    MakePlayersDrawing(nullptr);
    Dev()->ClearMessages();
    const int32_t turns = game.GetLoader()->m_nFrames.load();

    game.RequestClose(0.0f, 1);
    game.Frame();
    ASSERT_EQ(game.GetLevelKind(), 1);
    EXPECT_TRUE(game.IsLevelLoaded());
    ASSERT_NE(s_pLevelPlayer, nullptr) << "the level's own player";
    const CDrawingPlayer& player = *s_pLevelPlayer;
    ASSERT_EQ(player.m_nLevelStarts, 1);
    EXPECT_FALSE(player.m_bRecording);
    EXPECT_EQ(player.m_pContext, pDisplay->GetContext());
    EXPECT_EQ(player.m_nClears, 1u);
    EXPECT_EQ(Texel(), 0xFF0000FFu) << "the clear ran at once";
    EXPECT_GT(game.GetLoader()->m_nFrames.load(), turns) << "the loader kept turning";
    ExpectNoSharedContext();
    game.Frame();
    EXPECT_EQ(game.GetLevelKind(), 1);
    EXPECT_EQ(Texel(), 0xFF0000FFu);
}

} // namespace
