/*
 * Runs an acid or glue puddle on the ground: it hurts the characters standing in it, draws its
 * decal and plays its sounds until its time runs out. A start message fills the gameplay half's
 * data, and on activation the simulating peer sends that data to the others and gives it to its
 * own draw half. That peer alone counts the time, queues the hits, announces the fade and asks for
 * the recycling. The draw half shows nothing until data has reached it. Two file-level times,
 * shared by all puddles, space out the splat and bubbling sounds.
 */
#include "game/camp/thrown/GroundPuddle.h"
#include "game/fx/blasts/FxBleeding.h"
#include "game/fx/pools/FxDecal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Finite.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameSounds.h"
#include "game/levels/level/LevelEffects.h"

namespace
{
// Far enough back that a sound can play even when the engine clock reads 0: the last one then
// counts as 100 s old.
constexpr float kPuddleLongAgo = -100.0f;
float s_fLastSplat = kPuddleLongAgo;   // engine-clock time of the last splat of any puddle (main thread)
float s_fLastAmbient = kPuddleLongAgo; // the same for the bubbling sounds

void PuddlePlayAt(int32_t nSound, const float* pPosition3)
{
    PlaySound3D(nSound, nullptr, 1.0f, 1.0f, pPosition3, CGameComponent_GroundPuddle::kSoundMinDistance,
                CGameComponent_GroundPuddle::kSoundAttenuation);
}
} // namespace

bool SPuddleData::IsFinite() const
{
    // Covers each float of the record, since one NaN from the network would spread into the timer,
    // the hit test or the drawing. The type byte needs no check.
    return std::isfinite(fEndTime) && std::isfinite(fStoppingPower) && std::isfinite(fPlayerDamage) &&
           std::isfinite(fDamage) && AllFinite3(afNormal) && AllFinite3(afPosition);
}

// The base is built first and receives both halves, so the reference members can then be bound
// through its getters. The static casts hold because exactly these two classes were passed in.
CGameComponent_GroundPuddle::CGameComponent_GroundPuddle()
    : CGameComponent(e_ComponentKind_Generic, new CGameplayClass, new CDrawClass),
      m_Gameplay(*static_cast<CGameplayClass*>(GetGameplay())), m_Draw(*static_cast<CDrawClass*>(GetDraw()))
{
}

// Gives the first puddle component found, or null for a null entity or one without such a
// component.
CGameComponent_GroundPuddle* CGameComponent_GroundPuddle::Of(CGameEntity* pEntity)
{
    if (!pEntity)
        return nullptr;
    for (int32_t i = 0; i < pEntity->GetComponentCount(); ++i)
        if (auto* pPuddle = dynamic_cast<CGameComponent_GroundPuddle*>(pEntity->GetComponent(i)))
            return pPuddle;
    return nullptr;
}

void CGameComponent_GroundPuddle::Start(CGameEntity* pPuddle, const SPuddleStart& start)
{
    // The message takes a mutable pointer, so a copy is sent and the caller's const start stays
    // untouched. A null puddle is ignored.
    SPuddleStart copy = start;
    if (pPuddle)
        pPuddle->SendGameplayMessage(kMessageStart, &copy, int32_t(sizeof(copy)));
}

uint8_t CGameComponent_GroundPuddle::GreyLevel(float fNightFactor)
{
    // Clamping keeps the result within a byte whatever the factor. Factor 0 gives 127, factor 1
    // gives 63 (63.5 cut down), so a puddle at full night is half as bright.
    const float f = std::clamp(fNightFactor, 0.0f, 1.0f);
    return uint8_t(((1.0f - f) * 0.5f + 0.5f) * 127.0f);
}

// Needed when the engine clock starts over. With a last splat at 500 and a clock back at 0, the
// difference is -500, below the gap, and splats would stay silent until the clock had caught up.
void CGameComponent_GroundPuddle::ResetSharedSoundTimes()
{
    s_fLastSplat = kPuddleLongAgo;
    s_fLastAmbient = kPuddleLongAgo;
}

