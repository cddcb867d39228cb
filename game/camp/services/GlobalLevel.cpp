/*
 * Keeps a level and its progression as a masked pair in two halves, each of which registers its
 * own block as its network record. Set, an accepted level-up request and Load write the gameplay
 * block, copy it to the draw half and mark the entity's state changed. CopyStateFrom merges a
 * received block into the gameplay half. Both halves answer the level query from their own block,
 * and saving and loading go through the gameplay half.
 */
#include "game/camp/services/GlobalLevel.h"

#include <algorithm>
#include <cstring>

#include <tinyxml2.h>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/CampSaveXml.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "net/session/NetworkRights.h"
#include "game/entities/items/InventoryComponent.h"

namespace
{
// The casts keep the low byte only, so callers must bring both values into 0..255 first; 256 would
// be stored as 0. Level 1 with progression 0 becomes 0xA6, 0xA7.
CGameComponent_GlobalLevel::SBlock MaskedBlock(int32_t nLevel, int32_t nProgression)
{
    return {uint8_t(uint8_t(nLevel) ^ CGameComponent_GlobalLevel::kMask),
            uint8_t(uint8_t(nProgression) ^ CGameComponent_GlobalLevel::kMask)};
}
// A second XOR with the same mask restores the value: 0xA6 ^ 0xA7 = 1.
int32_t Unmask(uint8_t n)
{
    return int32_t(uint8_t(n ^ CGameComponent_GlobalLevel::kMask));
}
void AnswerLevelQuery(int32_t nLevel, int32_t nProgression, void* pPayload, int32_t nLength)
{
    // A buffer that is too short is left untouched, so the asker keeps whatever it put there; a
    // longer one has only its first 8 bytes written.
    if (!pPayload || nLength < int32_t(sizeof(CGameComponent_GlobalLevel::SLevelQuery)))
        return;
    const CGameComponent_GlobalLevel::SLevelQuery answer{nLevel, nProgression};
    std::memcpy(pPayload, &answer, sizeof(answer));
}
} // namespace

CGameComponent_GlobalLevel::CGameComponent_GlobalLevel() : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr)
{
    // The draw half is made first because the gameplay half takes a pointer to it; that is why the
    // base class is given null halves and they are set here.
    CDrawClass* pDraw = new CDrawClass;
    m_pDraw = pDraw;
    m_pGameplay = new CGameplayClass(pDraw);
}

// ---- presentation half ----

CGameComponent_GlobalLevel::CDrawClass::CDrawClass() : m_Block(MaskedBlock(1, 0))
{
    SetNetworkRecord(&m_Block);
}

void CGameComponent_GlobalLevel::CDrawClass::Reset()
{
    m_Block = MaskedBlock(1, 0);
}

int32_t CGameComponent_GlobalLevel::CDrawClass::GetLevel() const
{
    return Unmask(m_Block.nLevel);
}

int32_t CGameComponent_GlobalLevel::CDrawClass::GetProgression() const
{
    return Unmask(m_Block.nProgression);
}

void CGameComponent_GlobalLevel::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (nId == kMessageQueryLevel)
        AnswerLevelQuery(GetLevel(), GetProgression(), pPayload, nLength);
}

// ---- gameplay half ----

CGameComponent_GlobalLevel::CGameplayClass::CGameplayClass(CDrawClass* pDraw)
    : m_Block(MaskedBlock(1, 0)), m_pDraw(pDraw)
{
    SetNetworkRecord(&m_Block);
}

void CGameComponent_GlobalLevel::CGameplayClass::Reset()
{
    // Only this half's block is reset; the draw half has its own Reset, and the entity's state is
    // not marked changed here.
    m_Block = MaskedBlock(1, 0);
}

int32_t CGameComponent_GlobalLevel::CGameplayClass::GetLevel() const
{
    return Unmask(m_Block.nLevel);
}

int32_t CGameComponent_GlobalLevel::CGameplayClass::GetProgression() const
{
    return Unmask(m_Block.nProgression);
}

// Stores the values without the checks of a request, and may lower the level. The bound here is
// kHighestLevel, not GetLevelCap.
void CGameComponent_GlobalLevel::CGameplayClass::Set(int32_t nLevel, int32_t nProgression)
{
    m_Block = MaskedBlock(std::clamp(nLevel, 0, kHighestLevel), std::clamp(nProgression, 0, kStepsPerLevel - 1));
    if (m_pDraw)
        m_pDraw->SetBlock(m_Block);
    if (m_pEntity)
        m_pEntity->SetStateChanged();
}

