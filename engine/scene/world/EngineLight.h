#pragma once
// Engine lights: what the renderer's lights manager, the shadow frusta and the light volumes read to light
// the scene. CMorvaBaseLight is the plain light; CMorvaInstanceLight is also a world instance so that it can
// be linked into the world. Lights are owned by the engine's object list (ObjectListAdd); their index there
// is their engine light id. Main thread writes them; the rendering thread reads the copies the lights
// manager makes at the frame hand-off.
#include <cstdint>
#include <cstring>

#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/scene/instance/KelvarInstance.h"

namespace MorvaEngine
{
// Light kinds (GetKind).
enum ELightKind : int32_t
{
    e_LightAmbientPoint = 0,  // a negative intensity darkens
    e_LightDiffusePoint = 1,
    e_LightSpecularPoint = 2,
    e_LightPointShadow = 3,   // point light with optional shadow (the effect lights)
    e_LightDirectional = 4,   // the lights manager's main lights
    e_LightSpotSphere = 5,    // spot drawn as a sphere volume
    e_LightSpotCone = 6,      // spot drawn as a cone volume
};

class IBaseSpotLight
{
public:
    virtual float GetSpotParameter() const = 0;
    virtual float GetConeAngle() const = 0;
    virtual void GetUpVector(float* pOut4) const = 0;
    virtual int32_t GetProjectedTexture() const = 0;

protected:
    ~IBaseSpotLight() = default;
};

class IBaseDirLight
{
public:
    virtual void GetDirection(float* pOut4) const = 0;

protected:
    ~IBaseDirLight() = default;
};

// The list owns its lights through this base (its destructor is virtual).
class IBaseLightInfo : public ILightInfoObject
{
public:
    virtual void GetPosition(float* pOut4) const = 0;
    virtual float GetRange() const = 0;
    virtual float GetIntensity() const = 0;
    virtual float GetVolumeParameter() const = 0;
    virtual int32_t GetKind() const = 0;
    virtual void GetColor(float* pOut4) const = 0;
};
} // namespace MorvaEngine

class CMorvaBaseLight : public MorvaEngine::IBaseLightInfo,
                        public MorvaEngine::IBaseSpotLight,
                        public MorvaEngine::IBaseDirLight
{
public:
    CMorvaBaseLight() = default;
    ~CMorvaBaseLight() override = default;

    // The readers are final: calls through a CMorvaBaseLight need no virtual dispatch.
    void GetPosition(float* pOut4) const final { std::memcpy(pOut4, m_aPosition, sizeof(m_aPosition)); }
    float GetRange() const final { return m_fRange; }
    float GetIntensity() const final { return m_fIntensity; }
    float GetVolumeParameter() const final { return m_fVolumeParameter; }
    int32_t GetKind() const final { return m_nKind; }
    void GetColor(float* pOut4) const final { std::memcpy(pOut4, m_aColour, sizeof(m_aColour)); }
    void GetDirection(float* pOut4) const final { std::memcpy(pOut4, m_aDirection, sizeof(m_aDirection)); }
    float GetSpotParameter() const final { return m_fSpotParameter; }
    float GetConeAngle() const final { return m_fConeAngle; }
    void GetUpVector(float* pOut4) const final { std::memcpy(pOut4, m_aUpVector, sizeof(m_aUpVector)); }
    int32_t GetProjectedTexture() const final { return m_nProjectedTexture; }

    virtual void SetPosition(const float* pPosition4);
    // Sets the intensity, or the intensity restored by SwitchOn while the light is switched off.
    virtual void SetIntensity(float fIntensity) final
    {
        if (m_bSwitchedOff)
            m_fSavedIntensity = fIntensity;
        else
            m_fIntensity = fIntensity;
    }
    // Both act whatever the current state: a second SwitchOff saves an intensity of 0.
    virtual void SwitchOff();
    virtual void SwitchOn();

    bool IsSwitchedOff() const { return m_bSwitchedOff; }

    // Creators set these; direction, colour, range, cone and volume parameters have no setter operation.
    int32_t m_nId = -1;
    int32_t m_nKind = 0;                          // ELightKind, 0..6
    float m_aDirection[4] = {};
    float m_aColour[4] = {};                      // red, green, blue, fourth component
    float m_fRange = 0;                           // world units
    float m_fVolumeParameter = 0;
    float m_fConeAngle = 0;                       // radians
    float m_fSpotParameter = 0;
    float m_aUpVector[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    int32_t m_nProjectedTexture = -1;             // texture handle, -1 none
    float m_aPosition[4] = {};
    float m_fIntensity = 0;
    float m_fSavedIntensity = 0;
    bool m_bSwitchedOff = false;
};

// A light that is also a world instance: SetPosition moves the instance too.
class CMorvaInstanceLight : public CMorvaBaseLight, public CKelvarInstance
{
public:
    CMorvaInstanceLight() { m_nFlags = e_InstanceKind_Light; }
    ~CMorvaInstanceLight() override = default;

    void SetPosition(const float* pPosition4) override;
};
