/*
 * Recognises save and load messages for components, and keeps the list of potions at work on the
 * character. The list is an array whose used entries sit at the front, with a count that every
 * operation relies on. A start message appends or restarts an entry, the frame update moves it
 * from effect to cooldown and then out, and the save and load messages turn the list into XML and
 * back. Effect and cooldown lengths come from the item's database record, looked up when needed,
 * so an entry holds only its status, remaining time and item index.
 */
#include "game/player/character/PersoComponents.h"

#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/items/InventoryComponent.h"
#include "engine/foundation/debug/Log.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>

bool IsSaveXmlMessage(int32_t nId, void* pPayload, int32_t nLength, tinyxml2::XMLDocument** ppDoc,
                      tinyxml2::XMLElement** ppParent)
{
    if ((nId != e_MsgSaveXML && nId != e_MsgLoadXML) || !pPayload || nLength != int32_t(sizeof(SSaveXmlMessage)))
        return false;
    // Both outputs are written before the document is tested, so they mean something only when the
    // result is true.
    const auto* pMessage = static_cast<const SSaveXmlMessage*>(pPayload);
    *ppDoc = pMessage->pDocument;
    *ppParent = pMessage->pElement;
    return pMessage->pDocument != nullptr;
}

bool HandleSaveXmlMessage(int32_t nId, void* pPayload, int32_t nLength,
                          const std::function<void(tinyxml2::XMLDocument&, tinyxml2::XMLElement*)>& save,
                          const std::function<void(tinyxml2::XMLDocument&, tinyxml2::XMLElement*)>& load)
{
    tinyxml2::XMLDocument* pDoc = nullptr;
    tinyxml2::XMLElement* pParent = nullptr;
    if (!IsSaveXmlMessage(nId, pPayload, nLength, &pDoc, &pParent))
        return false;
    // The check above lets only the two ids through, so anything that is not a save is a load. The
    // parent handed on may be null.
    if (nId == e_MsgSaveXML)
        save(*pDoc, pParent);
    else
        load(*pDoc, pParent);
    return true;
}

void AppendSaveElement(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent, tinyxml2::XMLElement* pElement)
{
    // tinyxml2 links only nodes created by the same document, so the element must come from doc.
    if (pParent)
        pParent->InsertEndChild(pElement);
    else
        doc.InsertEndChild(pElement);
}

// ---- potions ----

namespace
{
// Null when the database is not loaded or has no record for the item; callers must test it.
const SGameplayModifier* PotionTiming(int32_t nItem)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pRecord = pData ? pData->GetObjectRecord(nItem) : nullptr;
    return pRecord ? &pRecord->potion : nullptr;
}
} // namespace

CPersoComponent_Potion::CPersoComponent_Potion()
    : CPersoComponent(e_ComponentKind_Potion, nullptr, nullptr, new CGameplayClass)
{
}

void CPersoComponent_Potion::CGameplayClass::Reset()
{
    for (SPotionBuff& buff : m_aBuffs)
        buff = SPotionBuff{};
    m_nCount = 0;
}

bool CPersoComponent_Potion::CGameplayClass::Start(int32_t nItem)
{
    // Only potions of the database start: an index without an object record is refused.
    const SGameplayModifier* pTiming = PotionTiming(nItem);
    if (!pTiming)
    {
        LogPrintf("CPersoComponent_Potion: item %d has no object record, the potion is refused\n", nItem);
        return false;
    }
    const float fEffect = pTiming->fEffectTime;
    for (int32_t i = 0; i < m_nCount; ++i)
        if (m_aBuffs[i].nItem == nItem)
        {
            // An entry stays listed through both effect and cooldown, so the potion is refused in
            // either phase: with a 10 s effect and a 30 s cooldown, for about 40 s after it was
            // drunk.
            if (pTiming->fCooldownTime > 0.0f)
                return false;
            m_aBuffs[i].nStatus = SPotionBuff::kRunning;
            m_aBuffs[i].fTime = fEffect;
            return true;
        }
    // Tested after the search, so a full list can still restart a potion it already holds.
    if (m_nCount >= kMaxBuffs)
        return false;
    m_aBuffs[m_nCount++] = SPotionBuff{SPotionBuff::kRunning, fEffect, nItem};
    return true;
}

