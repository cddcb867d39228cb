#include "game/entities/network/PackList.h"

#include "engine/foundation/debug/Log.h"
#include "net/NetworkObject.h"

#include <algorithm>
#include <cstring>

namespace Network
{

void PackList::Begin(PackList* pList)
{
    if (!pList)
        return;
    pList->m_pHead = nullptr;
    pList->m_pTail = nullptr;
    pList->m_nTailBytes = -1;
    pList->m_nTailCapacity = 0;
}

void PackList::AddField(PackList* pList, void* pField, uint32_t nBytes, SPackField* pNode)
{
    if (!pList || !pField || !pNode || nBytes == 0)
    {
        LogPrintf("Network::PackList::AddField: field refused (list %p, field %p, %u bytes)\n",
                  static_cast<void*>(pList), pField, nBytes);
        return;
    }
    pNode->m_pField = pField;
    pNode->m_nBytes = nBytes;
    pNode->m_pNext = pList->m_pHead;
    pList->m_pHead = pNode;
}

void PackList::SetTail(uint8_t* pTail, int32_t nBytes, uint32_t nCapacity)
{
    m_pTail = pTail;
    m_nTailCapacity = pTail ? nCapacity : 0;
    m_nTailBytes = pTail ? std::min<int32_t>(nBytes, int32_t(m_nTailCapacity)) : -1;
}

uint32_t PackList::GetFieldsSize() const
{
    uint32_t nTotal = 0;
    for (const SPackField* p = m_pHead; p; p = p->m_pNext)
        nTotal += p->m_nBytes;
    return nTotal;
}

uint32_t PackList::GetPackedSize() const
{
    return GetFieldsSize() + (m_pTail && m_nTailBytes > 0 ? uint32_t(m_nTailBytes) : 0u);
}

int32_t PackList::GetFieldCount() const
{
    int32_t n = 0;
    for (const SPackField* p = m_pHead; p; p = p->m_pNext)
        ++n;
    return n;
}

int32_t PackList::Pack(uint8_t* pOut, uint32_t nCapacity) const
{
    const uint32_t nSize = GetPackedSize();
    if ((!pOut && nSize) || nSize > nCapacity)
        return -1;
    uint32_t nAt = 0;
    for (const SPackField* p = m_pHead; p; p = p->m_pNext)
    {
        std::memcpy(pOut + nAt, p->m_pField, p->m_nBytes);
        nAt += p->m_nBytes;
    }
    if (m_pTail && m_nTailBytes > 0)
    {
        std::memcpy(pOut + nAt, m_pTail, uint32_t(m_nTailBytes));
        nAt += uint32_t(m_nTailBytes);
    }
    return int32_t(nAt);
}

bool PackList::Unpack(const uint8_t* pData, uint32_t nBytes)
{
    if (!pData)
        nBytes = 0;
    uint32_t nAt = 0;
    bool bShort = false;
    for (SPackField* p = m_pHead; p; p = p->m_pNext)
    {
        if (bShort || p->m_nBytes > nBytes - nAt)
        {
            bShort = true; // this field and the ones after it keep their values
            continue;
        }
        std::memcpy(p->m_pField, pData + nAt, p->m_nBytes);
        nAt += p->m_nBytes;
    }
    bool bError = bShort;
    if (m_pTail)
    {
        const uint32_t nRest = nBytes - nAt;
        const uint32_t nCopy = std::min(nRest, m_nTailCapacity);
        if (nCopy)
            std::memcpy(m_pTail, pData + nAt, nCopy);
        m_nTailBytes = int32_t(nCopy);
        if (nCopy < nRest)
        {
            LogPrintf("Network Event Unpack: %u bytes beyond the tail's %u dropped\n", nRest - nCopy, m_nTailCapacity);
            bError = true;
        }
    }
    else if (nAt != nBytes)
        bError = true;
    if (bError)
    {
        MessageBoxPrintf("Network Event Unpack: error reading data.");
        LogPrintf("Network Event Unpack: error reading data.\n");
    }
    return !bError;
}

bool PackList::WriteFields(CNetworkStream& stream) const
{
    bool bOk = true;
    for (const SPackField* p = m_pHead; p; p = p->m_pNext)
        bOk = stream.Write(p->m_pField, p->m_nBytes) && bOk;
    return bOk;
}

bool PackList::ReadFields(CNetworkStream& stream)
{
    bool bOk = true;
    for (SPackField* p = m_pHead; p; p = p->m_pNext)
        bOk = stream.Read(p->m_pField, p->m_nBytes) && bOk;
    return bOk;
}

} // namespace Network
