#pragma once
// Placed sources of fire, water and fuel. CFireWaterGenerator is every source, told apart by its kind: 0 a
// camp fire that players (or a molotov's flames) light and rain puts out, 1 a water source, 2 a fuel source
// with two tap points. CWaterDynamicGenerator is a well holding 0 to 3 units that drains on draw requests
// and refills with rain; the host decides its level and the other peers ease toward it. The level keeps a
// table of at most 64 sources that FindAt and the rain walk; CFishZone marks fishing areas. Every source is
// a network instance (created in the level's load order). Main thread.
#include <cstdint>

#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"

// A fire's light as the effects set it up.
struct SFireLight
{
    float vColour[3] = {1.0f, 0.8f, 0.4f};
    float fFarRange = 1000.0f;
    float fNearRange = 300.0f;
    float fIntensity = 1.5f;
    float vPosition[3] = {0.0f, 0.0f, 0.0f};
    float fIntensityFactor = 1.0f; // in the lights manager
};

// What sources need of the weather, the day-and-night clock and the effects; the shell installs them.
// Without them: noon, no rain, no light, no flames.
struct SFireServices
{
    float (*pfnHour)() = nullptr;          // 0..24
    float (*pfnNightFactor)() = nullptr;   // the day-and-night cycle's night factor
    float (*pfnRainIntensity)() = nullptr; // 0 or less: dry
    // A light from the effects' pool (kind 1 shadow-casting, 0 plain); null when none is free.
    void* (*pfnAcquireLight)(uint8_t nKind) = nullptr;
    void (*pfnReleaseLight)(void* pLight) = nullptr;
    void (*pfnSetLight)(void* pLight, const SFireLight& light) = nullptr;
    // A fire's flame emitter (the effects' fire particle emitter), made once per fire and freed with it.
    void* (*pfnNewFlameEmitter)() = nullptr;
    void (*pfnFreeFlameEmitter)(void* pEmitter) = nullptr;
    // One emission step of the fire's emitter with its base at the point.
    void (*pfnEmitFlames)(void* pEmitter, const float* pPosition3) = nullptr;
    // The flame strips and glow of a fire standing at the point, at its lit level and flame intensity.
    void (*pfnDrawFlames)(const float* pPosition3, float fLitLevel, float fIntensity) = nullptr;
};
const SFireServices& GetFireServices();
void SetFireServices(const SFireServices& services);

// 0 by day, 1 by night, ramping over the hour after dawn and the hour before dusk (tuning values 0 and 1).
float GetLightNightFactor();
// That factor of an hour between given dawn and dusk hours.
float LightNightFactorOfHour(float fHour, float fDawn, float fDusk);
// The same with two-hour ramps centred on dawn and dusk.
float GetAmbientNightFactor();

// The requests a source takes and its answers, in wire order: the requester's instance id first.
// 181 draw request (an amount) and 182 its answer (the amount served); 186 use request (a byte) and 187
// its answer (the result byte, 1).
template <uint16_t nId, class TValue>
struct SSourceRecord
{
    static constexpr uint16_t kId = nId;
    static constexpr int32_t kBytes = 2 + int32_t(sizeof(TValue));
    int16_t nRequester = -1;
    TValue value = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nRequester), NetworkRecord::Get(in, value); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nRequester), NetworkRecord::Put(out, value); }
};
using SSourceDrawRequest = SSourceRecord<181, int16_t>;
using SSourceDrawAnswer = SSourceRecord<182, int16_t>;
using SSourceUseRequest = SSourceRecord<186, uint8_t>;
// 183: a well's level (0..3) from the host, then whether the shown level jumps to it (1) or eases.
struct SSourceLevel
{
    static constexpr uint16_t kId = 183;
    static constexpr int32_t kBytes = 2;
    int8_t nLevel = 0;
    int8_t nJump = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nLevel), NetworkRecord::Get(in, nJump); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nLevel), NetworkRecord::Put(out, nJump); }
};
using SSourceUseAnswer = SSourceRecord<187, int8_t>; // a result below 1 is a refusal

class CFireWaterGenerator : public CInstance_Game, public CNetworkInstance
{
public:
    enum EKind : int32_t
    {
        e_Fire = 0,
        e_Water = 1,
        e_Fuel = 2,
        e_Reserved = 3,
    };
    enum EEvent : int32_t
    {
        e_EventLight = 141,
        e_EventPutOut = 142,
        e_EventDraw = SSourceDrawRequest::kId,
        e_EventDrawAnswer = SSourceDrawAnswer::kId,
        e_EventLevel = SSourceLevel::kId,
        e_EventUse = SSourceUseRequest::kId,
        e_EventUseAnswer = SSourceUseAnswer::kId,
        e_EventLink = 215,
        e_EventUnlink = 216,
    };
    static constexpr int32_t kMaxSources = 64;
    static constexpr int32_t kFoundBase = 100000;
    static constexpr int32_t kFoundNone = 100006;
    static constexpr uint32_t kGameKind = 9;
    static constexpr uint32_t kSubtype = 51;
    static constexpr uint32_t kMsgTapPoints = 470;
    static constexpr float kRainCountdown = 4.0f;

    explicit CFireWaterGenerator(int32_t nKind);
    // Empties the source table (the level's sources go together).
    ~CFireWaterGenerator() override;
    const char* GetClassName() const override { return "CFireWaterGenerator"; }

