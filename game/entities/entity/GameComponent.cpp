/*
 * Moves the state blocks of an entity's components between their two halves and the network, and
 * implements the sound component. A gameplay half writes its block into a packet with WriteState,
 * and a presentation half takes it in with ReadState; CopyStateFrom carries a block directly from
 * one half to another. A block is either raw bytes or a record with its own reader and writer, and
 * each of these paths handles both forms. Components reach each other through the entity, which
 * forwards their messages.
 */
#include "game/entities/entity/GameComponent.h"

#include "game/entities/entity/GameEntity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/foundation/debug/Log.h"

void CGC_GenericInterface::ProcessNetworkEvent(uint16_t, const void*, int32_t)
{
}

void CGC_GenericInterface::CopyStateFrom(const CGC_GenericInterface* pOther)
{
    if (pOther && pOther->m_nNetworkDataLength == m_nNetworkDataLength && m_pNetworkData && pOther->m_pNetworkData &&
        m_nNetworkDataLength > 0)
    {
        // Each record type has one access table, so equal pointers mean the same record type on
        // both sides. If only one side is a record, or the types differ, nothing is copied.
        if (m_pBlockAccess && pOther->m_pBlockAccess == m_pBlockAccess)
        {
            // The same record on both sides: through its own form.
            std::vector<uint8_t> bytes;
            m_pBlockAccess->pfnWrite(pOther->m_pNetworkData, bytes);
            LittleEndian::CReader in(bytes.data(), bytes.size());
            m_pBlockAccess->pfnRead(m_pNetworkData, in);
        }
        else if (!m_pBlockAccess && !pOther->m_pBlockAccess)
            std::memcpy(m_pNetworkData, pOther->m_pNetworkData, size_t(m_nNetworkDataLength));
    }
    // Runs even when no block was copied, so a half without state is notified too.
    OnNetworkDataReceived();
}

void CGC_GenericInterface::SetNetworkData(void* pBlock, int32_t nLength)
{
    m_pNetworkData = pBlock;
    // A null block gets length 0, which makes WriteState and ReadState return before they touch
    // the pointer.
    m_nNetworkDataLength = pBlock && nLength > 0 ? nLength : 0;
    // Back to raw bytes by default; SetNetworkRecord sets the access table after this call, so the
    // order there matters.
    m_pBlockAccess = nullptr;
}

void CGC_GameplayInterface::HandleMessage(int32_t, void*, int32_t, bool*)
{
}

// The caller provides room for GetNetworkDataLength bytes at pDst; neither form writes more than
// that.
int32_t CGC_GameplayInterface::WriteState(void* pDst) const
{
    if (m_nNetworkDataLength <= 0)
        return 0;
    if (!m_pBlockAccess)
    {
        std::memcpy(pDst, m_pNetworkData, size_t(m_nNetworkDataLength));
        return m_nNetworkDataLength;
    }
    // The thread's block buffer: it grows to the longest block and is reused, so that a state packet
    // allocates nothing.
    thread_local std::vector<uint8_t> t_Bytes;
    std::vector<uint8_t>& bytes = t_Bytes;
    // Clearing keeps the capacity, which is what makes the reuse work.
    bytes.clear();
    m_pBlockAccess->pfnWrite(m_pNetworkData, bytes);
    const size_t nBytes = std::min(bytes.size(), size_t(m_nNetworkDataLength)); // the record's kBytes
    std::memcpy(pDst, bytes.data(), nBytes);
    return int32_t(nBytes);
}

void CGC_GameplayInterface::SendMessageToEntity(int32_t nId, void* pPayload, int32_t nLength)
{
    if (m_pEntity)
        m_pEntity->SendGameplayMessage(nId, pPayload, nLength);
}

int32_t CGC_DrawInterface::ReadState(const void* pSrc, int32_t nLeft)
{
    if (m_nNetworkDataLength <= 0)
        return 0;
    // A null source counts as no bytes left. The check comes before any read, so a refused block
    // leaves the old state whole.
    if (m_nNetworkDataLength > (pSrc ? nLeft : 0))
        return RefuseBlock(nLeft, m_nNetworkDataLength);
    LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
    if (m_pBlockAccess)
        m_pBlockAccess->pfnRead(m_pNetworkData, in); // the length is checked above: read in place
    else
        in.ReadBytes(m_pNetworkData, size_t(m_nNetworkDataLength));
    return m_nNetworkDataLength;
}

// Only measures the block and ignores the time stamp; a half without a block takes 0 bytes. An
// override can use the stamp.
int32_t CGC_DrawInterface::ReceiveTimedState(const void* pSrc, int32_t nLeft, float)
{
    if (m_nNetworkDataLength > (pSrc ? nLeft : 0))
        return RefuseBlock(nLeft, m_nNetworkDataLength);
    return m_nNetworkDataLength;
}

