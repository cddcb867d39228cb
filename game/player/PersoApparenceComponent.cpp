/*
 * Keeps the player's eleven appearance bytes valid and moves them between the save, the
 * customisation messages, the gameplay half and the draw half. Whatever the source, a record is
 * clamped or drawn against the customisation lists before the gameplay half keeps it. The draw
 * half receives it through CopyStateFrom locally or ReadState from a peer, and both end in
 * TakeRecord, which notes a difference for the next apply message. Byte order matters throughout:
 * the variant decides which lists exist, and a hair or beard mesh decides how many textures it
 * has.
 */
#include "game/player/PersoApparenceComponent.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "game/data/PersoApparence.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/player/PersoEquipment.h"
#include "game/player/Personnage.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

namespace
{
// The texture list of each texture byte of the record (bytes 1..6).
constexpr int32_t kTextureLists[6] = {e_CustoHead, e_CustoSkin, e_CustoShirt, e_CustoShort, e_CustoBoots,
                                      e_CustoAccessory};
// The save's attributes by record byte, and the order the save writes them in.
constexpr const char* kAttributes[e_Apparence_Count] = {
    "MeshId",      "TextureId_Head", "TextureId_Skin", "TextureId_Shirt", "TextureId_Short",    "TextureId_Boots",
    "TextureId_Accessory", "MeshId_Hair", "MeshId_Beard", "TextureId_Hair", "TextureId_Beard"};
// Differs from the byte order only in writing skin before head. Loading looks the attributes up by
// name, so it doesn't depend on this order.
constexpr int32_t kSaveOrder[e_Apparence_Count] = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10};

// A negative count in the data is treated as an empty list.
int32_t ListCount(int32_t nCount)
{
    return nCount > 0 ? nCount : 0;
}

// The count of each byte's list for the record's variant (0 for an empty or missing list).
int32_t CountOf(const CPersoApparenceXML* pData, const SApparenceRecord& r, int32_t nByte)
{
    // The result depends on bytes already in the record, so the variant and the mesh bytes must be
    // valid before the count of a dependent byte is asked for.
    if (!pData)
        return 0;
    if (nByte == e_Apparence_MeshId)
        return pData->GetCharacterCount();
    const SPersoApparence* p = pData->GetApparence(r.ab[e_Apparence_MeshId]);
    if (!p)
        return 0;
    if (nByte >= e_Apparence_TextureHead && nByte <= e_Apparence_TextureAccessory)
        return ListCount(p->aTextures[kTextureLists[nByte - e_Apparence_TextureHead]].nCount);
    const int32_t nList = nByte == e_Apparence_MeshHair || nByte == e_Apparence_TextureHair ? e_CustoHair : e_CustoBeard;
    const SCustoAccessoryList& list = p->aAccessories[nList];
    // The count from the data is capped at the array's size, so a mesh index below it can be used
    // on aAccessories.
    const int32_t nAccessories = std::min(ListCount(list.nCount), SCustoAccessoryList::kMaxAccessories);
    if (nByte == e_Apparence_MeshHair || nByte == e_Apparence_MeshBeard)
        return nAccessories;
    // A texture count belongs to the chosen mesh. A mesh index outside the list gives 0, which
    // makes the clamp set the texture to 0.
    const int32_t nMesh = r.ab[nList == e_CustoHair ? e_Apparence_MeshHair : e_Apparence_MeshBeard];
    return nMesh >= 0 && nMesh < nAccessories ? ListCount(list.aAccessories[nMesh].nTextureCount) : 0;
}
} // namespace

// A bytewise comparison is enough because the record is eleven int8_t values without padding.
bool SApparenceRecord::operator==(const SApparenceRecord& other) const
{
    return std::memcmp(ab, other.ab, sizeof(ab)) == 0;
}

