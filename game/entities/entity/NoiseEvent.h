#pragma once
// The noise record: what a noisy object (a pushed movable object, a working trap) tells an NPC that may
// hear it, as entity network event 273 to the NPC's owner. Its three fields have the widths of the first
// three fields of HitInfo: the source's entity network id, a value and a kind byte. Main thread only.
#include <cstdint>

#include "game/entities/network/PackList.h"

constexpr uint16_t kNetEventNoise = 273;

struct SNoiseRecord
{
    SNoiseRecord();
    SNoiseRecord(const SNoiseRecord&) = delete;
    SNoiseRecord& operator=(const SNoiseRecord&) = delete;

    // The 9-byte wire form; false (logged) unless the payload is exactly that long.
    bool Unpack(const uint8_t* pData, uint32_t nBytes) { return m_PackList.Unpack(pData, nBytes); }

    Network::PackList m_PackList;
    int32_t m_nSourceId = -1; // entity network id of what made the noise
    float m_fValue = 0.0f;
    uint8_t m_nKind = 0;

private:
    Network::SPackField m_aNodes[3];
};

// Event 273 with the record to the owner of the target entity; false when it could not be sent.
bool SendNoiseEvent(int32_t nTargetNetworkId, int32_t nSourceId, float fValue, uint8_t nKind);
