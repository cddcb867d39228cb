/*
 * Runs an entity as an ordered list of components it owns, each with an optional gameplay half and
 * presentation half. Messages and network events are relayed to those halves in index order, and
 * Update steps them once a frame: received states are applied first, then the halves run, then the
 * state send follows. Components report changes through flags that Update reads and clears near
 * its end. Constructed entities also share a static registry, whose count and first-free mark
 * change together in two helpers and in DestroyRegistry.
 */
#include "game/entities/entity/GameEntity.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/core/PerfTime.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/network/PackList.h"
#include "net/object/NetworkLayer.h"

#include <cstring>

namespace
{
// How an animation event reaches the components: the half addressed, the message and its payload size.
struct SAnimationEventRoute
{
    int32_t nKind;
    bool bGameplay;
    int32_t nMessage;
    int32_t nPayload; // bytes
};
constexpr SAnimationEventRoute kAnimationEventRoutes[] = {
    {8, false, e_ComponentMessage_AnimEvent8, 48},  {10, true, e_ComponentMessage_AnimEvent10, 0},
    {11, true, e_ComponentMessage_AnimEvent11, 0},  {12, false, e_ComponentMessage_AnimEvent12, 8},
    {13, false, e_ComponentMessage_AnimEvent13, 12}, {14, true, e_ComponentMessage_AnimEvent14, 4},
    {15, true, e_ComponentMessage_AnimEvent15, 0},
};
// Must not be less than the largest nPayload in the table: the delivery buffer has this size and
// receives nPayload bytes.
constexpr int32_t kLargestAnimationPayload = 48;

// The entity registry (main thread): the entries below s_nRegistryCount; an entry given back by a destroyed
// entity (or one that left) is null until the next entity takes it, lowest first.
CGameEntity* s_apRegistry[CGameEntity::kRegistrySize] = {};
int16_t s_nRegistryCount = 0;
// It never exceeds s_nRegistryCount: appending moves both, and the count shrinks only over null
// entries, which lie at or above this mark.
int16_t s_nRegistryFirstFree = 0; // no entry below it is free

// A free entry (the lowest), or -1 when all 7000 are taken.
int16_t TakeRegistryEntry()
{
    // With a count of 5 and entries 1 and 3 null, the mark is 1: this call returns 1, the next
    // returns 3, and the one after finds no gap and appends entry 5.
    for (int16_t i = s_nRegistryFirstFree; i < s_nRegistryCount; ++i)
        if (!s_apRegistry[i])
        {
            s_nRegistryFirstFree = int16_t(i + 1);
            return i;
        }
    s_nRegistryFirstFree = s_nRegistryCount;
    if (s_nRegistryCount >= CGameEntity::kRegistrySize)
        return -1;
    s_nRegistryFirstFree = int16_t(s_nRegistryCount + 1);
    return s_nRegistryCount++;
}

// Gives the entry back for the next entity; the count drops past the free entries at its end.
void GiveBackRegistryEntry(int16_t nIndex)
{
    s_apRegistry[nIndex] = nullptr;
    if (nIndex < s_nRegistryFirstFree)
        s_nRegistryFirstFree = nIndex;
    // If entries 2 and 3 are already null and 4 is the last, giving back 4 takes the count from 5
    // to 2.
    while (s_nRegistryCount > 0 && !s_apRegistry[s_nRegistryCount - 1])
        --s_nRegistryCount;
}
} // namespace

CGameEntity::CGameEntity() : m_apComponents(new CGameComponent*[kMaxComponents]()), m_DataManager(this)
{
    // Without an entry the index stays -1: GetRegistered cannot return the entity and
    // DestroyRegistry does not delete it, so its holder must.
    m_nRegistryIndex = TakeRegistryEntry();
    if (m_nRegistryIndex >= 0)
        s_apRegistry[m_nRegistryIndex] = this;
    else
        LogPrintf("CGameEntity: the registry's %d entries are taken, entity not registered\n", kRegistrySize);
    // This takes index 0, so components attached later start at index 1 and get broadcasts after
    // it.
    AddComponent(new CGameComponent_Sounds);
}