// Works in place, so each count is taken from bytes already corrected. With four variants, a
// stored variant 9 becomes 3, and the texture bytes are then measured against the lists of variant
// 3.
bool ClampApparence(SApparenceRecord& r, const CPersoApparenceXML* pData)
{
    bool bChanged = false;
    // In byte order: the variant first, the meshes before their textures.
    for (int32_t nByte = 0; nByte < e_Apparence_Count; ++nByte)
    {
        // Bytes count as 0..255: a stored 200 names the last entry, never one before the list.
        const int32_t nMax = std::max(CountOf(pData, r, nByte) - 1, 0);
        // The byte 0xC8 is -56 as int8_t but 200 here; with five entries nMax is 4, so 4 is
        // stored. An empty list has nMax 0 and gives 0.
        const int32_t nValue = std::min<int32_t>(static_cast<uint8_t>(r.ab[nByte]), nMax);
        bChanged = bChanged || nValue != r.ab[nByte];
        r.ab[nByte] = static_cast<int8_t>(nValue);
    }
    return bChanged;
}

// Draws in byte order for the same reason as the clamp: CountOf reads the variant and meshes just
// drawn, so a texture is chosen from the list of its own mesh.
SApparenceRecord RandomApparence(const CPersoApparenceXML* pData)
{
    SApparenceRecord r;
    for (int32_t nByte = 0; nByte < e_Apparence_Count; ++nByte)
        r.ab[nByte] = static_cast<int8_t>(RandomInt(CountOf(pData, r, nByte)));
    return r;
}

bool IsHairShown(const CPersoEquipment& equipment, bool bCustomisationScreen)
{
    if (bCustomisationScreen)
        return true;
    const bool bAnyVisible = equipment.IsSlotVisible(e_Slot_Head) || equipment.IsSlotVisible(e_Slot_Vanity_Head);
    const bool bAnyItem = equipment.GetSlotItem(e_Slot_Head) != -1 || equipment.GetSlotItem(e_Slot_Vanity_Head) != -1;
    return !bAnyVisible || !bAnyItem;
}

// ---- gameplay half ----

void CPersoComponent_Apparence::CGameplayClass::SetRecord(const SApparenceRecord& record)
{
    // Copied first, then clamped in place. The clamp's result is ignored here, so an edited record
    // is corrected without a log line, unlike a loaded one.
    m_Record = record;
    ClampApparence(m_Record, CPersoApparenceXML::Get());
}

void CPersoComponent_Apparence::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    switch (nId)
    {
    case kMessageSave:
    case kMessageLoad:
    {
        // Save and load need the exact message size, while get and set below accept larger buffers
        // and use just the first eleven bytes.
        if (!pPayload || nLength != int32_t(sizeof(SSaveXmlMessage)))
            return;
        const auto* pMessage = static_cast<const SSaveXmlMessage*>(pPayload);
        if (!pMessage->pDocument)
            return;
        // Without a parent element, the appearance is written to or looked up at the top of the
        // document.
        tinyxml2::XMLNode* pParent = pMessage->pElement ? static_cast<tinyxml2::XMLNode*>(pMessage->pElement)
                                                        : static_cast<tinyxml2::XMLNode*>(pMessage->pDocument);
        if (nId == kMessageSave)
        {
            tinyxml2::XMLElement* pElement = pMessage->pDocument->NewElement(kSaveElement);
            for (int32_t nByte : kSaveOrder)
                pElement->SetAttribute(kAttributes[nByte], static_cast<int>(m_Record.ab[nByte]));
            pParent->InsertEndChild(pElement);
            return;
        }
        const tinyxml2::XMLElement* pElement = pParent->FirstChildElement(kSaveElement);
        if (!pElement)
        {
            m_Record = RandomApparence(CPersoApparenceXML::Get());
            return;
        }
        SApparenceRecord record;
        // A missing attribute reads as 0, also for the hair mesh, whose default in a fresh record
        // is 1. The mask keeps the low byte, so 200 is stored as -56 and the clamp reads it as 200
        // again.
        for (int32_t nByte = 0; nByte < e_Apparence_Count; ++nByte)
            record.ab[nByte] = static_cast<int8_t>(pElement->IntAttribute(kAttributes[nByte], 0) & 0xFF);
        // A hair or beard texture with its top bit set means none chosen.
        for (int32_t nByte : {int32_t(e_Apparence_TextureHair), int32_t(e_Apparence_TextureBeard)})
            if (record.ab[nByte] < 0)
                record.ab[nByte] = 0;
        if (ClampApparence(record, CPersoApparenceXML::Get()))
            LogPrintf("CPersoComponent_Apparence: saved appearance outside the customisation lists, clamped\n");
        m_Record = record;
        return;
    }
    case kMessageRandom:
        m_Record = RandomApparence(CPersoApparenceXML::Get());
        return;
    case kMessageGet:
        if (pPayload && nLength >= int32_t(sizeof(m_Record)))
            std::memcpy(pPayload, &m_Record, sizeof(m_Record));
        return;
    case kMessageSet:
        if (pPayload && nLength >= int32_t(sizeof(m_Record)))
        {
            SApparenceRecord record;
            std::memcpy(&record, pPayload, sizeof(record));
            SetRecord(record);
        }
        return;
    default:
        return;
    }
}

