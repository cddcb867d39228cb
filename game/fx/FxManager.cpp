/*
 * Runs the effects' steps by walking one table of hooks kept sorted by step and place, and routes
 * world events to handlers the families register. A level goes through ResetForLevel, Init,
 * CreateRain, then SetFrameTime and Update each frame, and finally Release. The manager itself
 * holds the effect delta time, the context and the sky dome, whose lifetime belongs to the
 * instance table. Registration happens in the constructor, so the first Get fills the table.
 */
#include "game/fx/FxManager.h"

#include "game/fx/FxFamilies.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kFxEventInstanceMessageFirst = 1550; // a0 instance id: the record goes to the instance
constexpr uint32_t kFxEventInstanceMessageLast = 1553;
constexpr uint32_t kFxEventInstance = 1560; // a0 sub-code, a1 instance id
constexpr uint32_t kFxEventShake = 1590;    // a0 camera, a1 hundredths of a second, a2 intensity
// The low 24 bits of an instance id are its slot in the world: id 0x02000005 names slot 5.
constexpr int32_t kFxInstanceSlotMask = 0xFFFFFF;

// The families' hooks, sorted by step then place (main thread). Plain arrays: ready before any
// constructor runs.
struct SFxHookEntry
{
    EFxStep eStep;
    EFxHookOrder eOrder;
    FFxHook pfnHook;
};
constexpr int32_t kMaxFxHooks = 64;
SFxHookEntry s_aFxHooks[kMaxFxHooks] = {};
int32_t s_nFxHooks = 0;

// True when the entry comes before that step and place.
bool FxHookComesBefore(const SFxHookEntry& entry, EFxStep eStep, EFxHookOrder eOrder)
{
    // The step decides first; the place counts only between hooks of the same step.
    return entry.eStep != eStep ? entry.eStep < eStep : entry.eOrder < eOrder;
}

void RunFxHooks(EFxStep eStep)
{
    // This walks the live table, so a hook must not add or free places while a step runs: the
    // shift would skip or repeat an entry. The table never holds a null hook, hence no check
    // before the call.
    for (int32_t i = 0; i < s_nFxHooks; ++i)
        if (s_aFxHooks[i].eStep == eStep)
            s_aFxHooks[i].pfnHook();
}

// The world events' hooks (main thread).
FFxMessageTarget s_pfnFxMessageTarget = nullptr;
FFxCameraShake s_pfnFxCameraShake = nullptr;
FFxInstanceEffect s_pfnFxInstanceExplosion = nullptr;
FFxInstanceEffect s_pfnFxInstanceFire = nullptr;
} // namespace

bool RegisterFxHook(EFxStep eStep, EFxHookOrder eOrder, FFxHook pfnHook)
{
    // Stops at the entry that holds this step and place or, if there is none, at the index where
    // it has to go in. With update hooks at 500 and 502 alone, place 501 gives index 1.
    int32_t i = 0;
    while (i < s_nFxHooks && FxHookComesBefore(s_aFxHooks[i], eStep, eOrder))
        ++i;
    const bool bHeld = i < s_nFxHooks && s_aFxHooks[i].eStep == eStep && s_aFxHooks[i].eOrder == eOrder;
    if (bHeld && pfnHook)
    {
        s_aFxHooks[i].pfnHook = pfnHook;
        return true;
    }
    if (bHeld)
    {
        // Closing the gap keeps the table sorted and packed, which the search above relies on.
        for (int32_t j = i + 1; j < s_nFxHooks; ++j)
            s_aFxHooks[j - 1] = s_aFxHooks[j];
        --s_nFxHooks;
        return true;
    }
    // Freeing a place nobody holds counts as success.
    if (!pfnHook)
        return true;
    // Tested only for a new place, so a full table still lets a held place be taken over or freed.
    if (s_nFxHooks >= kMaxFxHooks)
    {
        LogPrintf("RegisterFxHook: %d hooks registered already, hook %d of step %d not registered\n", kMaxFxHooks,
                  static_cast<int>(eOrder), static_cast<int>(eStep));
        return false;
    }
    // Goes from the back so that each entry is copied before it is overwritten.
    for (int32_t j = s_nFxHooks; j > i; --j)
        s_aFxHooks[j] = s_aFxHooks[j - 1];
    s_aFxHooks[i] = SFxHookEntry{eStep, eOrder, pfnHook};
    ++s_nFxHooks;
    return true;
}

