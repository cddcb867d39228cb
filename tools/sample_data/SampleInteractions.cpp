/*
 * Builds a small XML tree of two polls in memory and saves it enciphered in the given folder.
 * AddPoll and AddChoice append an element and hand it back, so the caller can hang the next level
 * on it: root, poll, choice, effect. The document owns all these elements, so the pointers are
 * good only while it lives.
 */
#include "tools/sample_data/SampleInteractions.h"

#include <cstdio>
#include <tinyxml2.h>

#include "game/data/database/EncipheredFiles.h"
#include "online/chat/IRCActionPool.h"

namespace
{
// A poll, titled on screen by the text-id name's text of the sample common bank.
tinyxml2::XMLElement* AddPoll(tinyxml2::XMLElement* pRoot, const char* pName, const char* pTitle, const char* pDisplay)
{
    tinyxml2::XMLElement* pPoll = pRoot->InsertNewChildElement("Poll");
    pPoll->SetAttribute("name", pName);
    pPoll->SetAttribute("title", pTitle);
    pPoll->SetAttribute("frequency", "medium");
    pPoll->SetAttribute("category", "Schedule");
    pPoll->SetAttribute("display", pDisplay);
    pPoll->SetAttribute("poll", "single");
    // Added before the choices: new children go at the end, so Time comes first in the poll.
    tinyxml2::XMLElement* pTime = pPoll->InsertNewChildElement("Time");
    pTime->SetAttribute("limit", 1.0);
    pTime->SetAttribute("count", 1);
    pTime->SetAttribute("action", "best");
    return pPoll;
}

tinyxml2::XMLElement* AddChoice(tinyxml2::XMLElement* pPoll, const char* pKey, const char* pIcon)
{
    tinyxml2::XMLElement* pChoice = pPoll->InsertNewChildElement("Choice");
    pChoice->SetAttribute("key", pKey);
    pChoice->SetAttribute("icon", pIcon);
    pChoice->SetAttribute("factor", 1.0);
    return pChoice;
}
} // namespace

bool WriteSampleInteractions(const std::filesystem::path& documents)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("Interactions");
    // NewElement only creates the root; until it is inserted, it is not part of the tree that gets
    // saved.
    doc.InsertEndChild(pRoot);

    tinyxml2::XMLElement* pHorde = AddPoll(pRoot, "POLL_WALKERS", "TXT_POLL_WALKERS", "value");
    // The chained call returns the Spawn element, not the choice, so the attributes below land on
    // Spawn.
    tinyxml2::XMLElement* pSpawn = AddChoice(pHorde, "#walker", "ICON_POLL_WALKER")->InsertNewChildElement("Spawn");
    pSpawn->SetAttribute("count", 1);
    pSpawn->SetAttribute("distance", 0);
    pSpawn->SetAttribute("aggro", true);
    pSpawn->InsertNewChildElement("Npc")->SetAttribute("type", "NPC_WALKER");
    // A choice with no effect child.
    AddChoice(pHorde, "#calm", "ICON_POLL_CALM");

    tinyxml2::XMLElement* pGift = AddPoll(pRoot, "POLL_POTION", "TXT_POLL_POTION", "ratio");
    tinyxml2::XMLElement* pUse = AddChoice(pGift, "#potion", "ICON_POLL_POTION")->InsertNewChildElement("Use");
    pUse->SetAttribute("affectAll", true);
    pUse->InsertNewChildElement("Potion")->SetAttribute("id", "ID_POTION");
    AddChoice(pGift, "#nothing", "ICON_POLL_CALM");

    const std::string sPath = (documents / CIRCActionPool::kFileName).string();
    if (!SaveCipheredXML(sPath.c_str(), doc))
    {
        std::fprintf(stderr, "sample data: cannot write the chat polls (%s)\n", sPath.c_str());
        return false;
    }
    return true;
}
