#include "online/chat/IRCPoll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <tinyxml2.h>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCPollDisplay.h"
#include "online/chat/TwitchShell.h"

namespace
{
struct SKeyword
{
    const char* pText;
    int32_t nValue;
};

// The value of the attribute's keyword (any letter case); the default when it is missing or unknown.
template <size_t N>
int32_t ReadKeyword(const tinyxml2::XMLElement& element, const char* pAttribute, const SKeyword (&table)[N],
                    int32_t nDefault)
{
    const char* pText = element.Attribute(pAttribute);
    if (!pText)
        return nDefault;
    for (const SKeyword& row : table)
        if (strcasecmp(row.pText, pText) == 0)
            return row.nValue;
    LogPrintf("%s: unknown %s \"%.64s\", default kept\n", CIRCActionPool::kFileName, pAttribute, pText);
    return nDefault;
}

constexpr SKeyword kFrequencies[] = {{"none", 0}, {"low", 1}, {"medium", 2}, {"high", 3}};
constexpr SKeyword kCategories[] = {{"Schedule", 0}, {"Trigger", 1}, {"Debug", 2}};
constexpr SKeyword kDisplays[] = {{"none", 2}, {"ratio", 0}, {"value", 1}};
constexpr SKeyword kModes[] = {{"single", 0}, {"multiple", 1}};
constexpr SKeyword kScoreActions[] = {{"keep", 0}, {"end", 1}, {"remove", 2}};
constexpr SKeyword kTimeActions[] = {{"best", 0},          {"worst", 1},         {"overLimit", 2}, {"underLimit", 3},
                                     {"randOverLimit", 4}, {"randUnderLimit", 5}, {"none", 6}};

constexpr int32_t kMaxScoreLimit = 1000000;
constexpr float kMaxFactor = 1000.0f;

const tinyxml2::XMLElement* FirstChildNoCase(const tinyxml2::XMLElement& element, const char* pName)
{
    for (const tinyxml2::XMLElement* p = element.FirstChildElement(); p; p = p->NextSiblingElement())
        if (strcasecmp(p->Name(), pName) == 0)
            return p;
    return nullptr;
}

void CopyName(char* pOut, size_t nCapacity, const char* pText)
{
    std::snprintf(pOut, nCapacity, "%s", pText ? pText : "");
}

int32_t ReadTextId(const tinyxml2::XMLElement& element, const char* pAttribute)
{
    const char* pName = element.Attribute(pAttribute);
    return pName ? GetTwitchShell().FindTextId(pName) : -1;
}

float ClampFloat(float f, float fLow, float fHigh)
{
    return std::isfinite(f) ? std::clamp(f, fLow, fHigh) : fLow;
}
} // namespace

CIRCPoll::CIRCPoll() = default;

CIRCPoll::~CIRCPoll()
{
    for (SPollChoice& choice : m_aChoices)
        for (IEffect*& pEffect : choice.apEffects)
        {
            delete pEffect;
            pEffect = nullptr;
        }
}

uint64_t CIRCPoll::HashVoterName(const char* pName)
{
    uint64_t h = 5381;
    for (const char* p = pName; p && *p; ++p)
        h = (h * 33) ^ static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p)));
    return h;
}

