/*
 * Lets the player fit modules from the bag onto a weapon and take them off again, beside a model
 * that turns by itself or by hand. SetWeapon has to come before Open, which lists the bag's
 * fitting modules for that weapon. Update turns one click into a picked code in m_nDragged and the
 * next into a drop code; SelectMenu checks the pair and sends an accepted change through Fit to
 * the install source. The weapon is looked up by its handle on use, not held by pointer.
 * Replaceable sources and preview hooks link the screen to the inventory, the statistics and the
 * model drawing.
 */
#include "ui/camp/MenuModules.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/anim/AnimPose.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/items/InventoryComponent.h"
#include "online/StatsSteam.h"
#include "online/Trophy.h"
#include "ui/camp/MenuCharacterSlots.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The eight payload bytes are the weapon handle at 0, the slot at 4 and the module at 6, so the
// message's reader must use the same layout. Slot and module shrink to 16 bits: -1, which takes a
// module off, survives that, but a definition index has to fit as well. Without an entity nothing
// is sent.
void GameInstall(CGameComponent_Inventory* pInventory, int32_t nWeaponHandle, int32_t nSlot, int32_t nModule)
{
    CGameEntity* pEntity = pInventory ? pInventory->GetEntity() : nullptr;
    if (!pEntity)
        return;
    uint8_t aPayload[8];
    const int16_t nSlot16 = int16_t(nSlot), nModule16 = int16_t(nModule);
    std::memcpy(aPayload, &nWeaponHandle, 4);
    std::memcpy(aPayload + 4, &nSlot16, 2);
    std::memcpy(aPayload + 6, &nModule16, 2);
    pEntity->SendGameplayMessage(e_MsgInventoryInstallModule, aPayload, int32_t(sizeof(aPayload)));
}

// A dynamic_cast of null gives null, so a missing menu list, a missing screen and a screen of
// another type all end in the same quiet skip.
void GameRefreshEquipment()
{
    const CEIHM_MenuList* pMenus = ::GetMenuList();
    if (auto* pSlots = dynamic_cast<CMenuCharacterSlots*>(pMenus ? pMenus->GetMenu(CMenuModules::kEquipmentScreen) : nullptr);
        pSlots && pSlots->GetEquipment())
        pSlots->Refresh();
}

// GameSources stores nothing but function addresses, so this start-up initialiser depends on no
// other global being ready.
CMenuModules::SSources s_ModuleSources = CMenuModules::GameSources(); // main thread
CMenuModules::SPreviewHooks s_ModulePreview;                         // main thread
// The developer menu keeps the address of this value, so it must stay a static and not move into
// the screen object.
float s_fWeaponDepth = CMenuModules::kWeaponDepth;                    // main thread; the developer menu's
bool s_bWeaponDepthAdded = false;                                     // main thread

constexpr const char* kCentreNode = "SK_Center";
constexpr int32_t kMaxCentreNode = 999;
constexpr float kIdentityAffine[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A mesh's bone matrix (three rows of the rotation part, each ending with its translation) as an affine
// matrix of axis rows and a translation row.
void BoneToAffine(const float* pBone, float* pOut12)
{
    // The copy transposes the rotation: pBone[4], the second row's first entry, lands in
    // pOut12[1].
    for (int32_t axis = 0; axis < 3; ++axis)
        for (int32_t c = 0; c < 3; ++c)
            pOut12[3 * axis + c] = pBone[4 * c + axis];
    // The translation is the fourth entry of the three rows, so pBone[3], [7] and [11] become
    // pOut12[9], [10] and [11].
    for (int32_t c = 0; c < 3; ++c)
        pOut12[9 + c] = pBone[4 * c + 3];
}
} // namespace

float CMenuModules::GetWeaponDepth()
{
    return s_fWeaponDepth;
}

