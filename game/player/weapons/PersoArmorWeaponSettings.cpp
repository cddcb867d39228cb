// The armour-and-weapon settings block: filled from the owner's equipment, applied on remote copies.
#include "game/player/character/PersoComponents.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/items/Inventory.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAttachments.h"
#include "game/player/weapons/PersoEquipment.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoEventRecords.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kInHandsSlot = e_Slot_LastStandWeapon; // slot 30: what the hands hold
// Row m of anModules holds the modules of slot kModuleSlots[m]. The draw half picks rows 0, 1 and
// 2 for these slots by hand, so a new order here has to be made there too.
constexpr int32_t kModuleSlots[3] = {e_Slot_Weapon_01, e_Slot_Weapon_02, kInHandsSlot};
constexpr int32_t kOtherAttachPoint = 2;

CPersonnage* PlayerOf(const CGC_GenericInterface* pHalf)
{
    return dynamic_cast<CPersonnage*>(pHalf->GetEntity());
}

void ClearBlock(SArmorWeaponBlock& b)
{
    // The memset comes first, as it would wipe the -1 values set after it. Zero will not do for
    // items and animations, since the readers take -1 as nothing there.
    std::memset(&b, 0, sizeof(b));
    std::fill(std::begin(b.anItems), std::end(b.anItems), int16_t(-1));
    for (auto& modules : b.anModules)
        std::fill(std::begin(modules), std::end(modules), int16_t(-1));
    b.nInHands = -1;
    b.nAnim = -1;
    b.nQueuedAnim = -1;
}

int16_t ToSpeed(float f)
{
    // Speeds travel as ten-thousandths in 16 bits: 1.25 becomes 12500, and the draw half divides
    // by 10000 again. The range ends near 3.28, so 4.0 is sent as 32767 instead of overflowing the
    // cast.
    return int16_t(std::clamp(f * 10000.0f, -32768.0f, 32767.0f));
}

CAnimPlayer* WeaponAnims(const CPersonnage& player)
{
    const CPersoAttachments* pAttachments = player.GetAttachments();
    CMorvaInstance* pWeapon = pAttachments ? pAttachments->GetInHandsMesh() : nullptr;
    return pWeapon ? pWeapon->GetAnimPlayer() : nullptr;
}

bool HasAnim(const CAnimPlayer& anims, int32_t nAnim)
{
    // FindAnimSet wants somewhere to write a base index; only whether a set was found matters
    // here.
    int32_t nBase = 0;
    return nAnim >= 0 && anims.FindAnimSet(nAnim, &nBase) != nullptr;
}
} // namespace

CPersoComponent_ArmorAndWeaponSettings::CPersoComponent_ArmorAndWeaponSettings(CPersonnage* pPlayer)
    : CPersoComponent(e_ComponentKind_ArmorAndWeaponSettings, pPlayer, new CDrawClass, new CGameplayClass)
{
}

int32_t CPersoComponent_ArmorAndWeaponSettings::GetLoadState(bool bOwner) const
{
    return bOwner ? Gameplay()->GetBlock().nLoadState : Draw()->GetBlock().nLoadState;
}

// ---- gameplay half: the owner's equipment into the block ----

CPersoComponent_ArmorAndWeaponSettings::CGameplayClass::CGameplayClass()
{
    // Every field is defined before the block first travels.
    ClearBlock(m_Block);
    SetNetworkRecord(&m_Block);
}

// Clears the block but carries the aim code and both weapon attach points across, so they are
// saved before ClearBlock wipes them.
void CPersoComponent_ArmorAndWeaponSettings::CGameplayClass::Reset()
{
    const uint8_t nKeep = m_Block.nAimCodeAndCounter;
    const uint8_t n9 = m_Block.nAttachPoint9, n10 = m_Block.nAttachPoint10;
    ClearBlock(m_Block);
    m_Block.nAttachPoint9 = n9;
    m_Block.nAttachPoint10 = n10;
    m_Block.nAimCodeAndCounter = uint8_t(nKeep & SArmorWeaponBlock::kAimCodeBits); // counter cleared
}

