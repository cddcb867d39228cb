/*
 * Shows a weapon with its module slots, the modules in the inventory that fit it, its statistics
 * and a turning model, and lets modules be dragged on and off. SetWeapon has to come before Open,
 * which builds the list, slots and statistics from it. A drop reaches SelectMenu as the code of
 * its target, while the shared drag entry tells which button was dragged; Fit then sends the
 * change and reads the slots back from the weapon. Update turns the model, alone or by mouse and
 * pad, and DrawMain passes the angle and fitted modules to the preview hook.
 */
#include "ui/camp/items/MenuModules.h"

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
#include "game/player/character/Personnage.h"
#include "online/stats/StatsSteam.h"
#include "online/stats/Trophy.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/PlayerTooltipOwner.h"
#include "ui/framework/buttons/ButtonInvisibleModule.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/PopUpObject.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// Packs the request into 8 bytes in the machine's byte order: the weapon's handle in 0 to 3, the
// slot in 4 and 5, the module in 6 and 7. Slot and module are narrowed to 16 bits, so both must
// lie within -32768 to 32767. Taking a module off sends -1 as the module.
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

void GameRefreshEquipment()
{
    const CEIHM_MenuList* pMenus = ::GetMenuList();
    if (auto* pSlots = dynamic_cast<CMenuCharacterSlots*>(pMenus ? pMenus->GetMenu(kMenuCharacterSlots) : nullptr);
        pSlots && pSlots->GetEquipment())
        pSlots->Refresh();
}

CMenuModules::SSources s_ModuleSources = CMenuModules::GameSources(); // main thread
CMenuModules::SPreviewHooks s_ModulePreview;                         // main thread
float s_fWeaponDepth = CMenuModules::kWeaponDepth;                    // main thread; the developer menu's
bool s_bWeaponDepthAdded = false;                                     // main thread

int32_t s_nListZone = -1; // main thread; the clip zones, kept for the life of the process
int32_t s_nStatZone = -1;

// A module slot: its frame (a sprite-table entry, a plain box when the table has none), the fitted
// module's icon over it; dragged onto the list it takes the module off.
class CButtonModuleSlot final : public CGameButton
{
public:
    CButtonModuleSlot(float x, float y, int32_t nFrame) : m_nFrame(nFrame)
    {
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(nFrame, true, &w, &h);
        m_Rect = {x, y, w > 0.0f ? w : CMenuModules::kSlotSize, h > 0.0f ? h : CMenuModules::kSlotSize};
        m_nPlacement = 0;
        m_bDraggable = true;
        m_bPointerMagnet = true;
        m_fClickDelay = 0.05f;
        m_nPanelColour = 0xE5000000u;
        m_PanelRegion = {int32_t(CGameMenu::kBlankTexture), 0.0f, 0.0f, 1.0f, 1.0f};
    }
    void Draw() override
    {
        if (!IsVisible())
            return;
        const CEIHM_Menu* pMenu = GetMenu();
        const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
        // The transition ratio becomes the colour's top byte: 0.5 gives 127, or 0x7F000000.
        const uint32_t nAlpha = uint32_t(fRatio * 255.0f) << 24;
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(m_nFrame, true, &w, &h);
        if (w > 0.0f)
        {
            const uint32_t nTint = m_eState == e_ButtonState_Pressed       ? 0x00BE00u
                                   : m_eState == e_ButtonState_Highlighted ? 0xBEBEBEu
                                                                           : 0x808080u;
            GetDrawInterface().DrawMenuSprite(m_nFrame, true, m_Rect.fX, m_Rect.fY, 1.0f, 1.0f, nTint | nAlpha, false);
        }
        else
            CGameButton::Draw();
        // While dragged the module stays faded in its slot; its icon follows the pointer.
        if (nItemSprite != -1)
        {
            const float a = fRatio * (m_nDragPointer != -1 ? 47.0f : 255.0f);
            GetDrawInterface().DrawMenuSprite(nItemSprite, false, m_Rect.fX, m_Rect.fY, CMenuModules::kItemSpriteScale,
                                              CMenuModules::kItemSpriteScale, 0x808080u | (uint32_t(a) << 24), false);
        }
    }
    void DrawDragged() override
    {
        float x = 0.0f, y = 0.0f;
        if (nItemSprite != -1 && GetDragPointerPosition(&x, &y))
            GetDrawInterface().DrawMenuSprite(nItemSprite, false, x, y, CMenuModules::kItemSpriteScale,
                                              CMenuModules::kItemSpriteScale, 0xFF808080u, false);
    }
    int32_t nItemSprite = -1; // a packed sprite id, -1 none

private:
    int32_t m_nFrame;
};