// ---------------------------------------------------------------------------------------------------------
// Gameplay half: the damage and the end, where the puddle is simulated

void CGameComponent_GroundPuddle::CGameplayClass::Reset()
{
    m_Data = SPuddleData{};
    // The end time starts as the current clock, because the start message adds the lifetime to it
    // rather than setting it. A start is therefore expected right after a reset.
    m_Data.fEndTime = GetEngineClockTime();
    m_fTimeLeft = 0.0f;
    m_HitList.Reset();
}

void CGameComponent_GroundPuddle::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                                bool* pContinue)
{
    if (nId != kMessageStart)
        return CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    SPuddleStart start;
    if (!pPayload || nLength != int32_t(sizeof(start)))
    {
        LogPrintf("GroundPuddle: a start of %d bytes is refused\n", nLength);
        return;
    }
    // Copied into a local, so the payload needs no particular alignment. All checks come before
    // m_Data is written, so a refused start leaves the data as it was.
    std::memcpy(&start, pPayload, sizeof(start));
    if (!AllFinite3(start.afPosition) || !AllFinite3(start.afNormal) || !std::isfinite(start.fLifetime) ||
        !std::isfinite(start.fDamage) || !std::isfinite(start.fPlayerDamage) || !std::isfinite(start.fStoppingPower))
    {
        LogPrintf("GroundPuddle: a start with a non-finite value is refused\n");
        return;
    }
    std::memcpy(m_Data.afPosition, start.afPosition, sizeof(m_Data.afPosition));
    std::memcpy(m_Data.afNormal, start.afNormal, sizeof(m_Data.afNormal));
    m_Data.fDamage = start.fDamage;
    m_Data.fPlayerDamage = start.fPlayerDamage;
    m_Data.fStoppingPower = start.fStoppingPower;
    m_Data.nType = uint8_t(start.nType);
    // Time left is a countdown for this peer, while the end time is a point on the engine clock
    // that can be sent to others. Both include the trailing seconds, in which the puddle is still
    // there but no longer hurts.
    m_fTimeLeft = start.fLifetime + kTrailingSeconds;
    m_Data.fEndTime += start.fLifetime + kTrailingSeconds;
    if (auto* pPuddle = dynamic_cast<CGameEntity_GroundPuddle*>(GetEntity()))
        pPuddle->SetPuddlePosition(m_Data.afPosition);
}

void CGameComponent_GroundPuddle::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                      int32_t nLength)
{
    CGameEntity* pEntity = GetEntity();
    if (nEventId == e_EntityEvent_Activation)
    {
        // The simulating peer tells every peer what it shows; its own draw half takes it here.
        if (!pEntity || !pEntity->IsSimulatedHere())
            return;
        // Sends m_Data as it stands, so the start message has to be handled before the activation
        // event, or the peers would be told of an empty puddle.
        NetworkRecord::COutgoing out(m_Data);
        CGameEntity::SendNetworkEvent(pEntity->GetNetworkId(), kEventData, out.List(), false, false);
        if (CGameComponent_GroundPuddle* pComponent = Of(pEntity))
            pComponent->m_Draw.Apply(m_Data);
        return;
    }
    if (nEventId != kEventData)
        return;
    SPuddleData data;
    if (!NetworkRecord::ReadExact(pData, nLength, data, SPuddleData::kName))
        return;
    if (!data.IsFinite())
    {
        LogPrintf("GroundPuddle: event %d with a non-finite value dropped\n", int32_t(nEventId));
        return;
    }
    // The simulating peer holds the original data and a running countdown; taking the event would
    // overwrite both.
    if (pEntity && pEntity->IsSimulatedHere())
        return; // the data this peer sent
    m_Data = data;
    OnNetworkDataReceived();
}

void CGameComponent_GroundPuddle::CGameplayClass::OnNetworkDataReceived()
{
    // Turns the absolute end time back into a countdown: an end at 130 received at clock 125
    // leaves 5 s, however long the event travelled.
    m_fTimeLeft = m_Data.fEndTime - GetEngineClockTime();
}

