/*
 * Once a message has armed it with a search object and a wave, the gameplay half sets the alarm
 * off on the peer that simulates the container: it requests the wave, alerts NPCs around it and
 * raises bTriggered in its state block. The draw half polls that block in Update and steps from
 * waiting to ringing to done, starting a loop sound and later an end sound. The sounds depend on
 * that flag alone, while the light is switched off by a separate draw message. Arming has to come
 * first: while nSearchObject is 0, a trigger and a draw update both return without effect.
 */
#include "game/camp/containers/Alarm.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/camp/containers/ItemsContainer.h"
#include "game/camp/services/CampNpcAlert.h"
#include "game/camp/world/WorldEntityKinds.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameSounds.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/perception/NpcPerception.h"

namespace
{

// Null stands for id 0, for an id that matches no search object and for an absent database alike,
// so callers need a single check.
const SSearchObjectRecord* AlarmSearchObject(int32_t nId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nIndex = nId != 0 ? CGameComponent_ItemsContainer::FindSearchObject(nId) : -1;
    return pData && nIndex >= 0 ? pData->GetSearchObject(nIndex) : nullptr;
}

void AlarmPosition(CGameEntity& entity, float* p)
{
    SEntityPosition at;
    entity.GetPosition(&at);
    p[0] = at.x, p[1] = at.y, p[2] = at.z;
}

void AlarmPlayOnce(int32_t nSound, const float* p)
{
    if (nSound >= 0)
        PlaySound3D(nSound, nullptr, 1.0f, 1.0f, p, CGameComponent_Alarm::kSoundMinDistance,
                    CGameComponent_Alarm::kSoundAttenuation);
}
} // namespace

// The base takes the two halves as interface pointers; the references are bound afterwards to the
// same objects under their concrete types, so GetState and GetRing can read their fields directly.
CGameComponent_Alarm::CGameComponent_Alarm()
    : CGameComponent(e_ComponentKind_Alarm, new CGameplayClass, new CDrawClass),
      m_Gameplay(*static_cast<CGameplayClass*>(GetGameplay())), m_Draw(*static_cast<CDrawClass*>(GetDraw()))
{
}

CGameComponent_Alarm* CGameComponent_Alarm::Of(CGameEntity* pEntity)
{
    const int32_t nIndex = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Alarm) : -1;
    return nIndex >= 0 ? dynamic_cast<CGameComponent_Alarm*>(pEntity->GetComponent(nIndex)) : nullptr;
}

// The latest entry decides, whatever the order of the list: entries at 5 s and 42 s give max(10,
// 15, 52) = 52 s. Without a matching wave the result stays at 10 s.
float CGameComponent_Alarm::RingSeconds(int32_t nWaveId)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const SNpcWave* pWave = pTable ? pTable->GetWave(pTable->FindWaveIndex(nWaveId)) : nullptr;
    float fSeconds = kRingSeconds;
    if (pWave)
        for (const SNpcWaveInfo& info : pWave->infos)
            fSeconds = std::max(fSeconds, info.fTime + kRingSeconds);
    return fSeconds;
}

// ---------------------------------------------------------------------------------------------------------
// Gameplay half, where the container is simulated

CGameComponent_Alarm::CGameplayClass::CGameplayClass()
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Alarm::CGameplayClass::Reset()
{
    // Only the flags are cleared. The search object and the wave stay, so a reset container
    // remains armed and can go off again.
    m_State.bTriggered = 0;
    m_State.bSilenced = 0;
    m_State.nSpare = 0;
}

void CGameComponent_Alarm::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue)
{
    CGameEntity* pEntity = GetEntity();
    if (nId == kMessageArm && pEntity && pEntity->IsSimulatedHere())
    {
        // The length must be exactly 8 bytes, otherwise the previous arming stays as it was. The
        // ids are copied bytewise because the payload is an untyped buffer.
        if (pPayload && nLength == int32_t(2 * sizeof(int32_t)))
        {
            std::memcpy(&m_State.nSearchObject, pPayload, sizeof(int32_t));
            std::memcpy(&m_State.nWave, static_cast<const char*>(pPayload) + sizeof(int32_t), sizeof(int32_t));
            pEntity->SetStateChanged();
        }
        else
            LogPrintf("Alarm: an arming of %d bytes is refused\n", nLength);
    }
    else if (nId == kMessageTrigger && pEntity && pEntity->IsSimulatedHere())
        Trigger();
    CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
}

void CGameComponent_Alarm::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t)
{
    // The hit itself is the life component's (which checks it); any hit sets the alarm off.
    CGameEntity* pEntity = GetEntity();
    if (nEventId == kEventHit && pEntity && pEntity->IsSimulatedHere())
        Trigger();
}

// Returns the network id of the closest active player, or the container's own id when there is
// none, so the wave request and the alert have an id to carry in either case. On equal distances
// the earlier player in the list is kept.
int32_t CGameComponent_Alarm::CGameplayClass::NearestPlayer(const float* p) const
{
    int32_t nBest = GetEntity()->GetNetworkId();
    float fBest = 0.0f;
    bool bFound = false;
    const ISessionPlayers* pPlayers = GetSessionPlayers();
    for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount(); ++i)
    {
        CGameEntity* pPlayer = pPlayers->GetPlayer(i);
        // A level's player characters not in the game (inactive, no network id) are nobody to call a wave on.
        if (!pPlayer || !pPlayer->IsActive() || pPlayer->GetNetworkId() < 0)
            continue;
        float c[3];
        AlarmPosition(*pPlayer, c);
        const float dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
        // The squared distance is enough for a comparison and spares the root: offsets of 3, 4 and
        // 0 give 25, which ranks the same as 5.
        const float fDistance = dx * dx + dy * dy + dz * dz;
        if (!bFound || fDistance < fBest)
        {
            bFound = true;
            fBest = fDistance;
            nBest = pPlayer->GetNetworkId();
        }
    }
    return nBest;
}