// The result is the inverse of the centre bone's matrix taken relative to bone 0, the root. The
// output is set to identity before the lookups, so a caller may ignore a false return and still
// hold a usable matrix. A failed lookup passes -1 or null on, and the later ones are then skipped.
bool CMenuModules::ComputeCentre(int32_t nMesh, float* pOut12)
{
    std::memcpy(pOut12, kIdentityAffine, sizeof(kIdentityAffine));
    const int32_t nHierarchy = nMesh >= 0 ? MeshGetHierarchy(nMesh) : -1;
    const int32_t nName = nHierarchy >= 0 ? NameToId(kCentreNode) : -1;
    const int32_t nNode = nName >= 0 ? HierarchyFindNode(nHierarchy, nName) : -1;
    const float* pRest = nNode >= 0 ? MeshGetBoneTransforms(nMesh) : nullptr;
    // These bounds must hold before the pointer arithmetic below, which steps twelve floats per
    // bone.
    if (nNode < 0 || nNode > kMaxCentreNode || !pRest || nNode >= MeshGetBoneCount(nMesh))
        return false;
    float afNode[12], afRoot[12];
    BoneToAffine(pRest + size_t(nNode) * 12, afNode);
    BoneToAffine(pRest, afRoot);
    Matrix34Inverse(afRoot);
    MultiplyAffineMatrix(pOut12, afNode, afRoot);
    Matrix34Inverse(pOut12);
    return true;
}

// The former hooks are returned so that a caller can put them back later.
CMenuModules::SPreviewHooks CMenuModules::SetPreviewHooks(const SPreviewHooks& hooks)
{
    const SPreviewHooks previous = s_ModulePreview;
    s_ModulePreview = hooks;
    return previous;
}

// A kind without a case of its own gets 0.365, the largest scale here; kind 16, at 0.18, comes out
// at about half of that.
float CMenuModules::WeaponPreviewScale(int32_t nKind)
{
    switch (nKind)
    {
    case 4: return 0.275f;
    case 6: return 0.24f;
    case 9: return 0.315f;
    case 16: return 0.18f;
    default: return 0.365f;
    }
}

CMenuModules::SSources CMenuModules::GameSources()
{
    SSources s;
    s.pfnInstall = &GameInstall;
    s.pfnCountFitting = [] {
        CStatsSteam::Get().AddInt(kFittingStat, 1);
        CTrophy::Trigger(kFittingAchievement);
    };
    s.pfnRefreshEquipment = &GameRefreshEquipment;
    return s;
}

// The whole set is replaced, not merged. A function left null is skipped by Fit and SelectMenu, so
// a partial set is allowed.
CMenuModules::SSources CMenuModules::SetSources(const SSources& sources)
{
    const SSources previous = s_ModuleSources;
    s_ModuleSources = sources;
    return previous;
}

CMenuModules* CMenuModules::Get()
{
    const CEIHM_MenuList* pMenus = ::GetMenuList();
    return pMenus ? dynamic_cast<CMenuModules*>(pMenus->GetMenu(kMenuIndex)) : nullptr;
}

int32_t CMenuModules::StatRowCount(int32_t nKind)
{
    switch (nKind)
    {
    case kMeleeKind: return 5;
    case 15: return 2;
    case kNoSlotsKind: return 11;
    default: return 16;
    }
}

// The inventory pointer is kept, not owned, and must stay valid while the screen uses it. The
// centre is worked out here once because it depends on the weapon's first mesh, not on the frame.
// The module list is left alone until Open.
void CMenuModules::SetWeapon(CGameComponent_Inventory* pInventory, int32_t nWeaponHandle)
{
    m_pInventory = pInventory;
    m_nWeaponHandle = nWeaponHandle;
    // The model turns about its "SK_Center" bone.
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    const CMorvaInstance* pModel = pRecord && !pRecord->meshes.empty() ? pRecord->meshes.front().pInstance : nullptr;
    // Passing -1 for a missing model resets the centre to identity, so the previous weapon's
    // centre does not linger.
    ComputeCentre(pModel ? pModel->m_nMesh : -1, m_afCentre);
}

// Looked up again on each call, so callers see the item's present state and must test for null.
const SItemStack* CMenuModules::Weapon() const
{
    return m_pInventory ? m_pInventory->GetInventory().GetItem(m_nWeaponHandle) : nullptr;
}

const SObjectRecord* CMenuModules::Record(int32_t nDefinition) const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nDefinition >= 0 ? pData->GetObjectRecord(nDefinition) : nullptr;
}

