#pragma once
// CSwitchDestructible: a physic prop that posts a script switch (script message 100 with value 1) to its
// script object when it breaks, and takes blast damage. CGazContainer: a gas tank built on it whose life
// the level script gives; each blast that leaves it standing starts one more gas jet toward the blast, and
// when it breaks it explodes (effects, and a blast that pushes the props within 500), stopping every jet.
// A container never comes back within a level. Main thread.
#include <cstdint>

#include "game/levels/objects/props/PhysicInstance.h"

// What the effects do for gas containers; the shell installs them (without them: no visual effect).
struct SGasEffects
{
    // A jet from the point along the direction, running while *pStop stays 0.
    void (*pfnGasJet)(const float* pPoint3, const float* pDirection3, const int32_t* pStop) = nullptr;
    // The explosion at a point.
    void (*pfnExplosion)(const float* pPoint3) = nullptr;
    // Particle effect n (0 or 1) attached to a body of the set.
    void (*pfnBodyParticles)(MorvaEngine::CPhysicsMeshData* pSet, int32_t nBody, int32_t nEffect) = nullptr;
};
void SetGasEffects(const SGasEffects& effects);

class CSwitchDestructible : public CPhysicInstance
{
public:
    static constexpr uint32_t kSubtype = 59;

    const char* GetClassName() const override { return "CSwitchDestructible"; }
    // The physic reset, kind 11 subtype 59, no script object, stopped, blast damage on.
    void Reset() override;
    // The switch (when a script object is set), then the physic explosion.
    void Explode(float fStrength, const float* pPoint3, float fValue) override;
    // The script object to switch; a life above 0 becomes the maximum and current life.
    virtual void SetSwitch(int32_t nScriptObject, float fLife);

    int32_t GetSwitchObject() const { return m_nSwitchObject; }

protected:
    int32_t m_nSwitchObject = -1;
};

class CGazContainer : public CSwitchDestructible
{
public:
    static constexpr float kRaisedPosition = 200.0f;
    static constexpr float kExplosionHeight = 150.0f;
    static constexpr float kBlastStrength = 500.0f;
    static constexpr float kBlastRadius = 500.0f;

    const char* GetClassName() const override { return "CGazContainer"; }
    // The switch destructible's reset with life 0 (engine message 476 gives it); not exploded.
    void Reset() override;
    void CopyPosition(float* pOut3) const override;
    // The physic damage; a container still alive leaks a gas jet toward the blast.
    void TakeBlastDamage(const SPhysicBlast& blast) override;
    // The switch destructible's explosion from below, the effects and a blast pushing the props around.
    void Explode(float fStrength, const float* pPoint3, float fValue) override;
    // Stores the script object; the current life stays as it is.
    void SetSwitch(int32_t nScriptObject, float fLife) override;

    bool HasExploded() const { return m_nExploded != 0; }

private:
    int32_t m_nExploded = 0; // the jets run while it is 0
};
