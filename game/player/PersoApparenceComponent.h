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
// Main thread only.
#include <cstdint>

#include "game/player/PersoComponents.h"

class CPersoApparenceXML;
class CPersoEquipment;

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

struct SApparenceRecord
{
    int8_t ab[e_Apparence_Count] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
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
    static constexpr int32_t kMessageSave = 130;   // SSaveXmlMessage
    static constexpr int32_t kMessageLoad = 131;   // SSaveXmlMessage
    static constexpr int32_t kMessageRandom = 165;
    static constexpr int32_t kMessageGet = 166;    // 11 bytes out
    static constexpr int32_t kMessageSet = 167;    // 11 bytes in
    static constexpr int32_t kDrawApply = 168;
    static constexpr int32_t kDrawTakeVariant = 164; // SVariantRefs out (48 bytes)

    // The current variant's engine objects as the player takes them (message 164).
    struct SVariantRefs
    {
        void* pCharacter = nullptr;
        void* pSecond = nullptr;
        void* pThird = nullptr;
        void* pMover = nullptr;
        void* pMover2 = nullptr;
        int32_t nCharacterType = 6;
        int32_t nPad = 0;
    };
    static_assert(sizeof(SVariantRefs) == 48);

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass() { SetNetworkData(&m_Record, sizeof(m_Record)); }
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
        explicit CDrawClass(CPersonnage* pPlayer) : m_pPlayer(pPlayer) { SetNetworkData(&m_Record, sizeof(m_Record)); }
        void Reset() override;
        // The local copy of the gameplay record; a changed record is applied at the next message 168.
        void CopyStateFrom(const CGC_GenericInterface* pOther) override;
        // A peer's record: clamped to the lists (logged once), applied when it differs.
        int32_t ReadState(const void* pSrc) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        void SetChanged() { m_nApplyState = e_Changed; }
        int32_t GetApplyState() const { return m_nApplyState; }
        const SApparenceRecord& GetRecord() const { return m_Record; }
        int32_t GetVariant() const { return m_Record.ab[e_Apparence_MeshId]; }

    private:
        void TakeRecord(const SApparenceRecord& record);
        void Apply();

        SApparenceRecord m_Record;
        CPersonnage* m_pPlayer; // not owned
        int32_t m_nApplyState = e_Idle;
        bool m_bPeerClampLogged = false;
    };

    explicit CPersoComponent_Apparence(CPersonnage* pPlayer);
    const CGameplayClass* GetGameplayHalf() const { return static_cast<const CGameplayClass*>(GetGameplay()); }
    CDrawClass* GetDrawHalf() const { return static_cast<CDrawClass*>(GetDraw()); }
};