constexpr const char* kCentreNode = "SK_Center";
constexpr int32_t kMaxCentreNode = 999;
constexpr float kIdentityAffine[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A mesh's bone matrix (three rows of the rotation part, each ending with its translation) as an affine
// matrix of axis rows and a translation row.
void BoneToAffine(const float* pBone, float* pOut12)
{
    // Reads the columns of the source as rows of the result: pBone[4] lands in pOut12[1], and the
    // translation in pBone[3], [7] and [11] goes to pOut12[9] to [11].
    for (int32_t axis = 0; axis < 3; ++axis)
        for (int32_t c = 0; c < 3; ++c)
            pOut12[3 * axis + c] = pBone[4 * c + axis];
    for (int32_t c = 0; c < 3; ++c)
        pOut12[9 + c] = pBone[4 * c + 3];
}
} // namespace

float CMenuModules::GetWeaponDepth()
{
    return s_fWeaponDepth;
}

// Creates the rows and slots once; RebuildList and RefreshSlots later fill, show or hide them.
// SelectMenu relies on the codes given here: a slot's is its index k and a list row's is
// kListCodeBase + i. The two invisible buttons over the list and the model are drop targets and
// share the slots' matrix at rows kSlots and kSlots + 1, hence its size of kSlots + 2.
CMenuModules::CMenuModules() : m_pTooltipOwner(std::make_unique<CPlayerTooltipOwner>())
{
    m_fOpenTime = m_fCloseTime = 0.2f;
    SetMatrixCount(4);
    SetMatrix(new CGameButtonMatrix(kMaxListed, 1), kMatrixList, true);
    SetMatrix(new CGameButtonMatrix(1, 1), kMatrixStats, false);
    SetMatrix(new CGameButtonMatrix(kSlots + 2, 1), kMatrixSlots, false);
    SetMatrix(new CGameButtonMatrix(1, 1), kMatrixValidate, false);
    const GlyphCode kNoName[1] = {0};
    for (int32_t i = 0; i < kMaxListed; ++i)
    {
        auto* pRow = new CButtonListInventory(kListX, kListY + kListStep * float(i), kListWidth, kListHeight, -1, kNoName);
        pRow->SetVisible(false);
        m_apListTooltips[i] = new CPopUpObject(pRow);
        m_apListButtons[i] = pRow;
        AddButton(pRow, kMatrixList, kListCodeBase + i, i, 0);
    }
    for (int32_t k = 0; k < kSlots; ++k)
    {
        auto* pSlot = new CButtonModuleSlot(kSlotX[k], kSlotY[k], kSlotSprites[k]);
        m_apSlotTooltips[k] = new CPopUpObject(pSlot);
        m_apSlotButtons[k] = pSlot;
        AddButton(pSlot, kMatrixSlots, k, k, 0);
    }
    AddButton(new CButtonInvisibleModule(kListX, kListY, kListDropWidth, kListDropHeight), kMatrixSlots, kCodeListDrop,
              kSlots, 0);
    AddButton(new CButtonInvisibleModule(kModelX, kModelY, kModelWidth, kModelHeight), kMatrixSlots, kCodeModelDrop,
              kSlots + 1, 0);
    AddButton(new CButtonMenu(kValidateX, kValidateY, int32_t(kDefaultFontId), CTextTable::GetText(kValidateText),
                              kValidateWidth, kValidateHeight),
              kMatrixValidate, kCodeValidate, 0, 0);
}

// Defaulted here, where PlayerTooltipOwner.h is included, so that the tooltip owner is deleted as
// a complete type.
CMenuModules::~CMenuModules() = default;