void CPersoComponent_ArmorAndWeaponSettings::CGameplayClass::Update()
{
    CPersonnage* pPlayer = PlayerOf(this);
    if (!pPlayer)
        return;
    SArmorWeaponBlock& b = m_Block;
    const CPersoEquipment& equipment = pPlayer->GetEquipment();
    const SInventory* pInventory = equipment.GetInventory();
    const CAimCode* pCode = pPlayer->GetAimCode();
    const int32_t nInHands = equipment.GetInHands();
    // 1: what each slot shows; a weapon in the hands is not shown on the back as well, nor in the hands once
    // its projectile has left.
    const int32_t nHandsHandle = equipment.GetSlotItem(kInHandsSlot);
    for (int32_t i = 0; i < SArmorWeaponBlock::kSlots; ++i)
    {
        const int32_t h = equipment.GetSlotItem(i);
        bool bShown = h != -1 && equipment.IsSlotVisible(i);
        // An item held in slot 30 and in a back slot is kept in slot 30 only. Two empty slots also
        // match, at -1, which changes nothing because bShown is already false.
        if ((i == e_Slot_Weapon_01 || i == e_Slot_Weapon_02) && h == nHandsHandle)
            bShown = false;
        if (i == nInHands && pCode && pCode->IsProjectileReleased() == 1)
            bShown = false;
        // Peers get the definition index found through the owner's inventory, not the handle. A
        // hidden or empty slot, or a handle with no stack, gives -1.
        const SItemStack* pStack = bShown && pInventory ? pInventory->GetItem(h) : nullptr;
        b.anItems[i] = int16_t(pStack ? pStack->nDefinition : -1);
        for (int32_t m = 0; m < 3; ++m)
        {
            if (kModuleSlots[m] != i)
                continue;
            // state.weapon is read for a weapon stack and no other kind. Otherwise the row is
            // filled with -1, so the modules of an earlier weapon do not linger.
            const bool bModules = pStack && pStack->nKind == e_StackWeapon;
            for (int32_t k = 0; k < SArmorWeaponBlock::kModules; ++k)
                b.anModules[m][k] = bModules ? pStack->state.weapon.aModules[k] : int16_t(-1);
        }
    }
    // 2: the attach points and the in-hands slot.
    b.nAttachPoint9 = uint8_t(equipment.GetAttachPoint(e_Slot_Weapon_01));
    b.nAttachPoint10 = uint8_t(equipment.GetAttachPoint(e_Slot_Weapon_02));
    b.nInHands = int8_t(nInHands);
    b.nLoadState = uint8_t(pCode ? pCode->GetLoadState() : 0);
    // The old counter is taken out now because the byte that holds it is rebuilt at the end. The
    // clamp below keeps the code inside its own bits: a negative index becomes 0 and a large one
    // cannot spill into the counter.
    const uint8_t nCounter = uint8_t(b.GetCounter());
    const int32_t nCode = std::clamp(pPlayer->GetAimCodeIndex(), 0, int32_t(SArmorWeaponBlock::kAimCodeBits));
    // 3: the weapon's animation; a change raises the counter. The counter has three bits: eight changes
    // between two replications leave it where it was and the peers do not replay the animation. The wire
    // layout keeps those three bits.
    int16_t nAnim = -1, nSpeed = 0, nQueued = -1, nQueuedSpeed = 0;
    // Without a weapon mesh the loop flag is 1, while a cleared block holds 0. The first Update
    // after a Reset then counts as a change and moves the counter from 0 to 1.
    uint8_t bLoop = 1, bQueuedLoop = 0;
    if (const CAnimPlayer* pAnims = WeaponAnims(*pPlayer))
    {
        nAnim = int16_t(pAnims->GetCurrentAnim(0));
        bLoop = 0;
        if (nAnim != -1)
        {
            nSpeed = ToSpeed(pAnims->GetSpeed(0));
            const AnimSlot* pSlot = pAnims->GetCurrentSlot(0);
            bLoop = pSlot && pSlot->m_bLoop ? 1 : 0;
        }
        nQueued = int16_t(pAnims->GetNextAnim(0));
        if (nQueued != -1)
        {
            const AnimSlot* pNext = pAnims->GetNextSlot(0);
            nQueuedSpeed = ToSpeed(pNext ? pNext->m_fSpeed : 0.0f);
            bQueuedLoop = pNext && pNext->m_bLoop ? 1 : 0;
        }
    }
    uint8_t nNewCounter = nCounter;
    // Compared with what the block still holds, so this must run before the assignments below. A
    // new speed, loop flag or queue counts as much as a new animation; the mask wraps 7 to 0.
    if (nAnim != b.nAnim || nSpeed != b.nAnimSpeed || bLoop != b.bAnimLoop || nQueued != b.nQueuedAnim ||
        nQueuedSpeed != b.nQueuedSpeed || bQueuedLoop != b.bQueuedLoop)
        nNewCounter = uint8_t((nCounter + 1) & 7);
    b.nAnim = nAnim;
    b.nAnimSpeed = nSpeed;
    b.bAnimLoop = bLoop;
    b.nQueuedAnim = nQueued;
    b.nQueuedSpeed = nQueuedSpeed;
    b.bQueuedLoop = bQueuedLoop;
    b.nAimCodeAndCounter = uint8_t(nCode | (nNewCounter << SArmorWeaponBlock::kCounterShift));
}

