// The camera slots' views: view records for the renderer and the projections between world points,
// viewports and the 640 x 480 virtual screen, through CameraMath.
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/Rasterizer.h"

namespace
{
// Callers return on false before they write to their outputs, so a bad slot leaves the caller's
// buffers as they were. pCaller names the public function in the log line.
bool ValidSlot(int32_t nSlot, const char* pCaller)
{
    if (nSlot >= 0 && nSlot < CKelvarCamera::kSlotCount)
        return true;
    LogPrintf("%s : slot %d outside 0-3", pCaller, static_cast<int>(nSlot));
    return false;
}

// The default size is written first, so both values are set even when the environment supplies no
// size callback.
void DisplaySize(int32_t* pW, int32_t* pH)
{
    *pW = 640;
    *pH = 480;
    if (CKelvarCamera::GetEnvironment().m_pDisplaySize)
        CKelvarCamera::GetEnvironment().m_pDisplaySize(pW, pH);
}

// The camera that the slot's view shows.
const CKelvarCamera* ViewCamera(int32_t nSlot)
{
    bool bDebug = false;
    // IsCurrent tells whether the debug camera sits on this slot, not whether the slot is in use.
    CKelvarCamera::IsCurrent(nSlot, &bDebug);
    if (bDebug)
        return &CKelvarCamera::GetDebugCamera().m_Free;
    // GetActiveCamera returns null for a bad slot and GetViewInput uses the result unchecked, so
    // the slot has to be validated before this call.
    return CKelvarCamera::GetActiveCamera(nSlot);
}

// Without a callback only viewport 0 counts as active, so UpdateViews then fills a single record.
bool ViewportActive(int32_t n)
{
    const SCameraEnvironment& env = CKelvarCamera::GetEnvironment();
    return env.m_pViewportActive ? env.m_pViewportActive(n) : n == 0;
}
}  // namespace

int32_t CKelvarCamera::GetConvention()
{
    // Convention 1 applies when the environment has no callback for it.
    const SCameraEnvironment& env = GetEnvironment();
    return env.m_pConvention ? env.m_pConvention() : 1;
}

void CKelvarCamera::GetViewInput(int32_t nSlot, SCameraViewInput* pOut)
{
    if (!ValidSlot(nSlot, "CKelvarCamera::GetViewInput"))
        return;
    SCameraViewInput& in = *pOut;
    const CKelvarCamera* pCamera = ViewCamera(nSlot);
    pCamera->GetOrientation(in.m_aOrientation);
    pCamera->GetCameraPosition(in.m_aPosition);
    // GetFov reads the slot's own cameras, so the fov of the debug camera is taken from the camera
    // object itself.
    bool bDebug = false;
    IsCurrent(nSlot, &bDebug);
    if (bDebug)
        in.m_fFov = pCamera->m_fFov;
    else
        GetFov(nSlot, &in.m_fFov);
    // Near and far come from the slot's active camera, also while the debug camera supplies the
    // placement.
    GetNearFar(nSlot, &in.m_fNear, &in.m_fFar);
    const SCameraEnvironment& env = GetEnvironment();
    DisplaySize(&in.m_nDisplayW, &in.m_nDisplayH);
    // The viewport starts as the whole display at origin 0,0; the callback then replaces all six
    // values if there is one.
    in.m_fViewportX = in.m_fViewportY = 0.0f;
    in.m_fViewportW = static_cast<float>(in.m_nDisplayW);
    in.m_fViewportH = static_cast<float>(in.m_nDisplayH);
    in.m_fAbsoluteOriginX = in.m_fAbsoluteOriginY = 0.0f;
    if (env.m_pViewportPixels)
        env.m_pViewportPixels(nSlot, &in.m_fViewportX, &in.m_fViewportY, &in.m_fViewportW, &in.m_fViewportH,
                              &in.m_fAbsoluteOriginX, &in.m_fAbsoluteOriginY);
    // The pixel sizes are truncated from the final viewport, so this has to follow the callback: a
    // width of 319.5 gives 319.
    in.m_nViewportPixelW = static_cast<int32_t>(in.m_fViewportW);
    in.m_nViewportPixelH = static_cast<int32_t>(in.m_fViewportH);
    GetAspectMode(nSlot, &in.m_nAspectMode);
    in.m_nDisplayFormat = env.m_pDisplayFormat ? env.m_pDisplayFormat() : 0;
}