void CGameComponent_GroundPuddle::CGameplayClass::Update()
{
    CGameEntity* pEntity = GetEntity();
    if (!pEntity || !pEntity->IsSimulatedHere())
        return;
    const float fBefore = m_fTimeLeft;
    m_fTimeLeft -= GetGameFrameTime();
    if (m_fTimeLeft <= 0.0f)
    {
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            pManager->RequestRecycle(pEntity->GetNetworkId());
        return;
    }
    // True only in the frame that crosses the fade threshold, so the event goes out once. The
    // value before the subtraction is kept for this test.
    if (fBefore > kFadeSeconds && m_fTimeLeft <= kFadeSeconds)
    {
        CGameEntity::SendNetworkEvent(pEntity->GetNetworkId(), kEventFade, nullptr, false, false);
        if (CGameComponent_GroundPuddle* pComponent = Of(pEntity))
            pComponent->m_Draw.m_bFading = 1;
    }
    // The countdown began at lifetime plus trailing seconds, so the damage lasts for about the
    // lifetime itself.
    if (m_fTimeLeft >= kTrailingSeconds)
        HurtCharacters();
}

void CGameComponent_GroundPuddle::CGameplayClass::HurtCharacters()
{
    // Has to come before the loop: a character whose tick has run out must leave the list before
    // it can be hit again.
    m_HitList.Expire();
    const SVec3 centre(m_Data.afPosition[0], m_Data.afPosition[1], m_Data.afPosition[2]);
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        CGameEntity* pTarget = pCharacter ? pCharacter->AsEntity() : nullptr;
        if (!pTarget || m_HitList.Find(int16_t(pTarget->GetNetworkId())))
            continue;
        float c[3];
        pCharacter->GetPosition(c);
        const SVec3 base(c[0], c[1], c[2]);
        // Start and end of the sweep are the same point, which makes this a test of a resting
        // sphere against the character's capsule.
        if (!SweptSphereCapsuleTest(centre, centre, kHitRadius, base, pCharacter->GetRadius(), pCharacter->GetHeight()))
            continue;
        HitInfo hit;
        hit.m_nAttackerId = -1;
        hit.m_nHitKind = m_Data.nType == kTypeGlue ? kHitKindGlue : kHitKindAcid;
        const bool bPlayer = pTarget->GetEntityType() == kEntityTypePlayer;
        // The damage values are rates per second, so each hit carries one tick's worth. A player
        // takes the player rate unless it is -1 or lower, which means the general rate applies to
        // players too.
        hit.m_fDamage = kTickSeconds * (bPlayer && m_Data.fPlayerDamage > -1.0f ? m_Data.fPlayerDamage : m_Data.fDamage);
        std::memcpy(hit.m_vImpactPoint, m_Data.afPosition, sizeof(hit.m_vImpactPoint));
        const float dx = c[0] - m_Data.afPosition[0], dz = c[2] - m_Data.afPosition[2];
        const float fLength = std::sqrt(dx * dx + dz * dz);
        // A flat unit vector from the puddle to the character: an offset of 3 and 4 gives 0.6 and
        // 0.8. A character exactly at the centre gets no push, which avoids dividing by zero.
        hit.m_vImpulse[0] = fLength > 0.0f ? dx / fLength : 0.0f;
        hit.m_vImpulse[1] = 0.0f;
        hit.m_vImpulse[2] = fLength > 0.0f ? dz / fLength : 0.0f;
        hit.m_nHitId = kHitId;
        hit.m_fStoppingPower = 1.0f;
        // Push hands back a slot to fill, or null, in which case nothing is queued. Without a
        // queue the hit is sent directly.
        if (CHitEventQueue* pQueue = CHitEventQueue::Get())
        {
            if (HitInfo* pQueued = pQueue->Push(GetEntity(), pTarget))
                *pQueued = hit;
        }
        else
            SendHitNow(pTarget, hit);
        // Keeps this character out of the loop for one tick. Each character has its own entry, so
        // ticks run from the moment of each hit, not in step for everyone.
        m_HitList.Add(int16_t(pTarget->GetNetworkId()), kTickSeconds);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Draw half: the decal and the sounds, on every peer

CGameComponent_GroundPuddle::CDrawClass::CDrawClass()
{
    StartPuddleSmokeTimer(&m_fBubbleTimer);
}

void CGameComponent_GroundPuddle::CDrawClass::Reset()
{
    m_bStarted = 0;
    m_bSplatPending = 1;
    m_bSplatPlayed = 0;
    // Provisional, as the type is not known yet; Apply picks again from the right set of four
    // textures.
    m_nTexture = kAcidTexture + RandomInt(4);
    m_fAngle = 6.28f * RandomFloat();
    // A random value of 0.5 gives a size of 75.
    m_fSize = 40.0f + 70.0f * RandomFloat();
    m_fFadeTime = kFadeSeconds;
    m_bBubbles = RandomInt(3) == 0 ? 1 : 0;
    StartPuddleSmokeTimer(&m_fBubbleTimer); // the first puff 0.1 s after it begins
    m_bFading = 0;
    m_fAmbientTimer = 0.5f + RandomFloat();
}

void CGameComponent_GroundPuddle::CDrawClass::Deactivate()
{
    // The time is shared, so clearing it lets the next puddle whose timer runs out bubble without
    // waiting for the gap.
    s_fLastAmbient = kPuddleLongAgo;
}

void CGameComponent_GroundPuddle::CDrawClass::Apply(const SPuddleData& data)
{
    std::memcpy(m_afPosition, data.afPosition, sizeof(m_afPosition));
    std::memcpy(m_afNormal, data.afNormal, sizeof(m_afNormal));
    m_nType = data.nType;
    if (auto* pPuddle = dynamic_cast<CGameEntity_GroundPuddle*>(GetEntity()))
        pPuddle->SetPuddlePosition(m_afPosition);
    // Position, normal and type follow each record, but the look is chosen only once. Repeated
    // data must not draw a new random texture for a puddle already on screen.
    if (m_bStarted)
        return;
    m_nTexture = (m_nType == kTypeGlue ? kGlueTexture : kAcidTexture) + RandomInt(4);
    if (m_nType == kTypeGlue)
        m_bBubbles = 0; // glue never bubbles
    m_bStarted = 1;
}

void CGameComponent_GroundPuddle::CDrawClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId == kEventFade)
    {
        m_bFading = 1;
        return;
    }
    if (nEventId != kEventData)
        return;
    SPuddleData data;
    if (!NetworkRecord::ReadExact(pData, nLength, data, SPuddleData::kName) || !data.IsFinite())
        return; // the gameplay half logs it
    Apply(data);
}