// The weapon part of the stack's state is read only after the kind check. Callers treat a negative
// result as "no module", whether the slot is empty, out of range or not on a weapon.
int32_t CMenuModules::GetSlotModule(int32_t nSlot) const
{
    const SItemStack* pWeapon = Weapon();
    if (!pWeapon || pWeapon->nKind != e_StackWeapon || nSlot < 0 || nSlot >= kSlots)
        return -1;
    return pWeapon->state.weapon.aModules[nSlot];
}

// The test for a negative module keeps empty slots from matching. Definitions are compared, not
// handles, so two bag entries of the same module are both tagged when one is fitted.
bool CMenuModules::IsListTagged(int32_t n) const
{
    if (n < 0 || n >= m_nListCount)
        return false;
    for (int32_t k = 0; k < kSlots; ++k)
        if (GetSlotModule(k) >= 0 && GetSlotModule(k) == m_anListDefinitions[n])
            return true;
    return false;
}

// Entries follow the bag's slot order and are not merged: two stacks of one module give two rows.
// The count is cleared first, so a missing weapon or record leaves an empty list.
void CMenuModules::RebuildList()
{
    m_nListCount = 0;
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pWeaponRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    if (!pWeaponRecord || !m_pInventory)
        return;
    const SInventory& bag = m_pInventory->GetInventory();
    bool bLogged = false;
    for (int32_t i = 0; i < bag.GetHighWater(); ++i)
    {
        const SItemStack& stack = bag.Slot(i);
        // The scan runs up to the high-water mark, which can take in emptied slots; those have a
        // negative definition.
        if (stack.nDefinition < 0 || stack.nKind == e_StackCraft)
            continue;
        const SObjectRecord* pRecord = Record(stack.nDefinition);
        if (!pRecord || pRecord->nKind != e_ItemWeaponModule || !HasCompatibleModule(pWeaponRecord->weapon, pRecord->nId))
            continue;
        // Tested before the write to keep the arrays in bounds. A list that is exactly full logs
        // nothing; the message needs one more fitting module.
        if (m_nListCount >= kMaxListed)
        {
            if (!bLogged)
                LogPrintf("CMenuModules: more than %d modules fit the weapon, the rest not listed\n", kMaxListed);
            bLogged = true;
            break;
        }
        m_anListHandles[m_nListCount] = bag.MakeHandle(i);
        m_anListDefinitions[m_nListCount] = stack.nDefinition;
        ++m_nListCount;
    }
}

// Resets what the last visit left behind: the pick, the rotation and the count of changes. The
// list is built from the weapon set beforehand, and Fit does not rebuild it.
void CMenuModules::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuModules");
    m_nDragged = -1;
    m_bAutoRotate = true;
    m_bDragging = false;
    m_bMouseWasUp = true;
    m_bClosed = false;
    m_fRotation = m_fAutoRotateDelay = 0.0f;
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    m_nWeaponKind = pRecord ? pRecord->weapon.nWeaponType : kMeleeKind;
    RebuildList();
    BuildStats();
    m_nChanges = 0;
}

// A module of -1 empties the slot. Update rebuilds the statistics on each open frame too, so a
// change that lands after this call still shows.
void CMenuModules::Fit(int32_t nSlot, int32_t nModule)
{
    if (s_ModuleSources.pfnInstall)
        s_ModuleSources.pfnInstall(m_pInventory, m_nWeaponHandle, nSlot, nModule);
    BuildStats();
}

// std::fmod keeps the sign of its first argument, hence the second step: -7 becomes about -0.72,
// then about 5.57.
void CMenuModules::Wrap()
{
    m_fRotation = std::fmod(m_fRotation, kTwoPi);
    if (m_fRotation < 0.0f)
        m_fRotation += kTwoPi;
}

void CMenuModules::TurnByHand(float fRadians)
{
    m_bAutoRotate = false;
    m_fAutoRotateDelay = kAutoRotateDelay;
    m_fRotation += fRadians;
    Wrap();
}

