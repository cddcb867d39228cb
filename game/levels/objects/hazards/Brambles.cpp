/*
 * Runs the level's bramble patches: they shed bits when a character touches them, catch fire from
 * burning items nearby, and disappear once burnt out. Reset puts a patch on a list shared by all
 * of them and registers it with the world, whose active instances are stepped each frame through
 * Update. A patch goes one way, from standing to burning to burnt away, until Reset. Bursts,
 * flames, ash and smoke go through a shared table of callbacks, where each entry may be null.
 */
#include "game/levels/objects/hazards/Brambles.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "platform/process/CallTrace.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/objects/LevelLists.h"

#include <algorithm>

namespace
{
CRonces* s_pFirst = nullptr; // the level's patches, newest first; main thread
SBrambleEffects s_Effects;   // main thread

float Uniform(float a, float b)
{
    return a + RandomFloat() * (b - a);
}
} // namespace

const SBrambleEffects& GetBrambleEffects()
{
    return s_Effects;
}

void SetBrambleEffects(const SBrambleEffects& effects)
{
    s_Effects = effects;
}

CRonces::~CRonces()
{
    // A patch that stayed on the list after its end would leave ShowAll and GetCount walking
    // through freed memory.
    if (m_bListed)
        levellists::Unlink(s_pFirst, this, &CRonces::m_pNext);
}

void CRonces::Reset()
{
    CInstance_Game::Reset();
    levellists::Join(s_pFirst, this, &CRonces::m_pNext, &m_bListed);
    // Clears the low eleven bits and writes the kind from bit 0 and the subtype from bit 5, so a
    // subtype of 3 adds 96; the bits above stay.
    m_nTypeWord = (m_nTypeWord & ~0x7FFu) | kGameKind | (kSubtype << 5);
    m_bTwoViewOnly = false;
    m_eState = e_Standing;
    m_nHealth = kHealth;
    m_fHitTimer = 0.0f;
    m_fBurnTime = 0.0f;
    m_fBurnStepTimer = 0.0f;
    // Stepped each frame with the world's active instances.
    if (g_pKelvarWorld && m_nId >= 0 && g_pKelvarWorld->GetInstance(m_nId & INSTANCE_SLOT_MASK) == this)
        g_pKelvarWorld->AddActiveInstance(this);
}

void CRonces::StopAnimation()
{
    CInstance_Game::StopAnimation();
    m_nFlags |= kHiddenFlag;
}

bool CRonces::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kMsgHide)
        return CInstance_Game::HandleMessage(pEvent);
    if (CMorvaInstance* pEngine = GetEngineInstance())
    {
        // Only the engine instance is hidden here; the patch's own flag is left alone.
        pEngine->m_nFlags |= kHiddenFlag;
        InitInstanceDrawCallbacks(GetEngineHandle() & INSTANCE_SLOT_MASK, pEngine->m_nMesh);
    }
    return false;
}