void CGameComponent_GroundPuddle::CDrawClass::Splat()
{
    if (!m_bSplatPending)
        return;
    // Cleared before the gap test, so a puddle that appears too soon after another stays silent
    // for good instead of splashing late. When many land together, only some are heard.
    m_bSplatPending = 0;
    const float fNow = GetEngineClockTime();
    if (fNow - s_fLastSplat < kSplatGap)
        return; // another puddle has just splashed
    s_fLastSplat = fNow;
    m_bSplatPlayed = 1;
    PuddlePlayAt(kSplatSounds[RandomInt(7)], m_afPosition);
}

void CGameComponent_GroundPuddle::CDrawClass::Update()
{
    if (!m_bStarted)
        return;
    Splat();
    const float fSeconds = GetGameFrameTime();
    Draw();
    // The bubbling sound of acid, not while fading.
    if (m_nType == kTypeGlue || m_bFading)
        return;
    m_fAmbientTimer -= fSeconds;
    if (m_fAmbientTimer > 0.0f)
        return;
    const float fNow = GetEngineClockTime();
    // The gap is shared by all puddles. One that finds it still running tries again after a second
    // or more, while one that has played waits at least 5 s.
    if (fNow - s_fLastAmbient >= kAmbientGap)
    {
        s_fLastAmbient = fNow;
        PuddlePlayAt(kFirstAmbientSound + RandomInt(kAmbientSoundCount), m_afPosition);
        m_fAmbientTimer = 5.0f + 2.0f * RandomFloat();
    }
    else
        m_fAmbientTimer = 1.0f + RandomFloat();
}

