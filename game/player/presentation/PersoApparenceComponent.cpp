/*
 * Keeps a player's chosen appearance as a record of list indices and shows it on the character.
 * The gameplay half saves, loads and randomises the record; the presentation half receives it from
 * there or from the network through TakeRecord, which marks it changed. BuildVariants must have
 * run before anything can be shown: it makes a set of instances for each character, and a change
 * then swaps the set in use and afterwards its textures. Hair and beard are separate meshes that
 * borrow the character's bones each time they are drawn. The variant byte decides which lists the
 * other bytes index, so it comes first wherever a record is checked or filled.
 */
#include "game/player/presentation/PersoApparenceComponent.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/MeshSkeleton.h"
#include "engine/scene/material/MaterialFile.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/texture/TextureHandle.h"
#include "game/data/characters/PersoApparence.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAttachments.h"
#include "game/player/weapons/PersoEquipment.h"
#include "game/player/character/Personnage.h"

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
// Puts skin before head in the file. Loading looks attributes up by name, so this order matters
// only to the written text.
constexpr int32_t kSaveOrder[e_Apparence_Count] = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10};
// The texture lists in the order their textures are replaced, with the record byte of each.
constexpr int32_t kReplaceOrder[6][2] = {{e_CustoSkin, e_Apparence_TextureSkin},   {e_CustoHead, e_Apparence_TextureHead},
                                         {e_CustoShirt, e_Apparence_TextureShirt}, {e_CustoShort, e_Apparence_TextureShort},
                                         {e_CustoBoots, e_Apparence_TextureBoots},
                                         {e_CustoAccessory, e_Apparence_TextureAccessory}};
// The character instance's animation rows and channels, and the movers' rows.
constexpr int32_t kCharacterRows = 6;
constexpr int32_t kCharacterChannels = 4;
constexpr int32_t kCharacterAnimSets = 2;
constexpr int32_t kMoverRows = 2;
constexpr int32_t kSecondInstanceRows = 1;

// Treats a negative count as an empty list, so callers can use it as a size.
int32_t ListCount(int32_t nCount)
{
    return nCount > 0 ? nCount : 0;
}

// The count of each byte's list for the record's variant (0 for an empty or missing list).
int32_t CountOf(const CPersoApparenceXML* pData, const SApparenceRecord& r, int32_t nByte)
{
    // The answer depends on bytes already in the record: the variant picks the lists, and the hair
    // or beard mesh picks the texture list. Those bytes must hold their final values before a
    // later one is counted.
    if (!pData)
        return 0;
    if (nByte == e_Apparence_MeshId)
        return pData->GetCharacterCount();
    const SPersoApparence* p = pData->GetApparence(r.ab[e_Apparence_MeshId]);
    if (!p)
        return 0;
    if (nByte >= e_Apparence_TextureHead && nByte <= e_Apparence_TextureAccessory)
        return ListCount(p->aTextures[kTextureLists[nByte - e_Apparence_TextureHead]].nCount);
    // Only the hair and beard bytes get this far, so whatever is not hair is beard.
    const int32_t nList = nByte == e_Apparence_MeshHair || nByte == e_Apparence_TextureHair ? e_CustoHair : e_CustoBeard;
    const SCustoAccessoryList& list = p->aAccessories[nList];
    const int32_t nAccessories = std::min(ListCount(list.nCount), SCustoAccessoryList::kMaxAccessories);
    if (nByte == e_Apparence_MeshHair || nByte == e_Apparence_MeshBeard)
        return nAccessories;
    // Textures belong to the chosen mesh, so a mesh outside the list has none.
    const int32_t nMesh = r.ab[nList == e_CustoHair ? e_Apparence_MeshHair : e_Apparence_MeshBeard];
    return nMesh >= 0 && nMesh < nAccessories ? ListCount(list.aAccessories[nMesh].nTextureCount) : 0;
}
} // namespace