void CIRCPoll::ReadPoll(const tinyxml2::XMLElement& element, CIRCActionPool& pool)
{
    SPollDefinition def;
    CopyName(def.sName, sizeof(def.sName), element.Attribute("name"));
    def.nTitle = ReadTextId(element, "title");
    def.nDescription = ReadTextId(element, "description");
    def.nFrequency = ReadKeyword(element, "frequency", kFrequencies, 2);
    def.nCategory = ReadKeyword(element, "category", kCategories, 0);
    def.nDisplay = ReadKeyword(element, "display", kDisplays, SPollDefinition::e_NoDisplay);
    def.nMode = ReadKeyword(element, "poll", kModes, SPollDefinition::e_Single);
    if (const tinyxml2::XMLElement* pScore = FirstChildNoCase(element, "Score"))
    {
        def.nScoreLimit = std::clamp(pScore->IntAttribute("limit", 0), 0, kMaxScoreLimit);
        def.nScoreAction = ReadKeyword(*pScore, "action", kScoreActions, SPollDefinition::e_End);
    }
    if (const tinyxml2::XMLElement* pTime = FirstChildNoCase(element, "Time"))
    {
        const float fLimit = pTime->FloatAttribute("limit", 0.0f);
        if (std::isfinite(fLimit) && fLimit > 0.0f)
            def.fTimeFactor = std::min(fLimit, kMaxFactor);
        def.nTimeCount = std::clamp(pTime->IntAttribute("count", 0), 0, kChoices);
        def.nTimeAction = ReadKeyword(*pTime, "action", kTimeActions, SPollDefinition::e_NoTimeAction);
    }

    CIRCPollDisplay* pPoll = new CIRCPollDisplay();
    pPoll->m_Definition = def;
    pool.Add(pPoll);

    int32_t nRead = 0;
    for (const tinyxml2::XMLElement* pChoice = element.FirstChildElement(); pChoice;
         pChoice = pChoice->NextSiblingElement())
    {
        if (strcasecmp(pChoice->Name(), "Choice") != 0)
            continue;
        if (++nRead > kChoices)
        {
            LogPrintf("%s: poll %s has more than %d choices, the rest dropped\n", CIRCActionPool::kFileName,
                      def.sName, kChoices);
            break;
        }
        SPollChoice& choice = pPoll->m_aChoices[nRead - 1];
        CopyName(choice.sKey, sizeof(choice.sKey), pChoice->Attribute("key"));
        choice.nIcon = ReadTextId(*pChoice, "icon");
        choice.fFactor = ClampFloat(pChoice->FloatAttribute("factor", 0.0f), -kMaxFactor, kMaxFactor);
        int32_t nSlot = 0;
        for (const tinyxml2::XMLElement* pEffect = pChoice->FirstChildElement();
             pEffect && nSlot < SPollChoice::kEffects; pEffect = pEffect->NextSiblingElement(), ++nSlot)
            choice.apEffects[nSlot] = ReadPollEffect(*pEffect);
        choice.fVotes = 0.0f;
        choice.bApplied = choice.bRemoved = 0;
        choice.bFree = 0;
    }
}

float CIRCPoll::GetVoteTime() const
{
    return static_cast<float>(GetTwitchShell().GetSettings().nVoteDuration) * m_Definition.fTimeFactor;
}

SPollVoter* CIRCPoll::FindVoter(const char* pName)
{
    const uint64_t nHash = HashVoterName(pName);
    SPollVoter* pFree = nullptr;
    for (SPollVoter& voter : m_aVoters)
    {
        if (voter.nHash == 0)
        {
            if (!pFree)
                pFree = &voter;
            continue;
        }
        if (voter.nHash == nHash && std::strncmp(voter.sName, pName, sizeof(voter.sName) - 1) == 0)
            return &voter;
    }
    if (!pFree)
        return nullptr;
    CopyName(pFree->sName, sizeof(pFree->sName), pName);
    pFree->nHash = nHash == 0 ? 1 : nHash; // 0 marks a free slot
    pFree->pChoice = nullptr;
    pFree->nValue = 0;
    return pFree;
}

void CIRCPoll::Start()
{
    m_fElapsed = 0.0f;
    for (SPollChoice& choice : m_aChoices)
    {
        choice.fVotes = 0.0f;
        choice.bApplied = choice.bRemoved = 0;
    }
    for (SPollVoter& voter : m_aVoters)
        voter = SPollVoter{};
    Show();
}

bool CIRCPoll::OnMessage(const char* pOrigin, const char* pText)
{
    if (!pOrigin || !pText)
        return false;
    char sText[kTextLength + 1];
    CopyName(sText, sizeof(sText), pText);
    for (SPollChoice& choice : m_aChoices)
    {
        if (choice.bFree || strcasecmp(choice.sKey, sText) != 0)
            continue;
        SPollVoter* pVoter = FindVoter(pOrigin);
        if (!pVoter)
            break;
        if (m_Definition.nMode == SPollDefinition::e_Single && pVoter->pChoice == &choice)
            break;
        if (pVoter->pChoice)
            pVoter->pChoice->fVotes -= pVoter->pChoice->fFactor;
        choice.fVotes += choice.fFactor;
        pVoter->pChoice = &choice;
    }
    if (m_Definition.nScoreLimit == 0)
        return false;
    const float fLimit = static_cast<float>(m_Definition.nScoreLimit);
    for (SPollChoice& choice : m_aChoices)
    {
        if (choice.bFree || choice.bApplied || choice.fVotes < fLimit)
            continue;
        if (m_Definition.nScoreAction == SPollDefinition::e_End)
        {
            ApplyChoice(choice);
            End();
            return true;
        }
        if (m_Definition.nScoreAction == SPollDefinition::e_Remove)
            choice.bApplied = choice.bRemoved = 1;
    }
    return false;
}

