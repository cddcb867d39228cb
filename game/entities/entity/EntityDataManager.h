#pragma once
// CEntityDataManager: the received state packets of one entity (embedded in it). Each packet is seen by
// the presentation halves when it arrives (ReceiveTimedState, which may reject it) and applied to them
// (ReadState) once it is older than the interpolation time, so every peer shows the entity about 0.125 s
// in the past; the first packet after a reset is applied at once. Main thread only.
#include <cstdint>

class CGameEntity;

class CEntityDataManager
{
public:
    static constexpr int32_t kPackets = 10;
    static constexpr int32_t kPacketBytes = 1024;

    explicit CEntityDataManager(CGameEntity* pEntity) : m_pEntity(pEntity) {}
    CEntityDataManager(const CEntityDataManager&) = delete;
    CEntityDataManager& operator=(const CEntityDataManager&) = delete;

    // Stores a received packet (with 10 stored, it replaces the one with the latest time stamp above
    // -100); a packet longer than 1024 bytes, or one a presentation half rejects, is dropped.
    void AddPacket(const void* pData, int32_t nLength, float fTimeStamp);
    // Every stored packet whose time stamp is at least the interpolation time old is applied and dropped.
    void ApplyDue();
    // No stored packet; the next one is applied on arrival.
    void ResetData();
    int32_t GetCount() const { return m_nCount; }
    float GetTimeStamp(int32_t nSlot) const { return nSlot >= 0 && nSlot < m_nCount ? m_aPackets[nSlot].fTimeStamp : 0.0f; }

    // "Entity DataManager Interpolation Time" (0.125 s), registered in the debug menu on first use.
    static float GetInterpolationTime();

private:
    struct SPacket
    {
        uint8_t aPayload[kPacketBytes];
        int32_t nLength;
        float fTimeStamp;
    };
    bool Validate(int32_t nSlot);
    void ApplyStatePacket(int32_t nSlot);
    void Remove(int32_t nSlot);

    SPacket m_aPackets[kPackets];
    int32_t m_nCount = 0;
    uint8_t m_bFirstPacket = 1;
    CGameEntity* m_pEntity;
};