bool SApparenceRecord::operator==(const SApparenceRecord& other) const
{
    return std::memcmp(ab, other.ab, sizeof(ab)) == 0;
}

bool ClampApparence(SApparenceRecord& r, const CPersoApparenceXML* pData)
{
    bool bChanged = false;
    // In byte order: the variant first, the meshes before their textures.
    for (int32_t nByte = 0; nByte < e_Apparence_Count; ++nByte)
    {
        // Bytes count as 0..255: a stored 200 names the last entry, never one before the list.
        const int32_t nMax = std::max(CountOf(pData, r, nByte) - 1, 0);
        // With five entries the highest index is 4, so a stored 200 becomes 4; an empty list gives
        // 0.
        const int32_t nValue = std::min<int32_t>(static_cast<uint8_t>(r.ab[nByte]), nMax);
        // Compared with the signed byte, so a negative stored value counts as changed whatever it
        // becomes.
        bChanged = bChanged || nValue != r.ab[nByte];
        r.ab[nByte] = static_cast<int8_t>(nValue);
    }
    return bChanged;
}

// Rolls the bytes in record order, since CountOf reads the variant and mesh rolled earlier to size
// the later lists.
SApparenceRecord RandomApparence(const CPersoApparenceXML* pData)
{
    SApparenceRecord r;
    for (int32_t nByte = 0; nByte < e_Apparence_Count; ++nByte)
        r.ab[nByte] = static_cast<int8_t>(RandomInt(CountOf(pData, r, nByte)));
    return r;
}

// Decides whether headgear hides the hair. The customisation screen overrides it; elsewhere hair
// goes only when a head slot is visible and a head slot holds an item, -1 meaning an empty slot.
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
    // Clamped in place right after the copy, so the record held here names entries that exist in
    // the loaded lists, or 0 where a list is empty.
    m_Record = record;
    ClampApparence(m_Record, CPersoApparenceXML::Get());
}

void CPersoComponent_Apparence::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    switch (nId)
    {
    case e_MsgSaveXML:
    case e_MsgLoadXML:
    {
        // The payload is cast to the message type below, so its size must match exactly.
        if (!pPayload || nLength != int32_t(sizeof(SSaveXmlMessage)))
            return;
        const auto* pMessage = static_cast<const SSaveXmlMessage*>(pPayload);
        if (!pMessage->pDocument)
            return;
        // The element goes under the given parent, or directly under the document when there is
        // none; saving and loading use the same rule.
        tinyxml2::XMLNode* pParent = pMessage->pElement ? static_cast<tinyxml2::XMLNode*>(pMessage->pElement)
                                                        : static_cast<tinyxml2::XMLNode*>(pMessage->pDocument);
        if (nId == e_MsgSaveXML)
        {
            tinyxml2::XMLElement* pElement = pMessage->pDocument->NewElement(kSaveElement);
            for (int32_t nByte : kSaveOrder)
                pElement->SetAttribute(kAttributes[nByte], static_cast<int>(m_Record.ab[nByte]));
            pParent->InsertEndChild(pElement);
            return;
        }
        const tinyxml2::XMLElement* pElement = pParent->FirstChildElement(kSaveElement);
        // A save without this element gets a random appearance, not the default record.
        if (!pElement)
        {
            m_Record = RandomApparence(CPersoApparenceXML::Get());
            return;
        }
        SApparenceRecord record;
        // A missing attribute counts as 0. A saved 200 is stored as -56, and the clamp below reads
        // it as 200 again.
        for (int32_t nByte = 0; nByte < e_Apparence_Count; ++nByte)
            record.ab[nByte] = static_cast<int8_t>(pElement->IntAttribute(kAttributes[nByte], 0) & 0xFF);
        // A hair or beard texture with its top bit set means none chosen.
        for (int32_t nByte : {int32_t(e_Apparence_TextureHair), int32_t(e_Apparence_TextureBeard)})
            if (record.ab[nByte] < 0)
                record.ab[nByte] = 0;
        // Runs after the top-bit rule above; otherwise a texture meaning none would be read as a
        // large index and become the last entry.
        if (ClampApparence(record, CPersoApparenceXML::Get()))
            LogPrintf("CPersoComponent_Apparence: saved appearance outside the customisation lists, clamped\n");
        m_Record = record;
        return;
    }
    case kMessageRandom:
        m_Record = RandomApparence(CPersoApparenceXML::Get());
        return;
    case kMessageGet:
        // A larger buffer is accepted too; only the record's own bytes are written.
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

CPersoComponent_Apparence::CDrawClass::SAccessory::SAccessory()
{
    // -1 marks a bone with no counterpart in the character; such a bone is drawn at the
    // character's placement.
    std::fill(anBoneMap, anBoneMap + kMaxAccessoryBones, -1);
}

// These are defined here, where the types held by the smart pointers are complete, as their
// deletion requires.
CPersoComponent_Apparence::CDrawClass::SAccessory::~SAccessory() = default;
CPersoComponent_Apparence::CDrawClass::SVariant::SVariant() = default;
CPersoComponent_Apparence::CDrawClass::SVariant::~SVariant() = default;

CPersoComponent_Apparence::CDrawClass::CDrawClass(CPersonnage* pPlayer) : m_pPlayer(pPlayer)
{
    SetNetworkRecord(&m_Record);
}

CPersoComponent_Apparence::CDrawClass::~CDrawClass()
{
    // The level's table may still hold the character instance at the player's handle.
    if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable())
        for (const auto& pVariant : m_aVariants)
        {
            // The destructor body runs before the members are destroyed, so the table drops its
            // pointers while the instances still exist.
            pTable->Forget(pVariant->pMain.get());
            pTable->Forget(pVariant->pSecond.get());
            pTable->Forget(pVariant->pThird.get());
        }
}