// The wave and the alert happen once until Reset, guarded by bTriggered, but the light message at
// the end goes out on each call for an armed container.
void CGameComponent_Alarm::CGameplayClass::Trigger()
{
    CGameEntity* pEntity = GetEntity();
    const SSearchObjectRecord* pObject = m_State.nSearchObject != 0 ? AlarmSearchObject(m_State.nSearchObject) : nullptr;
    if (m_State.nSearchObject == 0)
        return;
    // A loop sound of -1 marks a search object without an alarm: no wave, no alert, and the flag
    // stays down.
    if (pObject && !m_State.bTriggered && pObject->alarm.nLoopSound != -1)
    {
        m_State.bTriggered = 1;
        float p[3];
        AlarmPosition(*pEntity, p);
        const int32_t nTarget = NearestPlayer(p);
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        // The request carries the wave's index in the description table, not its hashed id. If the
        // wave or the spawner is not found, only the request is dropped; the NPC alert below is
        // still sent.
        const int32_t nWave = pTable ? pTable->FindWaveIndex(m_State.nWave) : -1;
        CGameEntity* pSpawner = CGameEntity_WaveSpawner::Get();
        if (nWave >= 0 && pSpawner)
        {
            NetEvent329Info request;
            request.m_bFlag = 1;
            request.m_nValue = nTarget;
            request.m_nWave = int16_t(nWave);
            CGameEntity::SendNetworkEvent(pSpawner->GetNetworkId(), NetEvent329Info::kId, &request.m_PackList, true,
                                          false);
        }
        SAggroEvent aggro;
        aggro.bSticky = 0;
        aggro.fAmount = kAlertAmount;
        aggro.nEntityId = nTarget;
        CampNpcAlert::SendAround(p, kAlertRadius, aggro);
        // Marks the block as changed after bTriggered was raised, since the draw halves on other
        // peers start ringing from that flag.
        pEntity->SetStateChanged();
    }
    uint32_t nBone = pObject ? pObject->alarm.nLightBoneId : 0u;
    pEntity->SendDrawMessage(kMessageLightOff, &nBone, int32_t(sizeof(nBone)));
}

// ---------------------------------------------------------------------------------------------------------
// Draw half, on every peer

CGameComponent_Alarm::CDrawClass::CDrawClass()
{
    SetNetworkRecord(&m_State);
}

void CGameComponent_Alarm::CDrawClass::Reset()
{
    m_nRing = e_RingWaiting;
    m_nLoopSlot = -1;
    m_dEnd = 0.0;
    m_State.bTriggered = 0;
    m_State.bSilenced = 0;
}

const CGameComponent_Alarm::SAlarmState& CGameComponent_Alarm::CDrawClass::ShownState() const
{
    // The simulating peer never receives its own block: its gameplay half holds it.
    CGameEntity* pEntity = GetEntity();
    const CGameComponent_Alarm* pComponent = pEntity && pEntity->IsSimulatedHere() ? Of(pEntity) : nullptr;
    return pComponent ? pComponent->GetState() : m_State;
}

void CGameComponent_Alarm::CDrawClass::Update()
{
    CGameEntity* pEntity = GetEntity();
    const SAlarmState& state = ShownState();
    if (!pEntity || state.nSearchObject == 0)
        return;
    const SSearchObjectRecord* pObject = AlarmSearchObject(state.nSearchObject);
    const double dNow = double(GetEngineClockTime()); // game time: a paused or stepped game rings as long
    if (m_nRing == e_RingWaiting)
    {
        if (state.bSilenced)
        {
            float p[3];
            AlarmPosition(*pEntity, p);
            if (pObject)
                AlarmPlayOnce(pObject->alarm.nStopSound, p);
            m_nRing = e_RingDone;
        }
        else if (state.bTriggered)
        {
            if (!pObject || pObject->alarm.nLoopSound == -1)
            {
                // With nothing to play the ring goes straight to done, so later updates do not
                // test the same record again.
                m_nRing = e_RingDone;
                return;
            }
            // The position is stored once here, so the end sound comes from the place where the
            // loop was started.
            AlarmPosition(*pEntity, m_afPosition);
            if (CLoopSounds* pLoops = CLoopSounds::Get())
                m_nLoopSlot = pLoops->AddSlot(pObject->alarm.nLoopSound, 1.0f, m_afPosition, 0.0f, nullptr);
            // Each peer works out the end on its own clock from the moment it sees the flag; only
            // the wave id is replicated, not a time. A 52 s ring seen at 100 s ends after 152 s.
            m_dEnd = dNow + double(RingSeconds(state.nWave));
            // Ringing is entered even when no loop slot was obtained, so the end sound still plays
            // on time.
            m_nRing = e_RingRinging;
        }
        return;
    }
    if (m_nRing == e_RingRinging && dNow > m_dEnd)
    {
        if (m_nLoopSlot >= 0)
            if (CLoopSounds* pLoops = CLoopSounds::Get())
                pLoops->StopSlot(m_nLoopSlot, 0.0f);
        m_nLoopSlot = -1;
        if (pObject)
            AlarmPlayOnce(pObject->alarm.nEndSound, m_afPosition);
        m_nRing = e_RingDone;
    }
}
