// The player's weapons in hand: the aim point and ray, the weapon switch with its draw animation, and the
// aim code that follows the WeaponType of the item in hand.
#include "game/player/character/Personnage.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/foundation/math/Random.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/combat/WeaponAnimSets.h"
#include "game/levels/level/ClickableList.h"
#include "game/levels/instances/GameObject.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/weapons/AimCodesProjectile.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace
{
constexpr int32_t kGoalSlots[3] = {e_PadGoal_Slot1, e_PadGoal_Slot2, e_PadGoal_Slot3};
constexpr int32_t kSlotsOfGoals[3] = {e_Slot_Weapon_01, e_Slot_Weapon_02, e_Slot_Grenade};
constexpr float kMinSwitchTime = 0.1f;
constexpr int32_t kDrawRow = 2;     // the upper-body row the weapon draw plays on
constexpr float kDrawFade = 0.1f;   // seconds in and out
constexpr float kMinAimDistance2 = 10000.0f; // 100 units, squared
constexpr float kChestHeight = 120.0f;
constexpr int32_t kDrawSounds[3] = {775, 776, 777};
// Picking under the cursor: the radius on the 640 x 480 virtual screen, the type kinds that matter, and
// the draw message a character answers with the share of its height the aim goes to.
constexpr float kCursorPickRadius = 35.0f;
constexpr uint32_t kCursorPickKindMask = 0x1Fu;
constexpr uint32_t kCursorPickCharacterKind = 3;
constexpr uint32_t kCursorPickObjectKind = 12;
constexpr float kCursorPickNearOrigin2 = 1.0f; // an object this near the world origin is not placed yet
constexpr int32_t kMessageAimHeight = 36;
constexpr float kDefaultAimHeightShare = 0.8f;
// Draw message 36's answer: whether a character answered, a point and the share of its height.
struct SAimHeightAnswer
{
    uint8_t bFound = 0;
    float afPoint[3] = {0.0f, 0.0f, 0.0f};
    float fFactor = kDefaultAimHeightShare;
};

SVec3 Normalised(const SVec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f ? v * (1.0f / l) : SVec3();
}
} // namespace

void CPersonnage::CreateAimCodes()
{
    if (!m_apAimCodes[e_AimCode_Melee])
        m_apAimCodes[e_AimCode_Melee].reset(new (std::nothrow) CAimCode_Melee(this));
    if (!m_apAimCodes[e_AimCode_FireArms])
        m_apAimCodes[e_AimCode_FireArms].reset(new (std::nothrow) CAimCode_FireArms(this));
    if (!m_apAimCodes[e_AimCode_Longbow])
        m_apAimCodes[e_AimCode_Longbow].reset(new (std::nothrow) CAimCode_Longbow(this));
    if (!m_apAimCodes[e_AimCode_Crossbow])
        m_apAimCodes[e_AimCode_Crossbow].reset(new (std::nothrow) CAimCode_Crossbow(this));
    if (!m_apAimCodes[e_AimCode_Grenade])
        m_apAimCodes[e_AimCode_Grenade].reset(new (std::nothrow) CAimCode_Grenade(this));
    if (!m_apAimCodes[e_AimCode_Javelin])
        m_apAimCodes[e_AimCode_Javelin].reset(new (std::nothrow) CAimCode_Javelin(this));
    if (!m_apAimCodes[e_AimCode_Mine])
        m_apAimCodes[e_AimCode_Mine].reset(new (std::nothrow) CAimCode_Mine(this));
    m_nAimCode = e_AimCode_FireArms;
    if (CAimCode* p = GetAimCode())
        p->Reset();
}

CAimCode* CPersonnage::GetAimCodeAt(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < e_AimCode_Count ? m_apAimCodes[nIndex].get() : nullptr;
}

void CPersonnage::SetAimCode(int32_t nIndex)
{
    if (nIndex == m_nAimCode || nIndex < 0 || nIndex >= e_AimCode_Count)
        return;
    m_nAimCode = nIndex;
    if (CAimCode* p = GetAimCode())
        p->Reset();
}

void CPersonnage::PlayFireFeedback()
{
    if (CAimCode* p = GetAimCode())
        p->PlayFireFeedback();
}

int32_t CPersonnage::GetDrawVariant(int32_t nAttachPoint) const
{
    const SWeaponValues* pWeapon = m_Equipment.GetInHandsProperties();
    const int32_t nType = pWeapon ? pWeapon->nWeaponType : -1;
    if (nType == e_WeaponType_Grenade || nType == e_WeaponType_Bait || nType == e_WeaponType_Landmine)
        return nAttachPoint == 7 ? 1 : 0;
    return nAttachPoint == 1 || nAttachPoint == 3 || nAttachPoint == 5 || nAttachPoint == 6 ? 1 : 0;
}

