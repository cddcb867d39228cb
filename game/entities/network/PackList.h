#pragma once
// Network::PackList: the list of (field, byte length) pairs through which a record's fields travel over
// the network. A packable record begins with its list and declares each field once, in its constructor;
// each declaration is prepended, so the field declared last travels first. Fields are copied byte for
// byte (little-endian on every supported machine), without padding. A record may also name a tail buffer:
// packed after the fields, and on receipt the bytes that remain after the fields.
//
// Unpacking copies the payload into the fields in list order. Without a tail the payload must be exactly
// the fields' size; with one it must at least cover the fields. A payload that breaks this is reported
// ("Network Event Unpack: error reading data.", in a message box and the log); the fields the payload
// covers are still filled and the others keep what they held. A tail receives at most its capacity.
//
// A list may instead stand for a whole record that reads and writes itself little-endian through
// foundation's bounded reader and writer (game/entities/network/EventRecord.h): the senders then pack the
// record's own form, and Unpack hands the payload to the record's reader, which refuses (and logs) a
// payload of another length and leaves the record as it was.
#include <cstdint>
#include <vector>

namespace Network
{

class CNetworkStream;

// One declared field; the node lives inside the record, beside the field.
struct SPackField
{
    void* m_pField = nullptr;
    uint32_t m_nBytes = 0;
    SPackField* m_pNext = nullptr;
};

// How a list reaches the record it stands for.
struct SRecordAccess
{
    uint32_t nBytes = 0; // the record's length on the wire
    void (*pfnWrite)(const void* pRecord, std::vector<uint8_t>& out) = nullptr;
    bool (*pfnRead)(void* pRecord, const uint8_t* pData, uint32_t nBytes) = nullptr;
};

class PackList
{
public:
    PackList() = default;
    // A record's list points into that record: never copied with it.
    PackList(const PackList&) = delete;
    PackList& operator=(const PackList&) = delete;

    // Empties the record's list (no fields, no tail); the record then declares its fields on it.
    static void Begin(PackList* pList);
    // Prepends the field to the list. A null list, field or node, or a length of 0, is ignored (logged).
    static void AddField(PackList* pList, void* pField, uint32_t nBytes, SPackField* pNode);
    // The tail: nBytes of pTail are packed after the fields (none when negative); Unpack writes at most
    // nCapacity bytes into it and sets nBytes to what it wrote.
    void SetTail(uint8_t* pTail, int32_t nBytes, uint32_t nCapacity);
    // Empties the list and makes it stand for the record (see above); pRecord must outlive the list's use.
    void BindRecord(void* pRecord, const SRecordAccess* pAccess);
    bool IsBoundToRecord() const { return m_pRecord && m_pAccess; }

    // Sum of the declared lengths, the tail included (a bound record's length).
    uint32_t GetPackedSize() const;
    uint32_t GetFieldsSize() const;
    // The declared fields (1 for a bound record).
    int32_t GetFieldCount() const;
    // Writes the fields, head first, then the tail; returns the bytes written, or -1 when the buffer is
    // too small (nothing is written).
    int32_t Pack(uint8_t* pOut, uint32_t nCapacity) const;
    // Copies the payload into the fields (see above); false when the length did not match.
    bool Unpack(const uint8_t* pData, uint32_t nBytes);

    // The fields through a network stream, in list order; false when the stream was short (a field that
    // could not be read keeps its value) or full.
    bool WriteFields(CNetworkStream& stream) const;
    bool ReadFields(CNetworkStream& stream);
    // A bound record's wire form (empty when the list stands for fields).
    std::vector<uint8_t> RecordBytes() const;
    // The same in the calling thread's record buffer, valid until the thread writes the next record.
    const std::vector<uint8_t>& WriteRecord() const;

    SPackField* m_pHead = nullptr;
    uint8_t* m_pTail = nullptr;
    int32_t m_nTailBytes = -1;
    uint32_t m_nTailCapacity = 0;
    void* m_pRecord = nullptr;
    const SRecordAccess* m_pAccess = nullptr;
};

} // namespace Network