// Needs m_nListCount and m_nWeaponKind, so Open calls it after both are set. Each view gets its
// clip zone and content height, then is scrolled back by its present offset, which returns it to
// the start.
void CMenuModules::SetScrollViews()
{
    SClipZoneRect zone;
    SClipZoneRect::Set(&zone, kListClipLeft, kListY, kListClipRight, kListBottom, 0.1f, 0.1f, e_ClipAlignCentre);
    if (CEIHM_ButtonMatrix* pList = GetMatrix(kMatrixList))
    {
        CEIHM_ButtonMatrix::SScrollView view = pList->GetScrollView();
        view.nZone = CEIHM_ClipZone::Ensure(s_nListZone, zone);
        // The rows, then room for the last one's tooltip.
        view.content = {kListClipLeft, kListY, kListClipRight, kListY + kListStep * float(m_nListCount) + 10.0f + 190.0f + 10.0f};
        pList->SetScrollView(view);
        pList->ScrollBy(-pList->GetScrollX(), -pList->GetScrollY());
    }
    SClipZoneRect::Set(&zone, kStatClipLeft, kStatTop, kStatClipRight, kStatBottom, 0.1f, 0.1f, e_ClipAlignCentre);
    if (CEIHM_ButtonMatrix* pStats = GetMatrix(kMatrixStats))
    {
        CEIHM_ButtonMatrix::SScrollView view = pStats->GetScrollView();
        view.nZone = CEIHM_ClipZone::Ensure(s_nStatZone, zone);
        view.content = {kStatClipLeft, kStatTop, kStatClipRight, kStatTop + kStatStep * float(StatRowCount(m_nWeaponKind))};
        pStats->SetScrollView(view);
        pStats->ScrollBy(-pStats->GetScrollX(), -pStats->GetScrollY());
    }
}

void CMenuModules::SetDragged(int32_t nCode)
{
    if (m_nLastPointer < 0)
        m_nLastPointer = 0;
    if (CEIHM_InputStatus::SDragEntry* pDrag = CEIHM_InputStatus::GetDragEntry(m_nLastPointer))
        *pDrag = nCode >= 0 ? CEIHM_InputStatus::SDragEntry{nCode, GetMenuIndex(), true} : CEIHM_InputStatus::SDragEntry{};
}

// Drag entries carry the index of the menu they belong to, so one counts only when it is active
// and names this screen; anything else reads as -1.
int32_t CMenuModules::DraggedCode() const
{
    const CEIHM_InputStatus::SDragEntry* pDrag = CEIHM_InputStatus::GetDragEntry(m_nLastPointer);
    return pDrag && pDrag->bActive && pDrag->nMenu == GetMenuIndex() ? pDrag->nCode : -1;
}

// Finds the transform that brings the SK_Center bone to the origin. The centre's matrix is
// multiplied by the inverse of bone 0's, which expresses it relative to the root, and the product
// is inverted. With unrotated bones, a root at x 2 and the centre at x 12 give 10, so the result
// moves by -10. A failure returns false and leaves the identity written first, so the output can
// be used either way.
bool CMenuModules::ComputeCentre(int32_t nMesh, float* pOut12)
{
    std::memcpy(pOut12, kIdentityAffine, sizeof(kIdentityAffine));
    const int32_t nHierarchy = nMesh >= 0 ? MeshGetHierarchy(nMesh) : -1;
    const int32_t nName = nHierarchy >= 0 ? NameToId(kCentreNode) : -1;
    const int32_t nNode = nName >= 0 ? HierarchyFindNode(nHierarchy, nName) : -1;
    const float* pRest = nNode >= 0 ? MeshGetBoneTransforms(nMesh) : nullptr;
    // The node index comes from the hierarchy while the transforms belong to the mesh, so it is
    // checked against the mesh's bone count before it indexes 12 floats per bone.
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

CMenuModules::SPreviewHooks CMenuModules::SetPreviewHooks(const SPreviewHooks& hooks)
{
    return std::exchange(s_ModulePreview, hooks);
}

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

CMenuModules::SSources CMenuModules::SetSources(const SSources& sources)
{
    return std::exchange(s_ModuleSources, sources);
}

CMenuModules* CMenuModules::Get()
{
    return FindMenu<CMenuModules>(kMenuIndex);
}

// SetScrollViews multiplies this by kStatStep for the height of the scrolling statistics, so a
// kind's count has to cover the rows shown for it.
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

// Keeps the raw inventory pointer and the handle, so the inventory must stay alive while the
// screen uses them. Only the turning centre is worked out here; Open does the rest. A weapon
// without a record or mesh passes -1, which gives the identity as its centre.
void CMenuModules::SetWeapon(CGameComponent_Inventory* pInventory, int32_t nWeaponHandle)
{
    m_pInventory = pInventory;
    m_nWeaponHandle = nWeaponHandle;
    // The model turns about its "SK_Center" bone.
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    const CMorvaInstance* pModel = pRecord && !pRecord->meshes.empty() ? pRecord->meshes.front().pInstance : nullptr;
    ComputeCentre(pModel ? pModel->m_nMesh : -1, m_afCentre);
}

// Found again by handle at each use; do not keep the pointer across an install, which goes to the
// same inventory.
const SItemStack* CMenuModules::Weapon() const
{
    return m_pInventory ? m_pInventory->GetInventory().GetItem(m_nWeaponHandle) : nullptr;
}

const SObjectRecord* CMenuModules::Record(int32_t nDefinition) const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nDefinition >= 0 ? pData->GetObjectRecord(nDefinition) : nullptr;
}

