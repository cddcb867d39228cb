/*
 * Assembles the camp's network entity and runs the parts that number its saves, spread its level
 * and take over its data. Level, skill and attack messages reach the save component's gameplay
 * half, which on the host asks the shell for a save and, for the level, sends it to the peers and
 * the session record. The presentation half keeps three flags from its reset onward that decide
 * whether this peer must take over as dispatcher, and it turns effect events into explosions,
 * decals and sounds. Both halves answer messages and network events separately, so one event id is
 * handled in one half and ignored by the other.
 */
#include "game/camp/services/CampEntity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml2.h>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/camp/services/CampComponents.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/CampSaveXml.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/StringId.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/trails/FxSparkBursts.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/levels/level/GameSounds.h"
#include "net/object/NetworkLayer.h"
#include "net/session/NetworkSessions.h"
#include "online/account/LevelKinds.h"

namespace
{
bool LocalPeerHasRole(int32_t nRole)
{
    return Network::CNetworkSessions::Get().LocalPlayerHasRole(nRole);
}

// The session the local player plays takes the camp's new level (what the games list shows of it): the
// local player's record of the session tables, its level changed; nothing offline, nothing when the record
// already says it. A session with no level yet (opened after the camp's load) takes the camp's level
// whatever its progression.
void PutLevelInSession(int32_t nLevel, int32_t nProgression)
{
    Network::CNetworkSessions& sessions = Network::CNetworkSessions::Get();
    const Network::SSessionPlayer* pLocal = sessions.FindLocalPresentRecord();
    // Besides the offline case, a level outside the session range is dropped here, and an equal
    // level returns early so that no needless change is sent.
    if (!pLocal || pLocal->info.nSession <= 0 || nLevel < Network::CNetworkSessions::kMinSessionLevel ||
        nLevel > Network::CNetworkSessions::kMaxSessionLevel || pLocal->info.params.nRaidLevel == nLevel)
        return;
    // With progression 40 and a session already at level 5, the camp is merely part way through a
    // level and nothing happens. With progression 0, or a session level still below the minimum,
    // the level goes in.
    if (nProgression != 0 && pLocal->info.params.nRaidLevel >= Network::CNetworkSessions::kMinSessionLevel)
        return;
    // The whole parameter set is copied and handed back, so the session's other settings keep
    // their values.
    Network::SSessionParams params = pLocal->info.params;
    params.nRaidLevel = nLevel;
    sessions.SetSessionLevel(params);
}

CGameComponent_GlobalLevel::SLevelQuery QueryLevel(CGameEntity* pEntity)
{
    // The query struct is itself the message payload: the level component writes its answer into
    // it before the send returns. Without an entity the caller gets the struct's default values.
    CGameComponent_GlobalLevel::SLevelQuery query;
    if (pEntity)
        pEntity->SendGameplayMessage(CGameComponent_GlobalLevel::kMessageQueryLevel, &query, int32_t(sizeof(query)));
    return query;
}
} // namespace

// ---- the entity ----

CGameEntity_CampManager::CGameEntity_CampManager()
{
    SetEntityType(kEntityTypeCampManager);
    SetPeriodicSync(false);
    // The order must match the kIndex constants in the header. The base's own component holds
    // place 0, so the global level lands on 1 and the crafting queue on 8; a component inserted in
    // between would shift every later index.
    AddComponents({new (std::nothrow) CGameComponent_GlobalLevel, new (std::nothrow) CGameComponent_Skills,
                   new (std::nothrow) CGameComponent_Save, new (std::nothrow) CGameComponent_Camp_AttackBuilding,
                   new (std::nothrow) CGameComponent_Camp_SaveId,
                   new (std::nothrow) CGameComponent_Inventory(kInventoryCapacity, true),
                   new (std::nothrow) CGameComponent_SaveBaseStatus, new (std::nothrow) CGameComponent_Craft(true)});
    // Sent after AddComponents because the components must be attached to receive it. The payload
    // is a local variable, so a receiver has to copy the number and not keep the pointer.
    int32_t nStation = int32_t(HashStringId(kStationName));
    SendGameplayMessage(CGameEntity_CampManager::kMessageStationId, &nStation, int32_t(sizeof(nStation)));
}

void CGameEntity_CampManager::GetPosition(SEntityPosition* pOut)
{
    *pOut = SEntityPosition{};
}

