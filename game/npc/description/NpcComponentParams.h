#pragma once
// The parameter records that the NPC description readers fill for the NPC components: named integers,
// floats and texts in the order the component's constructor takes them, named lists of entries (walk
// entries, loot entries, chooser children ...) and game conditions. A record is filled once per data
// element and handed to the component of every instance of the description; the component keeps a copy.
#include "game/data/quests/Conditions.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SNpcParam
{
    enum EType : uint8_t
    {
        e_Int,
        e_Float,
        e_Text,
        e_NoText, // a text parameter left unset (null)
    };
    std::string sName;
    EType eType = e_Int;
    int32_t nValue = 0;
    float fValue = 0.0f;
    std::string sText;
};

class SNpcParams
{
public:
    void SetInt(const char* pName, int32_t nValue);
    void SetFloat(const char* pName, float fValue);
    void SetText(const char* pName, const char* pText); // null: an unset text

    // The value of that name; the default when the record has none or one of another type.
    int32_t Int(const char* pName, int32_t nDefault = 0) const;
    float Float(const char* pName, float fDefault = 0.0f) const;
    const char* Text(const char* pName) const; // null when unset
    bool Has(const char* pName) const { return Find(pName) != nullptr; }

    // The entries of a list (created empty on first use); the const form gives an empty list for none.
    std::vector<SNpcParams>& List(const char* pName);
    const std::vector<SNpcParams>& List(const char* pName) const;

    const std::vector<SNpcParam>& Values() const { return m_Values; }
    std::vector<CCondition> conditions;

private:
    SNpcParam& Slot(const char* pName);
    const SNpcParam* Find(const char* pName) const;

    std::vector<SNpcParam> m_Values;
    std::vector<std::pair<std::string, std::vector<SNpcParams>>> m_Lists;
};

// What a talk component says: up to 50 texts, each in the group of its kind (0 any quest, 1 quest over,
// 2 quest) and quest id, at most 50 groups.
struct STalkText
{
    int32_t nTextId = -1;
    uint8_t bOnlyOnce = 0;
    uint8_t bBlockQuests = 0;
    uint8_t nConditionCount = 0;
    CCondition aConditions[5];
};

struct STalkGroup
{
    int32_t nKind = 0;
    int32_t nQuestId = -1;
    std::vector<int32_t> texts; // indices into the texts
};

struct STalkParams
{
    static constexpr int kMaxTexts = 50;
    static constexpr int kMaxGroups = 50;
    // Adds the text and puts it in its group (made when new); nothing when 50 texts or 50 groups are held.
    void AddText(int32_t nKind, int32_t nQuestId, const STalkText& text);
    std::vector<STalkText> texts;
    std::vector<STalkGroup> groups;
    bool bLookAt = true;
};

// A talk the game data hands an NPC for a quest objective: initialised with text id -1 and the rest 0; a
// quest's talk objective sets its text id, the two words after it (0x10000 and 1), the quest id and the
// objective id.
struct STalkRecord
{
    int32_t nTextId = -1;
    uint32_t aTextWords[2] = {0, 0};
    uint32_t nQuestId = 0;
    int32_t nObjectiveId = 0;
};

// The payload of presentation message 159 to a pre-created NPC: command 2 hands a quest's talk record
// (the receiver keeps a copy).
enum ENpcTalkMessage : int32_t
{
    e_MsgNpcTalk = 159,
    e_NpcTalkQuestCommand = 2,
};
struct SNpcTalkPayload
{
    int32_t nCommand = e_NpcTalkQuestCommand;
    uint32_t nQuestId = 0;
    const STalkRecord* pTalk = nullptr;
};