// Module data is read only from a stack of kind e_StackWeapon. Other kinds, a missing weapon and a
// slot out of range all give -1, which callers treat like an empty slot.
int32_t CMenuModules::GetSlotModule(int32_t nSlot) const
{
    const SItemStack* pWeapon = Weapon();
    if (!pWeapon || pWeapon->nKind != e_StackWeapon || nSlot < 0 || nSlot >= kSlots)
        return -1;
    return pWeapon->state.weapon.aModules[nSlot];
}

// Compares definitions, not handles: two listed stacks of the same module are both tagged once one
// is fitted. The test for 0 or more keeps empty slots from matching.
bool CMenuModules::IsListTagged(int32_t n) const
{
    if (n < 0 || n >= m_nListCount)
        return false;
    for (int32_t k = 0; k < kSlots; ++k)
        if (GetSlotModule(k) >= 0 && GetSlotModule(k) == m_anListDefinitions[n])
            return true;
    return false;
}

// Row n is described by the handle, definition, button and tooltip at the same index n, and
// SelectMenu turns a dragged code back into n, so these must be filled together. Without a weapon
// record or an inventory the list stays empty with its rows hidden. Fit does not call this, so
// rows keep their places while modules are moved.
void CMenuModules::RebuildList()
{
    m_nListCount = 0;
    for (CButtonListInventory* pRow : m_apListButtons)
        pRow->SetVisible(false);
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pWeaponRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    if (!pWeaponRecord || !m_pInventory)
        return;
    const SInventory& bag = m_pInventory->GetInventory();
    bool bLogged = false;
    // Walks the slots up to the high water mark; empty ones among them have a negative definition
    // and are skipped.
    for (int32_t i = 0; i < bag.GetHighWater(); ++i)
    {
        const SItemStack& stack = bag.Slot(i);
        if (stack.nDefinition < 0 || stack.nKind == e_StackCraft)
            continue;
        const SObjectRecord* pRecord = Record(stack.nDefinition);
        if (!pRecord || pRecord->nKind != e_ItemWeaponModule || !HasCompatibleModule(pWeaponRecord->weapon, pRecord->nId))
            continue;
        // The rows made by the constructor end at kMaxListed, so the scan has to stop here.
        if (m_nListCount >= kMaxListed)
        {
            if (!bLogged)
                LogPrintf("CMenuModules: more than %d modules fit the weapon, the rest not listed\n", kMaxListed);
            bLogged = true;
            break;
        }
        m_anListHandles[m_nListCount] = bag.MakeHandle(i);
        m_anListDefinitions[m_nListCount] = stack.nDefinition;
        // The row: the module's icon and name, draggable onto a slot or the weapon, its tooltip the module.
        CButtonListInventory& row = *m_apListButtons[m_nListCount];
        row.SetItemIndex(pRecord->icons.empty() ? -1 : pRecord->GetFirstIcon());
        const GlyphCode* pName = CTextTable::GetText(pRecord->GetFirstTextId());
        const GlyphCode kNoName[1] = {0};
        row.SetItemText(pName ? pName : kNoName, kListNameColour);
        row.SetVisible(true);
        row.m_bDraggable = true;
        m_apListTooltips[m_nListCount]->SetRecord(m_pTooltipOwner.get(), stack.nDefinition);
        ++m_nListCount;
    }
}

