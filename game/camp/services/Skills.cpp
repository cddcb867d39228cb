/*
 * Keeps a table of step and progress pairs in which a skill's database index is its position. A
 * step request is checked against the table, may advance one entry, and is followed by a send of
 * the table and an answer to the requester. A received list rebuilds the table instead. The
 * constructor fixes the table's size, and indices from the network or a save are checked against
 * it. Saves name skills rather than number them, so they do not depend on the database's order.
 */
#include "game/camp/services/Skills.h"

#include <algorithm>
#include <cstring>

#include <tinyxml2.h>

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/CampSaveXml.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "online/stats/AchievementProgress.h"
#include "game/entities/items/InventoryComponent.h"

namespace
{
// The most entries one event 313 carries (its count and four bytes each within an event's payload).
constexpr int32_t kMaxSentEntries =
    (CNetworkEntityEvent::kMaxPayload - 4) / CampRecords::SSkillListEntry::kBytes;

// Without a loaded database the count is 0. The table is sized from it once, so the database has
// to be loaded before the component is made, or every skill index is out of range.
int32_t DatabaseSkillCount()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? pData->GetSkillCount() : 0;
}
} // namespace

CGameComponent_Skills::CGameComponent_Skills()
    : CGameComponent(e_ComponentKind_Skills, new CGameplayClass, nullptr)
{
    // A negative count is raised to 0 first, as the cast to size_t would turn it into a huge size.
    Gameplay()->m_Entries.assign(size_t(std::max(DatabaseSkillCount(), 0)), SEntry{});
}

void CGameComponent_Skills::CGameplayClass::Reset()
{
    std::fill(m_Entries.begin(), m_Entries.end(), SEntry{});
}

CGameComponent_Skills::SEntry CGameComponent_Skills::CGameplayClass::GetEntry(int32_t nSkill) const
{
    return nSkill >= 0 && nSkill < GetCount() ? m_Entries[size_t(nSkill)] : SEntry{};
}

// Stores the entry as given: nProgress is not clamped and nothing is sent, so a caller that wants
// the peers to know must call SendTable itself.
bool CGameComponent_Skills::CGameplayClass::SetEntry(int32_t nSkill, SEntry entry)
{
    if (nSkill < 0 || nSkill >= GetCount())
        return false;
    m_Entries[size_t(nSkill)] = entry;
    return true;
}

void CGameComponent_Skills::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    // A short buffer gets the first skills only, and the rest of a long one stays untouched: with
    // 3 skills, a 10-byte buffer has 6 bytes written.
    if (nId == kMessageEntries)
    {
        // Two bytes per entry, as many as the caller's buffer holds.
        if (pPayload && nLength > 0 && !m_Entries.empty())
            std::memcpy(pPayload, m_Entries.data(),
                        std::min(size_t(nLength), m_Entries.size() * sizeof(SEntry)));
    }
    else
        CampEvent::SaveOrLoad(*this, &CGameplayClass::Save, &CGameplayClass::Load, nId, pPayload, nLength);
}

void CGameComponent_Skills::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId == CampRecords::e_CampEvent_SkillRequest)
        StepRequest(pData, nLength);
    else if (nEventId == CampRecords::e_CampEvent_SkillList)
        ReceiveTable(pData, nLength);
}

