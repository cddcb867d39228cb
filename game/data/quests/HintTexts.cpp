/*
 * Loads the hint list from its enciphered document into a vector and writes such a list back out.
 * Both directions use the same element and attribute names, so a list written by WriteHintTexts
 * can be read by Load. Load keeps the file's order and drops single bad hints, while an unreadable
 * document or a missing root fails the whole load.
 */
#include "game/data/quests/HintTexts.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/EncipheredFiles.h"

#include <tinyxml2.h>

namespace
{
constexpr const char* kRoot = "HintTexts";
constexpr const char* kHint = "Hint";
constexpr const char* kStage = "Stage";
constexpr const char* kTextId = "TextId";
} // namespace

bool CHintTextsXML::Load(const char* pPath)
{
    // Emptied before anything can fail, so hints from an earlier load do not outlive a failed one.
    m_Hints.clear();
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pPath, doc) != e_CipheredXmlLoaded)
    {
        LogPrintf("Hint texts: cannot read %s\n", pPath ? pPath : "(none)");
        return false;
    }
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement(kRoot);
    if (!pRoot)
    {
        LogPrintf("Hint texts: %s has no %s element\n", pPath, kRoot);
        return false;
    }
    // Counts skipped hints as well, so the number in the log is the position in the file, from 0.
    int32_t nIndex = 0;
    for (const tinyxml2::XMLElement* p = pRoot->FirstChildElement(kHint); p; p = p->NextSiblingElement(kHint), ++nIndex)
    {
        SHintText hint;
        const char* pText = p->Attribute(kTextId);
        if (!pText || !*pText || p->QueryIntAttribute(kStage, &hint.nStage) != tinyxml2::XML_SUCCESS)
        {
            LogPrintf("Hint texts: hint %d has no text name or no stage, skipped\n", nIndex);
            continue;
        }
        // Tested after the checks above, so only a 65th usable hint ends the reading.
        if (int32_t(m_Hints.size()) >= kMaxHints)
        {
            LogPrintf("Hint texts: more than %d hints, the rest are left out\n", kMaxHints);
            break;
        }
        hint.sTextId = pText;
        m_Hints.push_back(std::move(hint));
    }
    return true;
}

bool WriteHintTexts(const char* pPath, const std::vector<SHintText>& hints)
{
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* pRoot = doc.NewElement(kRoot);
    doc.InsertEndChild(pRoot);
    for (const SHintText& hint : hints)
    {
        tinyxml2::XMLElement* p = doc.NewElement(kHint);
        p->SetAttribute(kStage, hint.nStage);
        p->SetAttribute(kTextId, hint.sTextId.c_str());
        pRoot->InsertEndChild(p);
    }
    return pPath && SaveCipheredXML(pPath, doc);
}
