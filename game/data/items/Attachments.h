#pragma once
// Bone attachments of buildings, search objects and destructibles: bones, lights, effects, NPC places,
// alarms and tools. The records that embed lights, effects, NPC places and tools hold at most five
// lights, five effects, five NPC places and ten tools; further entries are ignored with one message.
#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}

enum EAttachmentKind : int32_t
{
    e_AttachLock = 0,
    e_AttachOther = 1,
    e_AttachLight = 2,
    e_AttachNpc = 3,
    e_AttachFx = 4,
};

struct SBoneAttachment
{
    static constexpr int kNameCapacity = 32; // 31 characters kept
    char sBone[kNameCapacity] = {};
    int32_t nKind = e_AttachOther;
    uint32_t nNameId = 0; // HashStringId of the kept name
};

struct SBoneAttachmentList
{
    static constexpr int kCapacity = 15;
    SBoneAttachment aEntries[kCapacity];
    uint16_t nCount = 0;
};
// Every child of the element in order, whatever its name; children after the fifteenth are ignored.
void ReadBoneAttachments(SBoneAttachmentList& list, const tinyxml2::XMLElement* pElement);

struct SLightAttachment
{
    bool bFlameSimulation = false;
    bool bShadow = false;
    bool bNightOnly = true; // false only with day="on"
    float fFar = 600.0f;
    float fNear = 300.0f;
    float fIntensity = 1.5f;
    float fBlinkOn = 0.0f;
    float fBlinkOff = 0.0f;
    float fBlinkFade = 0.0f;
    float fBlinkAppear = 0.0f;
    float afColour[3] = {1.0f, 1.0f, 1.0f};
    uint32_t nBoneId = 0;
};
void ReadLightAttachment(SLightAttachment& light, const tinyxml2::XMLElement* pElement);

struct SEffectAttachment
{
    int32_t nKind = -1; // 0 "barrel_fire"
    uint32_t nBoneId = 0;
};
// False (defaults kept) without "Bone".
bool ReadEffectAttachment(SEffectAttachment& effect, const tinyxml2::XMLElement* pElement);

struct SNpcPlace
{
    uint32_t nNpcId = 0xFFFFFFFFu; // HashName of "NPCID"
    uint32_t nBoneId = 0;
};
// False (NPC id -1 kept) without "NPCID".
bool ReadNpcPlace(SNpcPlace& place, const tinyxml2::XMLElement* pElement);

struct SAlarmAttachment
{
    int32_t nLoopSound = -1;
    int32_t nEndSound = -1;
    int32_t nStopSound = -1;
    uint32_t nLightBoneId = 0;
};
void ReadAlarmAttachment(SAlarmAttachment& alarm, const tinyxml2::XMLElement* pElement);

struct STool
{
    int32_t nObjectIndex = -1;
    bool bKey = false;
};
struct SToolList
{
    static constexpr int kCapacity = 10;
    STool aEntries[kCapacity];
    uint16_t nCount = 0;
};
// Each child's text names an object of the game database; unknown names are skipped.
void ReadTools(SToolList& list, const tinyxml2::XMLElement* pElement);

// The bounded lists the embedding records keep.
template <typename T, int N>
struct SBoundedList
{
    static constexpr int kCapacity = N;
    T aEntries[N];
    uint16_t nCount = 0;
};
using SLightList = SBoundedList<SLightAttachment, 5>;
using SEffectList = SBoundedList<SEffectAttachment, 5>;
using SNpcPlaceList = SBoundedList<SNpcPlace, 5>;
// Reads each child of that name into the list, up to its capacity; further children are ignored with one
// message naming the list and the record.
void ReadLights(SLightList& list, const tinyxml2::XMLElement* pParent, const char* pRecord);
void ReadEffects(SEffectList& list, const tinyxml2::XMLElement* pParent, const char* pRecord);
void ReadNpcPlaces(SNpcPlaceList& list, const tinyxml2::XMLElement* pParent, const char* pRecord);
