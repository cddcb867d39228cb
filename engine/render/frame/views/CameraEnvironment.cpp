#include "engine/render/frame/views/CameraEnvironment.h"

#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"

namespace
{
bool ViewportActive(int32_t n) { return ViewportIsActive(n); }

float Aspect(int32_t n)
{
    float w = 0.0f, h = 0.0f;
    if (n < 0)
    {
        w = float(GetBackBufferWidth());
        h = float(GetBackBufferHeight());
    }
    else
    {
        ViewportGetSize(n, &w, &h);
    }
    return w > 0.0f && h > 0.0f ? w / h : 4.0f / 3.0f;
}

float Clock() { return GetEngineTime(); }

void ViewportPixels(int32_t n, float* pX, float* pY, float* pW, float* pH, float* pAbsX, float* pAbsY)
{
    ViewportGetOrigin(n, pX, pY);
    ViewportGetSize(n, pW, pH);
    ViewportGetOriginLinked(n, pAbsX, pAbsY);
}

void DisplaySize(int32_t* pW, int32_t* pH)
{
    *pW = GetBackBufferWidth();
    *pH = GetBackBufferHeight();
}

// The display's aspect mode is its format code: 16:9, 16:10 and 5:3 (2, 3, 4) scale the convention-0 view so
// that the vertical field of view stays the one a 4:3 screen would show.
int32_t DisplayFormat()
{
    const CDisplay* pDisplay = GetDisplay();
    return pDisplay ? pDisplay->m_nAspectMode : 0;
}

// The path the level placed with the instance (the level's side file gives it before the script runs).
const SPolyline* PolylineOf(CKelvarInstance* pInstance) { return pInstance ? pInstance->m_pPolyline : nullptr; }

int32_t Convention()
{
    const CKelvarRasterizer* r = CKelvarRasterizer::Get();
    return r ? r->m_nMode : 1;
}
} // namespace

void InstallCameraEnvironment()
{
    SCameraEnvironment env = CKelvarCamera::GetEnvironment();
    env.m_pViewportActive = &ViewportActive;
    env.m_pAspect = &Aspect;
    env.m_pClock = &Clock;
    env.m_pViewportPixels = &ViewportPixels;
    env.m_pDisplaySize = &DisplaySize;
    env.m_pConvention = &Convention;
    env.m_pDisplayFormat = &DisplayFormat;
    env.m_pPolylineOf = &PolylineOf;
    CKelvarCamera::SetEnvironment(env);
}