CGameEntity::~CGameEntity()
{
    for (int32_t i = 0; i < m_nComponentCount; ++i)
        delete m_apComponents[i];
    delete[] m_apComponents;
    // DestroyRegistry nulls the entry before deleting the entity, so the comparison fails then and
    // the count does not shrink under its loop.
    if (m_nRegistryIndex >= 0 && s_apRegistry[m_nRegistryIndex] == this)
        GiveBackRegistryEntry(m_nRegistryIndex);
}

void CGameEntity::LeaveRegistry()
{
    if (m_nRegistryIndex >= 0 && s_apRegistry[m_nRegistryIndex] == this)
        GiveBackRegistryEntry(m_nRegistryIndex);
    m_nRegistryIndex = -1;
}

CGameEntity* CGameEntity::GetRegistered(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < s_nRegistryCount ? s_apRegistry[nIndex] : nullptr;
}

int32_t CGameEntity::GetRegistryCount()
{
    return s_nRegistryCount;
}

void CGameEntity::DestroyRegistry()
{
    for (int32_t i = 0; i < s_nRegistryCount; ++i)
    {
        CGameEntity* pEntity = s_apRegistry[i];
        s_apRegistry[i] = nullptr;
        delete pEntity;
    }
    s_nRegistryCount = 0;
    s_nRegistryFirstFree = 0;
}

// The components reset before the flags are cleared, so a SetStateChanged they make here does not
// outlast the reset. The network id is left alone, which lets a caller assign it beforehand.
void CGameEntity::Reset()
{
    m_fResetTime = GetEngineClockTime();
    for (int32_t i = 0; i < m_nComponentCount; ++i)
    {
        CGameComponent* pComponent = m_apComponents[i];
        pComponent->Reset();
        if (IsEnteredKind(pComponent->GetKind()))
        {
            if (pComponent->GetGameplay())
                pComponent->GetGameplay()->Enter();
            if (pComponent->GetDraw())
                pComponent->GetDraw()->Enter();
        }
    }
    for (float& fTimer : m_afTimers)
        fTimer = 0.0f;
    m_bFirstFrame = 1;
    m_DataManager.ResetData();
    m_bStateChanged = 0;
    m_bChangedToSend = 0;
    m_fResetValue = 10.5f;
    m_bActive = 1;
}

void CGameEntity::Deactivate()
{
    for (int32_t i = 0; i < m_nComponentCount; ++i)
    {
        CGameComponent* pComponent = m_apComponents[i];
        if (pComponent->GetGameplay())
            pComponent->GetGameplay()->Deactivate();
        if (pComponent->GetDraw())
            pComponent->GetDraw()->Deactivate();
    }
    // Cleared after the loop, so the components can still read the network id while they
    // deactivate.
    m_nNetworkId = -1;
    m_bActive = 0;
}

void CGameEntity::Update()
{
    // The flag stays set while the entity has no id, so the event waits for the first update that
    // has one and goes out once per Reset.
    if (m_bFirstFrame && m_nNetworkId >= 0)
    {
        m_bFirstFrame = 0;
        SendNetworkEvent(m_nNetworkId, e_EntityEvent_Activation, nullptr, true, false);
    }
    m_DataManager.ApplyDue();
    // Components attached during a step are updated from the next frame on.
    const int32_t nCount = m_nComponentCount;
    // On a peer that does not simulate the entity, the gameplay halves and their message are
    // skipped, while the presentation halves below still run.
    if (m_bSimulatedHere)
    {
        for (int32_t i = 0; i < nCount; ++i)
            if (IsUpdatedKind(m_apComponents[i]->GetKind()) && m_apComponents[i]->GetGameplay())
                m_apComponents[i]->GetGameplay()->Update();
        SendGameplayMessage(e_ComponentMessage_GameplayUpdated, nullptr, 0);
    }
    for (int32_t i = 0; i < nCount; ++i)
        if (IsUpdatedKind(m_apComponents[i]->GetKind()) && m_apComponents[i]->GetDraw())
            m_apComponents[i]->GetDraw()->Update();
    SendDrawMessage(e_ComponentMessage_DrawUpdated, nullptr, 0);
    // Without periodic sync a state flagged changed on the simulating peer goes out in this update.
    if (!m_bPeriodicSync && m_bChangedToSend && m_bSimulatedHere)
        m_bSendStateNow = 1;
    // Cleared only now because the presentation halves read the state flag during their update.
    // The wish to send survives in m_bSendStateNow.
    m_bStateChanged = 0;
    m_bChangedToSend = 0;
    SendState();
}