void CPersoComponent_Apparence::CDrawClass::Reset()
{
    m_Record = SApparenceRecord{};
    // Back to idle, so a reset by itself does not cause a swap of character.
    m_nApplyState = e_Idle;
}

void CPersoComponent_Apparence::CDrawClass::TakeRecord(const SApparenceRecord& record)
{
    // An equal record leaves a step in progress alone. A different one that arrives while textures
    // are pending sends the state back to changed, so both steps run again for the new choice.
    if (!(record == m_Record))
        m_nApplyState = e_Changed;
    m_Record = record;
}

void CPersoComponent_Apparence::CDrawClass::CopyStateFrom(const CGC_GenericInterface* pOther)
{
    // Any other kind of source leaves the record as it is, but the notification below is still
    // made.
    const auto* pGameplay = dynamic_cast<const CGameplayClass*>(pOther);
    if (pGameplay)
        TakeRecord(pGameplay->GetRecord());
    OnNetworkDataReceived();
}

int32_t CPersoComponent_Apparence::CDrawClass::ReadState(const void* pSrc, int32_t nLeft)
{
    SApparenceRecord record;
    LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
    record.Read(in);
    // Tested before the record is used, so a block that is too short changes nothing here.
    if (in.Short())
        return RefuseBlock(nLeft, SApparenceRecord::kBytes);
    // The clamp must stay on the left of the test: it has to run for every record read, while the
    // flag on the right only limits the log to one line.
    if (ClampApparence(record, CPersoApparenceXML::Get()) && !m_bPeerClampLogged)
    {
        m_bPeerClampLogged = true;
        LogPrintf("CPersoComponent_Apparence: a peer's appearance of player %d names entries outside the "
                  "customisation lists; clamped\n",
                  m_pPlayer ? m_pPlayer->GetNetworkId() : -1);
    }
    TakeRecord(record);
    return SApparenceRecord::kBytes;
}

// ---- the character variants ----

