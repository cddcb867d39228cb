// The pad's aim assist: the hovered character is kept while it stays in a cone around the aim direction,
// else the nearest NPC in a narrower cone is taken; a destructible level object nearer than either takes
// the aim; a character that stands on the aim ray in front of the hovered one takes its place first.
#include "game/player/character/Personnage.h"

#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/npc/description/NpcDescriptionTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kCos15 = 0.96598f;  // cos(0.2616667)
constexpr float kCos30 = 0.866f;    // cos(0.5233334)
constexpr float kCos45 = 0.70739f;  // cos(0.785)
constexpr float kNear2 = 100.0f;    // within 10 units the cone widens to 45 degrees
constexpr float kRayBack = 70.0f;
constexpr float kObjectRange = 900.0f;
constexpr int32_t kMaxObjects = 900;
constexpr int32_t kSubKindTarget = 60;
constexpr float kTargetHeightFactor = 0.8f;

bool IsNpcType(int32_t nType)
{
    return nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast;
}

SVec3 PositionOf(CCharacterMessage& character)
{
    float a[3];
    character.GetPosition(a);
    return {a[0], a[1], a[2]};
}

// Whether the horizontal direction from the player to the point lies within the cone around the aim
// direction (the wider cone within 10 units); the squared horizontal distance out.
bool InCone(const SVec3& vFrom, const SVec3& vPoint, const SVec3& vAim, float fCos, float* pDistance2)
{
    const float dx = vPoint.x - vFrom.x, dz = vPoint.z - vFrom.z;
    const float d2 = dx * dx + dz * dz;
    *pDistance2 = d2;
    if (d2 <= 0.0f)
        return true;
    const float c = (dx * vAim.x + dz * vAim.z) / std::sqrt(d2);
    return c > (d2 < kNear2 ? kCos45 : fCos);
}

// The squared distance between the segment a-b and the vertical segment from p up by h.
float SegmentToVerticalDistance2(const SVec3& a, const SVec3& b, const SVec3& p, float h)
{
    // Closest points of two segments (clamped parameters).
    const SVec3 d1 = b - a, d2(0.0f, h, 0.0f), r = a - p;
    const float aa = Dot(d1, d1), ee = Dot(d2, d2), f = Dot(d2, r);
    float s = 0.0f, t = 0.0f;
    if (aa <= 1e-8f && ee <= 1e-8f)
        return LengthSq(r);
    if (aa <= 1e-8f)
        t = std::clamp(f / ee, 0.0f, 1.0f);
    else
    {
        const float c = Dot(d1, r);
        if (ee <= 1e-8f)
            s = std::clamp(-c / aa, 0.0f, 1.0f);
        else
        {
            const float bb = Dot(d1, d2), denom = aa * ee - bb * bb;
            s = denom > 1e-8f ? std::clamp((bb * f - c * ee) / denom, 0.0f, 1.0f) : 0.0f;
            t = (bb * s + f) / ee;
            if (t < 0.0f)
            {
                t = 0.0f;
                s = std::clamp(-c / aa, 0.0f, 1.0f);
            }
            else if (t > 1.0f)
            {
                t = 1.0f;
                s = std::clamp((bb - c) / aa, 0.0f, 1.0f);
            }
        }
    }
    return LengthSq((a + d1 * s) - (p + d2 * t));
}
} // namespace

CCharacterMessage* CPersonnage::GetHoveredCharacter() const
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pEntity = pManager && m_nHoveredId >= 0 ? pManager->FindByNetworkId(m_nHoveredId) : nullptr;
    CCharacterMessage* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity);
    return pCharacter == m_pHoveredTarget ? pCharacter : nullptr;
}

void CPersonnage::SetHoveredCharacter(CCharacterMessage* pCharacter)
{
    m_pHoveredTarget = pCharacter;
    m_nHoveredId = pCharacter ? pCharacter->GetNetworkId() : -1;
}

