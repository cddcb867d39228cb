#pragma once
// Network event records: the one way a game event's payload is read and written. Each event that carries
// fields has a record struct beside its id, with
//     static constexpr uint16_t kId;      // the event id
//     static constexpr int32_t kBytes;    // the record's length on the wire
//     void Read(LittleEndian::CReader&);  // the fields in wire order
//     void Write(std::vector<uint8_t>&) const;  // (records this peer sends) the same fields, same order
// Fields travel little-endian, in the order the record lists them. A payload shorter than its record is
// refused with a log line naming the receiver, the event and both lengths; nothing then acts on it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "game/entities/network/PackList.h"

namespace NetworkRecord
{

// A payload of nLength bytes (none when null or negative) behind a bounded reader.
inline LittleEndian::CReader Payload(const void* pData, int32_t nLength)
{
    return LittleEndian::CReader(pData, pData && nLength > 0 ? size_t(nLength) : 0);
}

// Logs that an event of nLength bytes was refused for want of nRecord bytes; always false.
inline bool RefuseShort(const char* pReceiver, uint16_t nEvent, int32_t nLength, int32_t nRecord)
{
    LogPrintf("%s: event %d of %d bytes (record %d) dropped\n", pReceiver, int32_t(nEvent), nLength, nRecord);
    return false;
}

// Reads the record for event nEvent (by default the record's own id) from the payload. False (logged)
// when the payload is shorter than the record; the record then holds what it held before.
template <class TRecord>
bool Read(const void* pData, int32_t nLength, TRecord& record, const char* pReceiver,
          uint16_t nEvent = TRecord::kId)
{
    LittleEndian::CReader in = Payload(pData, nLength);
    TRecord read = record;
    read.Read(in);
    if (in.Short() || int32_t(in.Pos()) < TRecord::kBytes)
        return RefuseShort(pReceiver, nEvent, nLength, TRecord::kBytes);
    record = read;
    return true;
}

// As Read, and a payload longer than the record is refused as well (records whose length is exact). The
// length is checked before anything is read, so the record is read in place (records that cannot be
// copied, or are large, read this way).
template <class TRecord>
bool ReadExact(const void* pData, int32_t nLength, TRecord& record, const char* pReceiver,
               uint16_t nEvent = TRecord::kId)
{
    if (!pData || nLength != TRecord::kBytes)
        return RefuseShort(pReceiver, nEvent, pData ? nLength : 0, TRecord::kBytes);
    LittleEndian::CReader in = Payload(pData, nLength);
    record.Read(in);
    if (in.Short() || int32_t(in.Pos()) != TRecord::kBytes)
        return RefuseShort(pReceiver, nEvent, nLength, TRecord::kBytes);
    return true;
}

// The access through which a record's pack list (PackList::BindRecord) writes and reads it: the record's
// own Write, and ReadExact under the record's name (TRecord::kName) and id.
template <class TRecord>
inline constexpr Network::SRecordAccess kRecordAccess = {
    uint32_t(TRecord::kBytes),
    [](const void* pRecord, std::vector<uint8_t>& out) { static_cast<const TRecord*>(pRecord)->Write(out); },
    [](void* pRecord, const uint8_t* pData, uint32_t nBytes) {
        return ReadExact(pData, int32_t(nBytes), *static_cast<TRecord*>(pRecord), TRecord::kName);
    },
};

// Makes the record's pack list stand for the record, for the senders that take a pack list.
template <class TRecord> void Bind(Network::PackList& list, TRecord& record)
{
    list.BindRecord(&record, &kRecordAccess<TRecord>);
}

// A record written little-endian and handed to the senders as a pack list of one field. A record of up to
// kInlineBytes is kept inside the object (written through the thread's record buffer), so that sending one
// allocates nothing; a longer one is kept on the heap.
class COutgoing
{
public:
    static constexpr size_t kInlineBytes = 128;

