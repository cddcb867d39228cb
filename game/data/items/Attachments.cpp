/*
 * Fills the attachment structs from XML elements whose text and attributes name bones, sounds,
 * NPCs and game objects. Bone and NPC names are stored as hashes, sound names become ids through
 * the process's text table, and tool names become object indexes through the game database, so
 * those two must be filled first. The readers for a single element write straight into a struct
 * the caller supplies, and the list readers for lights, effects and NPC places run them through
 * one bounded loop. A null element leaves a single struct as it was and a list with count 0.
 */
#include "game/data/items/Attachments.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/Crc32.h"
#include "game/data/database/DataMessage.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/Modifiers.h"
#include "game/data/database/StringId.h"
#include "game/data/database/TextTable.h"

#include <tinyxml2.h>

#include <cstring>

namespace
{
// A missing attribute gives 0, the same value as the structs' default bone id, so 0 stands for no
// bone named.
uint32_t BoneId(const tinyxml2::XMLElement* p, const char* pName)
{
    const char* pText = p->Attribute(pName);
    return pText ? HashStringId(pText) : 0;
}

// Resets the count but not the entries, so a reader that leaves a field alone keeps what the slot
// held before; a freshly constructed list gives the struct defaults.
template <typename T, int N, typename Reader>
void ReadBounded(SBoundedList<T, N>& list, const tinyxml2::XMLElement* pParent, const char* pChild,
                 const char* pRecord, Reader read)
{
    list.nCount = 0;
    if (!pParent)
        return;
    for (const tinyxml2::XMLElement* p = pParent->FirstChildElement(pChild); p; p = p->NextSiblingElement(pChild))
    {
        // The test comes before the slot is taken, and returning here keeps it to one message:
        // with N = 5, a sixth child reports and a seventh is not looked at.
        if (list.nCount >= N)
        {
            DataMessage("%s : more than %d %s elements, the others are ignored", pRecord ? pRecord : "", N, pChild);
            return;
        }
        // The slot is counted before the reader runs, so a child still takes a place when its
        // reader finds an attribute missing.
        read(list.aEntries[list.nCount++], p);
    }
}
} // namespace

void ReadBoneAttachments(SBoneAttachmentList& list, const tinyxml2::XMLElement* pElement)
{
    list.nCount = 0;
    if (!pElement)
        return;
    for (const tinyxml2::XMLElement* p = pElement->FirstChildElement(); p && list.nCount < list.kCapacity;
         p = p->NextSiblingElement())
    {
        SBoneAttachment& entry = list.aEntries[list.nCount++];
        // The copy has to precede the hash below, which is taken from the cut name: two names that
        // share their first 31 characters get the same id.
        StringCopyBounded(entry.sBone, sizeof(entry.sBone), p->GetText() ? p->GetText() : "");
        const char* pName = p->Name();
        entry.nKind = std::strcmp(pName, "Lock") == 0    ? e_AttachLock
                      : std::strcmp(pName, "Light") == 0 ? e_AttachLight
                      : std::strcmp(pName, "NPC") == 0   ? e_AttachNpc
                      : std::strcmp(pName, "FX") == 0    ? e_AttachFx
                                                         : e_AttachOther;
        entry.nNameId = HashStringId(entry.sBone);
    }
}