bool CIRCPoll::Update(float fSeconds)
{
    m_fElapsed += fSeconds;
    if (m_Definition.fTimeFactor > 0.0f && m_fElapsed >= GetVoteTime())
    {
        Resolve();
        return true;
    }
    return false;
}

void CIRCPoll::ApplyChoice(SPollChoice& choice)
{
    static SPollVoterRecord s_aRecords[kVoters]; // main thread
    int32_t nCount = 0;
    for (const SPollVoter& voter : m_aVoters)
        if (voter.nHash != 0 && voter.pChoice == &choice)
        {
            CopyName(s_aRecords[nCount].sName, sizeof(s_aRecords[nCount].sName), voter.sName);
            s_aRecords[nCount].nValue = voter.nValue;
            ++nCount;
        }
    LogPrintf("Chat poll %s: choice %s applied with %d voters\n", m_Definition.sName, choice.sKey, nCount);
    for (IEffect* pEffect : choice.apEffects)
        if (pEffect)
            pEffect->Apply(s_aRecords, nCount);
    choice.bApplied = 1;
}

void CIRCPoll::Resolve()
{
    const bool bAnyVoter = std::any_of(std::begin(m_aVoters), std::end(m_aVoters),
                                       [](const SPollVoter& voter) { return voter.nHash != 0; });
    if (!bAnyVoter)
    {
        LogPrintf("Chat poll %s: nobody voted\n", m_Definition.sName);
        End();
        return;
    }
    auto eligible = [](const SPollChoice& choice) { return !choice.bFree && !choice.bApplied; };
    const float fLimit = static_cast<float>(m_Definition.nScoreLimit);
    const int32_t nCount = m_Definition.nTimeCount;
    switch (m_Definition.nTimeAction)
    {
    case SPollDefinition::e_Best:
    case SPollDefinition::e_Worst:
        for (int32_t n = 0; n < nCount; ++n)
        {
            SPollChoice* pPick = nullptr;
            for (SPollChoice& choice : m_aChoices)
                if (eligible(choice) &&
                    (!pPick || (m_Definition.nTimeAction == SPollDefinition::e_Best ? choice.fVotes > pPick->fVotes
                                                                                    : choice.fVotes < pPick->fVotes)))
                    pPick = &choice;
            if (!pPick)
                break;
            ApplyChoice(*pPick);
        }
        break;
    case SPollDefinition::e_OverLimit:
    case SPollDefinition::e_UnderLimit:
    {
        if (m_Definition.nScoreLimit == 0)
            break;
        int32_t nApplied = 0;
        for (SPollChoice& choice : m_aChoices)
        {
            if (nApplied >= nCount)
                break;
            const bool bOver = choice.fVotes >= fLimit;
            if (eligible(choice) && bOver == (m_Definition.nTimeAction == SPollDefinition::e_OverLimit))
            {
                ApplyChoice(choice);
                ++nApplied;
            }
        }
        break;
    }
    case SPollDefinition::e_RandomOverLimit:
    case SPollDefinition::e_RandomUnderLimit:
        for (int32_t n = 0; n < nCount; ++n)
        {
            SPollChoice* apCandidates[kChoices];
            int32_t nCandidates = 0;
            for (SPollChoice& choice : m_aChoices)
                if (eligible(choice) &&
                    (choice.fVotes >= fLimit) == (m_Definition.nTimeAction == SPollDefinition::e_RandomOverLimit))
                    apCandidates[nCandidates++] = &choice;
            if (nCandidates == 0)
                break;
            ApplyChoice(*apCandidates[RandomRange(0, nCandidates)]);
        }
        break;
    default:
        break;
    }
    End();
}
