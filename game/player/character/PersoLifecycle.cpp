// The player's entity operations (reset, activation, deactivation, update, synchronisation), the starting
// kit, the reward items of a loaded character, the state queries used across the game and the camera
// focus point.
#include "game/player/character/Personnage.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/fx/pools/FxLightPool.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PersoShell.h"
#include "net/object/NetworkLayer.h"

namespace
{
constexpr int32_t kHostRole = 0;
constexpr int32_t kClockAndWeatherMode = 1;
constexpr float kFocusLift = 200.0f;

struct SRewardItem
{
    const char* pId;
    uint32_t nCount;
};
// In grant order; the flashlight comes after them.
constexpr SRewardItem kRewardItems[] = {
    {"ID_ARMOR_TANK_GRADE_A_HELMET", 1}, {"ID_ARMOR_TANK_GRADE_A_CHEST", 1}, {"ID_ARMOR_TANK_GRADE_A_ARM", 2},
    {"ID_ARMOR_TANK_GRADE_A_LEG", 2},    {"ID_WEAPON_GUITARAXE_01", 1},      {"ID_WEAPON_KNIFES", 1},
    {"ID_ARMOR_BEAR_HELMET", 1},         {"ID_PET_CROW", 1},                 {"ID_ABANDONNED_BACKPACK", 1},
    {"ID_PET_PARROT", 1},                {"ID_ARMOR_PIRATE_HELMET", 1},      {"ID_WEAPON_PIRATESABER", 1},
    {"ID_PET_PARROTGREEN", 1},           {"ID_ARMOR_MUSKETEER_HELMET", 1},   {"ID_WEAPON_FLEURET", 1},
    {"ID_PET_NIGHTINGALE", 1},           {"ID_ARMOR_GAS_MASK", 1},           {"ID_WEAPON_FIRE_MP5", 1},
    {"ID_PET_DRONE", 1},                 {"ID_ARMOR_WING_HELMET", 1},        {"ID_WEAPON_MARTEAUVALK", 1},
    {"ID_PET_CROW_2", 1},                {CPersonnage::kFlashlightItem, 1},
};

SInventory* InventoryOf(const CGameEntity* pEntity)
{
    const int32_t n = pEntity ? pEntity->FindComponentIndex(e_ComponentKind_Inventory) : -1;
    auto* pInventory = n >= 0 ? dynamic_cast<CGameComponent_Inventory*>(pEntity->GetComponent(n)) : nullptr;
    return pInventory ? &pInventory->GetInventory() : nullptr;
}

// One stack of the item; weapons go in as weapon stacks.
int32_t AddItem(SInventory& inventory, const CGameDataXML& data, int32_t nDefinition, uint32_t nCount)
{
    const SObjectRecord* pRecord = data.GetObjectRecord(nDefinition);
    const int16_t nKind = pRecord && pRecord->nKind == e_ItemWeapon ? e_StackWeapon : e_StackPlain;
    return inventory.Add(MakeItemStack(nDefinition, nCount, nKind), false);
}

bool Holds(const SInventory* pInventory, int32_t nDefinition)
{
    int32_t nHandle = kNoItemHandle;
    return pInventory && pInventory->GetItems(nDefinition, &nHandle, 1) > 0;
}

// A freed player's body and its companion meshes are refused to the renderer's level list (which asks
// every listed instance for a draw); a player taken again shows them again. The mask says on which of
// them the flag was put (bit n: instance n), so that one carrying it for its own sake keeps it.
uint8_t SetPlayerBodyShown(const CPersonnage& player, bool bShown, uint8_t nPutMask)
{
    CMorvaInstance* apInstances[3] = {player.GetCharacterInstance(), player.GetCompanionInstance(0),
                                      player.GetCompanionInstance(1)};
    uint8_t nPut = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        CMorvaInstance* pInstance = apInstances[i];
        if (!pInstance)
            continue;
        if (bShown && (nPutMask >> i) & 1u)
            pInstance->m_nFlags &= ~CMorvaInstance::kDisabledFlag;
        else if (!bShown && !(pInstance->m_nFlags & CMorvaInstance::kDisabledFlag))
        {
            pInstance->m_nFlags |= CMorvaInstance::kDisabledFlag;
            nPut = uint8_t(nPut | (1u << i));
        }
    }
    return nPut;
}
} // namespace

// ---- entity operations ----

void CPersonnage::EntityReset()
{
    m_vPosition = SVec3();
    m_vLogical = SVec3();
    m_vExtraVelocity = SVec3();
    m_vPlatformVelocity = SVec3();
    CCharacterMessage::EntityReset();
    ShowBody();
    CGameSession* pSession = CGameSession::Get();
    if (pSession)
    {
        pSession->AddPlayer(this); // runs the instance reset
        if (pSession->GetPlayerCount() < 2)
            s_pFirstLocalPlayer = this;
    }
    m_bSlotInUse = 1;
    m_nSaveSlot = -1;
    SetMaskedPoints(0);
    m_QuestMap.clear();
    ResetState(true);
    GiveStartingKit();
    EquipStartingItems();
    m_bFirstFrame = 1;
    m_bNetworkSynchronised = 0;
    m_pPrivateChest = nullptr;
    UpdateFocusPoint();
    // The host shows a joining player its time of day and weather.
    if (MainGameGetGameMode() == kClockAndWeatherMode && Network::CNetworkSessions::Get().LocalPlayerHasRole(kHostRole))
    {
        if (pSession)
            CGameSession::GetShell().SendDayNightClock(GetNetworkId());
        GetPersoShell().SendWeatherState(GetNetworkId());
    }
}