void CGameEntity_CampManager::SendStateIfChanged()
{
    if (IsStateFlaggedToSend())
        RequestReliableSync();
}

// ---- save id ----

void CGameComponent_Camp_SaveId::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    // Answered before the payload is treated as XML, since here it is a plain int32 buffer. A
    // missing or too short buffer is left untouched.
    if (nId == kMessageQuery)
    {
        if (pPayload && nLength >= int32_t(sizeof(int32_t)))
            std::memcpy(pPayload, &m_nId, sizeof(m_nId));
        return;
    }
    tinyxml2::XMLNode* pParent =
        nId == e_MsgSaveXML || nId == e_MsgLoadXML ? CampSaveXml::Parent(pPayload, nLength) : nullptr;
    if (!pParent)
        return;
    // Saving advances the number first and then writes it, so a later query returns the id of the
    // latest save. Loading without the element, or with an attribute that is not an integer, keeps
    // the current id, because QueryIntAttribute writes only on success.
    if (nId == e_MsgSaveXML)
    {
        // The test looks at the old value: 0 after a reset gives 1, 102346 still steps to 102347,
        // and the save after that gives 1. The unsigned cast makes a negative id from a loaded
        // file count as too large, so it restarts at 1 as well.
        m_nId = uint32_t(m_nId) > kLastId ? 1 : m_nId + 1;
        // The element must come from the same document as its parent; that document owns its
        // memory, so nothing is deleted here.
        tinyxml2::XMLElement* pElement = pParent->GetDocument()->NewElement("saveId");
        pElement->SetAttribute("id", m_nId);
        pParent->InsertEndChild(pElement);
    }
    else if (const tinyxml2::XMLElement* pElement = pParent->FirstChildElement("saveId"))
        pElement->QueryIntAttribute("id", &m_nId);
}

// ---- save component, gameplay half ----

void CGameEntity_CampManager::CGameComponent_Save::CGameplayClass::BroadcastLevel()
{
    if (!m_pEntity || !LocalPeerHasRole(kRoleHost))
        return;
    const CGameComponent_GlobalLevel::SLevelQuery level = QueryLevel(m_pEntity);
    CampRecords::SCampLevel record;
    // The record carries the level in one byte, so 300 would go out as 255 and -3 as 0. The
    // session update below gets the unclamped value and applies its own range.
    record.nLevel = uint8_t(std::clamp(level.nLevel, 0, 255));
    // Without a network id the peers cannot be addressed, but the session record is still brought
    // up to date.
    if (m_pEntity->GetNetworkId() >= 0)
    {
        const NetworkRecord::COutgoing out(record);
        CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), CampRecords::e_CampEvent_CampLevel, out.List(), false,
                                      false);
    }
    // A level just reached (its progression wrapped to 0) also goes into the session's record, as does the
    // level of a camp whose session had none.
    PutLevelInSession(level.nLevel, level.nProgression);
}

void CGameEntity_CampManager::CGameComponent_Save::CGameplayClass::HandleMessage(int32_t nId, void*, int32_t, bool*)
{
    switch (nId)
    {
    // These two steps only need storing; the camp level is unchanged, so nothing is broadcast.
    case kMessageSkillStep:
    case CGameEntity_CampManager::CGameComponent_Save::kMessageAttackOver:
        if (LocalPeerHasRole(kRoleHost))
            CGameSession::GetShell().RequestSaveCamp();
        break;
    case kMessageLevelStep:
    {
        if (LocalPeerHasRole(kRoleHost))
            CGameSession::GetShell().RequestSaveCamp();
        // The level is asked for afresh, as the message's payload is not used.
        const CGameComponent_GlobalLevel::SLevelQuery level = QueryLevel(m_pEntity);
        // Progression 0 marks a level just reached. The announcement and the achievement check
        // depend on this alone and not on the host role, unlike the save request above and the
        // broadcast below.
        if (level.nProgression == 0)
        {
            if (m_pEntity && m_pEntity->GetNetworkId() >= 0)
                CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), CampRecords::e_CampEvent_CampLevelGained,
                                              nullptr, false, false);
            CGameSession::GetShell().CheckCampLevelAchievement(level.nLevel);
        }
        BroadcastLevel();
        break;
    }
    // After a load the peers and the session need the level, but no new save is requested.
    case CGameEntity_CampManager::CGameComponent_Save::kMessageLoaded:
        BroadcastLevel();
        break;
    default:
        break;
    }
}