void CPersoComponent_Apparence::CDrawClass::BuildVariants()
{
    if (m_bBuilt)
        return;
    // Set before the work, so a second request does nothing, even when the first found no
    // character data.
    m_bBuilt = true;
    const CPersoApparenceXML* pData = CPersoApparenceXML::Get();
    const int32_t nCount = pData ? pData->GetCharacterCount() : 0;
    // The player's own handle: the character instances are loaded at it.
    const int32_t nHandle = m_pPlayer ? m_pPlayer->m_nId : -1;
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SPersoApparence* p = pData->GetApparence(i);
        auto pVariant = std::make_unique<SVariant>();
        // The type falls back to the variant's own default when the character has no data.
        pVariant->nCharacterType = p ? p->nCharacterType : pVariant->nCharacterType;
        if (p)
        {
            const char* pMesh = p->sMesh.c_str();
            const char* pAnim = p->sAnim.empty() ? nullptr : p->sAnim.c_str();
            pVariant->pMain = std::make_unique<CMorvaPerso>(m_pPlayer);
            pVariant->pSecond = std::make_unique<CMorvaInstance>();
            pVariant->pThird = std::make_unique<CMorvaInstance>();
            pVariant->pSkeleton = std::make_unique<CMeshAnimSkeleton>();
            // The first two instances get the full six rows and the player's handle; the third has
            // one row and keeps the id its loading gave it. The main instance must stay first,
            // because the skeleton is built from its mesh and then shared with the others.
            const struct
            {
                CMorvaInstance* pInstance;
                int32_t nRows;
                int32_t nAnimSets;
                bool bAtHandle;
            } aLoads[3] = {{pVariant->pMain.get(), kCharacterRows, kCharacterAnimSets, true},
                           {pVariant->pSecond.get(), kCharacterRows, kCharacterAnimSets, true},
                           {pVariant->pThird.get(), kSecondInstanceRows, 1, false}};
            for (const auto& load : aLoads)
            {
                // Outside a level no mesh loads (the level's load makes the characters again): only a
                // level's failure is one.
                if (!CMorvaInstanceTable::LoadOwnedInstance(load.pInstance, pMesh, load.nRows, kCharacterChannels) &&
                    CMorvaInstanceTable::GetTable())
                    LogPrintf("CPersoComponent_Apparence: character %d: mesh %s not loaded\n", i, pMesh);
                // Overwrites the id after loading, so that both instances answer to the player's
                // handle.
                if (load.bAtHandle && nHandle >= 0)
                    load.pInstance->m_nId = nHandle;
                // Built once per variant, and only when the main mesh has loaded.
                if (load.pInstance == pVariant->pMain.get() && load.pInstance->m_nMesh >= 0)
                    pVariant->pSkeleton->Build(load.pInstance->m_nMesh);
                load.pInstance->m_pSkeleton = pVariant->pSkeleton->Get();
                if (CAnimPlayer* pPlayer = load.pInstance->GetAnimPlayer())
                {
                    pPlayer->InitAnimSets(load.nAnimSets);
                    if (pAnim)
                        CMorvaInstanceTable::AddAnimationFile(load.pInstance, pAnim, 0);
                    pPlayer->InitPoseBlend();
                }
            }
            // Both movers are created even without a mover mesh; they are then left without Init,
            // but the pointers handed out are not null.
            for (auto& pMover : pVariant->apMovers)
            {
                pMover = std::make_unique<CMoverAnim>();
                if (!p->sMoverMesh.empty())
                    pMover->Init(p->sMoverMesh.c_str(), p->sMoverAnim.c_str(), CMoverAnim::kMoverBone, kMoverRows);
            }
        }
        // Pushed even when the character has no data, so that a variant's index stays equal to the
        // record's variant byte.
        m_aVariants.push_back(std::move(pVariant));
    }
    // Comes after the loading, because the bone maps are looked up in the hierarchy of each
    // character's mesh.
    for (int32_t i = 0; i < nCount; ++i)
    {
        BuildAccessories(*m_aVariants[size_t(i)], i, e_CustoHair);
        BuildAccessories(*m_aVariants[size_t(i)], i, e_CustoBeard);
    }
}