// A player taken again from the pool is drawn again: the level's table still holds its body.
void CPersonnage::ShowBody()
{
    if (!m_bBodyWithdrawn)
        return;
    const CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    if (m_pCharacter && m_nId >= 0 && pTable && pTable->IsInside(uint32_t(m_nId)) &&
        pTable->Get(uint32_t(m_nId)) == m_pCharacter)
        SetEngineHandle(uint32_t(m_nId));
    SetPlayerBodyShown(*this, true, m_nBodyFlagsPut);
    m_nBodyFlagsPut = 0;
    m_bBodyWithdrawn = 0;
}

void CPersonnage::Activate()
{
    CCharacterMessage::Activate();
    ShowBody();
    m_fActivationTime = m_fPlayTime;
    if (const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get())
        SetOwner(pDispatcher->GetOwnerPeer(GetNetworkId()));
}

void CPersonnage::Deactivate()
{
    if (CFxLightPool::Get())
        ReleaseFlashlight();
    CCharacterMessage::Deactivate();
    // A freed player (one whose peer left) leaves the scene: the world's pass over the game objects no
    // longer places nor submits its body, and the level's render list no longer draws it; the meshes of
    // its items go with it, as only a player of the session places them.
    SetEngineHandle(kInvalidInstanceHandle);
    if (!m_bBodyWithdrawn)
        m_nBodyFlagsPut = SetPlayerBodyShown(*this, false, 0);
    m_bBodyWithdrawn = 1;
    if (CGameSession* pSession = CGameSession::Get())
        pSession->RemovePlayer(this);
    if (s_pFirstLocalPlayer == this)
        s_pFirstLocalPlayer = nullptr;
    SetOwner(Network::kPeerNone);
    m_nSaveSlot = -1;
    m_bSlotInUse = 0;
    if (m_pPrivateChest && IsSimulatedHere())
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            pManager->RequestRecycle(m_pPrivateChest->GetNetworkId());
    m_pPrivateChest = nullptr;
}

void CPersonnage::EntityUpdate()
{
    CCharacterMessage::EntityUpdate();
    m_bFirstFrame = 0;
}

bool CPersonnage::IsNetworkSynchronised()
{
    return m_bNetworkSynchronised != 0 && s_bSynchronisation;
}

// ---- state queries ----

bool CPersonnage::IsActivePlayer() const
{
    return IsSlotInUse() && m_nActionState != e_PersoState_Dead;
}

bool CPersonnage::IsInLastStand() const
{
    return m_nActionState == e_PersoState_LastStand || m_nReplicatedActionState == e_PersoState_LastStand;
}

bool CPersonnage::IsDownState() const
{
    return m_nActionState == e_PersoState_Dying || m_nReplicatedActionState == e_PersoState_Dying || IsInLastStand() ||
           m_nActionState == e_PersoState_Dead || m_nReplicatedActionState == e_PersoState_Dead;
}

bool CPersonnage::IsInGame() const
{
    return !IsHidden() && (!IsDownState() || IsInLastStand());
}

void CPersonnage::EnterSpawnState()
{
    SetActionState(e_PersoState_Spawn);
}

void CPersonnage::AdvancePlayTime()
{
    m_fPlayTime += GetGameFrameTime();
}

void CPersonnage::UpdateFocusPoint()
{
    m_vFocusPoint = m_vLogical + SVec3(0.0f, kFocusLift, 0.0f);
}

// ---- starting kit and rewards ----

void CPersonnage::GiveStartingKit()
{
    SInventory* pInventory = InventoryOf(this);
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pInventory)
        return;
    pInventory->Reset();
    for (const char* pId : kStartingKit)
    {
        const int32_t nDefinition = pData ? pData->FindObjectIndexByName(pId) : -1;
        if (nDefinition >= 0 && pData->GetObjectRecord(nDefinition))
            AddItem(*pInventory, *pData, nDefinition, 1);
    }
}

void CPersonnage::GrantRewardItems()
{
    if (!IsSlotInUse() || !m_pPrivateChest)
        return;
    SInventory* pChest = InventoryOf(m_pPrivateChest);
    const SInventory* pOwn = InventoryOf(this);
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pChest || !pData)
        return;
    for (const SRewardItem& reward : kRewardItems)
    {
        const int32_t nDefinition = pData->FindObjectIndexByName(reward.pId);
        if (nDefinition < 0 || !pData->GetObjectRecord(nDefinition) || Holds(pOwn, nDefinition) ||
            Holds(pChest, nDefinition))
            continue;
        if (AddItem(*pChest, *pData, nDefinition, reward.nCount) < 0)
            LogPrintf("CPersonnage: the private chest is full; reward item %s is not granted\n", reward.pId);
    }
}