void ReadLightAttachment(SLightAttachment& l, const tinyxml2::XMLElement* p)
{
    if (!p)
        return;
    ReadBoolAttribute(p, "flameSimulation", l.bFlameSimulation);
    ReadBoolAttribute(p, "shadow", l.bShadow);
    const char* pDay = p->Attribute("day");
    // Assigned on each read, unlike the values around it: a missing "day" or any text other than
    // exactly "on" gives true.
    l.bNightOnly = !(pDay && std::strcmp(pDay, "on") == 0);
    // A query leaves its target unchanged when the attribute is absent or not a number, so the
    // defaults of the struct survive.
    p->QueryFloatAttribute("far", &l.fFar);
    p->QueryFloatAttribute("near", &l.fNear);
    p->QueryFloatAttribute("int", &l.fIntensity);
    p->QueryFloatAttribute("blinkOn", &l.fBlinkOn);
    p->QueryFloatAttribute("blinkOff", &l.fBlinkOff);
    p->QueryFloatAttribute("blinkFade", &l.fBlinkFade);
    p->QueryFloatAttribute("blinkAppear", &l.fBlinkAppear);
    p->QueryFloatAttribute("r", &l.afColour[0]);
    p->QueryFloatAttribute("g", &l.afColour[1]);
    p->QueryFloatAttribute("b", &l.afColour[2]);
    l.nBoneId = BoneId(p, "bone");
}

bool ReadEffectAttachment(SEffectAttachment& e, const tinyxml2::XMLElement* p)
{
    if (!p || !p->Attribute("Bone"))
        return false;
    e.nBoneId = BoneId(p, "Bone");
    const char* pType = p->Attribute("FXType");
    e.nKind = pType && std::strcmp(pType, "barrel_fire") == 0 ? 0 : -1;
    return true;
}

bool ReadNpcPlace(SNpcPlace& n, const tinyxml2::XMLElement* p)
{
    if (!p)
        return false;
    // Stored before the NPCID test, so the bone id can change even when the result is false.
    n.nBoneId = BoneId(p, "Bone");
    const char* pNpc = p->Attribute("NPCID");
    if (!pNpc)
        return false;
    n.nNpcId = HashName(pNpc, static_cast<int32_t>(std::strlen(pNpc)));
    return true;
}

void ReadAlarmAttachment(SAlarmAttachment& a, const tinyxml2::XMLElement* p)
{
    if (!p)
        return;
    a.nLoopSound = CTextTable::GetTextId(p->Attribute("loopSound"));
    a.nEndSound = CTextTable::GetTextId(p->Attribute("endSound"));
    a.nStopSound = CTextTable::GetTextId(p->Attribute("stopSound"));
    a.nLightBoneId = BoneId(p, "lightBone");
}

void ReadTools(SToolList& list, const tinyxml2::XMLElement* pElement)
{
    list.nCount = 0;
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pElement)
        return;
    for (const tinyxml2::XMLElement* p = pElement->FirstChildElement(); p; p = p->NextSiblingElement())
    {
        // Without a database each name counts as unknown and the list stays empty.
        const int32_t nIndex = pData ? pData->FindObjectIndexByName(p->GetText()) : -1;
        if (nIndex < 0)
            continue;
        // Tested after the lookup, so unknown names neither use a slot nor cause the message:
        // after ten known tools, an unknown eleventh is passed over and the next known one
        // reports.
        if (list.nCount >= list.kCapacity)
        {
            DataMessage("Tools : more than %d tools, the others are ignored", list.kCapacity);
            return;
        }
        STool& tool = list.aEntries[list.nCount++];
        tool.nObjectIndex = nIndex;
        ReadBoolAttribute(p, "key", tool.bKey);
    }
}

void ReadLights(SLightList& list, const tinyxml2::XMLElement* pParent, const char* pRecord)
{
    ReadBounded(list, pParent, "Light", pRecord, ReadLightAttachment);
}

void ReadEffects(SEffectList& list, const tinyxml2::XMLElement* pParent, const char* pRecord)
{
    // The lambda drops the reader's result: an "FX" child without "Bone" keeps its slot, with the
    // values the slot already had.
    ReadBounded(list, pParent, "FX", pRecord, [](SEffectAttachment& e, const tinyxml2::XMLElement* p) { ReadEffectAttachment(e, p); });
}

void ReadNpcPlaces(SNpcPlaceList& list, const tinyxml2::XMLElement* pParent, const char* pRecord)
{
    ReadBounded(list, pParent, "NPC", pRecord, [](SNpcPlace& n, const tinyxml2::XMLElement* p) { ReadNpcPlace(n, p); });
}