void CGameEntity::NetworkRead(const void* pData, int32_t nLength, float fTimeStamp)
{
    m_DataManager.AddPacket(pData, nLength, fTimeStamp);
}

bool CGameEntity::IsNetworkSynchronised()
{
    return MainGameIsLevelRunning();
}

void CGameEntity::AdjustSyncInterval(float*, CGameEntity*, uint8_t)
{
}

int32_t CGameEntity::AddComponent(CGameComponent* pComponent)
{
    if (!pComponent)
        return -1;
    // A missing half counts as 0 bytes, so a component with a single half is accepted only if that
    // half has no network data: 12 and 12 pass, 12 and no other half is refused. On -1 the
    // component still belongs to the caller.
    const int32_t nGameplay = pComponent->GetGameplay() ? pComponent->GetGameplay()->GetNetworkDataLength() : 0;
    const int32_t nDraw = pComponent->GetDraw() ? pComponent->GetDraw()->GetNetworkDataLength() : 0;
    if (nGameplay != nDraw || m_nComponentCount >= m_nComponentCapacity)
        return -1;
    const int32_t nIndex = m_nComponentCount++;
    m_apComponents[nIndex] = pComponent;
    pComponent->SetEntity(this);
    return nIndex;
}

// Takes over every component passed in. After the first failure the rest are deleted without being
// tried, so no component ends up at an index shifted by a missing one: of A, null, C only A is
// attached.
bool CGameEntity::AddComponents(std::initializer_list<CGameComponent*> components)
{
    bool bAll = true;
    for (CGameComponent* pComponent : components)
    {
        if (bAll && AddComponent(pComponent) >= 0)
            continue;
        if (bAll)
            LogPrintf("Entity of type %d: a component could not be attached\n", m_nEntityType);
        bAll = false;
        delete pComponent;
    }
    return bAll;
}

CGameEntity* CGameEntity::Assemble(CGameEntity* pEntity, std::initializer_list<CGameComponent*> components)
{
    if (!pEntity)
    {
        for (CGameComponent* pComponent : components)
            delete pComponent;
        return nullptr;
    }
    if (pEntity->AddComponents(components))
        return pEntity;
    // Deletes the components attached so far along with the entity; AddComponents has already
    // deleted the others, so each is destroyed once.
    delete pEntity;
    return nullptr;
}

CGameComponent* CGameEntity::GetComponent(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nComponentCount ? m_apComponents[nIndex] : nullptr;
}

int32_t CGameEntity::FindComponentIndex(int32_t nKind) const
{
    for (int32_t i = 0; i < m_nComponentCount; ++i)
        if (m_apComponents[i]->GetKind() == nKind)
            return i;
    return -1;
}

int32_t CGameEntity::FindComponent(const CGameComponent* pComponent) const
{
    for (int32_t i = 0; i < m_nComponentCount; ++i)
        if (m_apComponents[i] == pComponent)
            return i;
    return -1;
}

// The count is taken up front, so a component attached by a handler misses this message. The
// handlers share one payload, so a later one sees what an earlier one wrote, and a handler that
// clears bContinue keeps the message from the components after it.
void CGameEntity::SendGameplayMessage(int32_t nId, void* pPayload, int32_t nLength)
{
    const int32_t nCount = m_nComponentCount;
    bool bContinue = true;
    for (int32_t i = 0; i < nCount && bContinue; ++i)
        if (CGC_GameplayInterface* pHalf = m_apComponents[i]->GetGameplay())
            pHalf->HandleMessage(nId, pPayload, nLength, &bContinue);
}

void CGameEntity::SendDrawMessage(int32_t nId, void* pPayload, int32_t nLength)
{
    const int32_t nCount = m_nComponentCount;
    bool bContinue = true;
    for (int32_t i = 0; i < nCount && bContinue; ++i)
        if (CGC_DrawInterface* pHalf = m_apComponents[i]->GetDraw())
            pHalf->HandleMessage(nId, pPayload, nLength, &bContinue);
}

// Unlike the messages, an event has no continue flag, so no half can keep it from the others.
void CGameEntity::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    for (int32_t i = 0; i < m_nComponentCount; ++i)
    {
        CGameComponent* pComponent = m_apComponents[i];
        if (pComponent->GetGameplay())
            pComponent->GetGameplay()->ProcessNetworkEvent(nEventId, pData, nLength);
        if (pComponent->GetDraw())
            pComponent->GetDraw()->ProcessNetworkEvent(nEventId, pData, nLength);
    }
}