void CGameComponent_GroundPuddle::CDrawClass::Draw()
{
    const SVec3 centre(m_afPosition[0], m_afPosition[1], m_afPosition[2]);
    // Out of view only the drawing is skipped; Update still runs the sounds.
    if (!g_pRasterizer || !g_pRasterizer->GetSphereViewMask(centre, kViewRadius))
        return;
    // A normal that is almost vertical is tilted a little, so the sprite is never edge-on.
    for (int i : {0, 2})
        if (std::fabs(m_afNormal[i]) < 0.1f)
            m_afNormal[i] = 0.2f;
    // Normalising restores unit length after the tilt. A normal of (0, 1, 0) becomes (0.2, 1, 0.2)
    // and then about (0.19, 0.96, 0.19). The result is kept in the member, and as 0.19 is above
    // 0.1 the next frame does not tilt it again.
    const float fLength = std::sqrt(m_afNormal[0] * m_afNormal[0] + m_afNormal[1] * m_afNormal[1] +
                                    m_afNormal[2] * m_afNormal[2]);
    if (fLength > 0.0f)
        for (float& f : m_afNormal)
            f /= fLength;
    float fAlpha = 1.0f;
    if (m_bFading)
    {
        // Held at zero because a negative alpha could not be converted to the unsigned colour
        // below.
        m_fFadeTime = std::max(0.0f, m_fFadeTime - GetGameFrameTime());
        fAlpha = m_fFadeTime / kFadeSeconds;
    }
    // Laid on the ground along its normal, turned by its angle: a decal of this frame only.
    const uint32_t nGrey = GreyLevel(GetLevelEffects().GetNightFactor());
    // Alpha sits in the top byte, the same grey in the other three. Halfway through the fade alpha
    // is 127; an unfaded puddle in full daylight gives 0xFF7F7F7F.
    const uint32_t nColour = uint32_t(fAlpha * 255.0f) << 24 | nGrey << 16 | nGrey << 8 | nGrey;
    DrawDecalNow(m_afPosition, m_afNormal, m_fAngle, m_nTexture, nColour, m_fSize, false, false, false,
                 CFX_Decal::kDecalLayer);
    // Any fading brings alpha below 1, so the puffs stop as soon as the decal begins to vanish.
    if (m_nType == kTypeAcid && m_bBubbles && fAlpha >= 1.0f)
        Bubble();
}

void CGameComponent_GroundPuddle::CDrawClass::Bubble()
{
    // The effects' puddle smoke: a rising puff of the bubble textures every 0.15 to 0.25 s.
    EmitPuddleSmoke(&m_fBubbleTimer, m_afPosition);
}

// ---------------------------------------------------------------------------------------------------------
// Creation

CGameEntity* SpawnGroundPuddle(const SPuddleStart& start)
{
    // Checked before an entity is taken, so a bad start costs the pool nothing. The damage values
    // are checked later, when the start message is handled.
    if (!AllFinite3(start.afPosition) || !AllFinite3(start.afNormal) || !std::isfinite(start.fLifetime))
    {
        LogPrintf("GroundPuddle: a puddle with a non-finite value is not made\n");
        return nullptr;
    }
    CEntityPool* pPool = CEntityPool::Get();
    // A missing pool and an exhausted one end the same way, with a null result that callers must
    // expect.
    CGameEntity* pPuddle = pPool ? pPool->TakeEntity(kEntityTypeGroundPuddle) : nullptr;
    if (!pPuddle)
    {
        LogPrintf("GroundPuddle: no puddle entity free\n");
        return nullptr;
    }
    CGameComponent_GroundPuddle::Start(pPuddle, start);
    return pPuddle;
}

CGameEntity* MakeGroundPuddleEntity()
{
    // If memory for either object runs out, the nothrow form passes Assemble a null pointer
    // instead of throwing.
    return CGameEntity::Assemble(new (std::nothrow) CGameEntity_GroundPuddle, {new (std::nothrow) CGameComponent_GroundPuddle});
}
