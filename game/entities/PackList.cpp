/*
 * Flattens a record's declared fields into one byte buffer and back. AddField links nodes supplied
 * by the caller, and Pack and Unpack walk them from the head and then take the tail, so both peers
 * must declare the same fields in the same order. Nothing is allocated or owned here: fields and
 * nodes must live as long as the list is used.
 */
#include "game/entities/PackList.h"

#include "engine/foundation/Log.h"

#include <cstring>

namespace Network
{

void PackList::Begin(PackList* pList)
{
    if (!pList)
        return;
    // Only the field list is emptied; a tail buffer set earlier stays attached.
    pList->m_pHead = nullptr;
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
    // Declaring a 4-byte A and then a 2-byte B puts B at offset 0 and A at offset 2. A node that
    // is already linked must not be added again: the list would become a ring and the walks would
    // never end.
    pNode->m_pNext = pList->m_pHead;
    pList->m_pHead = pNode;
}

uint32_t PackList::GetPackedSize() const
{
    uint32_t nTotal = m_nTailBytes;
    for (const SPackField* p = m_pHead; p; p = p->m_pNext)
        nTotal += p->m_nBytes;
    return nTotal;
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
    // Tested before the first copy, so a refused buffer is left untouched.
    if (!pOut || nSize > nCapacity)
        return -1;
    uint32_t nAt = 0;
    for (const SPackField* p = m_pHead; p; p = p->m_pNext)
    {
        std::memcpy(pOut + nAt, p->m_pField, p->m_nBytes);
        nAt += p->m_nBytes;
    }
    if (m_pTail && m_nTailBytes)
    {
        std::memcpy(pOut + nAt, m_pTail, m_nTailBytes);
        nAt += m_nTailBytes;
    }
    return static_cast<int32_t>(nAt);
}

bool PackList::Unpack(const uint8_t* pData, uint32_t nBytes)
{
    // The whole length is checked before any field is written, so a short or long payload changes nothing.
    if ((!pData && nBytes) || nBytes != GetPackedSize())
    {
        LogPrintf("Network Event Unpack: error reading data.\n");
        return false;
    }
    uint32_t nAt = 0;
    for (SPackField* p = m_pHead; p; p = p->m_pNext)
    {
        std::memcpy(p->m_pField, pData + nAt, p->m_nBytes);
        nAt += p->m_nBytes;
    }
    if (m_pTail && m_nTailBytes)
        std::memcpy(m_pTail, pData + nAt, m_nTailBytes);
    return true;
}

} // namespace Network