bool CPersonnage::IsAimAssistCandidate(CCharacterMessage& character) const
{
    return &character != this && character.IsActive() && character.CanBeHit() && !character.IsDead() &&
           character.GetTeam() != GetTeam();
}

void CPersonnage::RetargetAlongAimRay()
{
    if (!m_pHoveredTarget)
        return;
    SVec3 vOrigin, vDirection;
    GetAimRay(&vOrigin, &vDirection);
    const SVec3 vTarget = m_vAimPoint;
    const float g = Length(vTarget - vOrigin);
    const SVec3 vStart = vOrigin - vDirection * kRayBack;
    const SVec3 vEnd = vOrigin + vDirection * g;
    const float fLimit = (m_fAimAssistRange + kRayBack) * (m_fAimAssistRange + kRayBack);
    CCharacterMessage* pBest = nullptr;
    float fBest = fLimit;
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i);
        if (!p || !IsAimAssistCandidate(*p))
            continue;
        const SVec3 vPosition = PositionOf(*p);
        const float fRadius = p->GetRadius();
        if (SegmentToVerticalDistance2(vStart, vEnd, vPosition, p->GetHeight()) > fRadius * fRadius)
            continue;
        const SVec3 d = vPosition - vStart;
        const float d2 = LengthSq(d);
        if (Dot(d, vDirection) < 0.0f || d2 > fBest)
            continue;
        fBest = d2;
        pBest = p;
    }
    if (pBest)
        SetHoveredCharacter(pBest);
}

void CPersonnage::UpdatePadAimAssist(const SVec3& vAim)
{
    float fRange2 = m_fAimAssistRange * m_fAimAssistRange;
    // a
    RetargetAlongAimRay();
    // b: the hovered character is kept within the 30 degree cone.
    CCharacterMessage* pTarget = GetHoveredCharacter();
    float d2 = 0.0f;
    if (pTarget && !(((*pTarget->GetTypeWord() >> 5) & 0x3Fu) == kSubKindTarget && IsAimAssistCandidate(*pTarget) &&
                     InCone(m_vLogical, PositionOf(*pTarget), vAim, kCos30, &d2) && d2 <= fRange2))
        pTarget = nullptr;
    // c: else the nearest NPC within the 15 degree cone.
    if (!pTarget)
        for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
        {
            CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i);
            if (!p || !IsNpcType(p->GetEntityType()) || !IsAimAssistCandidate(*p))
                continue;
            if (InCone(m_vLogical, PositionOf(*p), vAim, kCos15, &d2) && d2 <= fRange2)
            {
                pTarget = p;
                fRange2 = d2;
            }
        }
    else
        InCone(m_vLogical, PositionOf(*pTarget), vAim, kCos30, &fRange2);
    SetHoveredCharacter(pTarget);
    if (pTarget)
    {
        m_vAimPoint = PositionOf(*pTarget);
        m_vAimPoint.y += pTarget->GetHeight() * kTargetHeightFactor;
    }
    // d: a destructible level object nearer than the character in the 15 degree cone takes the aim.
    const CEntityGrid* pGrid = CEntityGrid::Get();
    static CGameEntity* s_apObjects[kMaxObjects]; // main thread
    const int32_t nObjects =
        pGrid ? pGrid->FindInRadius(m_vLogical, kObjectRange, kEntityTypeDestructible, s_apObjects, kMaxObjects) : 0;
    CGameEntity* pObject = nullptr;
    SVec3 vObject;
    for (int32_t i = 0; i < nObjects; ++i)
    {
        SEntityPosition position;
        s_apObjects[i]->GetPosition(&position);
        const SVec3 v(position.x, position.y, position.z);
        if (InCone(m_vLogical, v, vAim, kCos15, &d2) && d2 < fRange2)
        {
            pObject = s_apObjects[i];
            vObject = v;
            fRange2 = d2;
        }
    }
    if (pObject)
    {
        SetHoveredCharacter(nullptr);
        m_pHoveredTarget = pObject;
        m_vAimPoint = vObject;
    }
}