// Copies the weapon's present modules into the slot buttons. While the slots are hidden, or when a
// module has no record, a slot counts as empty: no icon, no tooltip, presses ignored. The list's
// tags are set last from the same modules, so RebuildList must have run before.
void CMenuModules::RefreshSlots()
{
    const bool bShown = AreSlotsShown();
    for (int32_t k = 0; k < kSlots; ++k)
    {
        auto* pSlot = static_cast<CButtonModuleSlot*>(m_apSlotButtons[k]);
        pSlot->SetVisible(bShown);
        const int32_t nModule = bShown ? GetSlotModule(k) : -1;
        const SObjectRecord* pModule = Record(nModule);
        m_anSlotShown[k] = pModule ? nModule : -1;
        // An empty slot shows its frame alone and takes no press; a filled one can be dragged off.
        pSlot->nItemSprite = pModule && !pModule->icons.empty() ? pModule->GetFirstIcon() : -1;
        pSlot->m_bIgnorePress = !pModule;
        if (pModule)
            m_apSlotTooltips[k]->SetRecord(m_pTooltipOwner.get(), nModule);
        else
            m_apSlotTooltips[k]->Clear();
    }
    for (int32_t n = 0; n < m_nListCount; ++n)
        m_apListButtons[n]->m_bShowTag = IsListTagged(n);
}

// The order matters: RefreshSlots tags the rows RebuildList made, and SetScrollViews needs both
// the list's count and the weapon's kind. With no weapon the kind falls back to kMeleeKind.
void CMenuModules::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuModules");
    m_bAutoRotate = true;
    m_ModelDrag.Reset();
    m_bClosed = false;
    m_fRotation = m_fAutoRotateDelay = 0.0f;
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    m_nWeaponKind = pRecord ? pRecord->weapon.nWeaponType : kMeleeKind;
    m_pTooltipOwner->SetPlayer(m_pOwner);
    m_pTooltipOwner->SetLevel(CPlayerTooltipOwner::QueryLevel(m_pOwner));
    RebuildList();
    RefreshSlots();
    BuildStats();
    SetScrollViews();
    m_nChanges = 0;
}

// A module of -1 takes off what the slot holds. The slots are then read back from the weapon
// rather than set from nModule, so they show what the inventory holds, not what was asked for.
void CMenuModules::Fit(int32_t nSlot, int32_t nModule)
{
    if (s_ModuleSources.pfnInstall)
        s_ModuleSources.pfnInstall(m_pInventory, m_nWeaponHandle, nSlot, nModule);
    RefreshSlots();
    BuildStats();
}

// fmod keeps the sign of its first argument, so a negative remainder gets one turn added: -1
// becomes kTwoPi - 1. Keeping the angle within one turn also stops it from losing precision as it
// grows.
void CMenuModules::Wrap()
{
    m_fRotation = std::fmod(m_fRotation, kTwoPi);
    if (m_fRotation < 0.0f)
        m_fRotation += kTwoPi;
}

// A turn by hand stops the automatic one and restarts the delay after which Update lets it resume.
void CMenuModules::TurnByHand(float fRadians)
{
    m_bAutoRotate = false;
    m_fAutoRotateDelay = kAutoRotateDelay;
    m_fRotation += fRadians;
    Wrap();
}

