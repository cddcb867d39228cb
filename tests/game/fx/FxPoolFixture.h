#pragma once
// A frame whose effects go to the static particle pool, emptied for the test: the billboard bases reset
// and the dynamic geometry mapped; afterwards the pool is emptied again, the pool that was current comes
// back with the effect delta time at 0, and the frame is closed.
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/Viewports.h"
#include "game/fx/FxManager.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "tests/engine/render/FrameFixture.h"

class FxPoolFixture : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        ResetBillboardViewBases();
        DynamicGeometry::BeginFrame();
        m_pKeptPool = CFxParticles::GetCurrent();
        CFxParticles::SetCurrent(m_pPool);
        m_pPool->Clear();
    }
    void TearDown() override
    {
        m_pPool->Clear();
        CFxParticles::SetCurrent(m_pKeptPool);
        CFxManager::Get().SetFrameTime(0.0f, false);
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        ViewportReset();
        FrameFixture::TearDown();
    }

    CFxParticles* m_pPool = CFxParticles::GetStatic();
    CFxParticles* m_pKeptPool = nullptr;
};