void CPersonnage::UpdateWeaponSelection()
{
    // 1: only the owner, outside a finish move and a reload.
    const CAimCode* pCode = GetAimCode();
    if (!IsLocallyOwned() || m_bInputBlocked || m_nActionState == e_PersoState_FinishMove ||
        (pCode && pCode->IsReloading()))
        return;
    // 2: the inputs, the later ones of the frame winning.
    const int32_t nBefore = m_Equipment.GetInHands();
    if (m_bSimulating && m_fMovementLock <= 0.0f && !IsDownOrDead() && m_nActionState == e_PersoState_Free)
    {
        int32_t nWanted = -2;
        if (PadGoalJustPressed(m_nPad, e_PadGoal_NextWeapon))
            nWanted = -3;
        if (PadGoalJustPressed(m_nPad, e_PadGoal_PreviousWeapon))
            nWanted = -4;
        for (int32_t i = 0; i < 3; ++i)
            if (PadGoalJustPressed(m_nPad, kGoalSlots[i]) && m_Equipment.GetSlotItem(kSlotsOfGoals[i]) >= 0)
                nWanted = kSlotsOfGoals[i];
        if (nWanted == -3)
            m_Equipment.NextWeapon();
        else if (nWanted == -4)
            m_Equipment.PreviousWeapon();
        else if (nWanted >= 0)
            m_Equipment.SetInHands(nWanted);
        const int32_t nAfter = m_Equipment.GetInHands();
        // 3: a weapon is drawn; the hands stay empty until half of the draw has played.
        if (nAfter != nBefore && m_Equipment.GetInHandsProperties())
        {
            SetActionState(e_PersoState_SwitchWeapon);
            const float fModifier = m_pStats ? m_pStats->GetModifier44() : 1.0f;
            const float fSpeed = fModifier > 0.0f ? 1.0f / fModifier : 1.0f;
            const CWeaponAnimSetsXML* pSets = CWeaponAnimSetsXML::Get();
            const SWeaponAnimSet* pSet = pSets ? pSets->GetAnimSet(m_Equipment.GetInHandsAnimSet()) : nullptr;
            const int32_t nDraw = (pSet ? pSet->nDraw : 0) + GetDrawVariant(m_Equipment.GetAttachPoint(nAfter));
            const float fLength = GetAnimLength(nDraw) / fSpeed;
            // The draw plays once on the upper body over whatever the legs do.
            CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr;
            if (pAnims && fLength > 0.0f)
            {
                pAnims->SetFadeTimes(kDrawRow, kDrawFade, kDrawFade);
                pAnims->SetRestartFlag(true);
                pAnims->Play(nDraw, fSpeed, kDrawRow, GetUpperBodyMask(), 1.0f);
                pAnims->SetRestartFlag(false);
            }
            m_fSwitchTimer = fLength > 0.0f ? fLength : kMinSwitchTime;
            m_fSwapTimer = m_fSwitchTimer * 0.5f;
            m_nPendingSlot = nAfter;
            m_Equipment.SetInHands(nBefore);
            m_Equipment.HoldAnimSet(m_fSwapTimer);
            m_Equipment.SetInHands(e_Slot_LastStandWeapon);
            m_Equipment.SetSlotItem(e_Slot_LastStandWeapon, -1);
            m_Equipment.SetSlotItem(e_Slot_LastStandAmmo, -1);
            SendFloatEvent(kDrawSounds[RandomInt(3)], 1.0f, false);
        }
    }
    // 4: the aim code and the weapon tracker follow the item in hand.
    const SObjectRecord* pRecord = m_Equipment.GetInHandsRecord();
    const int32_t nIndex = AimCodeOfWeaponType(pRecord ? pRecord->weapon.nWeaponType : -1);
    if (pCode && pCode->CanSwitchWeapon())
        SetAimCode(nIndex);
}

void CPersonnage::UpdateWeaponSwitch()
{
    const float fBefore = m_fSwapTimer;
    m_fSwapTimer -= m_fFrameTime;
    if (fBefore > 0.0f && m_fSwapTimer <= 0.0f && m_nPendingSlot >= 0)
    {
        m_Equipment.SetInHands(m_nPendingSlot);
        m_nPendingSlot = -1;
    }
    m_fSwitchTimer -= m_fFrameTime;
    if (m_fSwitchTimer <= 0.0f)
        SetActionState(e_PersoState_Free);
}

void CPersonnage::GetAimRay(SVec3* pOrigin, SVec3* pDirection) const
{
    SVec3 vOrigin, vDirection;
    if (m_WeaponTracker.GetFireBone() >= 0)
    {
        float m[12];
        m_WeaponTracker.GetFireMatrix(m);
        vDirection = Normalised(SVec3(m[0], m[1], m[2]));
        vOrigin = SVec3(m[9], m[10], m[11]);
    }
    else
    {
        vDirection = m_Mover.GetFacing();
        vOrigin = m_vLogical + SVec3(0.0f, kChestHeight, 0.0f);
    }
    if ((IsKeyboardMouseMode() || m_pHoveredTarget) && m_nActionState != e_PersoState_LastStand)
    {
        const SVec3 d = m_vAimPoint - vOrigin;
        if (d.x * d.x + d.y * d.y + d.z * d.z > kMinAimDistance2)
            vDirection = Normalised(d);
    }
    *pOrigin = vOrigin;
    *pDirection = vDirection;
}

