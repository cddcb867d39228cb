#include "game/npc/behaviours/GotoActivity.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "game/entities/entity/GameEntity.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/perception/NpcAggroInterface.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kGotoBehaviourName = 15;
constexpr int32_t kGotoIdleKind = 1;
constexpr int32_t kGotoChooserKind = 2;

// The kind of the NPC's active behaviour; -1 without one.
int32_t ActiveBehaviourKind(CGameEntity& entity)
{
    int32_t nActive = -1;
    entity.SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
    const CGameComponent* pActive = entity.GetComponent(nActive);
    return nActive >= 0 && pActive ? pActive->GetKind() : -1;
}

void SwitchTo(CGameEntity& entity, int32_t nKind)
{
    int32_t nIndex = entity.FindComponentIndex(nKind);
    if (nIndex >= 0)
        entity.SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
}
} // namespace

void CGameComponent_GotoActivity::CGameplayClass::Reset()
{
    m_vDestination = SVec3();
    m_bOrder = 0;
}

void CGameComponent_GotoActivity::CGameplayClass::Enter()
{
    Update();
}

void CGameComponent_GotoActivity::CGameplayClass::Leave()
{
    if (CGameEntity* pEntity = GetEntity())
        pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
}

void CGameComponent_GotoActivity::CGameplayClass::Update()
{
    CGameEntity* pEntity = GetEntity();
    auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity);
    if (!pCharacter)
        return;
    if (m_bOrder)
    {
        SMoveToPoint order;
        order.aPoint[0] = m_vDestination.x;
        order.aPoint[1] = m_vDestination.y;
        order.aPoint[2] = m_vDestination.z;
        uint8_t aOrder[SMoveToPoint::kBytes] = {};
        order.Write(aOrder);
        pEntity->SendGameplayMessage(e_MsgMoveToPoint, aOrder, SMoveToPoint::kBytes);
        m_bOrder = 0;
    }
    float a[3];
    pCharacter->GetPosition(a);
    const float dx = a[0] - m_vDestination.x, dy = a[1] - m_vDestination.y, dz = a[2] - m_vDestination.z;
    if (std::fabs(dx) < kNearX && dx * dx + dy * dy + dz * dz < kNearDistance * kNearDistance)
    {
        // Arrived: the activities at the destination are not chosen yet; the NPC stands idle there.
        pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        SwitchTo(*pEntity, kGotoIdleKind);
        return;
    }
    const auto* pAggro = dynamic_cast<const CGameComponent_AggroInterface*>(
        pEntity->GetComponent(pEntity->FindComponentIndex(kComponentKindAggro)));
    if (pAggro && pAggro->GetTargetId() >= 0)
        SwitchTo(*pEntity, kGotoChooserKind);
}

void CGameComponent_GotoActivity::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    CGameEntity* pEntity = GetEntity();
    if (nEventId != kEventGroupTarget || !pEntity || !pEntity->IsSimulatedHere())
        return;
    LittleEndian::CReader reader(pData, nLength > 0 ? size_t(nLength) : 0u);
    float af[3] = {};
    if (nLength != 12 || !reader.ReadF32(af[0]) || !reader.ReadF32(af[1]) || !reader.ReadF32(af[2]) ||
        !std::isfinite(af[0]) || !std::isfinite(af[1]) || !std::isfinite(af[2]))
    {
        LogPrintf("Network Event Unpack: error reading data.\n");
        return;
    }
    const int32_t nKind = ActiveBehaviourKind(*pEntity);
    const SVec3 vTarget(af[0], af[1], af[2]);
    // The group repeats its target every few seconds: only a changed one is logged.
    const bool bNewTarget = std::fabs(vTarget.x - m_vDestination.x) > 1.0f || std::fabs(vTarget.z - m_vDestination.z) > 1.0f;
    if (bNewTarget && (nKind == kGotoIdleKind || nKind == kKind))
        LogPrintf("Npc %d walks to its group's target %.0f %.0f %.0f\n", pEntity->GetNetworkId(), double(af[0]),
                  double(af[1]), double(af[2]));
    if (nKind == kGotoIdleKind)
    {
        m_vDestination = SVec3(af[0], af[1], af[2]);
        m_bOrder = 1;
        SwitchTo(*pEntity, kKind);
    }
    else if (nKind == kKind)
    {
        m_vDestination = SVec3(af[0], af[1], af[2]);
        m_bOrder = 1;
        Enter();
    }
}

void CGameComponent_GotoActivity::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (nId != kGotoBehaviourName || !pPayload || nLength < 14)
        return;
    CGameEntity* pEntity = GetEntity();
    if (pEntity && ActiveBehaviourKind(*pEntity) == kKind)
        std::memcpy(pPayload, "GOTO ACTIVITY", 14);
}

CGameComponent_GotoActivity::CGameComponent_GotoActivity() : CGameComponent(kKind, new CGameplayClass, nullptr) {}
