#include "game/fx/FxManager.h"

#include "game/fx/pools/FxDecal.h"
#include "game/fx/water/WaterLevels.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/weather/FxFogLayer.h"
#include "game/fx/screen/FxHoleRenderState.h"
#include "game/fx/water/FxRain.h"
#include "game/fx/water/FxRainSplash.h"
#include "game/fx/trails/FxStuckItems.h"
#include "game/fx/pools/FxWorldItemEffects.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/fx/fire/FxFire.h"
#include "game/fx/fire/FxBarrelFire.h"
#include "game/fx/blasts/FxBunkerDust.h"
#include "game/fx/screen/FxLowHealthTint.h"
#include "game/fx/blasts/FxExplosionRadius.h"
#include "game/fx/pools/FxPartGenerator.h"
#include "engine/render/EngineExtensions/VolumeFog/VolumeFogDisturbance.h"
#include "game/fx/fire/FxMolotov.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "engine/scene/world/WorldEvent.h"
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
constexpr int32_t kFxInstanceExplosion = 0;
constexpr int32_t kFxInstanceFire = 4;
constexpr int32_t kFxInstanceSlotMask = 0xFFFFFF;
} // namespace

CFxManager& CFxManager::Get()
{
    static CFxManager s_Manager; // main thread
    return s_Manager;
}

void CFxManager::SetFrameTime(float fFrameTime, bool bPaused)
{
    TraceCall("CFxManager::SetFrameTime");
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
    CFxParticles::SetCurrent(CFxParticles::GetStatic());
    CDayNightCycle::Create();
    CFX_Molotov::Create();
    BuildTrigTables();
}

void CFxManager::Init(void* pContext)
{
    TraceCall("CFxManager::Init");
    m_pContext = pContext;
    CFxParticles::GetStatic()->Clear(); // the last level's particles go without their death callbacks
    LoadSkyDome();
    CFX_Decal::Clear();
    CFX_Meteo::Create();
    ResetWaterLevels(); // before the raid file sets its own heights
    ResetBunkerDust();
    CLowHealthTint::Init();
    CreateFireBarrelPool();
    LoadExplosionRadiusSphere();
    SFogLayer::Create(); // the raid description sets it after
    StuckItems::Clear();
    ClearWorldItemEffects();
}

void CFxManager::CreateRain()
{
    TraceCall("CFxManager::CreateRain");
    CFxRain::Init();
    m_bRain = true;
    SetCharacterRainSplashes(true);
}

void CFxManager::Release()
{
    TraceCall("CFxManager::Release");
    FreeFireBarrelPool(); // before the light pool: the fires give their lights back
    CLowHealthTint::Release();
    ReleaseExplosionRadiusSphere();
    CFxLightPool::Free(); // its lights stay in the object list, which the close empties after
    CDayNightCycle::Destroy();
    CFxRain::Release();
    m_bRain = false;
    SetCharacterRainSplashes(false);
    CFX_Meteo::Destroy();
    SFogLayer::Destroy();
    CFX_Molotov::Destroy();
    m_pSkyDome = nullptr; // the level's instance table destroys it
    m_pContext = nullptr;
}

void CFxManager::LoadSkyDome()
{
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
    return m_pSkyDome && pTable && pTable->IsCreated(m_pSkyDome) ? m_pSkyDome : nullptr;
}

void CFxManager::UpdateSkyDome()
{
    CMorvaInstance* pDome = m_bSkyDisplay ? GetSkyDome() : nullptr;
    if (!pDome)
        return;
    float aCamera[3] = {};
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
    const float dt = m_fUnpausedFrameTime;
    UpdateBillboardViewBases();
    ClearVolumeFogDisturbances(); // the gusts stamp this frame's again
    if (CFxParticles* pPool = CFxParticles::GetCurrent())
        pPool->Update(dt);
    UpdateSkyDome();
    StuckItems::Update();
    CFX_Decal::Update();
    if (const CFxLightPool* pLights = CFxLightPool::Get())
        ScreenPrintf("Fx Lights Nb Free %d / %d", pLights->CountFree(), pLights->GetCount());
    if (CFX_Meteo* pMeteo = CFX_Meteo::Get())
        pMeteo->Update();
    UpdateBunkerDust();
    if (CLowHealthTint* pTint = CLowHealthTint::Get())
        pTint->Update();
    if (CDayNightCycle* pCycle = CDayNightCycle::Get())
    {
        pCycle->Step(dt);
        pCycle->Update();
    }
    SFogLayer::Update(SFogLayer::Get());
    WriteHoleRenderState();
    ScheduleRainSplashJobs(); // the frame waits for them before its render hand-off
    if (m_bDeveloperView)
        DrawDeveloperBlurOverlay();
}

void CFxManager::OnEvent(uint32_t nEventId, const uint64_t* pArgs, uint32_t nArgs)
{
    TraceCall("CFxManager::OnEvent");
    ++m_nEvents;
    m_nLastEvent = nEventId;
    const uint32_t kept = nArgs > 10 ? 10 : nArgs;
    m_nLastArgCount = pArgs ? kept : 0;
    for (uint32_t i = 0; i < 10; ++i)
        m_aLastArgs[i] = (pArgs && i < kept) ? pArgs[i] : 0;
    auto arg = [this](uint32_t n) { return int32_t(uint32_t(m_aLastArgs[n])); };
    if (nEventId >= kFxEventInstanceMessageFirst && nEventId <= kFxEventInstanceMessageLast)
    {
        // The particle generators answer these with the whole record.
        CKelvarInstance* pTarget = FindEventInstance(nEventId, arg(0));
        if (!pTarget)
            return;
        if (!dynamic_cast<CFX_PartGenerator*>(pTarget))
        {
            if (!m_bNotGeneratorLogged)
                LogPrintf("CFxManager: event %u names instance %d, which is no particle generator: ignored\n",
                          nEventId, arg(0));
            m_bNotGeneratorLogged = true;
            return;
        }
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
        StartCameraShake(arg(0), float(arg(1)) * 0.01f, float(arg(2)));
        return;
    }
    if (nEventId != kFxEventInstance || (arg(0) != kFxInstanceExplosion && arg(0) != kFxInstanceFire))
        return;
    CKelvarInstance* pInstance = FindEventInstance(nEventId, arg(1));
    if (!pInstance)
        return;
    if (arg(0) == kFxInstanceFire)
    {
        SpawnBurningInstanceFire(pInstance);
        return;
    }
    const float P[3] = {pInstance->m_vPosition.x, pInstance->m_vPosition.y, pInstance->m_vPosition.z};
    SpawnExplosionWithDebris(P);
}

CKelvarInstance* CFxManager::FindEventInstance(uint32_t nEventId, int32_t nInstanceId)
{
    const int32_t nSlot = nInstanceId & kFxInstanceSlotMask;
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
    const float fStep = CFxManager::Get().GetUnpausedFrameTime() * fSpeed;
    if (fValue < fTarget)
        return std::min(fTarget, fValue + fStep);
    if (fValue > fTarget)
        return std::max(fTarget, fValue - fStep);
    return fValue;
}