void CMenuModules::SelectMenu(int32_t nCode)
{
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (nCode == kMenuCodeBack || nCode == kCodeValidate)
    {
        // m_nChanges is the net of fits and removals since Open: two fitted and one taken off
        // leave 1 and count, one of each leaves 0 and does not. m_bClosed keeps a second closing
        // code from counting again.
        if (!m_bClosed && m_nChanges > 0 && s_ModuleSources.pfnCountFitting)
            s_ModuleSources.pfnCountFitting();
        m_bClosed = true;
        if (s_ModuleSources.pfnRefreshEquipment)
            s_ModuleSources.pfnRefreshEquipment();
        CGameMenu::SelectMenu(nCode);
    }
    // A drop: the button the screen's last pointer drags, onto a slot, the list or the weapon.
    const int32_t nDragged = DraggedCode();
    // Only codes from 0 to kCodeModelDrop can be drop targets, and only while a button of this
    // screen is dragged and the slots are shown.
    if (nDragged < 0 || nCode < 0 || nCode > kCodeModelDrop || !AreSlotsShown())
        return;
    // Cleared before the drop is carried out, so the same drag cannot be dropped twice.
    SetDragged(-1);
    if (nCode == kCodeListDrop)
    {
        // A fitted module dragged back onto the list comes off.
        if (nDragged < kSlots && GetSlotModule(nDragged) >= 0)
        {
            --m_nChanges;
            Fit(nDragged, -1);
        }
    }
    else if (nDragged >= kListCodeBase && nDragged - kListCodeBase < m_nListCount)
    {
        // Only list entries go onto a slot or the weapon, which picks the module's own slot; a module of
        // another kind does not fit.
        const int32_t nModule = m_anListDefinitions[nDragged - kListCodeBase];
        const SObjectRecord* pModule = Record(nModule);
        // On the model the slot is the module's own type; on a slot the type must equal that slot.
        // A module of type 1 dropped on the model goes into slot 1, while on slot 0 it is refused
        // and nothing is sent.
        const int32_t nSlot = pModule && nCode == kCodeModelDrop ? pModule->nModuleType : nCode;
        if (pModule && nSlot >= 0 && nSlot < kSlots && pModule->nModuleType == nSlot)
        {
            ++m_nChanges;
            Fit(nSlot, nModule);
        }
    }
    // Reached by refused drops as well, so the list and slot buttons are reset whatever came of
    // the drag.
    for (const int32_t nMatrix : {kMatrixList, kMatrixSlots})
        if (CEIHM_ButtonMatrix* pMatrix = GetMatrix(nMatrix))
            pMatrix->ResetButtons();
}

void CMenuModules::OnCloseStart(float)
{
    if (GetNextMenu() == kMenuCodeBack)
        PlayMenuSound(kInterfaceSoundBack);
}

void CMenuModules::TurnByMouse()
{
    CPointerDrag::SMouse mouse;
    if (!CPointerDrag::ReadMouse(kTurnMouseButton, mouse))
        return;
    if (mouse.bHeld)
        m_fAutoRotateDelay = kAutoRotateDelay;
    // Over the model a press grabs it.
    if (m_ModelDrag.Update(mouse.bHeld, mouse.fX >= kTurnAreaLeft && mouse.fX <= kTurnAreaRight &&
                                             mouse.fY >= kTurnAreaTop && mouse.fY <= kTurnAreaBottom))
        m_bAutoRotate = false;
    if (!m_ModelDrag.IsDragging())
        return;
    const CMouseZozUre* pMouse = CMouseZozUre::Get(0);
    const float fSensitivity = pMouse ? pMouse->m_Cursor.m_fSensibility : 1.0f;
    m_fRotation += mouse.fMoveX * fSensitivity * kMouseTurnFactor;
    Wrap();
}

// Left and right pressure are subtracted, so equal pressure on both cancels out. Above the dead
// zone the rest is stretched to run from 0 to 1, which avoids a jump at the zone's edge: with a
// dead zone of, say, 0.2 a difference of 0.6 would give 0.4 / 0.8 = 0.5. A controller number
// outside 1 to 4 is replaced by 0.
void CMenuModules::TurnByPad(float dt)
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    if (!pPads)
        return;
    int32_t c = GetActiveController();
    if (c < 1 || c > 4)
        c = 0;
    const float d = pPads->GetPressure(c, kGoalTurnLeft) - pPads->GetPressure(c, kGoalTurnRight);
    const float fMagnitude = std::fabs(d);
    if (fMagnitude > kPadStopThreshold)
    {
        m_bAutoRotate = false;
        m_fAutoRotateDelay = kAutoRotateDelay;
    }
    if (fMagnitude <= kPadDeadZone)
        return;
    const float fAmount = (fMagnitude - kPadDeadZone) / (1.0f - kPadDeadZone);
    m_fRotation += dt * kPadTurnSpeed * (d < 0.0f ? -fAmount : fAmount);
    Wrap();
}