int32_t CGC_DrawInterface::RefuseBlock(int32_t nLeft, int32_t nBytes) const
{
    LogPrintf("Network Event Unpack: error reading data.\n");
    LogPrintf("Entity %d: a state block of %d bytes with %d bytes left refused\n",
              m_pEntity ? m_pEntity->GetNetworkId() : -1, nBytes, nLeft);
    return -1;
}

void CGC_DrawInterface::HandleMessage(int32_t, void*, int32_t, bool*)
{
}

void CGC_DrawInterface::SendMessageToEntity(int32_t nId, void* pPayload, int32_t nLength)
{
    if (m_pEntity)
        m_pEntity->SendDrawMessage(nId, pPayload, nLength);
}

CGameComponent::CGameComponent(int32_t nKind, CGC_GameplayInterface* pGameplay, CGC_DrawInterface* pDraw)
    : m_nKind(nKind), m_pGameplay(pGameplay), m_pDraw(pDraw)
{
}

// Both halves must come from new and belong to this component alone.
CGameComponent::~CGameComponent()
{
    delete m_pGameplay;
    delete m_pDraw;
}

void CGameComponent::Reset()
{
    if (m_pGameplay)
        m_pGameplay->Reset();
    if (m_pDraw)
        m_pDraw->Reset();
}

// The halves keep their own entity pointer for sending messages, so it has to change together with
// the component's.
void CGameComponent::SetEntity(CGameEntity* pEntity)
{
    m_pEntity = pEntity;
    if (m_pGameplay)
        m_pGameplay->SetEntity(pEntity);
    if (m_pDraw)
        m_pDraw->SetEntity(pEntity);
}

namespace
{
const SEntitySoundServices* s_pSoundServices = nullptr; // main thread
} // namespace

CGameComponent_Sounds::CGameComponent_Sounds() : CGameComponent(e_ComponentKind_Generic, nullptr, new CDrawClass)
{
}

void CGameComponent_Sounds::SetServices(const SEntitySoundServices* pServices)
{
    // Only the pointer is kept, so the table must stay alive while it is installed.
    s_pSoundServices = pServices;
}

void CGameComponent_Sounds::CDrawClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != kEventSound)
        return;
    SEntitySoundEvent sound;
    if (!NetworkRecord::ReadExact(pData, nLength, sound, SEntitySoundEvent::kName))
        return LogPrintf("Network Event Unpack: error reading data.\n");
    const float fVolume = sound.fVolume;
    const int32_t nSound = sound.nSound;
    // The values come from a peer: an infinite or NaN volume is refused, and so is a negative id,
    // including the record's default of -1.
    if (!std::isfinite(fVolume) || nSound < 0)
        return LogPrintf("Entity sound: sound %d at volume %f refused\n", nSound, double(fVolume));
    if (!m_pEntity || !s_pSoundServices || !s_pSoundServices->pPlaySound3D)
        return;
    SEntityPosition at;
    m_pEntity->GetPosition(&at);
    const float afAt[3] = {at.x, at.y, at.z};
    s_pSoundServices->pPlaySound3D(nSound, afAt, fVolume, kMinDistance, kAttenuation);
}

// Turns one feedback record into separate draw messages. None of the ids sent is 187, so the
// handler does not trigger itself, and pContinue is left alone so that the broadcast goes on to
// other halves.
void CGameComponent_Sounds::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue)
{
    if (nId != kMessageFeedback || !pPayload || nLength < 48 || !m_pEntity)
        return CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    // Reads a 32-bit flag at a byte offset; memcpy spares the payload any alignment demand. The
    // highest offset used is 32, so reads end at byte 36, inside the 48 checked above.
    const auto Field = [&](int32_t nOffset) {
        int32_t n = 0;
        std::memcpy(&n, static_cast<const uint8_t*>(pPayload) + nOffset, sizeof(n));
        return n != 0;
    };
    // Each field acts when set, in this order.
    if (Field(24))
    {
        // The record lives only in this block, so a receiver that needs it later has to copy it.
        SRagdollLaunch launch;
        m_pEntity->SendDrawMessage(kMessageRagdoll, &launch, int32_t(sizeof(launch)));
    }
    if (Field(32) && s_pSoundServices && s_pSoundServices->pShakeCamera)
        s_pSoundServices->pShakeCamera(0, kShakeSeconds, kShakeIntensity);
    if (Field(0))
        m_pEntity->SendDrawMessage(kMessageHeadExplode, nullptr, 0);
    // Pairs of field offset and message, sent in the listed order: with the fields at 16 and 8
    // set, 53 goes out before 52.
    const std::pair<int32_t, int32_t> aCuts[] = {{16, 53}, {4, 50}, {12, 51}, {8, 52}};
    for (const auto& [nOffset, nMessage] : aCuts)
        if (Field(nOffset))
            m_pEntity->SendDrawMessage(nMessage, nullptr, 0);
}
