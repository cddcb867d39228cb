#pragma once
// Network::PackList: the list of (field, byte length) pairs through which a record's fields travel over
// the network. A packable record begins with its list and declares each field once, in its constructor;
// each declaration is prepended, so packing walks the fields from the last declared to the first.
// Fields are copied byte for byte (little-endian on every supported machine), without padding.
//
// Unpacking takes a payload only when its length is exactly the sum of the declared lengths; anything
// else is refused with "Network Event Unpack: error reading data." and leaves every field unchanged.
#include <cstdint>

namespace Network
{

// One declared field; the node lives inside the record, beside the field.
struct SPackField
{
    void* m_pField = nullptr;
    uint32_t m_nBytes = 0;
    SPackField* m_pNext = nullptr;
};

class PackList
{
public:
    PackList() = default;
    // A record's list points into that record: never copied with it.
    PackList(const PackList&) = delete;
    PackList& operator=(const PackList&) = delete;

    // Empties the record's list; the record then declares its fields on it.
    static void Begin(PackList* pList);
    // Prepends the field to the list. A null list, field or node, or a length of 0, is ignored (logged).
    static void AddField(PackList* pList, void* pField, uint32_t nBytes, SPackField* pNode);

    // Sum of the declared lengths.
    uint32_t GetPackedSize() const;
    int32_t GetFieldCount() const;
    // Writes the fields, head first; returns the bytes written, or -1 when the buffer is too small.
    int32_t Pack(uint8_t* pOut, uint32_t nCapacity) const;
    // Copies the payload into the fields in the same order; false (and a log line) when its length is
    // not the packed size.
    bool Unpack(const uint8_t* pData, uint32_t nBytes);

    SPackField* m_pHead = nullptr;
    // Optional tail buffer of the record, packed after the fields; none by default.
    uint8_t* m_pTail = nullptr;
    uint32_t m_nTailBytes = 0;
};

} // namespace Network
