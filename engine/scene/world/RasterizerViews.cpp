// Hand-over of the four camera slots to the renderer's views.
#include <cmath>

#include "engine/scene/camera/KelvarCamera.h"
#include "engine/foundation/math/MathConstants.h"
#include "engine/scene/world/Rasterizer.h"

void SetupRasterizerViews()
{
    ISceneViews* pViews = g_pRasterizer ? g_pRasterizer->GetViews() : nullptr;
    if (!pViews)
        return;
    for (int32_t nSlot = CKelvarCamera::kSlotCount - 1; nSlot >= 0; --nSlot)
    {
        float aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        float aPosition[3] = {0, 0, 0};
        float aScales[3] = {1, 1, 1};
        bool bDebug = false;
        CKelvarCamera::IsCurrent(nSlot, &bDebug);
        if (bDebug)
        {
            const CKelvarCamera* pCamera = CKelvarCamera::GetDebugCamera().Chosen();
            pCamera->GetOrientationTransposed(aOrientation);
            pCamera->GetCameraPosition(aPosition);
            const float fTan = std::tan(pCamera->GetCameraFov() * kPi / 360.0f);
            const float fInv = fTan != 0.0f ? 1.0f / fTan : 1.0f;
            float fWidth = 1.0f, fHeight = 1.0f;
            if (!pViews->GetViewportPixelSize(&fWidth, &fHeight) || !(fHeight > 0.0f) || !(fWidth > 0.0f))
                fWidth = fHeight = 1.0f;
            aScales[0] = fInv;
            aScales[1] = fWidth / fHeight * fInv;
            aScales[2] = 1.0f;
        }
        else
        {
            CKelvarCamera::GetCameraMatrixTransposed(nSlot, aOrientation);
            CKelvarCamera::GetPosition(nSlot, aPosition);
            CKelvarCamera::GetViewScale(nSlot, aScales);
        }
        pViews->SetView(nSlot, aOrientation, aPosition, aScales);
    }
    pViews->ResetScreenExtents();
}

void BuildSceneViews()
{
    if (ISceneViews* pViews = g_pRasterizer ? g_pRasterizer->GetViews() : nullptr)
        pViews->BuildFrameViews();
    else
        CKelvarCamera::UpdateViews();
}

void SubmitSceneDraws()
{
    if (ISceneViews* pViews = g_pRasterizer ? g_pRasterizer->GetViews() : nullptr)
        pViews->SubmitRequestedDraws();
}
