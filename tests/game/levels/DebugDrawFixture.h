#pragma once
// The frame's draw lists on a 1 MiB dynamic ring, with the debug materials drawing through a recording
// callback and the debug lines on: what the debug drawing tests read the batches of.
#include "engine/render/effects/MaterialLibrary.h"
#include "game/levels/level/DebugDraw.h"
#include "tests/engine/render/FrameFixture.h"

class DebugDrawFixture : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        DynamicGeometry::Release();
        ASSERT_TRUE(DynamicGeometry::Create(1 << 20, 1));
        static const MaterialLibraryEntry kTable[] = {
            {"DebugDraw", &FrameTest::DrawOnce}, {"2DShader", &FrameTest::DrawOnce}, {nullptr, nullptr}};
        ASSERT_TRUE(RegisterMaterialLibrary(kTable));
        DynamicGeometry::BeginFrame();
        ClearDebugLineBuffers();
        EnableDebugLines(true);
    }
    void TearDown() override
    {
        ClearDebugLineBuffers();
        EnableDebugLines(false);
        if (DynamicGeometry::IsMapped())
            DynamicGeometry::EndFrame();
        ResetMaterialLibrariesForTests();
        FrameFixture::TearDown();
    }
    // Vertex n of a batch's positions while the frame is mapped.
    static SVec3 Vertex(const DynamicDraw* pDraw, int32_t n)
    {
        const auto* p = static_cast<const float*>(DynamicGeometry::Address(pDraw->m_apStreams[0], pDraw->m_aOffsets[0]));
        return {p[3 * n], p[3 * n + 1], p[3 * n + 2]};
    }
    // Draws the layer's commands; the number of draws that ran.
    static size_t DrawLayer(int32_t nLayer)
    {
        DynamicGeometry::EndFrame();
        FrameTest::TakeRan();
        DrawList::Get()->Flush(e_DrawLayers, DrawLayerBit(nLayer), e_DrawOrderList);
        return FrameTest::TakeRan().size();
    }
};