void CGameEntity_CampManager::CGameComponent_Save::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId,
                                                                                      const void* pData,
                                                                                      int32_t nLength)
{
    // Only the arrival of this event counts: its payload is not read, and peers other than the
    // host ignore it.
    if (nEventId == CampRecords::e_CampEvent_Changed)
    {
        if (LocalPeerHasRole(kRoleHost))
            CGameSession::GetShell().RequestSaveCamp();
    }
    else if (nEventId == CampRecords::e_CampEvent_CampLevel)
    {
        CampRecords::SCampLevel record;
        if (!CampEvent::Read(pData, nLength, record, "Camp"))
            return;
        // The profile's level follows the record in whatever level this peer is, the camp level
        // only while it is in the camp. A payload of the wrong size has returned above and changes
        // neither.
        GetGameLevels().SetProfileLevel(record.nLevel);
        if (MainGameGetLevelKind() == e_LevelKind_Camp)
            GetGameLevels().SetCampLevel(record.nLevel);
    }
}

// ---- save component, presentation half ----

void CGameEntity_CampManager::CGameComponent_Save::CDrawClass::Reset()
{
    // A fresh entity waits until message 179 reports that this peer was dispatcher at load, or
    // until the hand-over in Update. Reset also re-arms that hand-over.
    m_bWaiting = true;
    m_bAllDataDownloaded = false;
    m_bHandOverDone = false;
}

void CGameEntity_CampManager::CGameComponent_Save::CDrawClass::HandleMessage(int32_t nId, void* pPayload,
                                                                            int32_t nLength, bool*)
{
    // Ending the wait here keeps Update from running the hand-over for a peer that was dispatcher
    // from the start.
    if (nId == kMessageDispatcherAtLoad)
        m_bWaiting = false;
    else if (nId == kMessageAllDataDownloaded && pPayload && nLength >= 1)
        *static_cast<uint8_t*>(pPayload) = m_bAllDataDownloaded ? 1 : 0;
    else if (nId == e_ComponentMessage_DrawUpdated)
    {
        // The end of the camp entity's update: a state flagged changed in this frame goes reliably to
        // every peer through the owner table (a peer that missed it still gets it).
        auto* pCamp = dynamic_cast<CGameEntity_CampManager*>(GetEntity());
        if (pCamp && pCamp->IsSimulatedHere())
            pCamp->SendStateIfChanged();
    }
}

void CGameEntity_CampManager::CGameComponent_Save::CDrawClass::Update()
{
    // The hand-over: this peer has become the dispatcher of the camp without having been it at load.
    if (!m_bWaiting || m_bHandOverDone || MainGameGetLevelKind() != e_LevelKind_Camp ||
        !LocalPeerHasRole(kRoleDispatcher))
        return;
    // Set before the work so that the hand-over runs once per reset. When the data had already
    // arrived, m_bWaiting stays true and this flag alone stops a second run.
    m_bHandOverDone = true;
    LogPrintf("%.3f CGameEntity_CampManager::CGameComponent_Save::CDrawClass :: Process :: become dispatcher, "
              "allDataDownloaded %d\n",
              double(GetEngineClockTime()), m_bAllDataDownloaded ? 1 : 0);
    // No event 332 has come, so the entities on standby would go on waiting for it. This peer
    // declares the data complete itself and activates them.
    if (!m_bAllDataDownloaded)
    {
        m_bWaiting = false;
        // Set before the activation, so a message 180 sent while entities wake up is already
        // answered with 1.
        m_bAllDataDownloaded = true;
        LogPrintf("%.3f not dispatcher at loading, become dispatcher -- Activate standByEntities\n",
                  double(GetEngineClockTime()));
        if (CEntityPool* pPool = CEntityPool::Get())
            pPool->ActivateAwaitingEntities();
    }
    LogPrintf("%.3f become dispatcher, update all datas in gameEntityOwner\n", double(GetEngineClockTime()));
    // Runs in both cases, and after any activation above.
    if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
        pOwner->StartCampSave();
}