void CKelvarCamera::UpdateViews()
{
    SCameraViewInput aInputs[kSlotCount];
    // A slot whose viewport is inactive stays a null entry. The other entries point into aInputs
    // on this stack frame and are valid only during the call below.
    const SCameraViewInput* apInputs[kSlotCount] = {};
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (ViewportActive(i))
        {
            GetViewInput(i, &aInputs[i]);
            apInputs[i] = &aInputs[i];
        }
    const int32_t nFrame = g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
    CameraMath::UpdateSlotViews(nFrame, apInputs, GetConvention());
}

void CKelvarCamera::ProjectToViewport(int32_t nSlot, const float* pPoint3, float* pOut3)
{
    if (!ValidSlot(nSlot, "CKelvarCamera::ProjectToViewport"))
        return;
    // The slot views are refreshed before each projection, so a camera moved since the last call
    // is taken into account.
    UpdateViews();
    CameraMath::ProjectToViewport(CameraMath::GetSlotViews()[nSlot], GetConvention(), pPoint3, pOut3);
}

void CKelvarCamera::ProjectToScreen(int32_t nSlot, const float* pPoint3, float* pOut2)
{
    if (!ValidSlot(nSlot, "CKelvarCamera::ProjectToScreen"))
        return;
    UpdateViews();
    int32_t w, h;
    DisplaySize(&w, &h);
    CameraMath::ProjectToScreen(CameraMath::GetSlotViews()[nSlot], GetConvention(), w, h, pPoint3, pOut2);
}

void CKelvarCamera::UnprojectFromScreen(int32_t nSlot, float fScreenX, float fScreenY, float* pOut3, float fDepth)
{
    if (!ValidSlot(nSlot, "CKelvarCamera::UnprojectFromScreen"))
        return;
    UpdateViews();
    int32_t w, h;
    DisplaySize(&w, &h);
    // CameraMath takes the depth before the output pointer, the reverse of this function's own
    // parameter order.
    CameraMath::UnprojectFromScreen(CameraMath::GetSlotViews()[nSlot], GetConvention(), w, h, fScreenX, fScreenY,
                                    fDepth, pOut3);
}

void CKelvarCamera::BuildViewMatrix(const CKelvarCamera* pCamera, float* pOut16)
{
    // A null camera leaves pOut16 unwritten.
    if (pCamera)
        CameraMath::BuildViewMatrix(pCamera->m_aOrientation, pCamera->m_aPosition, pOut16);
}

void CKelvarCamera::BuildPerspective(int32_t nSlot, float* pOut16)
{
    if (!ValidSlot(nSlot, "CKelvarCamera::BuildPerspective"))
        return;
    SCameraViewInput in;
    // The slot is checked above because GetViewInput returns without filling the record for a bad
    // one.
    GetViewInput(nSlot, &in);
    float fAspect;
    // The slot number serves as the viewport number here. BuildProjection differs: it passes the
    // whole record, with viewport and aspect mode, instead of a single aspect.
    GetAspect(nSlot, &fAspect);
    CameraMath::BuildPerspective(in.m_fFov, in.m_fNear, in.m_fFar, fAspect, pOut16);
}

void CKelvarCamera::BuildProjection(int32_t nSlot, float* pOut16)
{
    if (!ValidSlot(nSlot, "CKelvarCamera::BuildProjection"))
        return;
    SCameraViewInput in;
    GetViewInput(nSlot, &in);
    CameraMath::BuildProjection(in, pOut16);
}

void CKelvarCamera::GetProjectionScale(const CKelvarCamera* pCamera, float fWidth, float fHeight, float* pOut3)
{
    // Width and height are the caller's; only the fov comes from the camera. GetViewScale below
    // works from the slot's full view record instead.
    if (pCamera)
        CameraMath::GetProjectionScale(pCamera->m_fFov, fWidth, fHeight, GetConvention(), pOut3);
}

void CKelvarCamera::GetViewScale(int32_t nSlot, float* pOut3)
{
    if (!ValidSlot(nSlot, "CKelvarCamera::GetViewScale"))
        return;
    SCameraViewInput in;
    GetViewInput(nSlot, &in);
    CameraMath::GetViewScale(in, GetConvention(), pOut3);
}