// ---- presentation half ----

void CPersoComponent_Apparence::CDrawClass::Reset()
{
    m_Record = SApparenceRecord{};
    m_nApplyState = e_Idle;
}

// An equal record leaves a pending apply step alone; a different one restarts at e_Changed even
// while textures are pending. The comparison has to come before the assignment.
void CPersoComponent_Apparence::CDrawClass::TakeRecord(const SApparenceRecord& record)
{
    if (!(record == m_Record))
        m_nApplyState = e_Changed;
    m_Record = record;
}

void CPersoComponent_Apparence::CDrawClass::CopyStateFrom(const CGC_GenericInterface* pOther)
{
    const auto* pGameplay = dynamic_cast<const CGameplayClass*>(pOther);
    if (pGameplay)
        TakeRecord(pGameplay->GetRecord());
    OnNetworkDataReceived();
}

// The source must hold at least eleven bytes. The return value is the number of bytes consumed,
// the same whether or not anything was clamped.
int32_t CPersoComponent_Apparence::CDrawClass::ReadState(const void* pSrc)
{
    SApparenceRecord record;
    std::memcpy(&record, pSrc, sizeof(record));
    if (ClampApparence(record, CPersoApparenceXML::Get()) && !m_bPeerClampLogged)
    {
        // Reset leaves this flag set, so the message appears once in the life of the draw half.
        m_bPeerClampLogged = true;
        LogPrintf("CPersoComponent_Apparence: a peer's appearance of player %d names entries outside the "
                  "customisation lists; clamped\n",
                  m_pPlayer ? m_pPlayer->GetNetworkId() : -1);
    }
    TakeRecord(record);
    return int32_t(sizeof(record));
}

void CPersoComponent_Apparence::CDrawClass::Apply()
{
    // Changed: the player takes the current variant; textures pending: the variant's textures are
    // replaced. Each step moves the state on by one.
    if (m_nApplyState == e_TexturesPending)
        m_nApplyState = e_Idle;
    else if (m_nApplyState == e_Changed)
        m_nApplyState = e_TexturesPending;
}

void CPersoComponent_Apparence::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    switch (nId)
    {
    case kDrawApply:
        Apply();
        return;
    case kDrawTakeVariant:
        if (pPayload && nLength == int32_t(sizeof(SVariantRefs)))
        {
            SVariantRefs refs;
            const CPersoApparenceXML* pData = CPersoApparenceXML::Get();
            const SPersoApparence* pVariant = pData ? pData->GetApparence(GetVariant()) : nullptr;
            // Without data or a matching variant, the character type keeps its default of 6.
            refs.nCharacterType = pVariant ? pVariant->nCharacterType : refs.nCharacterType;
            std::memcpy(pPayload, &refs, sizeof(refs));
        }
        return;
    default:
        return;
    }
}

CPersoComponent_Apparence::CPersoComponent_Apparence(CPersonnage* pPlayer)
    : CPersoComponent(e_ComponentKind_Apparence, pPlayer, new CDrawClass(pPlayer), new CGameplayClass)
{
}
