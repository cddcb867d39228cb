// Hand-over of the four camera slots to the renderer's views, and the floor zones' visibility pass.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/camera/KelvarCamera.h"
#include "engine/foundation/math/MathConstants.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"

// Connects the camera slots and the floor zones to the renderer's views, which it reaches through
// g_pRasterizer. SetupRasterizerViews passes each slot's orientation, position and scales to
// SetView, working out the scales itself for the debug camera. BuildSceneViews has the views built
// and then runs UpdateZoneViews, which reduces each zone's box to a sphere and stores the mask of
// the views that see it.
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
            // Degrees times pi / 360 is half the angle in radians: a field of view of 90 gives the
            // tangent of 45 degrees, 1, and so a scale of 1.
            const float fTan = std::tan(pCamera->GetCameraFov() * kPi / 360.0f);
            const float fInv = fTan != 0.0f ? 1.0f / fTan : 1.0f;
            float fWidth = 1.0f, fHeight = 1.0f;
            if (!pViews->GetViewportPixelSize(&fWidth, &fHeight) || !(fHeight > 0.0f) || !(fWidth > 0.0f))
                fWidth = fHeight = 1.0f;
            aScales[0] = fInv;
            // At 640 by 480 the second scale is 4/3 of the first.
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
    // Comes last, because the zone masks are taken from the views just built.
    UpdateZoneViews();
}

void UpdateZoneViews()
{
    if (!g_pRasterizer)
        return;
    // Moves on even when there is no world, so zones not written in this pass keep an older stamp.
    const uint32_t nStamp = ++g_pRasterizer->m_nZoneStamp;
    const int32_t nZones = g_pKelvarWorld ? g_pKelvarWorld->GetFloorZoneCount() : 0;
    for (int32_t nZone = 0; nZone < nZones; ++nZone)
    {
        SVec3 vMin, vMax;
        uint32_t nMask = 0;
        // A box inverted on any axis leaves the mask at 0, as does a zone whose bounds are
        // refused.
        if (g_pKelvarWorld->GetFloorZoneBounds(nZone, &vMin, &vMax) && vMin.x <= vMax.x && vMin.y <= vMax.y &&
            vMin.z <= vMax.z)
        {
            const SVec3 vCentre((vMin.x + vMax.x) * 0.5f, (vMin.y + vMax.y) * 0.5f, (vMin.z + vMax.z) * 0.5f);
            const SVec3 vHalf((vMax.x - vMin.x) * 0.5f, (vMax.y - vMin.y) * 0.5f, (vMax.z - vMin.z) * 0.5f);
            // Half the box's diagonal, so the sphere reaches the corners: sides of 6, 8 and 0 give
            // a radius of 5.
            const float fRadius = std::sqrt(vHalf.x * vHalf.x + vHalf.y * vHalf.y + vHalf.z * vHalf.z);
            // A zone holding a polygon without vertices has no bounds: every view sees it.
            nMask = std::isfinite(fRadius) && std::isfinite(vCentre.x) && std::isfinite(vCentre.y) &&
                            std::isfinite(vCentre.z)
                        ? g_pRasterizer->GetSphereViewMask(vCentre, fRadius)
                        : g_pRasterizer->GetSphereViewMask(SVec3(0.0f, 0.0f, 0.0f), std::numeric_limits<float>::max());
        }
        g_pRasterizer->SetZoneViews(nZone, nMask, nStamp);
    }
}

void SubmitSceneDraws()
{
    if (ISceneViews* pViews = g_pRasterizer ? g_pRasterizer->GetViews() : nullptr)
        pViews->SubmitRequestedDraws();
}
