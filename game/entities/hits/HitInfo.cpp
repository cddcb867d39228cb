/*
 * Copies, resets and serialises two network event records, HitInfo and NetEvent329Info. Each
 * object owns a pack list bound to itself, so the constructors bind it and copying moves only the
 * field values. Read and Write are a matched pair: the wire form holds bare values, so a field's
 * position is all that identifies it. A new HitInfo field has to be added to Reset, CopyValues,
 * Read and Write together, and to the payload size in the header.
 */
#include "game/entities/hits/HitInfo.h"

HitInfo::HitInfo()
{
    NetworkRecord::Bind(m_PackList, *this);
    Reset();
}

HitInfo::HitInfo(const HitInfo& other)
{
    NetworkRecord::Bind(m_PackList, *this);
    CopyValues(other);
}

// The list stays as it is, already bound to this object; taking the other's would tie this record
// to another object's fields.
HitInfo& HitInfo::operator=(const HitInfo& other)
{
    if (this != &other)
        CopyValues(other);
    return *this;
}

// The bytes add up as 16 for four floats, 12 for three ids, 40 for the point, rotation and
// impulse, 5 for the single-byte fields and 8 for damage and attacker: 81.
void HitInfo::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, m_fLastChanceXpBonus);
    Get(in, m_fHelpingTeammateXpBonus);
    Get(in, m_fPenetration);
    Get(in, m_fStoppingPower);
    Get(in, m_nAmmoItemId);
    Get(in, m_nWeaponItemId);
    Get(in, m_nHitId);
    Get(in, m_vImpactPoint);
    Get(in, m_qImpactRotation);
    Get(in, m_vImpulse);
    Get(in, m_bReserved);
    Get(in, m_bStopsHere);
    Get(in, m_bDestroysObject);
    Get(in, m_bAttackerFlag);
    Get(in, m_nHitKind);
    Get(in, m_fDamage);
    Get(in, m_nAttackerId);
}

void HitInfo::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, m_fLastChanceXpBonus);
    Put(out, m_fHelpingTeammateXpBonus);
    Put(out, m_fPenetration);
    Put(out, m_fStoppingPower);
    Put(out, m_nAmmoItemId);
    Put(out, m_nWeaponItemId);
    Put(out, m_nHitId);
    Put(out, m_vImpactPoint);
    Put(out, m_qImpactRotation);
    Put(out, m_vImpulse);
    Put(out, m_bReserved);
    Put(out, m_bStopsHere);
    Put(out, m_bDestroysObject);
    Put(out, m_bAttackerFlag);
    Put(out, m_nHitKind);
    Put(out, m_fDamage);
    Put(out, m_nAttackerId);
}

// Queue entries are reused from frame to frame, so a field left out here would carry an old hit's
// value into a new one.
void HitInfo::Reset()
{
    m_nAttackerId = -1;
    m_fDamage = 0.0f;
    m_nHitKind = e_HitKind_None;
    m_bAttackerFlag = 0;
    m_bDestroysObject = 0;
    m_bStopsHere = 0;
    m_bReserved = 0;
    m_vImpulse[0] = m_vImpulse[1] = m_vImpulse[2] = 0.0f;
    m_qImpactRotation[0] = m_qImpactRotation[1] = m_qImpactRotation[2] = 0.0f;
    // With x, y and z at zero, w = 1 makes the identity rotation; four zeros would be no rotation
    // at all.
    m_qImpactRotation[3] = 1.0f;
    m_vImpactPoint[0] = m_vImpactPoint[1] = m_vImpactPoint[2] = 0.0f;
    m_nHitId = -1;
    m_nWeaponItemId = -1;
    m_nAmmoItemId = -1;
    m_fStoppingPower = 1.0f;
    m_fPenetration = 1.0f;
    m_fHelpingTeammateXpBonus = 1.0f;
    m_fLastChanceXpBonus = 1.0f;
}

void HitInfo::CopyValues(const HitInfo& o)
{
    m_nAttackerId = o.m_nAttackerId;
    m_fDamage = o.m_fDamage;
    m_nHitKind = o.m_nHitKind;
    m_bAttackerFlag = o.m_bAttackerFlag;
    m_bDestroysObject = o.m_bDestroysObject;
    m_bStopsHere = o.m_bStopsHere;
    m_bReserved = o.m_bReserved;
    for (int i = 0; i < 3; ++i)
    {
        m_vImpulse[i] = o.m_vImpulse[i];
        m_vImpactPoint[i] = o.m_vImpactPoint[i];
    }
    for (int i = 0; i < 4; ++i)
        m_qImpactRotation[i] = o.m_qImpactRotation[i];
    m_nHitId = o.m_nHitId;
    m_nWeaponItemId = o.m_nWeaponItemId;
    m_nAmmoItemId = o.m_nAmmoItemId;
    m_fStoppingPower = o.m_fStoppingPower;
    m_fPenetration = o.m_fPenetration;
    m_fHelpingTeammateXpBonus = o.m_fHelpingTeammateXpBonus;
    m_fLastChanceXpBonus = o.m_fLastChanceXpBonus;
}

// The in-class initialisers already give wave 0, value -1 and flag 1, so only the binding is left.
NetEvent329Info::NetEvent329Info()
{
    NetworkRecord::Bind(m_PackList, *this);
}

NetEvent329Info::NetEvent329Info(const NetEvent329Info& other)
    : m_nWave(other.m_nWave), m_nValue(other.m_nValue), m_bFlag(other.m_bFlag)
{
    NetworkRecord::Bind(m_PackList, *this);
}

// Self-assignment needs no test, since each field would just be written back to itself.
NetEvent329Info& NetEvent329Info::operator=(const NetEvent329Info& other)
{
    m_nWave = other.m_nWave;
    m_nValue = other.m_nValue;
    m_bFlag = other.m_bFlag;
    return *this;
}

// One byte, then four, then two: the 7 bytes of the payload.
void NetEvent329Info::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, m_bFlag);
    Get(in, m_nValue);
    Get(in, m_nWave);
}

void NetEvent329Info::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, m_bFlag);
    Put(out, m_nValue);
    Put(out, m_nWave);
}