// Once the request is read, the table is sent and the requester answered whether or not the step
// is accepted.
void CGameComponent_Skills::CGameplayClass::StepRequest(const void* pData, int32_t nLength)
{
    CampRecords::SSkillRequest request;
    if (!CampEvent::ReadRequest(m_pEntity, pData, nLength, request, "Skills"))
        return;
    bool bSuccess = false;
    bool bStepGained = false;
    // A purchase is made for a player by the peer that owns that player.
    if (!CNetworkEntityEvent::IsDeliveredByOwnerOf(request.nRequester))
        LogPrintf("Skills: step request for player %d from peer %d, which does not own it, refused\n",
                  request.nRequester, int32_t(CNetworkEntityEvent::GetDeliverySender()));
    else if (request.nSkill < 0 || request.nSkill >= GetCount())
        LogPrintf("Skills: step request for skill %d outside the table of %d refused\n", int32_t(request.nSkill),
                  GetCount());
    else
    {
        SEntry& entry = m_Entries[size_t(request.nSkill)];
        // As with the camp level, a request counts only if the entry is still as the requester saw
        // it, so a repeated one cannot advance it twice.
        const bool bSeen = entry.nStep == request.nStepSeen && entry.nProgress == request.nProgressSeen;
        // The last step accepted is from 255/2 to 255/3; one more would carry and wrap the step
        // byte to 0.
        const bool bWouldWrap = entry.nStep >= kHighestStep && entry.nProgress + 1 >= kStepsPerLevel;
        if (bSeen && bWouldWrap)
            LogPrintf("Skills: skill %d is at its highest step, request refused\n", int32_t(request.nSkill));
        bSuccess = bSeen && !bWouldWrap;
        if (bSuccess)
        {
            // From 1/0 the entry becomes 1/1. From 1/3 the progress reaches 4, so it becomes 2/0,
            // and only such a carry sets bStepGained for the achievement check.
            if (++entry.nProgress >= kStepsPerLevel)
            {
                entry.nProgress = 0;
                ++entry.nStep;
                bStepGained = true;
            }
        }
    }
    // Sent before the answer and for refused requests too, so a requester with outdated values is
    // sent the current ones.
    SendTable();
    CampEvent::Answer(request.nRequester, CampRecords::e_CampEvent_SkillAnswer, bSuccess);
    if (bSuccess)
        m_pEntity->SendGameplayMessage(kMessageStepGained, nullptr, 0);
    // A level gained may complete a skill category's achievement.
    if (bStepGained)
        CAchievementProgress::Get().CheckSkillCategories(int32_t(request.nSkill), m_pEntity);
}

void CGameComponent_Skills::CGameplayClass::SendTable() const
{
    // An entity without a valid network id cannot be addressed by the event, so nothing is sent.
    if (!m_pEntity || m_pEntity->GetNetworkId() < 0)
        return;
    std::vector<uint8_t> bytes;
    // The count stands ahead of the entries in the payload, so it is taken in a pass of its own.
    // Both passes must skip the same entries, or the count would not match what follows it.
    int32_t nCount = 0;
    for (const SEntry& entry : m_Entries)
        nCount += (entry.nStep || entry.nProgress) ? 1 : 0;
    if (nCount > kMaxSentEntries)
    {
        LogPrintf("Skills: %d learnt skills, the table sends the first %d\n", nCount, kMaxSentEntries);
        nCount = kMaxSentEntries;
    }
    NetworkRecord::Put(bytes, nCount);
    int32_t nWritten = 0;
    // When the count was cut, the learnt skills with the highest indices are left out, and a
    // receiver then holds {0, 0} for them.
    for (int32_t i = 0; i < GetCount() && nWritten < nCount; ++i)
    {
        const SEntry& entry = m_Entries[size_t(i)];
        if (!entry.nStep && !entry.nProgress)
            continue;
        CampRecords::SSkillListEntry listed;
        listed.nSkill = int16_t(i);
        listed.nStep = entry.nStep;
        listed.nProgress = entry.nProgress;
        listed.Write(bytes);
        ++nWritten;
    }
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, bytes.data(), uint32_t(bytes.size()), &node);
    CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), CampRecords::e_CampEvent_SkillList, &list, false, false);
}

