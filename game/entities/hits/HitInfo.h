#pragma once
// HitInfo: the record of one hit of anything on anything (melee blow, bullet, explosion, trap, finishing
// move, falling object). The attacker's side fills it, the target's owner receives it as entity network
// event 1 and the target's components read it. Its wire form is an 81-byte record: the 17 fields in the
// reverse of their declaration order, little-endian, without padding (Read/Write; see EventRecord.h). Its
// pack list stands for the record, for the senders that take one.
//
// NetEvent329Info: the 7-byte record of entity network event 329, written the same way.
//
// Received payloads are data: the hit kind and the ids are never used as indexes here; readers check
// their ranges before they do.
#include <cstdint>

#include "game/entities/network/EventRecord.h"

// Entity network events of these records.
constexpr int32_t kNetEventHit = 1;
constexpr int32_t kNetEvent329 = 329;
constexpr uint32_t kHitInfoPayloadBytes = 81;
constexpr uint32_t kNetEvent329PayloadBytes = 7;

// Hit kinds (m_nHitKind) the game itself uses; other values come from level objects and camp data.
enum EHitKind : uint8_t
{
    e_HitKind_Melee = 2,
    e_HitKind_Bullet = 8,
    e_HitKind_Explosion = 9,
    e_HitKind_Rush = 15,
    e_HitKind_Finisher = 16,
    e_HitKind_Effect = 28,
    e_HitKind_ToxicCloud = 29,
    e_HitKind_GroundPuddle = 32,
    e_HitKind_CampTrap = 40,
    e_HitKind_CampTrapKill = 41,
    e_HitKind_FinisherAlt = 43,
    e_HitKind_ExplosiveBullet = 44,
    e_HitKind_None = 255,
};

struct HitInfo
{
    static constexpr uint16_t kId = uint16_t(kNetEventHit);
    static constexpr int32_t kBytes = int32_t(kHitInfoPayloadBytes);
    static constexpr const char* kName = "HitInfo";

    // Binds the list to the record, then sets the defaults.
    HitInfo();
    // A copy binds its own list and takes the other record's field values.
    HitInfo(const HitInfo& other);
    HitInfo& operator=(const HitInfo& other);

    // Every field to its default; the list is kept.
    void Reset();

    // The fields in wire order.
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;

    // The 81-byte wire form; -1 when the buffer is shorter.
    int32_t Pack(uint8_t* pOut, uint32_t nCapacity) const { return m_PackList.Pack(pOut, nCapacity); }
    // Takes a received payload; false (logged) unless it is exactly 81 bytes, the record then unchanged.
    bool Unpack(const uint8_t* pData, uint32_t nBytes)
    {
        return NetworkRecord::ReadExact(pData, int32_t(nBytes), *this, kName);
    }

    Network::PackList m_PackList;

    int32_t m_nAttackerId;          // network id of the attacking entity, -1 none
    float m_fDamage;                // life points to subtract
    uint8_t m_nHitKind;             // EHitKind or a data-defined value; 255 none
    uint8_t m_bAttackerFlag;        // from the attacker's weapon state or the shot
    uint8_t m_bDestroysObject;      // destroys a destructible outright (effect hits)
    uint8_t m_bStopsHere;           // the projectile or blast ended at this target
    uint8_t m_bReserved;            // no meaning of its own; always packed
    float m_vImpulse[3];            // push given to the target, world units
    float m_qImpactRotation[4];     // x, y, z, w
    float m_vImpactPoint[3];        // world position of the impact
    int32_t m_nHitId;               // attack or shot that made the hit, -1 none
    int32_t m_nWeaponItemId;        // game-database item ids, -1 none
    int32_t m_nAmmoItemId;
    float m_fStoppingPower;
    float m_fPenetration;
    float m_fHelpingTeammateXpBonus;
    float m_fLastChanceXpBonus;

private:
    void CopyValues(const HitInfo& other);
};

struct NetEvent329Info
{
    static constexpr uint16_t kId = uint16_t(kNetEvent329);
    static constexpr int32_t kBytes = int32_t(kNetEvent329PayloadBytes);
    static constexpr const char* kName = "NetEvent329Info";

    NetEvent329Info();
    NetEvent329Info(const NetEvent329Info& other);
    NetEvent329Info& operator=(const NetEvent329Info& other);

    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;

    int32_t Pack(uint8_t* pOut, uint32_t nCapacity) const { return m_PackList.Pack(pOut, nCapacity); }
    bool Unpack(const uint8_t* pData, uint32_t nBytes)
    {
        return NetworkRecord::ReadExact(pData, int32_t(nBytes), *this, kName);
    }

    Network::PackList m_PackList;
    int16_t m_nWave = 0;   // index in the game database's wave table (checked by its reader)
    int32_t m_nValue = -1; // entity value chosen by the sender
    uint8_t m_bFlag = 1;
};
