#pragma once
// CPersoComponent_Apparence (kind 40): the player's appearance. Its eleven-byte record says which
// character variant of the customisation data ("CharactersCusto.xml") the player is, and which head,
// skin, shirt, short, boots and accessory textures, hair and beard meshes and hair and beard textures
// dress it. The record is saved with the character ("PersoApparence"), drawn at random when a save has
// none, edited by the customisation screen through messages 165-167 and replicated to the other peers as
// the component's network block.
//
// Every index of the record stays inside its list: a saved record and a peer's record are clamped to
// 0..count-1 of the customisation data before use (a peer's out-of-range record is logged once).
//
// The draw half builds, once per player (message 160), every character variant of the customisation data
// as engine objects: the skinned character instance (CMorvaPerso), two companion instances of the same
// mesh, two root-motion movers and, per hair and beard mesh, an instance for play and one for menu
// previews with the map of its bones onto the character's skeleton. A change of appearance is then only a
// switch: the player takes the current variant's objects (message 164, CPersonnage::SwapCharacterInstances)
// and the variant's textures are replaced. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/entities/network/EventRecord.h"
#include "game/player/character/PersoComponents.h"

class CPersoApparenceXML;
class CPersoEquipment;
class CMorvaInstance;
class CMorvaPerso;
class CMoverAnim;
class CMeshAnimSkeleton;

// What the appearance asks of the customisation screen (menu 38), which the shell installs: whether it is
// on top of the menu stack (hair then always shows) and the instance its preview is to show.
class ICustomisationPreview
{
public:
    virtual ~ICustomisationPreview() = default;
    virtual bool IsOnTop() const = 0;
    virtual void SetPreviewInstance(CMorvaInstance* pInstance) = 0;
};

enum EApparenceByte : int32_t
{
    e_Apparence_MeshId = 0,
    e_Apparence_TextureHead = 1,
    e_Apparence_TextureSkin = 2,
    e_Apparence_TextureShirt = 3,
    e_Apparence_TextureShort = 4,
    e_Apparence_TextureBoots = 5,
    e_Apparence_TextureAccessory = 6,
    e_Apparence_MeshHair = 7,
    e_Apparence_MeshBeard = 8,
    e_Apparence_TextureHair = 9,
    e_Apparence_TextureBeard = 10,
    e_Apparence_Count = 11,
};

// The player's network data: one byte per entry, in entry order.
struct SApparenceRecord
{
    static constexpr int32_t kBytes = e_Apparence_Count;
    int8_t ab[e_Apparence_Count] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, ab); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, ab); }
    bool operator==(const SApparenceRecord& other) const;
};
static_assert(sizeof(SApparenceRecord) == 11);

// Clamps every index of the record, read as 0..255, to 0..count-1 of its list in the customisation data
// (0 without data or for an empty list); true when something changed.
bool ClampApparence(SApparenceRecord& record, const CPersoApparenceXML* pData);
// A uniform draw of every index within its list.
SApparenceRecord RandomApparence(const CPersoApparenceXML* pData);
// Hair shows on the customisation screen, or unless a visible head slot (real or vanity) holds an item.
bool IsHairShown(const CPersoEquipment& equipment, bool bCustomisationScreen);

class CPersoComponent_Apparence : public CPersoComponent
{
public:
    static constexpr const char* kSaveElement = "PersoApparence";
    static constexpr int32_t kMessageRandom = 165;
    static constexpr int32_t kMessageGet = 166;    // 11 bytes out
    static constexpr int32_t kMessageSet = 167;    // 11 bytes in
    static constexpr int32_t kDrawBuildVariants = 160;
    static constexpr int32_t kDrawReserveTextures = 161;
    static constexpr int32_t kDrawAccessories = 162;        // CMorvaInstance* target
    static constexpr int32_t kDrawPreviewAccessories = 163; // CMorvaInstance* target
    static constexpr int32_t kDrawApply = 168;
    static constexpr int32_t kDrawTakeVariant = 164; // SVariantRefs out (48 bytes)
    static constexpr int32_t kMaxAccessoryBones = 16;

    // The current variant's engine objects as the player takes them (message 164).
    struct SVariantRefs
    {
        CMorvaPerso* pCharacter = nullptr;
        CMorvaInstance* pSecond = nullptr;
        CMorvaInstance* pThird = nullptr;
        CMoverAnim* pMover = nullptr;
        CMoverAnim* pMover2 = nullptr;
        int32_t nCharacterType = 6;
        int32_t nPad = 0;
    };
    static_assert(sizeof(SVariantRefs) == 48);

