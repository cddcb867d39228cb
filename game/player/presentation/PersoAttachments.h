#pragma once
// The player's equipment drawn on its character: CPersoAttachments skins each equipped item's mesh onto
// the character's skeleton every frame (armour follows the bones of the same names, weapons carried on the
// body hang from one of eight attach bones, the weapon in the hands follows the hands, weapon modules sit
// on their weapon); CPersoWeaponBones holds the character's two hand helpers and the held-object record.
//
// Item meshes are shared by every player (each mesh entry also has one instance per player slot, used for
// the weapon in the hands): a slot places the instance, points it at the slot's own bone and skinning
// matrices and submits it at once, so one instance can show on several players in a frame. Main thread.
#include <cstdint>
#include <vector>

class CPersonnage;
class CMorvaInstance;
struct SObjectRecord;

// What the equipment and the hair and beard share: the instance placed like the target (with its light
// mask) with a fresh render item; then skinned from its placed bone matrices (model to world, pSkin filled from the mesh's inverse
// bind) and submitted for drawing. The instance keeps pointing at the two arrays. Its draw record carries
// the player's render values: no camera-hole test, the render flags of a player in play (18) or in a menu
// preview (54), and the diffuse texture when one is given (-1: the material's).
void PlaceLikeTarget(CMorvaInstance& instance, const CMorvaInstance& target);
void SkinAndSubmit(CMorvaInstance& instance, int32_t nBones, float* pBones, float* pSkin, bool bPreview,
                   int32_t nDiffuse = -1);
constexpr int32_t kPlayerRenderFlags = 18;
constexpr int32_t kPreviewRenderFlags = 54;

class CPersoAttachments
{
public:
    static constexpr int32_t kSlots = 32;
    static constexpr int32_t kAttachPoints = 8;
    static constexpr int32_t kMaxBones = 32;
    static constexpr int32_t kModules = 5;
    static constexpr int32_t kUnresolvedBone = -99999;
    static constexpr int32_t kAttachBoneBase = -1000; // a bone map entry -1000 - k names attach bone k
    static constexpr int32_t kResetAttachPoint = 2;
    static constexpr int32_t kAnyCharacterType = 6;
    static const char* const kAttachBoneNames[kAttachPoints];

    struct SSlotRecord
    {
        int32_t nSlot = 0;
        int32_t nItem = -1; // game-database index, -1 none
        int32_t nBoneCount = 0;
        int32_t anBoneMap[kMaxBones];
        int32_t nAttachPoint = kResetAttachPoint;
        CMorvaInstance* pInstance = nullptr; // the placed mesh (not owned)
        float afBones[kMaxBones * 12];
        float afSkin[kMaxBones * 12];
    };

    CPersoAttachments();
    void Bind(CPersonnage* pPlayer) { m_pPlayer = pPlayer; }
    // The attach bones by name on the character mesh; a missing one shows a message box. False when one is
    // missing.
    bool ResolveAttachBones(int32_t nCharacterMesh);
    // Every slot of the local player's equipment placed on the target (nothing while the player is dead).
    void AttachFromEquipment(CMorvaInstance* pTarget, bool bPreview);
    // The mesh entry of the item's record for the slot and character type, -1 when none.
    static int32_t SelectItemMesh(const SObjectRecord& record, int32_t nSlot, int32_t nCharacterType);
    // Remote copies: the attach points emptied and the in-hands slot taken before the replicated slots
    // are attached one by one (an item outside the game database shows nothing).
    void BeginReplicated(int32_t nInHandsSlot);
    void AttachReplicatedSlot(int32_t nSlot, int32_t nItem, const int16_t* pModules, int32_t nAttachPoint,
                              bool bBackpack, CMorvaInstance* pTarget);
    // The per-player instance of the weapon in the hands, null without one; its placed bone matrices (model
    // to world) and their count, and the item, -1 without one.
    CMorvaInstance* GetInHandsMesh() const;
    const float* GetInHandsBones(int32_t* pCount) const;
    int32_t GetInHandsItem() const;
    CMorvaInstance* GetModuleInstance(int32_t i) const { return i >= 0 && i < kModules ? m_aModules[i].pInstance : nullptr; }
    int32_t GetModuleItem(int32_t i) const { return i >= 0 && i < kModules ? m_aModules[i].nItem : -1; }
    const SSlotRecord& GetSlot(int32_t nSlot) const { return m_aSlots[nSlot >= 0 && nSlot < kSlots ? nSlot : 0]; }
    // The slot whose weapon hangs on the attach point this frame, -1 none.
    int32_t GetAttachPointSlot(int32_t nPoint) const
    {
        return nPoint >= 0 && nPoint < kAttachPoints ? m_anOccupancy[nPoint] : -1;
    }
    int32_t GetAttachBone(int32_t nPoint) const
    {
        return nPoint >= 0 && nPoint < kAttachPoints ? m_anAttachBones[nPoint] : kUnresolvedBone;
    }

private:
    void ClearSlot(SSlotRecord& slot);
    void SetSlotItem(SSlotRecord& slot, int32_t nItem, const CMorvaInstance* pCharacter);
    void PlaceItemMesh(SSlotRecord& slot, const SObjectRecord& record, const CMorvaInstance* pTarget, bool bPreview,
                       bool bBackpack, const int16_t* pModules);
    void PlaceModules(const SSlotRecord& weapon, const int16_t* pModules, const CMorvaInstance* pTarget, bool bPreview);
    // The matrix (model to world) of attach bone k on the target, or on the backpack's or chest's mesh when
    // they carry a bone of its name; false when none is known.
    bool AttachMatrix(int32_t nPoint, const CMorvaInstance* pTarget, bool bBackpack, float* pOut12) const;

    struct SModule
    {
        CMorvaInstance* pInstance = nullptr;
        int32_t nItem = -1;
        float afBones[12];
        float afSkin[12];
    };

    CPersonnage* m_pPlayer = nullptr; // not owned
    SSlotRecord m_aSlots[kSlots];
    int32_t m_anAttachBones[kAttachPoints];
    int32_t m_anOccupancy[kAttachPoints];
    SModule m_aModules[kModules];
    int32_t m_nInHandsSlot = -1;
};

class CPersoWeaponBones
{
public:
    // What the network-visible object shows in the hands: no mesh and no fire bone for a player.
    struct SHeldObject
    {
        CMorvaInstance* pMesh = nullptr;
        int32_t nFireBone = -1;
    };
    void Bind(CPersonnage* pPlayer) { m_pPlayer = pPlayer; }
    void SetHandHelpers(int32_t nRight, int32_t nLeft)
    {
        m_nRightHelper = nRight;
        m_nLeftHelper = nLeft;
    }
    int32_t GetRightHandHelper() const { return m_nRightHelper; }
    int32_t GetLeftHandHelper() const { return m_nLeftHelper; }
    const SHeldObject& GetHeldObject() const { return m_Held; }

private:
    CPersonnage* m_pPlayer = nullptr; // not owned
    int32_t m_nRightHelper = -1;
    int32_t m_nLeftHelper = -1;
    SHeldObject m_Held;
};
