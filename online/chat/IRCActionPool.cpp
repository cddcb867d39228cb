/*
 * Turns an XML text into chat actions and draws one of them by weighted chance. Load gives each
 * Poll element and the pool itself to the poll reader, and Add takes over the pointers it is
 * given. Both public picks pass a filter to Pick, which considers idle actions only. Clear deletes
 * the actions, so none may still be linked into a bot by then.
 */
#include "online/chat/IRCActionPool.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <tinyxml2.h>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "online/chat/IRCPoll.h"
#include "online/chat/TwitchShell.h"

CIRCActionPool::CIRCActionPool()
{
    m_Actions.reserve(kReserved);
}

CIRCActionPool::~CIRCActionPool()
{
    Clear();
}

void CIRCActionPool::Clear()
{
    for (CIRCAction* pAction : m_Actions)
        delete pAction;
    m_Actions.clear();
}

void CIRCActionPool::Add(CIRCAction* pAction)
{
    if (pAction)
        m_Actions.push_back(pAction);
}

CIRCAction* CIRCActionPool::Get(int32_t i) const
{
    return i >= 0 && i < Count() ? m_Actions[static_cast<size_t>(i)] : nullptr;
}

// Both failure returns come before the first poll is read. A successful call does not clear the
// pool first.
bool CIRCActionPool::Load(const char* pText, size_t nLength)
{
    tinyxml2::XMLDocument document;
    if (!pText || document.Parse(pText, nLength) != tinyxml2::XML_SUCCESS)
    {
        LogPrintf("%s does not parse: no chat polls\n", kFileName);
        return false;
    }
    const tinyxml2::XMLElement* pRoot = document.RootElement();
    if (!pRoot || strcasecmp(pRoot->Name(), "Interactions") != 0)
    {
        LogPrintf("%s has no root \"Interactions\": no chat polls\n", kFileName);
        return false;
    }
    for (const tinyxml2::XMLElement* p = pRoot->FirstChildElement(); p; p = p->NextSiblingElement())
        if (strcasecmp(p->Name(), "Poll") == 0)
            CIRCPoll::ReadPoll(*p, *this);
    LogPrintf("%s: %d chat polls\n", kFileName, Count());
    return true;
}

CIRCAction* CIRCActionPool::Pick(const std::function<bool(const CIRCAction&)>& accept) const
{
    CIRCAction* pBest = nullptr;
    float fBestKey = 0.0f;
    for (CIRCAction* pAction : m_Actions)
    {
        if (!pAction->IsIdle() || !accept(*pAction))
            continue;
        // A setting of 4 defers to the action's own frequency: 4 with frequency 2 weighs 2. After
        // that, only weights 1 to 3 take part.
        int32_t nWeight = GetTwitchShell().FindInteraction(pAction->GetName());
        if (nWeight == 4)
            nWeight = pAction->GetFrequency();
        if (nWeight <= 0 || nWeight >= 4)
            continue;
        // The root favours heavier actions: a draw of 0.5 gives 0.5 at weight 1 but about 0.79 at
        // weight 3. The largest key wins.
        const float fKey = std::pow(RandomFloat(), 1.0f / static_cast<float>(nWeight));
        if (fKey > fBestKey)
        {
            fBestKey = fKey;
            pBest = pAction;
        }
    }
    return pBest;
}

CIRCAction* CIRCActionPool::PickByCategory(CIRCAction::ECategory::Type eCategory) const
{
    return Pick([eCategory](const CIRCAction& action) { return action.GetCategory() == eCategory; });
}

CIRCAction* CIRCActionPool::PickByName(const char* pName) const
{
    // A null name matches nothing, and a matching action that is busy or has no valid weight is
    // not returned either.
    return Pick([pName](const CIRCAction& action) { return pName && std::strcmp(action.GetName(), pName) == 0; });
}
