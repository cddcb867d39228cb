/*
 * Stores the named values and lists a component is built from, sorts talk texts into groups, and
 * gives the talk and music components their message handling. Setters and lookups both search
 * linearly by name, so a name is held once and values keep their insertion order. The talk
 * component's draw half holds a reference to its owner and passes updates, network events and
 * messages on to it, so the conversation state lives in the owner. The music component's draw half
 * works the other way round and writes its threshold into the sender's buffer.
 */
#include "game/npc/description/NpcComponentParams.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/DataMessage.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/entities/sound/AmbientMusic.h"

#include <cstring>

namespace
{
} // namespace

// A new name is appended as integer 0, and the caller then sets the type. The reference points
// into m_Values, so it must be used before another new name is added, which can move the elements.
SNpcParam& SNpcParams::Slot(const char* pName)
{
    for (SNpcParam& value : m_Values)
        if (value.sName == pName)
            return value;
    m_Values.push_back(SNpcParam{pName, SNpcParam::e_Int, 0, 0.0f, {}});
    return m_Values.back();
}

const SNpcParam* SNpcParams::Find(const char* pName) const
{
    for (const SNpcParam& value : m_Values)
        if (value.sName == pName)
            return &value;
    return nullptr;
}

// Setting an existing name overwrites it in place and can change its type. A float or text from an
// earlier call stays stored, but the getters test eType and pass over it.
void SNpcParams::SetInt(const char* pName, int32_t nValue)
{
    SNpcParam& slot = Slot(pName);
    slot.eType = SNpcParam::e_Int;
    slot.nValue = nValue;
}

void SNpcParams::SetFloat(const char* pName, float fValue)
{
    SNpcParam& slot = Slot(pName);
    slot.eType = SNpcParam::e_Float;
    slot.fValue = fValue;
}

void SNpcParams::SetText(const char* pName, const char* pText)
{
    SNpcParam& slot = Slot(pName);
    // A null text still makes an entry, so Has answers true while Text gives null. An empty string
    // is a real text and comes back as "".
    slot.eType = pText ? SNpcParam::e_Text : SNpcParam::e_NoText;
    slot.sText = pText ? pText : "";
}

// Nothing is converted between types: after SetFloat("x", 2.0f), Int("x", 7) gives 7.
int32_t SNpcParams::Int(const char* pName, int32_t nDefault) const
{
    const SNpcParam* p = Find(pName);
    return p && p->eType == SNpcParam::e_Int ? p->nValue : nDefault;
}

float SNpcParams::Float(const char* pName, float fDefault) const
{
    const SNpcParam* p = Find(pName);
    return p && p->eType == SNpcParam::e_Float ? p->fValue : fDefault;
}

// The pointer leads into the stored string, so it must not be kept across a later change to the
// record.
const char* SNpcParams::Text(const char* pName) const
{
    const SNpcParam* p = Find(pName);
    return p && p->eType == SNpcParam::e_Text ? p->sText.c_str() : nullptr;
}

// Adding another list can move the pairs in m_Lists and end this reference, so finish filling one
// list before asking for a new one.
std::vector<SNpcParams>& SNpcParams::List(const char* pName)
{
    for (auto& [sName, entries] : m_Lists)
        if (sName == pName)
            return entries;
    m_Lists.emplace_back(pName, std::vector<SNpcParams>{});
    return m_Lists.back().second;
}

const std::vector<SNpcParams>& SNpcParams::List(const char* pName) const
{
    static const std::vector<SNpcParams> s_None;
    for (const auto& [sName, entries] : m_Lists)
        if (sName == pName)
            return entries;
    return s_None;
}

void STalkParams::AddText(int32_t nKind, int32_t nQuestId, const STalkText& text)
{
    if (static_cast<int>(texts.size()) >= kMaxTexts)
        return;
    STalkGroup* pGroup = nullptr;
    for (STalkGroup& group : groups)
        if (group.nKind == nKind && group.nQuestId == nQuestId)
            pGroup = &group;
    if (!pGroup)
    {
        // A full group table refuses texts for a new kind and quest pair; texts for an existing
        // group still go in until kMaxTexts is reached.
        if (static_cast<int>(groups.size()) >= kMaxGroups)
            return;
        groups.push_back(STalkGroup{nKind, nQuestId, {}});
        pGroup = &groups.back();
    }
    // The index is the size before the push, so it is taken before the text is appended: with two
    // texts held, the third gets index 2.
    pGroup->texts.push_back(static_cast<int32_t>(texts.size()));
    texts.push_back(text);
}