// Takes either a leave code or the place where the picked module was dropped. Anything that does
// not match the pick is ignored without a message.
void CMenuModules::SelectMenu(int32_t nCode)
{
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (nCode == kMenuCodeBack || nCode == kCodeValidate)
    {
        // m_bClosed limits the count to one per opening, however often a leave code arrives.
        // Fitting adds one and removing takes one away, so fitting a module and taking it off
        // again ends at 0 and is not counted.
        if (!m_bClosed && m_nChanges > 0 && s_ModuleSources.pfnCountFitting)
            s_ModuleSources.pfnCountFitting();
        m_bClosed = true;
        if (s_ModuleSources.pfnRefreshEquipment)
            s_ModuleSources.pfnRefreshEquipment();
        CGameMenu::SelectMenu(nCode);
        m_nDragged = -1;
        return;
    }
    const int32_t nDragged = m_nDragged;
    // The pick is cleared before the checks, so a refused drop ends it too and the player has to
    // pick again.
    m_nDragged = -1;
    if (nDragged < 0 || nCode < 0 || nCode > kCodeModelDrop || !AreSlotsShown())
        return;
    if (nCode == kCodeListDrop)
    {
        // A fitted module dragged back onto the list comes off.
        if (nDragged >= kSlots || GetSlotModule(nDragged) < 0)
            return;
        --m_nChanges;
        Fit(nDragged, -1);
        return;
    }
    // m_nDragged holds two ranges in one number: a slot index below kSlots, or kListCodeBase plus
    // a row of the list.
    if (nDragged < kListCodeBase || nDragged - kListCodeBase >= m_nListCount)
        return; // only list entries go onto a slot or the weapon
    const int32_t nModule = m_anListDefinitions[nDragged - kListCodeBase];
    const SObjectRecord* pModule = Record(nModule);
    if (!pModule)
        return;
    int32_t nSlot = nCode;
    if (nCode == kCodeModelDrop)
        nSlot = pModule->nModuleType; // the weapon itself: the module's own slot
    // A module's type doubles as its slot index. Type 1 dropped on slot 0 is refused, while
    // dropped on the weapon it goes to slot 1. The range check also covers a type from the data
    // that names no slot.
    if (nSlot < 0 || nSlot >= kSlots || pModule->nModuleType != nSlot)
        return; // a module of another kind does not fit there
    ++m_nChanges;
    Fit(nSlot, nModule);
}

void CMenuModules::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kCloseSound);
}

// Left and top edges count as inside, right and bottom edges do not, so slots that touch cannot
// both claim a point.
int32_t CMenuModules::HitSlot(float x, float y) const
{
    for (int32_t k = 0; k < kSlots; ++k)
        if (x >= kSlotX[k] && x < kSlotX[k] + kSlotSize && y >= kSlotY[k] && y < kSlotY[k] + kSlotSize)
            return k;
    return -1;
}

void CMenuModules::TurnByMouse()
{
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pInput)
        return;
    const CEIHM_InputStatus::SPointer& mouse = pInput->GetMouse();
    const int32_t eButton = mouse.aeButtons[kTurnMouseButton];
    const bool bHeld = eButton == e_Edge_Pressed || eButton == e_Edge_Held;
    if (bHeld)
    {
        // Refreshed while the button is down, so the wait before automatic turning runs from the
        // release.
        m_fAutoRotateDelay = kAutoRotateDelay;
        // Over the model (the mouse's 640 x 480 space over the 1920 x 1080 design screen) a press grabs it.
        const float x = mouse.fX / CEIHM_InputStatus::kVirtualSize * 1920.0f;
        const float y = mouse.fY / CEIHM_InputStatus::kVirtualSize * 1080.0f;
        // Only a press that begins over the model grabs it; a button already held when the pointer
        // arrives does not. Once grabbed, the model follows the mouse outside the area until
        // release.
        if (m_bMouseWasUp && x >= kTurnAreaLeft && x <= kTurnAreaRight && y >= kTurnAreaTop && y <= kTurnAreaBottom)
        {
            m_bDragging = true;
            m_bAutoRotate = false;
        }
    }
    else
        m_bDragging = false;
    // Must stay after the grab test, which needs the previous frame's state to recognise a new
    // press.
    m_bMouseWasUp = !bHeld;
    if (!m_bDragging)
        return;
    const CMouseZozUre* pMouse = CMouseZozUre::Get(0);
    const float fSensitivity = pMouse ? pMouse->m_Cursor.m_fSensibility : 1.0f;
    m_fRotation += mouse.fMoveX * fSensitivity * kMouseTurnFactor;
    Wrap();
}