    // Base reset, kind 9 subtype 51, out and still; registers in the source table (a 65th is reported and
    // left out).
    void Reset() override;
    // With flag 4, the flames.
    void UpdateSkeleton(uint32_t nFlags) override;
    // The fire's frame (other kinds do nothing): lit level, flicker, light, visibility.
    void Update() override;
    // View 0 only, without animation.
    uint32_t UpdateAnimation() override { return 1; }
    // 470 (fuel only): the two tap points from the mesh's first two nodes. Answers false.
    bool HandleMessage(const SWorldEvent* pEvent) override;
    // Events 141/142, 181/186 (answered on the host or offline), 215/216; short payloads are dropped.
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    void SetLit(bool bLit);
    void DrawFlames();

    // 100000 + kind of the first registered source in the world covering the point (a fuel source by either
    // tap point); 100006 and null when none.
    static int32_t FindAt(const float* pPoint3, CFireWaterGenerator** ppOut);
    static bool IsFireOut(const CFireWaterGenerator* pSource);
    // Every frame: rain puts the registered fires out, after 4 s of rain at intensity 1.
    static void UpdateRain();
    static int32_t GetSourceCount();

    int32_t GetKind() const { return m_nKind; }
    float GetLitTarget() const { return m_fLitTarget; }
    float GetLitLevel() const { return m_fLitLevel; }
    float GetRainCountdown() const { return m_fRainCountdown; }
    float GetIntensity() const { return m_fIntensity; }
    float GetVisibleLevel() const { return m_fVisibleLevel; }
    bool HasLight() const { return m_pLight != nullptr; }
    const float* GetSourcePoint(int32_t n) const { return n == 0 ? m_vSource : m_vSource2; }
    void SetToggleTimer(float fSeconds) { m_fToggleTimer = fSeconds; }

protected:
    // The network instance of the world instance a request's requester id names (its low 24 bits); null,
    // logged, when there is none.
    const CNetworkInstance* FindRequester(int32_t nRequester, int32_t nEventId) const;

    int32_t m_nKind;
    float m_fIntensity = 0.0f;
    float m_fFlickerFrom = 0.0f;
    float m_fFlickerTo = 1.0f;
    float m_fFlickerPeriod = 0.0f;
    float m_fFlickerTime = 0.0f;
    float m_fLitTarget = 0.0f;
    float m_fLitLevel = 0.0f;
    float m_fToggleTimer = 1e7f;
    float m_fReach;
    float m_fVisibleLevel = 0.0f;
    float m_vSource[3] = {0.0f, 0.0f, 0.0f};
    float m_vSource2[3] = {0.0f, 0.0f, 0.0f};
    float m_fRainCountdown = 1.0f;
    void* m_pLight = nullptr;
    void* m_pFlameEmitter = nullptr; // the effects', made at the first emission
    void (*m_pfnFreeFlameEmitter)(void*) = nullptr; // what frees it, kept from when it was made
    bool m_bRegistered = false;
};

// A well's network visibility: the level the host announced and the level shown, easing toward it.
class CWaterDynamicGeneratorVisibleInterface : public CInstance_Game_VisibleInterface
{
public:
    static constexpr float kEaseSpeed = 0.25f; // units per second
    static constexpr float kEmptyProgress = 0.6f;

    explicit CWaterDynamicGeneratorVisibleInterface(CInstance_Game* pInstance)
        : CInstance_Game_VisibleInterface(pInstance), m_pWell(pInstance)
    {
    }
    const char* GetClassName() const override { return "CWaterDynamicGeneratorVisibleInterface"; }
    // 183 from the host: level (int8) and jump (int8).
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;
    // Eases the shown level and poses the well's animation to it.
    void OnFrame() override;

    float GetTargetLevel() const { return m_fTarget; }
    float GetShownLevel() const { return m_fShown; }

private:
    CInstance_Game* m_pWell;
    float m_fTarget = 3.0f;
    float m_fShown = 3.0f;
};

class CWaterDynamicGenerator : public CFireWaterGenerator
{
public:
    static constexpr uint32_t kSubtype = 52;
    static constexpr float kFull = 3.0f;
    static constexpr const char* kMeshPath = "ObjetCommun/Objects/Props/EauPuit/Compiled/EauPuit.cmh";
    static constexpr const char* kAnimationPath = "ObjetCommun/Objects/Props/EauPuit/Compiled/mocapEauPuit.big";

    CWaterDynamicGenerator();
    ~CWaterDynamicGenerator() override;
    const char* GetClassName() const override { return "CWaterDynamicGenerator"; }

    // The source's reset as a full well with its mesh and animation; announces its level at once.
    void Reset() override;
    // 181 served from the water held, by whole units (host or offline); the rest as a source.
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    // On the host or offline: event 183 with the level (truncated) and the jump flag.
    void BroadcastLevel(bool bJump);
    float GetWaterLevel() const { return m_fWater; }

    // Every well's level moves by the delta within 0..3; a change of whole units is announced.
    static void ChangeAllLevels(float fDelta);

private:
    float m_fWater = kFull;
    CWaterDynamicGenerator* m_pNext = nullptr;
};

// A fishing area; the level keeps a list of them.
class CFishZone : public CInstance_Game
{
public:
    ~CFishZone() override;
    const char* GetClassName() const override { return "CFishZone"; }
    // Base reset, then joins the list.
    void Reset() override;
    static int32_t GetCount();

private:
    CFishZone* m_pNext = nullptr;
    bool m_bListed = false;
};