void CPersoComponent_Potion::CGameplayClass::Update()
{
    const float dt = GetGameFrameTime();
    // Entries are compacted in place: nKept never passes i, so a write cannot overwrite an entry
    // that has not been read yet.
    int32_t nKept = 0;
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        SPotionBuff buff = m_aBuffs[i];
        if (buff.nStatus == SPotionBuff::kRunning || buff.nStatus == SPotionBuff::kCooldown)
        {
            buff.fTime -= dt;
            if (buff.fTime <= 0.0f)
            {
                const SGameplayModifier* pTiming = PotionTiming(buff.nItem);
                // The cooldown starts at its full length; time overrun in the effect phase is not
                // carried over. If the record can no longer be found, the entry is freed.
                if (buff.nStatus == SPotionBuff::kRunning && pTiming && pTiming->fCooldownTime > 0.0f)
                    buff = SPotionBuff{SPotionBuff::kCooldown, pTiming->fCooldownTime, buff.nItem};
                else
                    buff = SPotionBuff{};
            }
        }
        if (buff.nStatus != SPotionBuff::kFree)
            m_aBuffs[nKept++] = buff;
    }
    // Clears the slots left behind by the move, which would otherwise still hold copies of
    // entries.
    for (int32_t i = nKept; i < m_nCount; ++i)
        m_aBuffs[i] = SPotionBuff{};
    m_nCount = nKept;
}

void CPersoComponent_Potion::CGameplayClass::Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLNode& parent) const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The element is written even with no potion in use.
    tinyxml2::XMLElement* pBuffs = doc.NewElement(kSaveElement);
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        const SPotionBuff& buff = m_aBuffs[i];
        const SObjectRecord* pRecord = pData ? pData->GetObjectRecord(buff.nItem) : nullptr;
        if (buff.nStatus == SPotionBuff::kFree || !pRecord)
            continue;
        tinyxml2::XMLElement* pBuff = pBuffs->InsertNewChildElement("b");
        // Stored by id string rather than by database index; Load looks the index up again.
        pBuff->SetAttribute("item", pRecord->sId.c_str());
        pBuff->SetAttribute("status", buff.nStatus);
        pBuff->SetAttribute("time", buff.fTime);
    }
    parent.InsertEndChild(pBuffs);
}

void CPersoComponent_Potion::CGameplayClass::Load(const tinyxml2::XMLNode& parent)
{
    Reset();
    const tinyxml2::XMLElement* pBuffs = parent.FirstChildElement(kSaveElement);
    const CGameDataXML* pData = CGameDataXML::Get();
    int32_t nDropped = 0;
    for (const tinyxml2::XMLElement* p = pBuffs ? pBuffs->FirstChildElement("b") : nullptr; p;
         p = p->NextSiblingElement("b"))
    {
        const char* pItem = p->Attribute("item");
        // A missing database also gives -1, so the next line never dereferences a null pData.
        const int32_t nItem = pItem && pData ? pData->FindObjectIndexByName(pItem) : -1;
        if (nItem < 0 || !pData->GetObjectRecord(nItem))
            continue;
        // The list holds 64 potions; the ones beyond are dropped.
        if (m_nCount >= kMaxBuffs)
        {
            ++nDropped;
            continue;
        }
        // A time that is not a finite number reads as 0.
        const float fTime = p->FloatAttribute("time", 0.0f);
        // A missing status reads as free, and the next Update removes such an entry. A time of 0
        // ends the phase at that same Update.
        m_aBuffs[m_nCount++] = SPotionBuff{p->IntAttribute("status", 0), std::isfinite(fTime) ? fTime : 0.0f, nItem};
    }
    if (nDropped > 0)
        LogPrintf("CPersoComponent_Potion: the save lists %d potions beyond the %d kept; dropped\n", nDropped,
                  kMaxBuffs);
}

void CPersoComponent_Potion::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if ((nId == e_MsgSaveXML || nId == e_MsgLoadXML) && pPayload && nLength == int32_t(sizeof(SSaveXmlMessage)))
    {
        const auto* pMessage = static_cast<const SSaveXmlMessage*>(pPayload);
        if (!pMessage->pDocument)
            return;
        // Document and element are both XML nodes, so Save and Load work the same at the top level
        // and inside an element.
        tinyxml2::XMLNode* pParent = pMessage->pElement ? static_cast<tinyxml2::XMLNode*>(pMessage->pElement)
                                                        : static_cast<tinyxml2::XMLNode*>(pMessage->pDocument);
        if (nId == e_MsgSaveXML)
            Save(*pMessage->pDocument, *pParent);
        else
            Load(*pParent);
        return;
    }
    // Five bytes are the minimum: four for the item index and one for the answer. A shorter
    // payload is left untouched.
    if (nId != kMessageStart || !pPayload || nLength < 5)
        return;
    int32_t nItem = -1;
    // Copied bytewise because the payload may not be aligned for an int32_t.
    std::memcpy(&nItem, pPayload, sizeof(nItem));
    static_cast<uint8_t*>(pPayload)[4] = Start(nItem) ? 1 : 0;
}