void CGameComponent_Skills::CGameplayClass::ReceiveTable(const void* pData, int32_t nLength)
{
    LittleEndian::CReader in = NetworkRecord::Payload(pData, nLength);
    int32_t nCount = 0;
    // An unreadable count leaves the table as it was.
    if (!in.ReadI32(nCount))
    {
        LogPrintf("Network Event Unpack: error reading data.\n");
        return;
    }
    // Only what the payload holds, and at most 512 entries, are read.
    const int32_t nHeld = int32_t(in.Left() / size_t(CampRecords::SSkillListEntry::kBytes));
    // The count is not relied on: one of 600 with bytes for 10 entries reads 10, and a negative
    // one reads none, which leaves the table cleared.
    const int32_t nRead = std::clamp(nCount, 0, std::min(nHeld, kMaxListed));
    if (nRead != nCount)
        LogPrintf("Skills: a table of %d entries holds %d, %d read\n", nCount, nHeld, nRead);
    // Entries at {0, 0} are not in the list, so the table is cleared first; otherwise a skill that
    // went back to zero would keep its old values here.
    std::fill(m_Entries.begin(), m_Entries.end(), SEntry{});
    for (int32_t i = 0; i < nRead; ++i)
    {
        CampRecords::SSkillListEntry listed;
        listed.Read(in);
        // The entry's bytes are already consumed, so skipping it leaves the reader at the next
        // one.
        if (listed.nSkill < 0 || listed.nSkill >= GetCount())
        {
            LogPrintf("Skills: listed skill %d outside the table of %d skipped\n", int32_t(listed.nSkill),
                      GetCount());
            continue;
        }
        // Progress stays below kStepsPerLevel, as StepRequest keeps it: a listed 9 is stored as 3.
        // The step may be any byte value.
        m_Entries[size_t(listed.nSkill)] = {listed.nStep, uint8_t(std::min<int32_t>(listed.nProgress, kStepsPerLevel - 1))};
    }
}

// Appends a new Skills_Info on each call, while Load reads the first one, so the parent should
// hold none beforehand. The element is added even when no skill is learnt, and loading such an
// empty one clears the table.
void CGameComponent_Skills::CGameplayClass::Save(void* pPayload, int32_t nLength) const
{
    tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
    if (!pParent)
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    tinyxml2::XMLElement* pInfo = pParent->GetDocument()->NewElement("Skills_Info");
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        const SEntry& entry = m_Entries[size_t(i)];
        const SSkillRecord* pSkill = pData ? pData->GetSkill(i) : nullptr;
        // An entry is saved under its database name, so one without a record cannot be written.
        if ((!entry.nStep && !entry.nProgress) || !pSkill)
            continue;
        tinyxml2::XMLElement* pSkillElement = pInfo->InsertNewChildElement("Skill");
        pSkillElement->SetAttribute("name", pSkill->sId.c_str());
        pSkillElement->SetAttribute("step", int32_t(entry.nStep));
        pSkillElement->SetAttribute("nextLevelProgress", int32_t(entry.nProgress));
    }
    pParent->InsertEndChild(pInfo);
}

// Unlike the global level, the save replaces the table instead of merging with it: skills it does
// not name become {0, 0}. Without a Skills_Info element the table stays as it is.
void CGameComponent_Skills::CGameplayClass::Load(void* pPayload, int32_t nLength)
{
    tinyxml2::XMLNode* pParent = CampSaveXml::Parent(pPayload, nLength);
    const tinyxml2::XMLElement* pInfo = pParent ? pParent->FirstChildElement("Skills_Info") : nullptr;
    if (!pInfo)
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    // Filled apart from the live table and made the same size, so GetCount stays the same after
    // the move at the end.
    std::vector<SEntry> loaded(m_Entries.size());
    for (const tinyxml2::XMLElement* p = pInfo->FirstChildElement("Skill"); p; p = p->NextSiblingElement("Skill"))
    {
        const char* pName = p->Attribute("name");
        // A missing database or name gives -1 and is handled like an unknown skill.
        const int32_t nSkill = pData && pName ? pData->FindSkillIndexByName(pName) : -1;
        if (nSkill < 0 || nSkill >= GetCount())
        {
            MessageBoxPrintf("Skill name in save not recognized : %s", pName ? pName : "");
            continue;
        }
        int32_t nStep = 0, nProgress = 0;
        p->QueryIntAttribute("step", &nStep);
        p->QueryIntAttribute("nextLevelProgress", &nProgress);
        // Clamping comes before the casts: a step of 300 becomes 255 and not 44. If a skill is
        // listed twice, the later element wins.
        loaded[size_t(nSkill)] = {uint8_t(std::clamp(nStep, 0, kHighestStep)),
                                  uint8_t(std::clamp(nProgress, 0, kStepsPerLevel - 1))};
    }
    // Loading does not send the table to the peers.
    m_Entries = std::move(loaded);
}
