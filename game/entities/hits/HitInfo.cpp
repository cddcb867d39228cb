#include "game/entities/hits/HitInfo.h"

using Network::PackList;

HitInfo::HitInfo()
{
    DeclareFields();
    Reset();
}

HitInfo::HitInfo(const HitInfo& other)
{
    DeclareFields();
    CopyValues(other);
}

HitInfo& HitInfo::operator=(const HitInfo& other)
{
    if (this != &other)
        CopyValues(other);
    return *this;
}

void HitInfo::DeclareFields()
{
    PackList::Begin(&m_PackList);
    PackList* p = &m_PackList;
    int n = 0;
    PackList::AddField(p, &m_nAttackerId, 4, &m_aNodes[n++]);
    PackList::AddField(p, &m_fDamage, 4, &m_aNodes[n++]);
    PackList::AddField(p, &m_nHitKind, 1, &m_aNodes[n++]);
    PackList::AddField(p, &m_bAttackerFlag, 1, &m_aNodes[n++]);
    PackList::AddField(p, &m_bDestroysObject, 1, &m_aNodes[n++]);
    PackList::AddField(p, &m_bStopsHere, 1, &m_aNodes[n++]);
    PackList::AddField(p, &m_bReserved, 1, &m_aNodes[n++]);
    PackList::AddField(p, m_vImpulse, 12, &m_aNodes[n++]);
    PackList::AddField(p, m_qImpactRotation, 16, &m_aNodes[n++]);
    PackList::AddField(p, m_vImpactPoint, 12, &m_aNodes[n++]);
    PackList::AddField(p, &m_nHitId, 4, &m_aNodes[n++]);
    PackList::AddField(p, &m_nWeaponItemId, 4, &m_aNodes[n++]);
    PackList::AddField(p, &m_nAmmoItemId, 4, &m_aNodes[n++]);
    PackList::AddField(p, &m_fStoppingPower, 4, &m_aNodes[n++]);
    PackList::AddField(p, &m_fPenetration, 4, &m_aNodes[n++]);
    PackList::AddField(p, &m_fHelpingTeammateXpBonus, 4, &m_aNodes[n++]);
    PackList::AddField(p, &m_fLastChanceXpBonus, 4, &m_aNodes[n++]);
}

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

NetEvent329Info::NetEvent329Info()
{
    DeclareFields();
}

NetEvent329Info::NetEvent329Info(const NetEvent329Info& other)
    : m_nWave(other.m_nWave), m_nValue(other.m_nValue), m_bFlag(other.m_bFlag)
{
    DeclareFields();
}

NetEvent329Info& NetEvent329Info::operator=(const NetEvent329Info& other)
{
    m_nWave = other.m_nWave;
    m_nValue = other.m_nValue;
    m_bFlag = other.m_bFlag;
    return *this;
}

void NetEvent329Info::DeclareFields()
{
    PackList::Begin(&m_PackList);
    PackList::AddField(&m_PackList, &m_nWave, 2, &m_aNodes[0]);
    PackList::AddField(&m_PackList, &m_nValue, 4, &m_aNodes[1]);
    PackList::AddField(&m_PackList, &m_bFlag, 1, &m_aNodes[2]);
}