bool CGameEntity::SendNetworkEvent(int32_t nNetworkId, uint16_t nEventId, const Network::PackList* pFields,
                                   bool bToOwnerOnly, bool bTimeStamped)
{
    return CNetworkEntityEvent::Get().Send(nNetworkId, nEventId, pFields, bToOwnerOnly, bTimeStamped);
}

void CGameEntity::SendFloatEvent(int32_t nValue, float fValue2, bool bTimeStamped)
{
    // The list is built from the addresses of this call's parameters and local nodes, so it must
    // not be used after the function returns.
    Network::PackList list;
    Network::SPackField aNodes[2];
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nValue, 4, &aNodes[0]);
    Network::PackList::AddField(&list, &fValue2, 4, &aNodes[1]);
    SendNetworkEvent(m_nNetworkId, e_EntityEvent_Float, &list, false, bTimeStamped);
}

void CGameEntity::RequestReliableSync()
{
    if (Network::CNetworkSessions::Get().GetLocalSession().nNumber == 0)
        return;
    if (CGameEntity_Owner* pOwner = CGameEntity_Owner::Get())
        pOwner->FlagForAllPlayers(m_nNetworkId);
}

// The change is flagged even outside a session. The released mark is set only when an entry was
// really removed, so an entity that had none does not ask for a new one.
void CGameEntity::ReleaseOwnership()
{
    SetStateChanged();
    if (Network::CNetworkSessions::Get().GetLocalSession().nNumber == 0)
        return;
    CGameEntity_Owner* pOwner = CGameEntity_Owner::Get();
    if (!pOwner || !pOwner->FindOwned(m_nNetworkId))
        return;
    pOwner->RemoveOwned(m_nNetworkId);
    m_bOwnerEntryReleased = 1;
}

void CGameEntity::CopyDrawStateToGameplay()
{
    for (int32_t i = 0; i < m_nComponentCount; ++i)
        if (CGC_GameplayInterface* pGameplay = m_apComponents[i]->GetGameplay())
            pGameplay->CopyStateFrom(m_apComponents[i]->GetDraw());
}

// The result tells whether the kind has a route, not whether a component got the event. Kind 9,
// for example, has no row and returns false, while a routed kind returns true even if it was
// dropped.
bool CGameEntity::DeliverAnimationEvent(int32_t nNetworkId, int32_t nKind, const void* pData, int32_t nDataBytes)
{
    const SAnimationEventRoute* pRoute = nullptr;
    for (const SAnimationEventRoute& route : kAnimationEventRoutes)
        if (route.nKind == nKind)
            pRoute = &route;
    if (!pRoute)
        return false;
    // Kind 12 needs 8 bytes: with 6 it is logged and dropped, with 20 the first 8 are delivered.
    // Kinds without a payload pass whatever the data is.
    if (pRoute->nPayload > 0 && (!pData || nDataBytes < pRoute->nPayload))
    {
        LogPrintf("Animation event of kind %d for entity %d: %d data bytes, %d needed; dropped\n", nKind, nNetworkId,
                  pData ? nDataBytes : 0, pRoute->nPayload);
        return true;
    }
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pEntity = pManager ? pManager->FindByNetworkId(nNetworkId) : nullptr;
    if (!pEntity)
        return true;
    // Handlers may write into their payload: they get a copy, never the animation's own bytes.
    alignas(8) uint8_t aPayload[kLargestAnimationPayload] = {};
    LittleEndian::CReader in(pData, size_t(pData ? nDataBytes : 0));
    in.ReadBytes(aPayload, size_t(pRoute->nPayload)); // checked above: the key holds the payload
    // Handlers of a message without payload get null rather than an empty buffer. What handlers
    // write into the copy is discarded on return.
    void* pPayload = pRoute->nPayload > 0 ? aPayload : nullptr;
    if (pRoute->bGameplay)
        pEntity->SendGameplayMessage(pRoute->nMessage, pPayload, pRoute->nPayload);
    else
        pEntity->SendDrawMessage(pRoute->nMessage, pPayload, pRoute->nPayload);
    return true;
}