void RegisterFxMessageTarget(FFxMessageTarget pfnIsTarget)
{
    s_pfnFxMessageTarget = pfnIsTarget;
}

void RegisterFxCameraShake(FFxCameraShake pfnShake)
{
    s_pfnFxCameraShake = pfnShake;
}

bool RegisterFxInstanceEffect(int32_t nSubCode, FFxInstanceEffect pfnEffect)
{
    if (nSubCode == kFxInstanceExplosion)
        s_pfnFxInstanceExplosion = pfnEffect;
    else if (nSubCode == kFxInstanceFire)
        s_pfnFxInstanceFire = pfnEffect;
    else
    {
        LogPrintf("RegisterFxInstanceEffect: sub-code %d names no instance effect, not registered\n", nSubCode);
        return false;
    }
    return true;
}

CFxManager::CFxManager()
{
    // Registration must not call Get, because the static manager is still being constructed. The
    // two lambdas below call it only when their step runs.
    RegisterFxFamilies();
    RegisterFxHook(e_FxStepInit, e_FxInitSkyDome, [] { Get().LoadSkyDome(); });
    RegisterFxHook(e_FxStepUpdate, e_FxUpdateSkyDome, [] { Get().UpdateSkyDome(); });
}

CFxManager& CFxManager::Get()
{
    static CFxManager s_Manager; // main thread
    return s_Manager;
}

void CFxManager::SetFrameTime(float fFrameTime, bool bPaused)
{
    TraceCall("CFxManager::SetFrameTime");
    // A negative or non-finite time becomes 0, so everything stepped by it holds still for that
    // frame.
    m_fUnpausedFrameTime = (bPaused || !std::isfinite(fFrameTime) || fFrameTime < 0.0f) ? 0.0f : fFrameTime;
}

void CFxManager::SetGamePaused(bool bPaused)
{
    TraceCall("CFxManager::SetGamePaused");
    m_bGamePaused = bPaused;
}

void CFxManager::ResetForLevel()
{
    TraceCall("CFxManager::ResetForLevel");
    m_pContext = nullptr;
    m_fUnpausedFrameTime = 0.0f;
    // The hooks run after the clearing, so they see no context and a zero delta time.
    RunFxHooks(e_FxStepResetForLevel);
}

void CFxManager::Init(void* pContext)
{
    TraceCall("CFxManager::Init");
    // Stored before the hooks run so that they can read it through GetContext.
    m_pContext = pContext;
    RunFxHooks(e_FxStepInit);
}

void CFxManager::CreateRain()
{
    TraceCall("CFxManager::CreateRain");
    RunFxHooks(e_FxStepCreateRain);
    m_bRain = true;
}

void CFxManager::Release()
{
    TraceCall("CFxManager::Release");
    // The hooks run first, while the context and the dome pointer are still set.
    RunFxHooks(e_FxStepRelease);
    m_bRain = false;
    m_pSkyDome = nullptr; // the level's instance table destroys it
    m_pContext = nullptr;
}

void CFxManager::LoadSkyDome()
{
    // Cleared first so that a failed load leaves null and not the previous level's dome.
    m_pSkyDome = nullptr;
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    CMorvaInstance* pDome = pTable ? pTable->LoadInstance(kSkyDomePath, 0, 0, nullptr, nullptr) : nullptr;
    if (!pDome || pDome->m_nMesh < 0)
    {
        LogPrintf("CFxManager: no sky dome (%s)\n", kSkyDomePath);
        return; // a dome without its mesh stays with the table, which destroys it with the level
    }
    m_pSkyDome = pDome;
}

CMorvaInstance* CFxManager::GetSkyDome() const
{
    const CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    // The pointer may outlive the dome, so it is handed out only while the table still lists it.
    return m_pSkyDome && pTable && pTable->IsCreated(m_pSkyDome) ? m_pSkyDome : nullptr;
}

void CFxManager::UpdateSkyDome()
{
    CMorvaInstance* pDome = m_bSkyDisplay ? GetSkyDome() : nullptr;
    if (!pDome)
        return;
    float aCamera[3] = {};
    // The dome is centred on camera 0 each frame, so the viewer never gets nearer to its edge.
    // Both copies of the position are written.
    CKelvarCamera::GetPosition(0, aCamera);
    pDome->m_vPosition = SVec3(aCamera[0], aCamera[1], aCamera[2]);
    std::memcpy(pDome->m_aPosition, aCamera, sizeof(aCamera));
    pDome->m_nBuildFrame = -1;
    pDome->m_nDrawFrame = -2;
    pDome->m_nBoundsFrame = -2;
    pDome->Update(~0u); // every step: the item built and the mesh submitted
}

