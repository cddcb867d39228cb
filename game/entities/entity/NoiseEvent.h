#pragma once
// The noise record: what a noisy object (a pushed movable object, a working trap) tells an NPC that may
// hear it, as entity network event 273 to the NPC's owner. Its three fields have the widths of the first
// three fields of HitInfo: the source's entity network id, a value and a kind byte. Main thread only.
#include <cstdint>

#include "game/entities/network/EventRecord.h"

constexpr uint16_t kNetEventNoise = 273;

struct SNoiseRecord
{
    SNoiseRecord();
    SNoiseRecord(const SNoiseRecord&) = delete;
    SNoiseRecord& operator=(const SNoiseRecord&) = delete;

    static constexpr uint16_t kId = kNetEventNoise;
    static constexpr int32_t kBytes = 9;
    static constexpr const char* kName = "SNoiseRecord";
    // The fields in wire order: kind, value, source.
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;

    // The 9-byte wire form; false (logged) unless the payload is exactly that long.
    bool Unpack(const uint8_t* pData, uint32_t nBytes)
    {
        return NetworkRecord::ReadExact(pData, int32_t(nBytes), *this, kName);
    }

    Network::PackList m_PackList;
    int32_t m_nSourceId = -1; // entity network id of what made the noise
    float m_fValue = 0.0f;
    uint8_t m_nKind = 0;
};

// Event 273 with the record to the owner of the target entity; false when it could not be sent.
bool SendNoiseEvent(int32_t nTargetNetworkId, int32_t nSourceId, float fValue, uint8_t nKind);
