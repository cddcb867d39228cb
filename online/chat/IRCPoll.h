#pragma once
// A chat poll: viewers choose among up to ten choices by typing a choice's key in the channel; when the
// time is up (or a choice reaches the score limit) one or more choices are applied and run their effects
// with the names of the viewers who voted for them. Drawing, showing and ending belong to the display.
#include <cstddef>
#include <cstdint>

#include "online/chat/IRCAction.h"
#include "online/chat/PollEffect.h"

class CIRCActionPool;

namespace tinyxml2
{
class XMLElement;
}

struct SPollDefinition
{
    enum ETimeAction : int32_t
    {
        e_Best = 0,
        e_Worst = 1,
        e_OverLimit = 2,
        e_UnderLimit = 3,
        e_RandomOverLimit = 4,
        e_RandomUnderLimit = 5,
        e_NoTimeAction = 6,
    };
    enum EScoreAction : int32_t
    {
        e_Keep = 0,
        e_End = 1,
        e_Remove = 2,
    };
    enum EMode : int32_t
    {
        e_Single = 0,
        e_Multiple = 1,
    };
    enum EDisplay : int32_t
    {
        e_Ratio = 0,
        e_Value = 1,
        e_NoDisplay = 2,
    };
    static constexpr size_t kNameLength = 128; // with the terminator

    char sName[kNameLength] = {};
    int32_t nTitle = -1;
    int32_t nDescription = -1;
    int32_t nFrequency = 2;
    int32_t nCategory = CIRCAction::ECategory::Schedule;
    float fTimeFactor = 1.0f;
    int32_t nTimeAction = e_Best;
    int32_t nTimeCount = 1;
    int32_t nScoreLimit = 0;
    int32_t nScoreAction = e_Keep;
    int32_t nMode = e_Single;
    int32_t nDisplay = e_Value;
};

struct SPollChoice
{
    static constexpr int32_t kEffects = 10;
    char sKey[SPollDefinition::kNameLength] = {};
    int32_t nIcon = -1;
    float fFactor = 1.0f;
    uint8_t nFlag = 0;
    IEffect* apEffects[kEffects] = {};
    float fVotes = 0.0f;
    uint8_t bApplied = 0;
    uint8_t bRemoved = 0;
    uint8_t bFree = 1;
};

struct SPollVoter
{
    char sName[SPollDefinition::kNameLength] = {};
    uint64_t nHash = 0; // 0: a free slot
    int32_t nValue = 0;
    SPollChoice* pChoice = nullptr;
};

class CIRCPoll : public CIRCAction
{
public:
    static constexpr int32_t kChoices = 10;
    static constexpr int32_t kVoters = 1024;
    static constexpr size_t kTextLength = 1023; // characters of a chat line compared

    CIRCPoll();
    ~CIRCPoll() override;

    // Appends a display poll built from a "Poll" element to the pool.
    static void ReadPoll(const tinyxml2::XMLElement& element, CIRCActionPool& pool);
    // h = 5381, h = h * 33 XOR c per character (as a signed byte), in 64 bits.
    static uint64_t HashVoterName(const char* pName);

    const char* GetName() const override { return m_Definition.sName; }
    int32_t GetTitle() const override { return m_Definition.nTitle; }
    int32_t GetDescription() const override { return m_Definition.nDescription; }
    int32_t GetFrequency() const override { return m_Definition.nFrequency; }
    ECategory::Type GetCategory() const override { return static_cast<ECategory::Type>(m_Definition.nCategory); }
    void Start() override;
    bool OnMessage(const char* pOrigin, const char* pText) override;
    bool Update(float fSeconds) override;
    virtual void Show() = 0;
    virtual void End() = 0;

    const SPollDefinition& GetDefinition() const { return m_Definition; }
    const SPollChoice& GetChoice(int32_t i) const { return m_aChoices[i]; }
    float GetElapsed() const { return m_fElapsed; }
    // The vote's length: the vote duration setting times the poll's factor.
    float GetVoteTime() const;

protected:
    SPollVoter* FindVoter(const char* pName);
    void ApplyChoice(SPollChoice& choice);
    void Resolve();

    SPollDefinition m_Definition;
    SPollVoter m_aVoters[kVoters];
    SPollChoice m_aChoices[kChoices];
    float m_fElapsed = 0.0f;
};