void CPersonnage::UpdateAimPoint()
{
    // 1: ahead of the player.
    const SVec3& f = m_Mover.GetFacing();
    m_vAimPoint = m_vLogical + f * 1000.0f;
    if (m_nAimCode != e_AimCode_Javelin)
        m_vAimPoint.y += kDefaultAimLift;
    // 2: only the player controlled here aims at something.
    if (!IsLocallyOwned())
    {
        SetHoveredCharacter(nullptr);
        return;
    }
    const CAimCode* pCode = GetAimCode();
    const float fRange = pCode ? pCode->GetAimRange() : CAimCode::kDefaultAimRange;
    // 4: keyboard and mouse: the pickable instance under the cursor; with none, where the cursor's ray meets
    // the plane of the default aim point, at most the aim range from the player.
    if (IsKeyboardMouseMode())
    {
        SetHoveredCharacter(nullptr);
        if (PickUnderCursor())
            return;
        SVec3 vOrigin, vRay;
        if (GetPersoShell().GetCursorRay(&vOrigin.x, &vRay.x) && std::fabs(vRay.y) > 1e-6f)
        {
            const float t = (m_vAimPoint.y - vOrigin.y) / vRay.y;
            if (t > 0.0f)
            {
                const SVec3 vOffset = vOrigin + vRay * t - m_vLogical;
                const float fDistance = Length(vOffset);
                m_vAimPoint = m_vLogical + (fDistance > fRange ? vOffset * (fRange / fDistance) : vOffset);
            }
        }
        return;
    }
    // 5: the pad aims along the movement stick, else along the facing.
    SVec3 vDirection;
    if (!m_Mover.GetMoveStickWorldVector(-1.0f, &vDirection) || LengthSq(vDirection) <= 0.0f)
        vDirection = f;
    vDirection = Normalised(SVec3(vDirection.x, 0.0f, vDirection.z));
    m_vAimPoint = m_vLogical + vDirection * fRange;
    if (!m_Equipment.GetInHandsRecord())
    {
        SetHoveredCharacter(nullptr);
        return;
    }
    // 6: the pad's aim assist.
    UpdatePadAimAssist(vDirection);
}

bool CPersonnage::PickUnderCursor()
{
    CPointerList* pList = CPointerList::Get();
    float x = 0.0f, y = 0.0f;
    if (!pList || !GetPersoShell().GetCursorScreenPoint(&x, &y))
        return false;
    CInstance_Game* pPicked = pList->FindNearest(x, y, kCursorPickRadius);
    if (!pPicked || pPicked == static_cast<CInstance_Game*>(this))
        return false;
    const uint32_t* pWord = pPicked->GetTypeWord();
    const uint32_t nKind = pWord ? *pWord & kCursorPickKindMask : 0u;
    auto* pCharacter = dynamic_cast<CCharacterMessage*>(pPicked);
    if (pCharacter && nKind == kCursorPickCharacterKind)
    {
        SAimHeightAnswer answer;
        pCharacter->SendDrawMessage(kMessageAimHeight, &answer, int32_t(sizeof(answer)));
        float a[3];
        pCharacter->GetPosition(a);
        SetHoveredCharacter(pCharacter);
        m_vAimPoint = SVec3(a[0], a[1] + pCharacter->GetHeight() * answer.fFactor, a[2]);
        return true;
    }
    const SVec3 vAt = pPicked->m_vPosition;
    if (nKind == kCursorPickObjectKind && LengthSq(vAt) <= kCursorPickNearOrigin2)
        return false;
    m_pHoveredTarget = pPicked;
    m_nHoveredId = pCharacter ? pCharacter->GetNetworkId() : -1;
    m_vAimPoint = vAt;
    return true;
}

void CPersonnage::UpdateRangedTargets()
{
    // No weapon mesh carries a fire bone the visible object knows: no target is ever listed.
    m_nRangedTargets = 0;
    m_fNearestRangedTarget = 1e11f;
}

int32_t CPersonnage::NextShotVariant()
{
    return m_pShuffled ? m_pShuffled->Next() : 0;
}

int32_t CPersonnage::GetUpperBodyMask() const
{
    const int32_t nHierarchy = m_pCharacter ? MeshGetHierarchy(m_pCharacter->m_nMesh) : -1;
    const int32_t nName = m_Info.m_asBones[SPlayerInfo::e_Bone_Spine][0] ? NameToId(m_Info.m_asBones[SPlayerInfo::e_Bone_Spine]) : -1;
    const int32_t nNode = nHierarchy >= 0 && nName >= 0 ? HierarchyFindNode(nHierarchy, nName) : -1;
    return nNode > 0 ? nNode : 0;
}