void CPersoComponent_Apparence::CDrawClass::BuildAccessories(SVariant& variant, int32_t nCharacter, int32_t nList)
{
    const CPersoApparenceXML* pData = CPersoApparenceXML::Get();
    const SPersoApparence* p = pData ? pData->GetApparence(nCharacter) : nullptr;
    if (!p)
        return;
    const SCustoAccessoryList& list = p->aAccessories[nList];
    const int32_t nCount = std::min(ListCount(list.nCount), SCustoAccessoryList::kMaxAccessories);
    auto& aAccessories = nList == e_CustoHair ? variant.aHair : variant.aBeard;
    aAccessories.clear();
    // Entry 0 is kept as an empty pointer and stands for no hair or beard; the vector has it even
    // when the list is empty.
    aAccessories.resize(size_t(std::max(nCount, 1)));
    const int32_t nCharacterMesh = variant.pMain ? variant.pMain->m_nMesh : -1;
    const int32_t nCharacterHierarchy = nCharacterMesh >= 0 ? MeshGetHierarchy(nCharacterMesh) : -1;
    for (int32_t j = 1; j < nCount; ++j)
    {
        const SCustoAccessory& source = list.aAccessories[j];
        auto pAccessory = std::make_unique<SAccessory>();
        int32_t nMesh = -1;
        // Two instances of the same mesh: index 0 is drawn in the game and index 1 in the preview,
        // each with its own matrices.
        for (auto& pInstance : pAccessory->apInstances)
        {
            pInstance = std::make_unique<CMorvaInstance>();
            // Loaded with no rows or channels, since its bones come from the character and not
            // from animations of its own.
            CMorvaInstanceTable::LoadOwnedInstance(pInstance.get(), source.sFile.c_str(), 0, 0);
            nMesh = pInstance->m_nMesh;
        }
        // Each of its first 16 bones to the character's bone of the same name.
        const int32_t nHierarchy = nMesh >= 0 ? MeshGetHierarchy(nMesh) : -1;
        pAccessory->nBones = nHierarchy >= 0 ? std::min(HierarchyGetNodeCount(nHierarchy), kMaxAccessoryBones) : 0;
        // Limited by the hierarchy, the 16-bone maximum and the mesh's own bone count, whichever
        // is smallest.
        pAccessory->nBones = std::min(pAccessory->nBones, MeshGetBoneCount(nMesh));
        for (int32_t b = 0; b < pAccessory->nBones; ++b)
            pAccessory->anBoneMap[b] = nCharacterHierarchy >= 0
                                           ? HierarchyFindNode(nCharacterHierarchy, HierarchyGetNodeNameId(nHierarchy, b))
                                           : -1;
        // Twelve floats per matrix, times four blocks: bone and skin matrices for each of the two
        // instances. Sixteen bones need 768 floats.
        pAccessory->afMatrices.assign(size_t(pAccessory->nBones) * 12 * 4, 0.0f);
        // The handles of its textures, loaded when not yet known.
        const int32_t nTextures = std::min<int32_t>(source.nTextureCount, int32_t(source.textures.size()));
        for (int32_t t = 0; t < nTextures; ++t)
        {
            const char* pName = source.textures[size_t(t)].c_str();
            int32_t nBitmap = BitmapFindByName(pName);
            // The load's result only tells success or failure here; the index comes from a second
            // lookup by name.
            if (nBitmap < 0)
                nBitmap = BitmapFindOrLoad(pName, pName) >= 0 ? BitmapFindByName(pName) : -1;
            // An existing handle for the bitmap is reused, and a new one is allocated only when
            // there is none.
            int32_t nTexture = nBitmap >= 0 ? FindTextureHandleByBitmap(nBitmap) : -1;
            if (nBitmap >= 0 && nTexture < 0)
                nTexture = AllocTextureHandle(nBitmap);
            // A failed texture is stored as -1 instead of being skipped, so that positions still
            // match the record's texture byte.
            pAccessory->anTextures.push_back(nTexture);
        }
        aAccessories[size_t(j)] = std::move(pAccessory);
    }
}