// While turning alone the angle grows by dt, one radian per second. After a turn by hand the delay
// counts down here; TurnByMouse and TurnByPad run later in the same update and set it again as
// long as their input lasts. Back is read last, and only in the top layer.
void CMenuModules::Update(float dt)
{
    CGameMenu::Update(dt);
    if (GetState() != e_MenuState_Open)
        return;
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
    // Rebuilt on each update while open, not only after a Fit, so the statistics also follow
    // changes to the weapon made elsewhere.
    BuildStats();
    if (IsInTopLayer() && IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
}

// The order of calls decides what lies on top: the left panel and stage first, then the statistics
// and the right panel, then the base class's buttons, and the model last through the hook.
void CMenuModules::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nAlpha = uint32_t(fAlpha * 255.0f) << 24;
    // The left panel, the stage the weapon turns over (lying on its side under the model) and the titles.
    DrawSprite(65.0f, 150.0f, kPanelOuterTexture, 880.0f, 850.0f, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    const SSpriteRecord& stage = GetMenuSprite(kStageSprite);
    float fStageWidth = 0.0f, fStageHeight = 0.0f;
    // A stage sprite without a resource or a size is left out. kStageX and kStageY are its centre,
    // so half the scaled size is taken off to get the corner.
    if (stage.m_nResourceId >= 0 && CEIHM_DrawInterface::GetSpriteSize(stage, &fStageWidth, &fStageHeight))
    {
        const float w = fStageWidth * kStageScale, h = fStageHeight * kStageScale;
        const float aUv[4] = {stage.m_fLeft, stage.m_fTop, stage.m_fRight, stage.m_fBottom};
        draw.DrawQuadTurned(kStageX - w * 0.5f, kStageY - h * 0.5f, w, h, aUv, uint32_t(stage.m_nResourceId),
                            0x808080u | nAlpha, 0, kStageAngle);
    }
    DrawButtonPrompt(65.0f, 150.0f, 0x102003D, false, -1);
    DrawButtonPrompt(970.0f, 150.0f, 0x10200C3, false, -1);
    const SItemStack* pWeapon = Weapon();
    const SObjectRecord* pWeaponRecord = pWeapon ? Record(pWeapon->nDefinition) : nullptr;
    // The statistics header with the weapon's name, and the rows of its kind.
    DrawSprite(85.0f, 170.0f, kPanelInnerTexture, 840.0f, 40.0f, -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
    if (pWeaponRecord)
        if (const GlyphCode* pName = CTextTable::GetText(pWeaponRecord->GetFirstTextId()))
            draw.DrawTextAligned(105.0f, 170.0f, e_TextAlignLeft, pName, kDefaultFontId, 30.0f, FadeColour(0xF2CF39u, 1.0f));
    DrawStats(fAlpha);
    // The right panel, with the pad hint for a player on a pad.
    DrawSprite(970.0f, 150.0f, kPanelOuterTexture, 880.0f, 850.0f, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    if (const CPersonnage* pPlayer = CharacterScreens::GetMenuPlayer(); pPlayer && !pPlayer->IsKeyboardMouseMode())
        DrawTitle(970.0f, 150.0f, 880.0f, 850.0f, kTextPadHint, 2);
    // The slots, the list (clipped to its zone) and validate.
    CGameMenu::DrawMain();
    // The weapon's turning model (none for a record without a model).
    if (pWeaponRecord && s_ModulePreview.pfnDrawWeapon)
    {
        // Registered once per process, when a model is first drawn. The debug menu receives the
        // address of s_fWeaponDepth, which is static and so stays valid.
        if (!s_bWeaponDepthAdded)
            GetDebugMenu().AddValue(&s_fWeaponDepth, kWeaponDepthLabel, kWeaponDepthStep);
        s_bWeaponDepthAdded = true;
        SWeaponView view;
        view.fRotation = m_fRotation;
        view.fDepth = s_fWeaponDepth;
        std::memcpy(view.afCentre, m_afCentre, sizeof(view.afCentre));
        // A weapon entry carries its fitted modules, which the model shows.
        view.bModules = pWeapon->nKind == e_StackWeapon;
        // pWeapon cannot be null here, since pWeaponRecord was found through it. For other stack
        // kinds the modules are not copied, so a hook has to look at bModules before anModules.
        if (view.bModules)
            std::memcpy(view.anModules, pWeapon->state.weapon.aModules, sizeof(view.anModules));
        s_ModulePreview.pfnDrawWeapon(pWeaponRecord, view);
    }
}