    // The customisation screen the appearance talks to (null: none; the shell installs it).
    static void SetCustomisationPreview(ICustomisationPreview* pPreview) { s_pPreview = pPreview; }
    static ICustomisationPreview* GetCustomisationPreview() { return s_pPreview; }

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass() { SetNetworkRecord(&m_Record); }
        void Reset() override { m_Record = SApparenceRecord{}; }
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        const SApparenceRecord& GetRecord() const { return m_Record; }
        // Message 167: the record replaced, clamped to the lists.
        void SetRecord(const SApparenceRecord& record);

    private:
        SApparenceRecord m_Record;
    };

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        enum EApplyState : int32_t
        {
            e_Idle = 0,
            e_Changed = 1,
            e_TexturesPending = 2,
        };
        // One hair or beard mesh of a variant: its instances for play and previews, the character bone of
        // each of its first 16 bones (-1 none) and the texture handles of its texture files.
        struct SAccessory
        {
            std::unique_ptr<CMorvaInstance> apInstances[2]; // play, preview
            int32_t anBoneMap[kMaxAccessoryBones];
            int32_t nBones = 0;
            std::vector<int32_t> anTextures;
            std::vector<float> afMatrices; // bone and skinning matrices of both instances
            SAccessory();
            ~SAccessory();
        };
        // The engine objects of one character variant.
        struct SVariant
        {
            std::unique_ptr<CMorvaPerso> pMain;
            std::unique_ptr<CMorvaInstance> pSecond;
            std::unique_ptr<CMorvaInstance> pThird;
            std::unique_ptr<CMoverAnim> apMovers[2];
            std::unique_ptr<CMeshAnimSkeleton> pSkeleton; // shared by the three instances
            int32_t nCharacterType = 6;
            std::vector<std::unique_ptr<SAccessory>> aHair;  // index = hair mesh (0: none)
            std::vector<std::unique_ptr<SAccessory>> aBeard; // index = beard mesh (0: none)
            SVariant();
            ~SVariant();
        };

        explicit CDrawClass(CPersonnage* pPlayer);
        // The instances leave the level's instance table.
        ~CDrawClass() override;
        void Reset() override;
        // The local copy of the gameplay record; a changed record is applied at the next message 168.
        void CopyStateFrom(const CGC_GenericInterface* pOther) override;
        // A peer's record: clamped to the lists (logged once), applied when it differs.
        int32_t ReadState(const void* pSrc, int32_t nLeft) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void SetChanged() { m_nApplyState = e_Changed; }
        int32_t GetApplyState() const { return m_nApplyState; }
        const SApparenceRecord& GetRecord() const { return m_Record; }
        int32_t GetVariant() const { return m_Record.ab[e_Apparence_MeshId]; }
        // Message 160: every variant of the customisation data, then the hair and beard instances. Once.
        void BuildVariants();
        int32_t GetVariantCount() const { return static_cast<int32_t>(m_aVariants.size()); }
        const SVariant* GetVariantAt(int32_t n) const;
        SVariantRefs GetCurrentRefs() const;
        // Messages 162 and 163: hair and beard placed on the target and drawn; the instances drawn, in
        // order (at most two), for the caller that wants to know.
        int32_t DrawAccessories(CMorvaInstance* pTarget, bool bPreview, CMorvaInstance** ppDrawn = nullptr);

    private:
        void TakeRecord(const SApparenceRecord& record);
        void Apply();
        void ReplaceTextures();
        void KeepVariantsInStep();
        void BuildAccessories(SVariant& variant, int32_t nCharacter, int32_t nList);
        bool PlaceAccessory(SAccessory& accessory, int32_t nInstance, int32_t nTexture, CMorvaInstance* pTarget);

        SApparenceRecord m_Record;
        CPersonnage* m_pPlayer; // not owned
        int32_t m_nApplyState = e_Idle;
        bool m_bPeerClampLogged = false;
        bool m_bBuilt = false;
        std::vector<std::unique_ptr<SVariant>> m_aVariants;
    };

    explicit CPersoComponent_Apparence(CPersonnage* pPlayer);
    const CGameplayClass* GetGameplayHalf() const { return static_cast<const CGameplayClass*>(GetGameplay()); }
    CDrawClass* GetDrawHalf() const { return static_cast<CDrawClass*>(GetDraw()); }

private:
    static inline ICustomisationPreview* s_pPreview = nullptr; // main thread
};