const CPersoComponent_Apparence::CDrawClass::SVariant* CPersoComponent_Apparence::CDrawClass::GetVariantAt(int32_t n) const
{
    // Null for an index outside the built variants, which also covers calls made before
    // BuildVariants.
    return n >= 0 && n < GetVariantCount() ? m_aVariants[size_t(n)].get() : nullptr;
}

CPersoComponent_Apparence::SVariantRefs CPersoComponent_Apparence::CDrawClass::GetCurrentRefs() const
{
    SVariantRefs refs;
    const CPersoApparenceXML* pData = CPersoApparenceXML::Get();
    const SPersoApparence* pCharacter = pData ? pData->GetApparence(GetVariant()) : nullptr;
    // Read from the data first, so the type is known even before the variants are built; the
    // pointers stay at their defaults until then.
    refs.nCharacterType = pCharacter ? pCharacter->nCharacterType : refs.nCharacterType;
    if (const SVariant* p = GetVariantAt(GetVariant()))
    {
        refs.pCharacter = p->pMain.get();
        refs.pSecond = p->pSecond.get();
        refs.pThird = p->pThird.get();
        refs.pMover = p->apMovers[0].get();
        refs.pMover2 = p->apMovers[1].get();
        refs.nCharacterType = p->nCharacterType;
    }
    return refs;
}

// ---- applying a changed record ----

void CPersoComponent_Apparence::CDrawClass::KeepVariantsInStep()
{
    // Variant 0 is the reference: the main and second instances of the others take its row 0
    // animation and time.
    const SVariant* pFirst = GetVariantAt(0);
    CAnimPlayer* pSource = pFirst && pFirst->pMain ? pFirst->pMain->GetAnimPlayer() : nullptr;
    if (!pSource)
        return;
    const int32_t nAnim = pSource->GetCurrentAnim(0);
    const float fTime = pSource->GetTime(0);
    // With no animation on the reference, the index test ends the loop before it touches a
    // variant.
    for (size_t i = 1; i < m_aVariants.size() && nAnim >= 0; ++i)
        for (CMorvaInstance* pInstance : {static_cast<CMorvaInstance*>(m_aVariants[i]->pMain.get()),
                                          m_aVariants[i]->pSecond.get()})
            if (CAnimPlayer* pPlayer = pInstance ? pInstance->GetAnimPlayer() : nullptr)
            {
                pPlayer->PlayLoop(nAnim, 1.0f, 0, 0, 1.0f);
                pPlayer->SetTime(fTime, 0);
            }
}

void CPersoComponent_Apparence::CDrawClass::ReplaceTextures()
{
    const SVariant* pVariant = GetVariantAt(GetVariant());
    InstanceTextureOverrides* pOverrides = InstanceTextureOverrides::Get();
    const CPersoApparenceXML* pData = CPersoApparenceXML::Get();
    const SPersoApparence* p = pData ? pData->GetApparence(GetVariant()) : nullptr;
    // The sub-mesh count needs a loaded mesh, so a variant without one is left alone.
    if (!pVariant || !pVariant->pMain || !pOverrides || !p || pVariant->pMain->m_nMesh < 0)
        return;
    CMorvaInstance* pMain = pVariant->pMain.get();
    // Clears the earlier choices first, or a texture skipped below would keep the replacement of
    // the previous record. The size, twice the sub-mesh count, follows the same formula as the
    // reservation.
    pOverrides->ResetInstance(pMain, 2 * int32_t(MeshGetSubMeshCount(pMain->m_nMesh)));
    for (const auto& entry : kReplaceOrder)
    {
        const SCustoTextureList& list = p->aTextures[entry[0]];
        const int32_t nChoice = m_Record.ab[entry[1]];
        // Skips a list with no original texture to look for, or a choice beyond its entries; the
        // character then keeps that original texture.
        if (list.sOriginalName.empty() || nChoice < 0 || size_t(nChoice) >= list.textures.size())
            continue;
        pOverrides->ReplaceTexture(list.sOriginalName.c_str(), list.textures[size_t(nChoice)].c_str(), pMain->m_nId);
    }
}