// ---- presentation half: remote copies drawn from the block ----

CPersoComponent_ArmorAndWeaponSettings::CDrawClass::CDrawClass()
{
    ClearBlock(m_Block);
    SetNetworkRecord(&m_Block);
}

void CPersoComponent_ArmorAndWeaponSettings::CDrawClass::Reset()
{
    // -2 cannot equal a three-bit counter, so the next Update that gets as far as the animation
    // step applies it again, whatever counter the block holds. The aim code, items and other
    // fields stay.
    m_nAppliedCounter = -2;
    m_Block.nAimCodeAndCounter = uint8_t(m_Block.GetAimCode() | (7 << SArmorWeaponBlock::kCounterShift));
}

void CPersoComponent_ArmorAndWeaponSettings::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength,
                                                                       bool*)
{
    // The reply is written into the sender's own payload, hence the length check before the cast.
    // A slot out of range leaves nItem as the sender set it.
    if (nId != kMessageSlotItem || !pPayload || nLength < int32_t(sizeof(SSlotItemQuery)))
        return;
    auto* pQuery = static_cast<SSlotItemQuery*>(pPayload);
    if (pQuery->nSlot >= 0 && pQuery->nSlot < SArmorWeaponBlock::kSlots)
        pQuery->nItem = m_Block.anItems[pQuery->nSlot];
}

void CPersoComponent_ArmorAndWeaponSettings::CDrawClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData,
                                                                            int32_t nLength)
{
    if (nEventId != CAimCode_FireArms::kEventFire)
        return;
    CPersonnage* pPlayer = PlayerOf(this);
    // The machine that simulates the player skips the event; the shot is shown on remote copies
    // only.
    if (!pPlayer || pPlayer->IsSimulatedHere())
        return;
    PersoRecords::SPeerShot shot;
    if (!NetworkRecord::ReadExact(pData, nLength, shot, "CPersoComponent_ArmorAndWeaponSettings"))
        return;
    if (CAimCode* pCode = pPlayer->GetAimCode())
        pCode->ShowPeerShot(shot.nWeaponType);
}