int32_t CGameComponent_GlobalLevel::CGameplayClass::GetLevelCap() const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The game data's cap counts only on the camp manager and only when camp steps are loaded. The
    // clamp keeps it within the level byte and at least 1: a maximum of 0 gives 1, one of 300
    // gives 255.
    if (m_pEntity && m_pEntity->GetEntityType() == kEntityTypeCampManager && pData &&
        !pData->GetCampDesc().steps.empty())
        return std::clamp(pData->GetCampDesc().GetMaxLevel(), 1, kHighestLevel);
    return kHighestLevel;
}

void CGameComponent_GlobalLevel::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (nId == kMessageQueryLevel)
        AnswerLevelQuery(GetLevel(), GetProgression(), pPayload, nLength);
    else
        CampEvent::SaveOrLoad(*this, &CGameplayClass::Save, &CGameplayClass::Load, nId, pPayload, nLength);
}

void CGameComponent_GlobalLevel::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                    int32_t nLength)
{
    if (nEventId == CampRecords::e_CampEvent_LevelUpRequest)
        LevelUpRequest(pData, nLength);
}

// Once the request is read, each check can only turn bSuccess to false, and the requester is
// answered either way. A request that ReadRequest rejects ends here without an answer from this
// method.
void CGameComponent_GlobalLevel::CGameplayClass::LevelUpRequest(const void* pData, int32_t nLength)
{
    CampRecords::SLevelUpRequest request;
    if (!CampEvent::ReadRequest(m_pEntity, pData, nLength, request, "Global level"))
        return;
    const int32_t nLevel = GetLevel();
    const int32_t nProgression = GetProgression();
    // The values seen must still be the current ones, so a repeated request cannot step twice: of
    // two sent at 3/2, the first makes 3/3 and the second no longer matches. Such a refusal skips
    // the checks below and logs nothing here.
    bool bSuccess = nLevel == request.nLevelSeen && nProgression == request.nProgressionSeen;
    // Only a peer holding the right raises the camp's level, and only for a player it owns.
    const uint8_t nSender = CNetworkEntityEvent::GetDeliverySender();
    // The player named: the requester, or this entity itself when a player raises its own level unanswered.
    const int32_t nPlayer = request.nRequester >= 0 ? request.nRequester : m_pEntity->GetNetworkId();
    if (bSuccess && !CNetworkEntityEvent::IsDeliveredByOwnerOf(nPlayer))
    {
        LogPrintf("Global level: request for player %d from peer %d, which does not own it, refused\n", nPlayer,
                  int32_t(nSender));
        bSuccess = false;
    }
    // The right is asked for on the camp manager only; for other entity types owning the player is
    // enough.
    if (bSuccess && m_pEntity->GetEntityType() == kEntityTypeCampManager &&
        !Network::CNetworkRights::Get().HasRight(nSender, Network::kRightLevelUpCamp))
    {
        LogPrintf("Global level: peer %d may not level up the camp, request refused\n", int32_t(nSender));
        bSuccess = false;
    }
    // The level never goes past the highest one (nor wraps its byte).
    if (bSuccess && nLevel >= GetLevelCap())
    {
        LogPrintf("Global level: level %d is the highest, request refused\n", nLevel);
        bSuccess = false;
    }
    if (bSuccess)
    {
        LogPrintf("LevelUpSuccess : current level %d, current progression %d\n", int32_t(request.nLevelSeen),
                  int32_t(request.nProgressionSeen));
        DebugPrintf("LevelUpSuccess : current level %d, current progression %d\n", int32_t(request.nLevelSeen),
                    int32_t(request.nProgressionSeen));
        // Four steps make a level: from 2/1 the result is 2/2, and from 2/3 the progression
        // reaches 4 and the result is 3/0.
        int32_t nNewLevel = nLevel;
        int32_t nNewProgression = nProgression + 1;
        if (nNewProgression >= kStepsPerLevel)
        {
            nNewProgression = 0;
            ++nNewLevel;
        }
        m_Block = MaskedBlock(nNewLevel, nNewProgression);
        if (m_pDraw)
            m_pDraw->SetBlock(m_Block);
    }
    // This also runs for a refused request, when the block is unchanged.
    m_pEntity->SetStateChanged();
    CampEvent::Answer(request.nRequester, CampRecords::e_CampEvent_LevelUpAnswer, bSuccess);
    // Sent after the new block is stored, so a receiver that queries the level in response reads
    // the new values.
    if (bSuccess)
        m_pEntity->SendGameplayMessage(kMessageStepGained, nullptr, 0);
}

