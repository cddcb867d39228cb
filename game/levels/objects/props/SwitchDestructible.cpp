/*
 * Drives level props that notify a script when they break, and the gas container that adds effects
 * and a push blast on top. A container's break runs its own Explode, which calls the switch
 * class's version, which posts to the script before the physic explosion. m_nExploded joins hits
 * to the break: a surviving hit hands its address to a jet, and Explode sets it to 1 to end those
 * jets. All containers share one set of callbacks, and each callback is tested before its call.
 */
#include "game/levels/objects/props/SwitchDestructible.h"

#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/media/script/ScriptPostMessage.h"
#include "engine/scene/world/WorldEvent.h"

#include <cmath>

namespace
{
SGasEffects s_GasEffects; // main thread
}

void SetGasEffects(const SGasEffects& effects)
{
    s_GasEffects = effects;
}

// ---- CSwitchDestructible ----

void CSwitchDestructible::Reset()
{
    CPhysicInstance::Reset();
    // Replaces the low 11 bits and keeps the rest: kind 11 plus 59 << 5 (1888) gives 1899.
    m_nTypeWord = (m_nTypeWord & ~0x7FFu) | kGameKind | (kSubtype << 5);
    m_nSwitchObject = -1;
    StopAnimation();
    SWorldEvent blastDamage;
    blastDamage.m_nId = e_MsgBlastDamage;
    blastDamage.m_nArgCount = 1;
    CPhysicInstance::HandleMessage(&blastDamage);
}

void CSwitchDestructible::Explode(float fStrength, const float* pPoint3, float fValue)
{
    if (m_nSwitchObject != -1)
        ScriptPostMessage(m_nSwitchObject, 1); // script message 100: the switch
    CPhysicInstance::Explode(fStrength, pPoint3, fValue);
}

void CSwitchDestructible::SetSwitch(int32_t nScriptObject, float fLife)
{
    m_nSwitchObject = nScriptObject;
    if (fLife > 0.0f)
        SetLife(fLife);
}

// ---- CGazContainer ----

void CGazContainer::Reset()
{
    CSwitchDestructible::Reset();
    // At life 0, TakeBlastDamage returns before starting a jet.
    SetLife(0.0f);
    m_nExploded = 0;
}

void CGazContainer::CopyPosition(float* pOut3) const
{
    pOut3[0] = m_vPosition.x;
    pOut3[1] = m_vPosition.y + kRaisedPosition;
    pOut3[2] = m_vPosition.z;
}

void CGazContainer::TakeBlastDamage(const SPhysicBlast& blast)
{
    CPhysicInstance::TakeBlastDamage(blast);
    if (IsBroken() || !(GetLife() > 0.0f))
        return;
    // Horizontal direction only: a blast 30 away in x and 40 in z has length 50 and gives (0.6, 0,
    // 0.8). A blast straight above or below leaves it zero, because the length test avoids a
    // division by zero.
    float dir[3] = {blast.m_vCentre[0] - m_vPosition.x, 0.0f, blast.m_vCentre[2] - m_vPosition.z};
    const float fLength = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
    if (fLength > 0.0f)
    {
        dir[0] /= fLength;
        dir[2] /= fLength;
    }
    // The jet keeps reading this member, so the container must outlive it.
    if (s_GasEffects.pfnGasJet)
        s_GasEffects.pfnGasJet(blast.m_vCentre, dir, &m_nExploded);
}

void CGazContainer::Explode(float fStrength, const float* /*pPoint3*/, float fValue)
{
    const float below[3] = {0.0f, -kExplosionHeight, 0.0f};
    CSwitchDestructible::Explode(fStrength, below, fValue);
    m_nExploded = 1;
    const float raised[3] = {m_vPosition.x, m_vPosition.y + kExplosionHeight, m_vPosition.z};
    if (s_GasEffects.pfnExplosion)
        s_GasEffects.pfnExplosion(raised);
    // Odd bodies only: a set of 5 gets both effects on bodies 1 and 3.
    if (MorvaEngine::CPhysicsMeshData* pSet = GetBodySet(); pSet && s_GasEffects.pfnBodyParticles)
        for (int32_t b = 1; b < pSet->GetBodyCount(); b += 2)
        {
            s_GasEffects.pfnBodyParticles(pSet, b, 0);
            s_GasEffects.pfnBodyParticles(pSet, b, 1);
        }
    SPhysicBlast blast;
    blast.m_vCentre[0] = m_vPosition.x;
    blast.m_vCentre[1] = m_vPosition.y;
    blast.m_vCentre[2] = m_vPosition.z;
    blast.m_fStrength = kBlastStrength;
    blast.m_fDamage = 0.0f;
    blast.m_nValue = -1;
    blast.m_vFlashColour[0] = 1.0f;
    blast.m_vFlashColour[1] = 0.0f;
    blast.m_vFlashColour[2] = 0.0f;
    blast.m_fFlashIntensity = 0.5f;
    BlastPhysicInstances(blast, kBlastRadius);
}

void CGazContainer::SetSwitch(int32_t nScriptObject, float /*fLife*/)
{
    m_nSwitchObject = nScriptObject;
    SetLife(GetLife());
}