// Runs one step per call, so a changed record needs two calls: the first swaps the instances and
// the second replaces the textures of the variant now in use.
void CPersoComponent_Apparence::CDrawClass::Apply()
{
    // Changed: the player takes the current variant; textures pending: the variant's textures are
    // replaced. Each step moves the state on by one.
    if (m_nApplyState == e_TexturesPending)
    {
        ReplaceTextures();
        m_nApplyState = e_Idle;
    }
    else if (m_nApplyState == e_Changed)
    {
        // Done before the swap, so that the incoming character continues the reference pose
        // instead of jumping to another.
        KeepVariantsInStep();
        if (m_pPlayer)
            m_pPlayer->SwapCharacterInstances();
        const SVariant* pVariant = GetVariantAt(GetVariant());
        // Only the player owned by this machine feeds the preview; the others must not replace
        // what it shows.
        if (s_pPreview && pVariant && m_pPlayer && m_pPlayer->IsLocallyOwned())
            s_pPreview->SetPreviewInstance(pVariant->pSecond.get());
        m_nApplyState = e_TexturesPending;
    }
}

// ---- hair and beard ----

bool CPersoComponent_Apparence::CDrawClass::PlaceAccessory(SAccessory& accessory, int32_t nInstance, int32_t nTexture,
                                                          CMorvaInstance* pTarget)
{
    CMorvaInstance* pInstance = accessory.apInstances[nInstance].get();
    // False tells the caller that nothing was drawn, so the accessory is not counted.
    if (!pInstance || pInstance->m_nMesh < 0)
        return false;
    PlaceLikeTarget(*pInstance, *pTarget);
    // Each mapped bone takes the target's matrix of its bone, the others the target's placement.
    float* pBones = accessory.afMatrices.data() + size_t(nInstance) * size_t(accessory.nBones) * 24;
    // With 10 bones an instance takes 240 floats: 120 for bones, then 120 for skin. The preview's
    // block therefore starts at 240 and its skin matrices at 360, inside the 480 allocated.
    float* pSkin = pBones + size_t(accessory.nBones) * 12;
    float afWorld[12];
    pTarget->GetWorldMatrix(afWorld);
    for (int32_t b = 0; b < accessory.nBones; ++b)
    {
        // The source is chosen anew for each bone, so an index beyond the target's matrices falls
        // back to its world matrix instead of reading past the array.
        const int32_t nMapped = accessory.anBoneMap[b];
        const float* pSource = nMapped >= 0 && pTarget->m_pBoneMatrices && nMapped < pTarget->m_nMatrixCount
                                   ? pTarget->m_pBoneMatrices + size_t(nMapped) * 12
                                   : afWorld;
        std::memcpy(pBones + size_t(b) * 12, pSource, 12 * sizeof(float));
    }
    // The bones must be filled in before this call, which also receives the room for the skin
    // matrices and whether this is the preview.
    SkinAndSubmit(*pInstance, accessory.nBones, pBones, pSkin, nInstance == 1, nTexture);
    return true;
}