void CGameComponent_GlobalLevel::CGameplayClass::CopyStateFrom(const CGC_GenericInterface* pOther)
{
    if (pOther && pOther->GetNetworkData() && pOther->GetNetworkDataLength() == int32_t(sizeof(SBlock)))
    {
        SBlock incoming;
        std::memcpy(&incoming, pOther->GetNetworkData(), sizeof(incoming));
        // The comparison needs unmasked values because the mask does not keep their order: level 1
        // is stored as 0xA6 but level 2 as 0xA5. Holding 3/2, an incoming 3/1 is ignored and 4/0
        // is taken.
        const int32_t nLevel = Unmask(incoming.nLevel);
        const int32_t nProgression = Unmask(incoming.nProgression);
        const int32_t nCurrentLevel = GetLevel();
        if (nLevel > nCurrentLevel || (nLevel == nCurrentLevel && nProgression >= GetProgression()))
            m_Block = incoming;
    }
    // Called even when the incoming block was ignored or there was none.
    OnNetworkDataReceived();
}

void CGameComponent_GlobalLevel::CGameplayClass::Save(void* pPayload, int32_t nLength)
{
    tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
    if (!pParent)
        return;
    // Saving on a peer that does not simulate the entity is only logged; the element is written
    // all the same.
    if (m_pEntity && !m_pEntity->IsSimulatedHere())
        LogPrintf("%0.3f Component Global Level SaveXML : not owner entityId %d\n", double(GetEngineClockTime()),
                  m_pEntity->GetNetworkId());
    // An element already there is reused, so saving again overwrites its attributes and adds no
    // second one. The values are written unmasked.
    tinyxml2::XMLElement* pElement = CampSaveXml::FindOrAppend(pParent, "globalLevel");
    pElement->SetAttribute("level", GetLevel());
    pElement->SetAttribute("nextLevelProgression", GetProgression());
}

// Merges the save into the held state and never lowers it, except to the level cap. Holding 4/1, a
// saved 3/3 changes nothing, 4/3 gives 4/3 and 5/0 gives 5/0.
void CGameComponent_GlobalLevel::CGameplayClass::Load(void* pPayload, int32_t nLength)
{
    tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
    if (!pParent)
        return;
    if (m_pEntity && !m_pEntity->IsSimulatedHere())
        LogPrintf("Global Level load load : not owner, entityId %d\n", m_pEntity->GetNetworkId());
    int32_t nLevel = GetLevel();
    int32_t nProgression = GetProgression();
    if (const tinyxml2::XMLElement* pElement = CampSaveXml::Find(pParent, "globalLevel"))
    {
        // A value that is not a number keeps the current one.
        int32_t nLoadedLevel = nLevel;
        int32_t nLoadedProgression = nProgression;
        // A missing attribute also keeps the current value: a saved level 5 without progression,
        // loaded over 3/2, gives 5/2.
        pElement->QueryIntAttribute("level", &nLoadedLevel);
        pElement->QueryIntAttribute("nextLevelProgression", &nLoadedProgression);
        nLoadedProgression = std::clamp(nLoadedProgression, 0, kStepsPerLevel - 1);
        if (nLoadedLevel > nLevel)
        {
            nLevel = nLoadedLevel;
            nProgression = nLoadedProgression;
        }
        else if (nLoadedLevel == nLevel && nLoadedProgression > nProgression)
            nProgression = nLoadedProgression;
    }
    const int32_t nCap = GetLevelCap();
    // The cap must come before masking, or a saved 300 would wrap to 44 in its byte. It also
    // applies to the level already held, even when the save has no globalLevel element.
    if (nLevel > nCap)
    {
        LogPrintf("Global level: saved level %d is above the highest (%d), the highest is taken\n", nLevel, nCap);
        nLevel = nCap;
        nProgression = 0;
    }
    m_Block = MaskedBlock(nLevel, nProgression);
    if (m_pDraw)
        m_pDraw->SetBlock(m_Block);
    if (m_pEntity)
        m_pEntity->SetStateChanged();
}