void CGameEntity_CampManager::CGameComponent_Save::CDrawClass::ProcessNetworkEvent(uint16_t nEventId,
                                                                                  const void* pData, int32_t nLength)
{
    switch (nEventId)
    {
    case CampRecords::e_CampEvent_AllSavedObjectsUpdated:
        // From now on message 180 answers 1, and a later hand-over skips the activation of standby
        // entities.
        m_bAllDataDownloaded = true;
        break;
    case CampRecords::e_CampEvent_CampLevelGained:
        if (!CampEvent::ReadEmpty(nLength))
            break;
        LogPrintf("Camp: a new camp level (notification %08X)\n", kLevelGainedTextId);
        CGameSession::GetShell().ShowCampNotification(kLevelGainedTextId);
        break;
    // The four effects share one method, which picks the record layout by event id.
    case CampRecords::e_CampEvent_LargeExplosion:
    case CampRecords::e_CampEvent_MediumExplosion:
    case CampRecords::e_CampEvent_DebrisExplosion:
    case CampRecords::e_CampEvent_FlameBurst:
        PlayEffect(nEventId, pData, nLength);
        break;
    default:
        break;
    }
}

void CGameEntity_CampManager::CGameComponent_Save::CDrawClass::PlayEffect(uint16_t nEventId, const void* pData,
                                                                         int32_t nLength)
{
    int32_t nSound = -1;
    int32_t nVariant = 0;
    float afPosition[3] = {};
    if (nEventId == CampRecords::e_CampEvent_FlameBurst)
    {
        CampRecords::SCampFlameBurst burst;
        if (!CampEvent::Read(pData, nLength, burst, "Camp", nEventId))
            return;
        nSound = burst.nSound;
        nVariant = burst.nVariant == 1 ? 1 : 0; // the second texture set, else the first
        std::memcpy(afPosition, burst.afPosition, sizeof(afPosition));
    }
    else
    {
        // One record type serves events 346 to 348, so the actual id is passed to Read in place of
        // the record's default, 346.
        CampRecords::SCampExplosion explosion;
        if (!CampEvent::Read(pData, nLength, explosion, "Camp", nEventId))
            return;
        nSound = explosion.nSound;
        std::memcpy(afPosition, explosion.afPosition, sizeof(afPosition));
    }
    // The position comes from the network; an infinite or NaN coordinate would otherwise reach the
    // effects, the decal and the sound, so the whole event is dropped.
    if (!std::isfinite(afPosition[0]) || !std::isfinite(afPosition[1]) || !std::isfinite(afPosition[2]))
        return LogPrintf("Camp: effect event %d at a position that is not a number dropped\n", int32_t(nEventId));
    const auto AddDecal = [&](float fBaseSize) {
        float afDirection[3] = {RandomFloat() * 0.4f - 0.2f, -1.0f, RandomFloat() * 0.4f - 0.2f};
        // The 1.0f is the square of the fixed -1 in y. The length is therefore at least 1 and the
        // division below cannot hit zero.
        const float fLength = std::sqrt(afDirection[0] * afDirection[0] + 1.0f + afDirection[2] * afDirection[2]);
        for (float& f : afDirection)
            f /= fLength;
        // For random values from 0 to 1 the size runs from 1.5 to 3 times the base: 300 to 600 for
        // the large explosion's 200, 150 to 300 for the debris explosion's 100.
        const float fSize = (RandomFloat() * fBaseSize + fBaseSize) * 1.5f;
        CFX_Decal::Add(afPosition, afDirection, RandomFloat() * 6.28f, kDecalTexture, fSize, false, false, false,
                       0.0f, 1.0f, kDecalLife);
    };
    // Only the large and debris explosions leave a decal; the medium one and the flame burst show
    // just their effect.
    switch (nEventId)
    {
    case CampRecords::e_CampEvent_LargeExplosion:
        SpawnLargeExplosionFx(afPosition);
        AddDecal(200.0f);
        break;
    case CampRecords::e_CampEvent_MediumExplosion:
        SpawnMediumExplosionFx(afPosition);
        break;
    case CampRecords::e_CampEvent_DebrisExplosion:
        SpawnDebrisExplosionFx(afPosition);
        AddDecal(100.0f);
        break;
    case CampRecords::e_CampEvent_FlameBurst:
        SpawnSparkBurst(afPosition, nVariant);
        break;
    default:
        break;
    }
    // A negative sound, such as the record's default -1, leaves the effect silent but still
    // visible.
    if (nSound >= 0)
        PlaySound3D(nSound, nullptr, 1.0f, 1.0f, afPosition, kSoundMinDistance, kSoundAttenuation);
}