    template <class TRecord>
    explicit COutgoing(const TRecord& record)
    {
        thread_local std::vector<uint8_t> t_Bytes; // grows to the longest record written, then reused
        t_Bytes.clear();
        record.Write(t_Bytes);
        const uint8_t* pBytes = t_Bytes.data();
        if (t_Bytes.size() <= kInlineBytes)
        {
            if (!t_Bytes.empty())
                std::memcpy(m_aInline, t_Bytes.data(), t_Bytes.size());
            pBytes = m_aInline;
        }
        else
        {
            m_Large = t_Bytes;
            pBytes = m_Large.data();
        }
        m_nBytes = uint32_t(t_Bytes.size());
        Network::PackList::Begin(&m_List);
        Network::PackList::AddField(&m_List, const_cast<uint8_t*>(pBytes), m_nBytes, &m_Node);
    }
    COutgoing(const COutgoing&) = delete;
    COutgoing& operator=(const COutgoing&) = delete;

    const Network::PackList* List() const { return &m_List; }
    // A copy of the record's bytes.
    std::vector<uint8_t> Bytes() const
    {
        const uint8_t* p = m_nBytes <= kInlineBytes ? m_aInline : m_Large.data();
        return std::vector<uint8_t>(p, p + m_nBytes);
    }

private:
    uint8_t m_aInline[kInlineBytes];
    std::vector<uint8_t> m_Large;
    uint32_t m_nBytes = 0;
    Network::PackList m_List;
    Network::SPackField m_Node;
};

// Field helpers for the records' Read and Write (signed and float fields by their bits).
inline void Get(LittleEndian::CReader& in, uint8_t& n) { in.ReadU8(n); }
inline void Get(LittleEndian::CReader& in, int8_t& n)
{
    uint8_t u = uint8_t(n);
    if (in.ReadU8(u))
        n = int8_t(u);
}
inline void Get(LittleEndian::CReader& in, uint16_t& n) { in.ReadU16(n); }
inline void Get(LittleEndian::CReader& in, int16_t& n)
{
    uint16_t u = uint16_t(n);
    if (in.ReadU16(u))
        n = int16_t(u);
}
inline void Get(LittleEndian::CReader& in, uint32_t& n) { in.ReadU32(n); }
inline void Get(LittleEndian::CReader& in, int32_t& n) { in.ReadI32(n); }
inline void Get(LittleEndian::CReader& in, float& f) { in.ReadF32(f); }
inline void Get(LittleEndian::CReader& in, double& f)
{
    uint64_t n = 0;
    if (in.ReadU64(n))
        f = std::bit_cast<double>(n);
}
template <class T, size_t N> void Get(LittleEndian::CReader& in, T (&a)[N])
{
    for (T& v : a)
        Get(in, v);
}

inline void Put(std::vector<uint8_t>& out, uint8_t n) { out.push_back(n); }
inline void Put(std::vector<uint8_t>& out, int8_t n) { out.push_back(uint8_t(n)); }
inline void Put(std::vector<uint8_t>& out, uint16_t n) { LittleEndian::PutU16(out, n); }
inline void Put(std::vector<uint8_t>& out, int16_t n) { LittleEndian::PutU16(out, uint16_t(n)); }
inline void Put(std::vector<uint8_t>& out, uint32_t n) { LittleEndian::PutU32(out, n); }
inline void Put(std::vector<uint8_t>& out, int32_t n) { LittleEndian::PutU32(out, uint32_t(n)); }
inline void Put(std::vector<uint8_t>& out, float f) { LittleEndian::PutF32(out, f); }
inline void Put(std::vector<uint8_t>& out, double f)
{
    const uint64_t n = std::bit_cast<uint64_t>(f);
    LittleEndian::PutU32(out, uint32_t(n));
    LittleEndian::PutU32(out, uint32_t(n >> 32));
}
template <class T, size_t N> void Put(std::vector<uint8_t>& out, const T (&a)[N])
{
    for (const T& v : a)
        Put(out, v);
}

} // namespace NetworkRecord