void CPersoComponent_ArmorAndWeaponSettings::CDrawClass::Update()
{
    CPersonnage* pPlayer = PlayerOf(this);
    if (!pPlayer)
        return;
    // 1: the owner draws from its own equipment.
    if (pPlayer->IsSimulatedHere())
    {
        if (CAimCode* pCode = pPlayer->GetAimCode())
            pCode->UpdateVisuals();
        return;
    }
    // 2: nothing changes on a dead copy.
    if (pPlayer->GetReplicatedActionState() == e_PersoState_Dead)
        return;
    const SArmorWeaponBlock& b = m_Block;
    // 3-4: the vanity backpack first, then every slot but the pet's; a piece hidden by its vanity piece is
    // skipped.
    CPersoAttachments* pAttachments = pPlayer->GetAttachments();
    CMorvaInstance* pTarget = pPlayer->GetCharacterInstance();
    const int32_t nInHands = b.nInHands;
    if (pAttachments && pTarget)
    {
        pAttachments->BeginReplicated(nInHands);
        const bool bBackpack = b.anItems[e_Slot_Backpack] != -1;
        // Hangs one slot's item on the character. The two weapon slots use the attach points from
        // the block, other slots the fixed one. Module rows exist for three slots, so the rest
        // pass null. Empty slots go through too, with item -1.
        const auto Attach = [&](int32_t i) {
            const int32_t nPoint = i == e_Slot_Weapon_01   ? b.nAttachPoint9
                                   : i == e_Slot_Weapon_02 ? b.nAttachPoint10
                                                           : kOtherAttachPoint;
            const int16_t* pModules = i == e_Slot_Weapon_01   ? b.anModules[0]
                                      : i == e_Slot_Weapon_02 ? b.anModules[1]
                                      : i == kInHandsSlot     ? b.anModules[2]
                                                              : nullptr;
            pAttachments->AttachReplicatedSlot(i, b.anItems[i], pModules, nPoint, bBackpack, pTarget);
        };
        Attach(e_Slot_Vanity_Backpack);
        for (int32_t i = 0; i < SArmorWeaponBlock::kSlots; ++i)
        {
            if (i == e_Slot_Pet || i == e_Slot_Vanity_Backpack)
                continue;
            // The vanity piece of slot i sits at i + kVanityOffset; when it holds an item, that
            // piece is attached at its own turn and the real one is left out. The bound stops
            // vanity slots from looking a second offset ahead.
            if (i < CPersoEquipment::kVanityOffset && b.anItems[i + CPersoEquipment::kVanityOffset] != -1)
                continue;
            Attach(i);
        }
    }
    // 5: the in-hands slot.
    pPlayer->GetEquipment().SetInHands(nInHands);
    // 6: the weapon's animation when its counter moved.
    if (b.GetCounter() != m_nAppliedCounter)
        ApplyWeaponAnimation(*pPlayer);
    // 7: an index outside the codes draws as a firearm.
    const int32_t nCode = b.GetAimCode();
    pPlayer->SetAimCode(pPlayer->GetAimCodeAt(nCode) ? nCode : int32_t(e_AimCode_FireArms));
    if (CAimCode* pCode = pPlayer->GetAimCode())
        pCode->UpdateVisuals();
}

// Brings row 0 of the weapon's animation player in line with the block: current animation, then
// queue, then speed. Update calls it when the counter differs from the last one applied, so an
// unchanged block restarts nothing.
void CPersoComponent_ArmorAndWeaponSettings::CDrawClass::ApplyWeaponAnimation(CPersonnage& player)
{
    const SArmorWeaponBlock& b = m_Block;
    m_nAppliedCounter = b.GetCounter();
    CAnimPlayer* pAnims = WeaponAnims(player);
    if (!pAnims)
        return;
    const float fSpeed = float(b.nAnimSpeed) / 10000.0f;
    if (b.nAnim == -1 || !HasAnim(*pAnims, b.nAnim))
        pAnims->StopRow(0);
    else if (pAnims->GetCurrentAnim(0) != b.nAnim)
    {
        if (b.bAnimLoop)
            pAnims->PlayLoop(b.nAnim, fSpeed, 0, 0, 1.0f);
        else
            pAnims->Play(b.nAnim, fSpeed, 0, 0, 1.0f);
    }
    // HasAnim refuses negative numbers, so -1 ends in ClearQueue, as does an animation this mesh
    // lacks. One that is already next in line is not queued twice.
    if (HasAnim(*pAnims, b.nQueuedAnim))
    {
        if (pAnims->GetNextAnim(0) != b.nQueuedAnim)
        {
            const float fQueued = float(b.nQueuedSpeed) / 10000.0f;
            if (b.bQueuedLoop)
                pAnims->QueueAnimLoop(b.nQueuedAnim, fQueued, 0, 0, 1.0f);
            else
                pAnims->QueueAnim(b.nQueuedAnim, fQueued, 0, 0, 1.0f);
        }
    }
    else
        pAnims->ClearQueue(0);
    // Play and PlayLoop were already given this speed; the call matters for an animation left
    // running when only its speed changed.
    pAnims->SetSpeed(fSpeed, 0);
}