void CRonces::Update()
{
    if (IsHidden() || m_eState == e_BurntAway)
        return;
    const float dt = GetGameFrameTime();
    // Fire goes before touch: a burning patch takes no hits, and one that catches fire now skips
    // the character test.
    if (m_eState == e_Burning)
    {
        Burn(dt);
        return;
    }
    const float p[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    if (const CWorldItemManager* pItems = CWorldItemManager::Get(); pItems && pItems->IsBurningItemNear(p, kCatchRadius))
    {
        SetOnFire();
        return;
    }
    // One timer serves the whole patch, so it takes one hit per period however many characters
    // stand in it.
    m_fHitTimer = std::max(0.0f, m_fHitTimer - dt);
    if (m_fHitTimer <= 0.0f && IsCharacterInside())
    {
        Hit();
        m_fHitTimer = kHitPeriod;
    }
}

bool CRonces::IsCharacterInside() const
{
    for (CCharacterMessage* pCharacter : CCharacterMessage::GetRegistry())
    {
        if (!pCharacter || pCharacter->IsOutOfPlay())
            continue;
        float c[3];
        pCharacter->GetPosition(c);
        const float dx = c[0] - m_vPosition.x, dz = c[2] - m_vPosition.z, dy = c[1] - m_vPosition.y;
        const float fReach = kTouchRadius + pCharacter->GetRadius();
        // The touch zone is an upright cylinder, with the character's radius added sideways only:
        // a touch radius of 50 and a character of 30 meet at 80.
        if (dx * dx + dz * dz <= fReach * fReach && dy >= -kTouchHeight && dy <= kTouchHeight)
            return true;
    }
    return false;
}

void CRonces::Hit()
{
    if (m_eState != e_Standing)
        return;
    m_nHealth = std::max(0, m_nHealth - 1);
    // Uses the health from before this hit, so the bursts move down: going from 3 to 2 bursts at
    // three steps, the next at two. At zero health they stay at one step.
    const float p[3] = {m_vPosition.x, m_vPosition.y + float(m_nHealth + 1) * kBitsStep, m_vPosition.z};
    if (s_Effects.pfnHitBurst)
        s_Effects.pfnHitBurst(p);
}

void CRonces::SetOnFire()
{
    if (m_eState != e_Standing)
        return;
    TraceCall("CRonces::SetOnFire");
    LogPrintf("Brambles %d catch fire at %.0f %.0f %.0f\n", int32_t(m_nId), double(m_vPosition.x),
              double(m_vPosition.y), double(m_vPosition.z));
    m_eState = e_Burning;
    m_fBurnTime = 0.0f;
    m_fBurnStepTimer = kBurnStep;
    for (int32_t k = 0; k < kFlamePoints; ++k)
    {
        // Higher flames burn for less time, and those that would be too brief are left out.
        const float fDuration = kBurnTime - kFlameDurationStep * float(k);
        if (fDuration <= kFlameMinDuration)
            continue;
        const float p[3] = {m_vPosition.x + Uniform(-kFlameJitter, kFlameJitter),
                            m_vPosition.y + kFlameSpacing * float(k),
                            m_vPosition.z + Uniform(-kFlameJitter, kFlameJitter)};
        const float fScale = Uniform(0.7f, 1.3f);
        const float fDelay = Uniform(0.0f, 1.0f);
        if (s_Effects.pfnFlames)
            s_Effects.pfnFlames(p, fScale, fDuration, kFlameFade, fDelay);
    }
}

void CRonces::Burn(float dt)
{
    m_fBurnTime += dt;
    m_fBurnStepTimer -= dt;
    // A long frame makes up for missed steps: with a step of 0.2 and the timer at 0.2, a frame of
    // 0.5 runs the loop twice and leaves 0.1.
    while (m_fBurnStepTimer <= 0.0f && m_fBurnTime < kBurnTime)
    {
        m_fBurnStepTimer += kBurnStep;
        // Full strength until kFullSmokeTime, then a straight fall to zero at kBurnTime; halfway
        // between the two it is 0.5.
        const float fStrength =
            m_fBurnTime <= kFullSmokeTime
                ? 1.0f
                : std::max(0.0f, 1.0f - (m_fBurnTime - kFullSmokeTime) / (kBurnTime - kFullSmokeTime));
        const float base[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
        const float above[3] = {m_vPosition.x, m_vPosition.y + kFlameSpacing, m_vPosition.z};
        for (int32_t i = 0; i < 3 && s_Effects.pfnAsh; ++i)
            s_Effects.pfnAsh(above);
        if (s_Effects.pfnSmoke)
            s_Effects.pfnSmoke(base, fStrength);
    }
    if (m_fBurnTime < kBurnTime)
        return;
    // Burnt away: nothing of the patch is shown any more.
    m_eState = e_BurntAway;
    m_nFlags |= kHiddenFlag;
    if (CMorvaInstance* pEngine = GetEngineInstance())
        pEngine->m_nFlags |= kHiddenFlag;
    LogPrintf("Brambles %d burnt away\n", int32_t(m_nId));
}

void CRonces::ShowAll()
{
    TraceCall("CRonces::ShowAll");
    for (CRonces* p = s_pFirst; p; p = p->m_pNext)
    {
        // Both flags are lowered because they can be raised separately: the hide message sets the
        // engine instance's, StopAnimation the patch's own.
        p->m_nFlags &= ~kHiddenFlag;
        if (CMorvaInstance* pEngine = p->GetEngineInstance())
            pEngine->m_nFlags &= ~kHiddenFlag;
    }
}

CRonces* CRonces::GetFirst()
{
    return s_pFirst;
}

int32_t CRonces::GetCount()
{
    return levellists::Count(s_pFirst, &CRonces::m_pNext);
}