void CMenuModules::TurnByPad(float dt)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    if (!pPads)
        return;
    // A controller outside 1 to 4 is read as 0.
    int32_t c = GetActiveController();
    if (c < 1 || c > 4)
        c = 0;
    const float d = pPads->GetPressure(c, kGoalTurnLeft) - pPads->GetPressure(c, kGoalTurnRight);
    const float fMagnitude = std::fabs(d);
    // Stopping the automatic turn has its own threshold, apart from the dead zone that decides
    // whether the pad turns the model.
    if (fMagnitude > kPadStopThreshold)
    {
        m_bAutoRotate = false;
        m_fAutoRotateDelay = kAutoRotateDelay;
    }
    if (fMagnitude <= kPadDeadZone)
        return;
    // Rescaled so that turning starts from zero at the edge of the dead zone instead of jumping.
    // With a dead zone of 0.2, a difference of 0.6 would give 0.4 / 0.8 = 0.5, and 1 gives 1.
    const float fAmount = (fMagnitude - kPadDeadZone) / (1.0f - kPadDeadZone);
    m_fRotation += dt * kPadTurnSpeed * (d < 0.0f ? -fAmount : fAmount);
    Wrap();
}

void CMenuModules::Update(float dt)
{
    CGameMenu::Update(dt);
    if (GetState() != e_MenuState_Open)
        return;
    // Automatic turning adds dt itself, one radian per unit of time. The delay counts down only
    // while it is off.
    if (m_bAutoRotate)
        m_fRotation += dt;
    else if ((m_fAutoRotateDelay -= dt) < 0.0f)
    {
        m_fAutoRotateDelay = 0.0f;
        m_bAutoRotate = true;
    }
    Wrap();
    TurnByMouse();
    TurnByPad(dt);
    BuildStats();
    // The model goes on turning beneath another layer, but back and clicks need this screen on
    // top.
    if (!IsInTopLayer())
        return;
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
    {
        SelectMenu(kMenuCodeBack);
        return;
    }
    SMouseRead mouse;
    if (!ReadMenuMouse(mouse) || !mouse.bClick)
        return;
    // A click picks a module (a list entry or a fitted slot); the next click puts it where it lands.
    const int32_t nSlot = AreSlotsShown() ? HitSlot(mouse.fX, mouse.fY) : -1;
    const bool bOnList = mouse.fX >= kListX && mouse.fX < kListX + 825.0f && mouse.fY >= kListY && mouse.fY < kListBottom;
    const bool bOnModel = mouse.fX >= kModelX && mouse.fX < kModelX + kModelWidth && mouse.fY >= kModelY &&
                          mouse.fY < kModelY + kModelHeight;
    if (m_nDragged < 0)
    {
        if (nSlot >= 0 && GetSlotModule(nSlot) >= 0)
            m_nDragged = nSlot;
        else if (bOnList)
        {
            // Truncation gives the row: a click 2.5 steps below kListY is row 2, taken only if the
            // list has that many entries.
            const int32_t n = int32_t((mouse.fY - kListY) / kListStep);
            if (n >= 0 && n < m_nListCount)
                m_nDragged = kListCodeBase + n;
        }
        else if (mouse.fX >= 1310.0f && mouse.fX < 1510.0f && mouse.fY >= 920.0f && mouse.fY < 980.0f)
            SelectMenu(kCodeValidate);
        // Returning here keeps the click that picked a module from dropping it as well.
        return;
    }
    // A slot is tested before the model and the list, so it wins where the areas overlap. A click
    // elsewhere cancels the pick.
    if (nSlot >= 0)
        SelectMenu(nSlot);
    else if (bOnModel)
        SelectMenu(kCodeModelDrop);
    else if (bOnList)
        SelectMenu(kCodeListDrop);
    else
        m_nDragged = -1;
}

