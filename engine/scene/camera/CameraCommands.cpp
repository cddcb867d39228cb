// Motion setters of the camera slots and the script camera commands (world events 500-999).
#include <cmath>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/CameraVec_local.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"

using namespace CamVec;

namespace
{
const CameraInput kNoInput{};

// Sets the type and gives the output a value at once.
void Begin(CKelvarCamera* pCamera, int32_t nType)
{
    pCamera->m_Motion.SetMotionType(nType);
}

// Runs one update with empty input and a zero time step. It must come after the parameters are
// written, since this update already works from them.
void RunOnce(CKelvarCamera* pCamera) { pCamera->m_Motion.Update(&kNoInput, 0.0f); }
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Setters

void CKelvarCamera::SetDebugMotion(int32_t nSlot, const float* pStart3)
{
    // Each setter here follows one order: find the camera, set the motion type, fill the
    // parameters, run once. A slot without a camera is ignored silently.
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (!c)
        return;
    Begin(c, e_Motion_Debug);
    // The motion keeps a pointer to the camera's own orientation array, not a copy.
    c->m_Motion.m_Params.m_Debug.m_pOrientation = c->m_aOrientation;
    // Without a start position, the one already stored in the parameters stays.
    if (pStart3)
        Copy(c->m_Motion.m_Params.m_Debug.m_aPosition, pStart3);
    RunOnce(c);
}

void CKelvarCamera::SetFixeMotion(int32_t nSlot, const float* pPosition)
{
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (!c)
        return;
    Begin(c, e_Motion_Fixe);
    // The pointer is stored, not the coordinates, so the position must stay valid for as long as
    // this motion may read it.
    c->m_Motion.m_Params.m_Fixe.m_pPosition = pPosition;
    RunOnce(c);
}

void CKelvarCamera::SetRailMotion(int32_t nSlot, const SPolyline* pPath, const float* pTarget, float fSpeed)
{
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (!c)
        return;
    Begin(c, e_Motion_Rail);
    auto& p = c->m_Motion.m_Params.m_Rail;
    // Path and target are kept as pointers and must outlive the motion.
    p.m_pPath = pPath;
    p.m_pTarget = pTarget;
    p.m_fSpeed = fSpeed;
    p.m_nState = 0;
    // Each new rail starts unsmoothed, so event 531 has an effect only when it comes after event
    // 522.
    p.m_bSmooth = false;
    RunOnce(c);
}

void CKelvarCamera::SetRaceMotion(int32_t nSlot, const SPolyline* pCameraPath, const SPolyline* pRacePath)
{
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (!c)
        return;
    Begin(c, e_Motion_Race);
    auto& p = c->m_Motion.m_Params.m_Race;
    p.m_pCameraPath = pCameraPath;
    p.m_pRacePath = pRacePath;
    p.m_nSlot = nSlot;
    // Set before RunOnce, so that the zero-time update made there is the one that counts as the
    // first.
    c->m_Motion.m_Race.m_bFirstUpdate = true;
    RunOnce(c);
}

void CKelvarCamera::SetRailPlaneMotion(int32_t nSlot, const SPolyline* pPath, const float* pTarget, float fMaxPull,
                                       float fSetBack, float fBlendTime)
{
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (!c)
        return;
    Begin(c, e_Motion_RailPlane);
    auto& p = c->m_Motion.m_Params.m_RailPlane;
    p.m_pPath = pPath;
    p.m_pTarget = pTarget;
    p.m_fMaxPull = fMaxPull;
    p.m_fSetBack = fSetBack;
    p.m_fBlendTime = fBlendTime;
    // A state left by an earlier rail-plane motion must not carry over into this one.
    p.m_nState = 0;
    RunOnce(c);
}

void CKelvarCamera::SetCircleMotion(int32_t nSlot, const float* pCentre, const float* pAim3, bool bInit)
{
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (!c)
        return;
    Begin(c, e_Motion_Circle);
    auto& p = c->m_Motion.m_Params.m_Circle;
    p.m_pCentre = pCentre;
    if (pAim3)
        Copy(p.m_aAim, pAim3);
    // The initialisation needs the centre in place and so runs after the parameters are set. The
    // aim is copied above, while the centre stays a pointer.
    if (bInit)
        CircleMotionInit(&c->m_Motion, pAim3);
    RunOnce(c);
}

void CKelvarCamera::SetCinematicMotion(int32_t nSlot, CInstance_Polygonal* pInstance, int32_t nAnim)
{
    CKelvarCamera_Target* t = GetTargetCamera(nSlot);
    // All checks come before SetMode, so an instance without a camera track for this animation
    // leaves the slot's mode and motion as they were.
    if (!t || !pInstance || !pInstance->HasCameraTrack(nAnim))
        return;
    SetMode(nSlot, 1);
    Begin(t, e_Motion_Cinematic);
    auto& p = t->m_Motion.m_Params.m_Cinematic;
    p.m_pInstance = pInstance;
    p.m_nAnim = nAnim;
    p.m_fDuration = pInstance->GetPlayLength(nAnim);
    // The camera now aims at an array inside its own motion parameters, which replaces a target
    // set earlier by event 502.
    t->m_pTarget = p.m_aTarget;
    RunOnce(t);
}

void CKelvarCamera::SetHandCameraMotion(int32_t nSlot, CInstance_Polygonal* pInstance)
{
    // The rig aims the slot's Target camera and puts the slot in Target mode: it runs on that camera.
    CKelvarCamera* c = GetTargetCamera(nSlot);
    if (!c || !pInstance)
        return;
    Begin(c, e_Motion_HandCamera);
    auto& p = c->m_Motion.m_Params.m_Hand;
    p.m_pInstance = pInstance;
    p.m_nSlot = nSlot;
    const SVec3& pos = pInstance->m_vPosition;
    const float* row0 = pInstance->m_mOrientation;
    // Without a direction from the game the rig follows from behind the instance's facing.
    if (p.m_aDirection[0] == 0.0f && p.m_aDirection[1] == 0.0f && p.m_aDirection[2] == 0.0f)
        Set(p.m_aDirection, -row0[0], 0.0f, -row0[2]);
    // The start lies 200 units behind the instance along its first orientation row and 150 above
    // it. An instance at (1000,0,500) with the row (1,0,0) starts the rig at (800,150,500).
    const SVec3 start(pos.x - 200.0f * row0[0], pos.y + 150.0f, pos.z - 200.0f * row0[2]);
    c->m_Motion.m_Hand.Init(&p, start, false);
    RunOnce(c);
}

void CKelvarCamera::Set2DCameraMotion(int32_t nSlot, const float* pTarget, const float* pDirection3, bool bInit)
{
    CKelvarCamera* c = GetMotionCamera(nSlot);
    if (!c)
        return;
    Begin(c, e_Motion_2DCamera);
    auto& p = c->m_Motion.m_Params.m_Side;
    p.m_pTarget = pTarget;
    p.m_nSlot = nSlot;
    if (pDirection3)
        Copy(p.m_aAim, pDirection3);
    // Runs after the target, slot and aim are stored, because it receives the whole motion.
    // Without bInit the side rig keeps its present state.
    if (bInit)
        c->m_Motion.m_Side.Init(&c->m_Motion, pDirection3);
    RunOnce(c);
}

void CKelvarCamera::SetInstanceMode(int32_t nSlot, CInstance_Polygonal* pInstance)
{
    CKelvarCamera_Instance* c = GetInstanceCamera(nSlot);
    if (!c)
        return;
    // The mode changes even when pInstance is null; the follower then simply has no instance, and
    // RetargetInstance passes over it.
    SetMode(nSlot, 2);
    c->m_pInstance = pInstance;
}

// Restarts, in every slot, the cameras that follow this instance: a hand-held rig is set up again
// from the instance's present position, and an instance camera loses its smoothing history.
void CKelvarCamera::RetargetInstance(const CKelvarInstance* pInstance)
{
    if (!pInstance)
        return;
    for (int32_t nSlot = 0; nSlot < kSlotCount; ++nSlot)
    {
        CKelvarCamera* pTarget = GetTargetCamera(nSlot);
        CInstance_Polygonal* pHand = pTarget ? pTarget->m_Motion.m_Params.m_Hand.m_pInstance : nullptr;
        // The stored pointer may be left from an earlier motion, so the motion type must also be
        // hand-held before the rig is started again.
        if (pHand && static_cast<const CKelvarInstance*>(pHand) == pInstance &&
            pTarget->m_Motion.GetMotionType() == e_Motion_HandCamera)
            SetHandCameraMotion(nSlot, pHand);
        CKelvarCamera_Instance* pFollower = GetInstanceCamera(nSlot);
        if (pFollower && pFollower->m_pInstance &&
            static_cast<const CKelvarInstance*>(pFollower->m_pInstance) == pInstance)
        {
            // Ending the transition and resetting the interpolation keeps the follower from
            // gliding over from the place it had before.
            pFollower->m_nTransition = 0;
            pFollower->m_PositionInterp.Reset();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Script camera commands

namespace
{
CKelvarInstance* InstanceOf(int64_t nId)
{
    // Script arguments are 64 bits wide. Without the upper limit 4294967301 would be narrowed to 5
    // and name another instance.
    if (!g_pKelvarWorld || nId < 0 || nId > 0x7FFFFFFF)
        return nullptr;
    return g_pKelvarWorld->GetInstance(static_cast<int32_t>(nId));
}

const float* PositionOf(CKelvarInstance* pInstance)
{
    if (!pInstance)
        return nullptr;
    // The address itself is returned, and most callers store it in a camera. It must therefore
    // stay valid for as long as a motion or target uses it.
    SVec3* pPos = nullptr;
    pInstance->GetPositionPtr(&pPos);
    return pPos ? &pPos->x : nullptr;
}

// Gives null for a null instance as well as for one that is not skinned, so callers need a single
// test.
CInstance_Polygonal* SkinnedOf(CKelvarInstance* pInstance) { return dynamic_cast<CInstance_Polygonal*>(pInstance); }

const SPolyline* PolylineOf(CKelvarInstance* pInstance)
{
    const SCameraEnvironment& env = CKelvarCamera::GetEnvironment();
    // The lookup is a hook of the camera environment. While it is not set no instance has a path,
    // and the rail and race commands end with their message.
    return pInstance && env.m_pPolylineOf ? env.m_pPolylineOf(pInstance) : nullptr;
}

bool ValidInstanceIndex(int64_t nId)
{
    // Stricter than the range test of InstanceOf, as it also compares with the world's instance
    // count.
    return g_pKelvarWorld && nId >= 0 && nId < g_pKelvarWorld->GetInstanceCount();
}

void RailPlaneCommand(int32_t nSlot, const int64_t* a, float fBlend, uint32_t nId)
{
    // Shared by events 523 and 530. The arguments are target, path instance, largest pull and
    // set-back; 523 uses a fixed blend time of 0.5, while 530 passes its fifth argument.
    CKelvarInstance* pTarget = InstanceOf(a[0]);
    const SPolyline* pPath = PolylineOf(InstanceOf(a[1]));
    if (!pTarget || !pPath)
    {
        LogPrintf("Camera event %u : target instance or path missing", nId);
        return;
    }
    CKelvarCamera::SetRailPlaneMotion(nSlot, pPath, PositionOf(pTarget), static_cast<float>(a[2]),
                                      static_cast<float>(a[3]), fBlend);
}
}  // namespace

// Dispatches in two stages. Hand-held and side-view settings (540-564 except 550) are handled
// first with their lenient slot rule; the remaining commands up to 564 then need a slot from 0 to
// 3. Nothing happens while script commands are blocked.
void CKelvarCamera::OnWorldEvent(uint32_t nId, int64_t nSlotArg, const int64_t* pArgs, int32_t nArgCount)
{
    if (AreScriptCommandsBlocked())
        return;
    // Arguments the event does not carry read as 0.
    int64_t a[8] = {};
    // Arguments beyond the eighth are dropped, and a null pArgs leaves all of them 0.
    for (int32_t i = 0; i < nArgCount && i < 8 && pArgs; ++i)
        a[i] = pArgs[i];
    // The side-view and hand-held commands take slots 1-3 and anything else as 0.
    const int32_t nRuleSlot = nSlotArg >= 1 && nSlotArg <= 3 ? static_cast<int32_t>(nSlotArg) : 0;
    // Slot 7 acts on slot 0 here, whereas event 500 with slot 7 is refused with a log line further
    // down.
    if (nId >= 540 && nId <= 564)
    {
        CKelvarCamera* c = GetMotionCamera(nRuleSlot);
        switch (nId)
        {
        case 540:
            c->m_Motion.m_Hand.SetParams(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]));
            return;
        case 541: c->m_Motion.m_Hand.SaveParams(); return;
        case 542: c->m_Motion.m_Hand.RestoreParams(); return;
        case 550: break;  // takes its slot as the other commands do
        case 560:
            c->m_Motion.m_Side.SetParam(static_cast<int32_t>(a[0]), static_cast<float>(a[1]), static_cast<int32_t>(a[2]),
                                        static_cast<float>(a[3]));
            return;
        case 563: c->m_Motion.m_Side.SetLocks(static_cast<int32_t>(a[0])); return;
        case 564:
            c->m_Motion.m_Side.Unlock();
            StartTransition(0, 1.0f, 3);
            return;
        default: return;
        }
    }
    if (nId < 500 || nId > 564)
        return;
    if (nSlotArg < 0 || nSlotArg >= kSlotCount)
    {
        LogPrintf("Camera event %u : slot %lld outside 0-3", nId, static_cast<long long>(nSlotArg));
        return;
    }
    const int32_t nSlot = static_cast<int32_t>(nSlotArg);
    // Only the transition events 503, 504 and 506 use this. A non-zero first argument makes the
    // second count hundredths: 2 and 150 give 1.5, while 0 and 150 give 150.
    const float fTime = a[0] ? static_cast<float>(a[1]) / 100.0f : static_cast<float>(a[1]);
    switch (nId)
    {
    case 500:
        // Other modes are ignored. Mode 2 needs an instance to follow and is reached through event
        // 550.
        if (a[0] == 0 || a[0] == 1)
            SetMode(nSlot, static_cast<int32_t>(a[0]));
        return;
    case 501: SetFov(nSlot, static_cast<float>(a[0])); return;
    case 502:
    {
        const float* pPos = PositionOf(InstanceOf(a[0]));
        if (!pPos)
        {
            LogPrintf("Camera event 502 : no instance %lld", static_cast<long long>(a[0]));
            return;
        }
        CKelvarCamera_Target* t = GetTargetCamera(nSlot);
        // The target is a pointer to the instance's position, and the second argument raises the
        // aim point along y only.
        t->m_pTarget = pPos;
        Set(t->m_aTargetOffset, 0, static_cast<float>(a[1]), 0);
        return;
    }
    case 503: StartTransition(nSlot, fTime, static_cast<int32_t>(a[0])); return;
    case 504: StartTargetTransition(nSlot, fTime, static_cast<int32_t>(a[0])); return;
    case 505:
    {
        CKelvarCamera_Target* t = GetTargetCamera(nSlot);
        t->m_bAutoFov = a[0] != 0;
        // Switching the automatic field of view off leaves the stored size alone.
        if (a[0] != 0)
            t->m_fAutoFovSize = static_cast<float>(a[1]);
        return;
    }
    case 506: StartFovTransition(nSlot, fTime, static_cast<int32_t>(a[0])); return;
    case 520:
    case 521:
    {
        const float* pPos = PositionOf(InstanceOf(a[0]));
        if (!pPos)
        {
            LogPrintf("Camera event %u : no instance %lld", nId, static_cast<long long>(a[0]));
            return;
        }
        // Event 520 copies the position as a starting point, while 521 keeps the pointer to it.
        if (nId == 520)
            SetDebugMotion(nSlot, pPos);
        else
            SetFixeMotion(nSlot, pPos);
        return;
    }
    case 522:
    {
        CKelvarInstance* pTarget = InstanceOf(a[0]);
        const SPolyline* pPath = PolylineOf(InstanceOf(a[1]));
        if (!pTarget || !pPath)
        {
            LogPrintf("Camera event 522 : target instance or path missing");
            return;
        }
        SetRailMotion(nSlot, pPath, PositionOf(pTarget), static_cast<float>(a[2]));
        return;
    }
    case 523: RailPlaneCommand(nSlot, a, 0.5f, nId); return;
    case 530: RailPlaneCommand(nSlot, a, static_cast<float>(a[4]), nId); return;
    case 524:
    case 525:
    {
        CInstance_Polygonal* pInst = SkinnedOf(InstanceOf(a[0]));
        if (!pInst)
        {
            LogPrintf("Camera event %u : no skinned instance %lld", nId, static_cast<long long>(a[0]));
            return;
        }
        if (nId == 524)
            SetCinematicMotion(nSlot, pInst, static_cast<int32_t>(a[1]));
        else
            SetHandCameraMotion(nSlot, pInst);
        return;
    }
    case 526:
    {
        // The index is checked against the instance count first, so a bad id ends in the message
        // box.
        const float* pPos = ValidInstanceIndex(a[0]) ? PositionOf(InstanceOf(a[0])) : nullptr;
        if (!pPos)
        {
            MessageBoxPrintf("SET_CAMERA_MOTION_CIRCLE : IdInstance non valide !!!");
            return;
        }
        float aCam[3];
        GetPosition(nSlot, aCam);
        // The direction runs from the centre to where the camera is now, so it has to be read
        // before the motion is changed. A camera at (300,100,0) and a centre at (100,0,0) give
        // (200,100,0).
        const float aDir[3] = {aCam[0] - pPos[0], aCam[1] - pPos[1], aCam[2] - pPos[2]};
        SetCircleMotion(nSlot, pPos, aDir, true);
        return;
    }
    case 527:
    {
        // The script names the race path first and the camera path second, the reverse of the
        // order SetRaceMotion takes them in.
        const SPolyline* pRace = PolylineOf(InstanceOf(a[0]));
        const SPolyline* pCamera = PolylineOf(InstanceOf(a[1]));
        if (!pRace)
        {
            MessageBoxPrintf("SET_CAMERA_MOTION_RACE : L'instance RacePath n'a pas de polyline");
            return;
        }
        if (!pCamera)
        {
            MessageBoxPrintf("SET_CAMERA_MOTION_RACE : L'instance CameraPath n'a pas de polyline");
            return;
        }
        SetRaceMotion(nSlot, pCamera, pRace);
        return;
    }
    case 528:
    {
        CKelvarInstance* pInst = ValidInstanceIndex(a[0]) ? InstanceOf(a[0]) : nullptr;
        const float* pPos = PositionOf(pInst);
        if (!pPos)
        {
            MessageBoxPrintf("SET_CAMERA_MOTION_2DCAMERA : IdInstance non valide !!!");
            return;
        }
        const CInstance_Polygonal* pSkinned = SkinnedOf(pInst);
        const float aRow1[3] = {0, 1, 0};
        // A skinned instance gives the second row of its orientation (elements 3 to 5), any other
        // the fixed y axis. The setter copies the three values into its parameters.
        Set2DCameraMotion(nSlot, pPos, pSkinned ? pSkinned->m_mOrientation + 3 : aRow1, true);
        return;
    }
    case 531:
        // Changes only the flag, without restarting the rail or running an update.
        GetMotionCamera(nSlot)->m_Motion.m_Params.m_Rail.m_bSmooth = a[0] != 0;
        return;
    case 550:
    {
        CInstance_Polygonal* pInst = SkinnedOf(InstanceOf(a[0]));
        if (!pInst)
        {
            LogPrintf("Camera event 550 : no skinned instance %lld", static_cast<long long>(a[0]));
            return;
        }
        SetInstanceMode(nSlot, pInst);
        return;
    }
    default: return;
    }
}
