// The engine's render side the effect benchmarks draw into, made once for the whole binary: the arenas, a
// 64 x 48 display on the memory device (trace off), the game's semantics, the rasterizer and the dynamic
// geometry, with a frame open; the draw lists lock as the game's frame renderer has them. Each scene takes it instead of making its own: a second set-up would replace
// the arenas and buffers under the first scene's objects.
#pragma once

#include <memory>

#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/Display.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "platform/render/GpuDevice.h"

struct SFxBenchRender
{
    SFxBenchRender()
    {
        MorvaEngine::CreateMainArena(8u << 20);
        MorvaEngine::CreateFrameArena(16u << 20, 1);
        m_pDisplay = std::make_unique<CDisplay>();
        SDisplayCreateParams p;
        p.m_Desc.m_nWidth = 64;
        p.m_Desc.m_nHeight = 48;
        m_pDisplay->Create(p);
        m_pDisplay->m_pDevice->SetTraceEnabled(false);
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        CKelvarRasterizer::Create(512, 51200);
        DynamicGeometry::Create(16 << 20, 1);
        DrawList::EnableLock();
        ResetBillboardViewBases();
        DynamicGeometry::BeginFrame();
    }
    ~SFxBenchRender()
    {
        DynamicGeometry::EndFrame();
        DynamicGeometry::Release();
        CKelvarRasterizer::Destroy();
    }
    SFxBenchRender(const SFxBenchRender&) = delete;
    SFxBenchRender& operator=(const SFxBenchRender&) = delete;

    // Ends the frame and opens the next: draw lists, frame arena and dynamic geometry start empty.
    void NextFrame()
    {
        DynamicGeometry::EndFrame();
        DrawList::Get()->NextFrame();
        MorvaEngine::GetFrameArena()->Reset();
        DynamicGeometry::BeginFrame();
    }

    std::unique_ptr<CDisplay> m_pDisplay;
};

inline SFxBenchRender& FxBenchRender()
{
    static SFxBenchRender s_Render;
    return s_Render;
}