void CMenuModules::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawSprite(65.0f, 150.0f, kPanelOuterTexture, 880.0f, 850.0f, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    DrawSprite(970.0f, 150.0f, kPanelOuterTexture, 880.0f, 850.0f, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    DrawButtonPrompt(65.0f, 150.0f, 0x102003D, false, -1);
    DrawButtonPrompt(970.0f, 150.0f, 0x10200C3, false, -1);
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pWeaponRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    // The statistics header with the weapon's name, and the rows of its kind.
    DrawSprite(85.0f, 170.0f, kBlankTexture, 840.0f, 40.0f, -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
    if (pWeaponRecord)
        if (const GlyphCode* pName = CTextTable::GetText(pWeaponRecord->GetFirstTextId()))
            draw.DrawTextAligned(105.0f, 172.0f, 1, pName, kTitleFont, 30.0f, FadeColour(0xF2CF39u, 1.0f));
    DrawStats(fAlpha);
    // The weapon's turning model (none for a record without a model).
    if (pWeaponRecord && s_ModulePreview.pfnDrawWeapon)
    {
        // Registered on the first frame that draws a weapon; without the flag every frame would
        // add another entry.
        if (!s_bWeaponDepthAdded)
            GetDebugMenu().AddValue(&s_fWeaponDepth, kWeaponDepthLabel, kWeaponDepthStep);
        s_bWeaponDepthAdded = true;
        SWeaponView view;
        view.fRotation = m_fRotation;
        view.fDepth = s_fWeaponDepth;
        std::memcpy(view.afCentre, m_afCentre, sizeof(view.afCentre));
        // A weapon entry carries its fitted modules, which the model shows.
        view.bModules = pWeapon->nKind == e_StackWeapon;
        // The flag tells the hook whether anModules was filled from this weapon.
        if (view.bModules)
            std::memcpy(view.anModules, pWeapon->state.weapon.aModules, sizeof(view.anModules));
        s_ModulePreview.pfnDrawWeapon(pWeaponRecord, view);
    }
    if (AreSlotsShown())
        for (int32_t k = 0; k < kSlots; ++k)
        {
            const bool bPicked = m_nDragged == k;
            const uint32_t nColour = GetSlotModule(k) >= 0 ? (bPicked ? 0xFFF2CF39u : 0xFF79671Cu) : 0xE5000000u;
            DrawSprite(kSlotX[k], kSlotY[k], kBlankTexture, kSlotSize, kSlotSize, -1, 0.0f, fAlpha, 255, false, nColour);
        }
    for (int32_t n = 0; n < m_nListCount; ++n)
    {
        const float y = kListY + kListStep * float(n);
        // Nothing scrolls here: drawing stops at the first row that would cross kListBottom.
        if (y + kListHeight > kListBottom)
            break;
        const bool bPicked = m_nDragged == kListCodeBase + n;
        DrawSprite(kListX, y, kBlankTexture, kListWidth, kListHeight, -1, 0.0f, fAlpha, 255, false,
                   bPicked ? 0xFF79671Cu : 0xE5000000u);
        if (const SObjectRecord* pRecord = Record(m_anListDefinitions[n]))
            if (const GlyphCode* pName = CTextTable::GetText(pRecord->GetFirstTextId()))
                draw.DrawTextAligned(kListX + 110.0f, y + 30.0f, 1, pName, kTitleFont, 25.0f, FadeColour(0xF2CF39u, 1.0f));
        if (IsListTagged(n))
            DrawSprite(kListX + kListWidth - 30.0f, y + 10.0f, kBlankTexture, 20.0f, 20.0f, -1, 0.0f, fAlpha, 255, false,
                       0xFF2D5D01u);
    }
    // Update tests this same rectangle, 1310 to 1510 by 920 to 980, with its own numbers, so the
    // two must change together.
    DrawMenuButton(1310.0f, 920.0f, 200.0f, 60.0f, nullptr, kButtonMenuFont, false, fAlpha);
}