void CFxManager::Update()
{
    TraceCall("CFxManager::Update");
    RunFxHooks(e_FxStepUpdate);
}

void CFxManager::OnEvent(uint32_t nEventId, const uint64_t* pArgs, uint32_t nArgs)
{
    TraceCall("CFxManager::OnEvent");
    ++m_nEvents;
    m_nLastEvent = nEventId;
    // Arguments past the tenth are dropped and the unused places zeroed, so a missing argument
    // reads as 0 and not as a leftover of the previous event.
    const uint32_t kept = nArgs > 10 ? 10 : nArgs;
    m_nLastArgCount = pArgs ? kept : 0;
    for (uint32_t i = 0; i < 10; ++i)
        m_aLastArgs[i] = (pArgs && i < kept) ? pArgs[i] : 0;
    // Takes the low 32 bits as a signed number: 0xFFFFFFFF reads as -1.
    auto arg = [this](uint32_t n) { return int32_t(uint32_t(m_aLastArgs[n])); };
    if (nEventId >= kFxEventInstanceMessageFirst && nEventId <= kFxEventInstanceMessageLast)
    {
        // The particle generators answer these with the whole record.
        CKelvarInstance* pTarget = FindEventInstance(nEventId, arg(0));
        if (!pTarget)
            return;
        // With no test registered, every instance is refused. The record goes on only to an
        // instance the test accepts.
        if (!s_pfnFxMessageTarget || !s_pfnFxMessageTarget(pTarget))
        {
            if (!m_bNotGeneratorLogged)
                LogPrintf("CFxManager: event %u names instance %d, which is no particle generator: ignored\n",
                          nEventId, arg(0));
            m_bNotGeneratorLogged = true;
            return;
        }
        // The record is rebuilt from the kept copy, bounded by both the kept count and the size of
        // the event's own array.
        SWorldEvent event;
        event.m_nId = nEventId;
        event.m_nArgCount = m_nLastArgCount;
        for (uint32_t i = 0; i < m_nLastArgCount && i < kWorldEventMaxArgs; ++i)
            event.m_aArgs[i] = m_aLastArgs[i];
        pTarget->HandleMessage(&event);
        return;
    }
    if (nEventId == kFxEventShake)
    {
        if (s_pfnFxCameraShake)
            s_pfnFxCameraShake(arg(0), float(arg(1)) * 0.01f, float(arg(2)));
        return;
    }
    // Other sub-codes leave before the lookup, so they cannot use up the single empty-slot log
    // line.
    if (nEventId != kFxEventInstance || (arg(0) != kFxInstanceExplosion && arg(0) != kFxInstanceFire))
        return;
    const FFxInstanceEffect pfnEffect = arg(0) == kFxInstanceFire ? s_pfnFxInstanceFire : s_pfnFxInstanceExplosion;
    CKelvarInstance* pInstance = FindEventInstance(nEventId, arg(1));
    if (pInstance && pfnEffect)
        pfnEffect(pInstance);
}

CKelvarInstance* CFxManager::FindEventInstance(uint32_t nEventId, int32_t nInstanceId)
{
    const int32_t nSlot = nInstanceId & kFxInstanceSlotMask;
    // Without a world the result is null, handled like an empty slot. The log flag is shared by
    // all the events that look up an instance.
    CKelvarInstance* pInstance = g_pKelvarWorld ? g_pKelvarWorld->GetInstance(nSlot) : nullptr;
    if (!pInstance && !m_bEmptySlotLogged)
    {
        // A script repeating the event every frame would fill the log: said once.
        m_bEmptySlotLogged = true;
        LogPrintf("Effect event %u: no instance in slot %d, ignored (said once)\n", nEventId, nSlot);
    }
    return pInstance;
}

float ApproachValue(float fValue, float fTarget, float fSpeed)
{
    // At speed 2 and a frame of 0.5 seconds the step is 1: from 0 toward 3 gives 1, while 2.5
    // lands on 3 exactly. While paused the step is 0 and the value stays.
    const float fStep = CFxManager::Get().GetUnpausedFrameTime() * fSpeed;
    if (fValue < fTarget)
        return std::min(fTarget, fValue + fStep);
    if (fValue > fTarget)
        return std::max(fTarget, fValue - fStep);
    return fValue;
}
