/*
 * Moves a record's bytes to and from flat buffers and network streams, either field by field along
 * a linked list or through a bound record's own writer and reader. Begin clears the state, then
 * AddField and SetTail, or BindRecord, set up one of the two forms, and IsBoundToRecord picks the
 * branch in the methods that copy. No lengths or field tags are written with the data, so both
 * ends must declare the same fields in the same order. Pack and Unpack carry the tail; the stream
 * methods WriteFields and ReadFields leave it out.
 */
#include "game/entities/network/PackList.h"

#include "engine/foundation/debug/Log.h"
#include "net/object/NetworkObject.h"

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
    pList->m_pRecord = nullptr;
    pList->m_pAccess = nullptr;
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
    // The node is owned by the caller and must be linked just once: adding the current head again
    // would make it point to itself, and the loops that walk the list would not end.
    pNode->m_pNext = pList->m_pHead;
    pList->m_pHead = pNode;
}

void PackList::BindRecord(void* pRecord, const SRecordAccess* pAccess)
{
    // Clearing comes before the check, so a refused record leaves an empty list and not the
    // previous binding or fields.
    Begin(this);
    if (!pRecord || !pAccess || !pAccess->pfnWrite || !pAccess->pfnRead)
    {
        LogPrintf("Network::PackList::BindRecord: record refused (record %p, access %p)\n", pRecord,
                  static_cast<const void*>(pAccess));
        return;
    }
    m_pRecord = pRecord;
    m_pAccess = pAccess;
}

void PackList::SetTail(uint8_t* pTail, int32_t nBytes, uint32_t nCapacity)
{
    m_pTail = pTail;
    m_nTailCapacity = pTail ? nCapacity : 0;
    // The length is limited to the capacity (100 bytes offered with room for 64 gives 64), while a
    // negative length passes through and means that no tail is packed.
    m_nTailBytes = pTail ? std::min<int32_t>(nBytes, int32_t(m_nTailCapacity)) : -1;
}

uint32_t PackList::GetFieldsSize() const
{
    if (IsBoundToRecord())
        return m_pAccess->nBytes;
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
    if (IsBoundToRecord())
        return 1;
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
    if (IsBoundToRecord())
    {
        const std::vector<uint8_t>& bytes = WriteRecord();
        // GetPackedSize relied on the length declared in the record access; the bytes really
        // written are measured again here, before the copy, because the writer decides how many it
        // appends.
        if (bytes.size() > nCapacity)
            return -1;
        if (!bytes.empty())
            std::memcpy(pOut, bytes.data(), bytes.size());
        return int32_t(bytes.size());
    }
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
    if (IsBoundToRecord())
        return m_pAccess->pfnRead(m_pRecord, pData, nBytes);
    uint32_t nAt = 0;
    bool bShort = false;
    for (SPackField* p = m_pHead; p; p = p->m_pNext)
    {
        // nAt never exceeds nBytes, so the unsigned subtraction cannot wrap. With fields of 4, 8
        // and 2 bytes and a payload of 10, the first is filled, the second needs 8 of the
        // remaining 6, and the third is skipped too although it would fit, since its bytes would
        // come from the wrong offset.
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
        // The tail's length now tells the receiver how much arrived, and a later Pack sends that
        // many bytes.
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

const std::vector<uint8_t>& PackList::WriteRecord() const
{
    // The thread's record buffer: it grows to the largest record written and is reused, so that sending a
    // record (a hit, every frame of a fight) allocates nothing. Used only until the caller has copied it.
    thread_local std::vector<uint8_t> t_Bytes;
    t_Bytes.clear();
    if (IsBoundToRecord())
        m_pAccess->pfnWrite(m_pRecord, t_Bytes);
    return t_Bytes;
}

std::vector<uint8_t> PackList::RecordBytes() const
{
    std::vector<uint8_t> bytes;
    if (IsBoundToRecord())
    {
        bytes.reserve(m_pAccess->nBytes);
        m_pAccess->pfnWrite(m_pRecord, bytes);
    }
    return bytes;
}

bool PackList::WriteFields(CNetworkStream& stream) const
{
    if (IsBoundToRecord())
    {
        const std::vector<uint8_t>& bytes = WriteRecord();
        return bytes.empty() || stream.Write(bytes.data(), uint32_t(bytes.size()));
    }
    bool bOk = true;
    // The stream call stands before "&& bOk" so that a failed field does not stop the later ones
    // from being attempted; the other order would short-circuit past them.
    for (const SPackField* p = m_pHead; p; p = p->m_pNext)
        bOk = stream.Write(p->m_pField, p->m_nBytes) && bOk;
    return bOk;
}

bool PackList::ReadFields(CNetworkStream& stream)
{
    if (IsBoundToRecord())
    {
        // The whole record is read into a temporary first, so a short stream returns before the
        // record's reader has touched the record.
        std::vector<uint8_t> bytes(m_pAccess->nBytes);
        if (!bytes.empty() && !stream.Read(bytes.data(), uint32_t(bytes.size())))
            return false;
        return m_pAccess->pfnRead(m_pRecord, bytes.data(), uint32_t(bytes.size()));
    }
    bool bOk = true;
    for (SPackField* p = m_pHead; p; p = p->m_pNext)
        bOk = stream.Read(p->m_pField, p->m_nBytes) && bOk;
    return bOk;
}

} // namespace Network