class CGameComponent_Talk::CDraw : public CGC_DrawInterface
{
public:
    explicit CDraw(CGameComponent_Talk& owner) : m_Owner(owner) {}
    void Update() override { m_Owner.UpdateConversation(); }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId == kEventFace || nEventId == kEventPlace)
            m_Owner.Face(pData, nLength, nEventId == kEventPlace);
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == kMessageBegin)
        {
            int32_t nPlayer = -1;
            if (pPayload && nLength == int32_t(sizeof(nPlayer)))
            {
                std::memcpy(&nPlayer, pPayload, sizeof(nPlayer));
                m_Owner.BeginConversation(nPlayer);
            }
            return;
        }
        if (nId == kMessageAbort)
        {
            m_Owner.Abort();
            return;
        }
        // The payload carries a raw pointer to the talk record, so KeepQuestTalk copies the record
        // during this call.
        if (nId != e_MsgNpcTalk || !pPayload || nLength != static_cast<int32_t>(sizeof(SNpcTalkPayload)))
            return;
        SNpcTalkPayload payload;
        std::memcpy(&payload, pPayload, sizeof(payload));
        if (payload.nCommand == e_NpcTalkQuestCommand && payload.pTalk)
            m_Owner.KeepQuestTalk(*payload.pTalk);
    }

private:
    CGameComponent_Talk& m_Owner;
};

CGameComponent_Talk::CGameComponent_Talk(STalkParams params)
    : CGameComponent(e_ComponentKind_Talk, nullptr, nullptr), m_Params(std::move(params))
{
    m_pDraw = new CDraw(*this);
}

// Puts the conversation back to idle, but leaves m_QuestTalks and the changes that said-once lines
// made in m_Params as they are.
void CGameComponent_Talk::Reset()
{
    CGameComponent::Reset();
    m_nState = e_TalkIdle;
    m_nPlayer = -1;
    m_nQuest = -1;
    m_nAfterSpeech = 0;
    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(GetEntity()))
    {
        pCharacter->SetTalkable(true);
        if (pCharacter->GetTeam() == CCharacterMessage::kTeamSurvivors) // the survivors' talkers fight no one
            pCharacter->SetNonCombatant(true);
    }
}

// Holds one talk per quest and objective pair. The search runs before the limit check, so a known
// pair is replaced even when the list is full.
void CGameComponent_Talk::KeepQuestTalk(const STalkRecord& talk)
{
    for (STalkRecord& kept : m_QuestTalks)
        if (kept.nQuestId == talk.nQuestId && kept.nObjectiveId == talk.nObjectiveId)
        {
            kept = talk;
            return;
        }
    if (static_cast<int32_t>(m_QuestTalks.size()) >= kMaxQuestTalks)
    {
        LogPrintf("NPC talk: more than %d quest talks, the talk of quest 0x%x objective %d is dropped\n", kMaxQuestTalks,
                  talk.nQuestId, talk.nObjectiveId);
        return;
    }
    m_QuestTalks.push_back(talk);
}

class CNpcComponent_Music::CDraw : public CGC_DrawInterface
{
public:
    explicit CDraw(int32_t nThreshold) : m_nThreshold(nThreshold) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // The answer overwrites the asker's buffer, which must have exactly the size of the
        // threshold; otherwise it is left untouched.
        if (nId == CAmbientMusic::kMessageMusicThreshold && pPayload && nLength == static_cast<int32_t>(sizeof(m_nThreshold)))
            std::memcpy(pPayload, &m_nThreshold, sizeof(m_nThreshold));
    }

private:
    int32_t m_nThreshold;
};

CNpcComponent_Music::CNpcComponent_Music(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_Music", std::move(params))
{
    m_pDraw = new CDraw(GetParams().Int("maxNpcForActionMusic", -1));
}

// The result is the position in s_apParts, so "leftArm" gives 1 and reordering the table would
// change the numbers. The comparison is case-sensitive; a null or unknown name is reported and
// gives -1.
int32_t CutBodyPartFromName(const char* pName)
{
    static const char* const s_apParts[] = {"torso", "leftArm", "rightArm", "head"};
    for (int32_t i = 0; i < 4; ++i)
        if (pName && !std::strcmp(pName, s_apParts[i]))
            return i;
    DataMessage("CutBodyPart, unknown part %s", pName ? pName : "");
    return -1;
}