int32_t CPersoComponent_Apparence::CDrawClass::DrawAccessories(CMorvaInstance* pTarget, bool bPreview,
                                                              CMorvaInstance** ppDrawn)
{
    // A dead player shows neither hair nor beard, in the preview as well.
    if (!pTarget || (m_pPlayer && m_pPlayer->IsDead()))
        return 0;
    const SVariant* pVariant = GetVariantAt(GetVariant());
    if (!pVariant)
        return 0;
    // While the preview is on top, hair is shown even under headgear.
    const bool bMenu = s_pPreview && s_pPreview->IsOnTop();
    const bool bHair = !m_pPlayer || IsHairShown(m_pPlayer->GetEquipment(), bMenu);
    const int32_t nInstance = bPreview ? 1 : 0;
    int32_t nDrawn = 0;
    // Only hair can be hidden by headgear; the beard is marked as shown in every case.
    const struct
    {
        bool bShown;
        const std::vector<std::unique_ptr<SAccessory>>& aList;
        int32_t nMesh;
        int32_t nTexture;
    } aParts[2] = {{bHair, pVariant->aHair, m_Record.ab[e_Apparence_MeshHair], m_Record.ab[e_Apparence_TextureHair]},
                   {true, pVariant->aBeard, m_Record.ab[e_Apparence_MeshBeard], m_Record.ab[e_Apparence_TextureBeard]}};
    for (const auto& part : aParts)
    {
        // Mesh 0 means none, so it is skipped along with choices beyond the list and entries that
        // were not built.
        if (!part.bShown || part.nMesh <= 0 || size_t(part.nMesh) >= part.aList.size() || !part.aList[size_t(part.nMesh)])
            continue;
        SAccessory& accessory = *part.aList[size_t(part.nMesh)];
        // A texture choice outside the list is passed on as -1; the accessory is still drawn.
        const int32_t nTexture = part.nTexture >= 0 && size_t(part.nTexture) < accessory.anTextures.size()
                                     ? accessory.anTextures[size_t(part.nTexture)]
                                     : -1;
        if (PlaceAccessory(accessory, nInstance, nTexture, pTarget))
        {
            // Filled without gaps: if only the beard is drawn it lands at index 0. The caller's
            // array needs room for two.
            if (ppDrawn)
                ppDrawn[nDrawn] = accessory.apInstances[nInstance].get();
            ++nDrawn;
        }
    }
    return nDrawn;
}

void CPersoComponent_Apparence::CDrawClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    switch (nId)
    {
    case kDrawBuildVariants:
        BuildVariants();
        return;
    case kDrawReserveTextures:
        // The room is sized by the first variant's mesh, and nothing is reserved until the
        // variants are built and that mesh has loaded.
        if (const SVariant* p = GetVariantAt(0); p && p->pMain && p->pMain->m_nMesh >= 0)
            if (InstanceTextureOverrides* pOverrides = InstanceTextureOverrides::Get())
                pOverrides->AllocateInstance(p->pMain.get(), 2 * int32_t(MeshGetSubMeshCount(p->pMain->m_nMesh)));
        return;
    case kDrawAccessories:
    case kDrawPreviewAccessories:
        if (pPayload && nLength == int32_t(sizeof(CMorvaInstance*)))
        {
            CMorvaInstance* pTarget = nullptr;
            // The payload holds the pointer itself, not the instance, hence the size test against
            // a pointer.
            std::memcpy(&pTarget, pPayload, sizeof(pTarget));
            DrawAccessories(pTarget, nId == kDrawPreviewAccessories);
        }
        return;
    case kDrawApply:
        Apply();
        return;
    case kDrawTakeVariant:
        if (pPayload && nLength == int32_t(sizeof(SVariantRefs)))
        {
            // Before the variants are built the caller still gets a filled structure, with default
            // pointers and the type from the data.
            const SVariantRefs refs = GetCurrentRefs();
            std::memcpy(pPayload, &refs, sizeof(refs));
        }
        return;
    default:
        return;
    }
}

// Only the presentation half is given the player. The gameplay half keeps just its record, which
// crosses over through CopyStateFrom.
CPersoComponent_Apparence::CPersoComponent_Apparence(CPersonnage* pPlayer)
    : CPersoComponent(e_ComponentKind_Apparence, pPlayer, new CDrawClass(pPlayer), new CGameplayClass)
{
}
