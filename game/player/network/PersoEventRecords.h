#pragma once
// The records of the player's entity network events (CPersoComponent_NetworkEvent) and of the events
// addressed to the player's network instance (CPersonnage::ReceiveNetworkEvent), one per event beside its
// id, read and written through NetworkRecord (game/entities/network/EventRecord.h). Fields are listed in
// wire order (the order in which they travel, the reverse of the senders' pack-list declarations).
#include <cstdint>
#include <vector>

#include "game/entities/network/EventRecord.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "game/player/weapons/AimCodes.h"

namespace PersoRecords
{
using NetworkRecord::Get;
using NetworkRecord::Put;
using Event = CPersoComponent_NetworkEvent;

// ---- entity events of the gameplay half ----

// 255: a teammate's revival: the share of life restored, then a 16-bit field nothing reads.
struct SRevived
{
    static constexpr uint16_t kId = Event::e_Event_Revived;
    static constexpr int32_t kBytes = 6;
    float fFactor = 0.0f;
    int16_t nUnused = 0;
    void Read(LittleEndian::CReader& in) { Get(in, fFactor), Get(in, nUnused); }
    void Write(std::vector<uint8_t>& out) const { Put(out, fFactor), Put(out, nUnused); }
};

// 256: news of a camp building: 0 built, 1 upgraded, 2 destroyed; the building's index.
struct SCampBuildingNews
{
    static constexpr uint16_t kId = Event::e_Event_CampBuildingNews;
    static constexpr int32_t kBytes = 5;
    uint8_t nKind = 0;
    int32_t nBuilding = -1;
    void Read(LittleEndian::CReader& in) { Get(in, nKind), Get(in, nBuilding); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nKind), Put(out, nBuilding); }
};

// 259: a chat line: the sender's peer (its owner id), the sender's network id and the phrase's text id.
struct SChat
{
    static constexpr uint16_t kId = Event::e_Event_Chat;
    static constexpr int32_t kBytes = 10;
    uint16_t nSenderPeer = 0xFFFF; // the owner id of the sender's network object
    int32_t nSenderId = -1;        // the sender's network id
    int32_t nText = -1;            // the phrase's text id
    void Read(LittleEndian::CReader& in) { Get(in, nSenderPeer), Get(in, nSenderId), Get(in, nText); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nSenderPeer), Put(out, nSenderId), Put(out, nText); }
};

// 260: an item's effects for the player: the item's database id.
struct SItemEffect
{
    static constexpr uint16_t kId = Event::e_Event_ItemEffect;
    static constexpr int32_t kBytes = 4;
    int32_t nItemId = -1;
    void Read(LittleEndian::CReader& in) { Get(in, nItemId); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nItemId); }
};

// 309: points earned: a 16-bit source nothing reads, then the amount before scaling.
struct SPoints
{
    static constexpr uint16_t kId = Event::e_Event_Points;
    static constexpr int32_t kBytes = 6;
    int16_t nSource = 0;
    int32_t nAmount = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nSource), Get(in, nAmount); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nSource), Put(out, nAmount); }
};

// 310: a quest's result: the second and first flags, then the quest id.
struct SQuestResult
{
    static constexpr uint16_t kId = Event::e_Event_QuestResult;
    static constexpr int32_t kBytes = 6;
    uint8_t nSecond = 0;
    uint8_t nFirst = 0;
    uint32_t nQuest = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nSecond), Get(in, nFirst), Get(in, nQuest); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nSecond), Put(out, nFirst), Put(out, nQuest); }
};

// 312 and 326: a byte handed to the level-up screen (312) or to the quest screen (326).
template <uint16_t nId>
struct SScreenByte
{
    static constexpr uint16_t kId = nId;
    static constexpr int32_t kBytes = 1;
    uint8_t nValue = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nValue); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nValue); }
};
using SLevelUpScreen = SScreenByte<Event::e_Event_Screen11>;
using SQuestScreen = SScreenByte<Event::e_Event_Screen17>;

// 316 (to the quest tracker): the item's id, then the count.
using STrackerItem = SQuestItemsEvent;

// 337: a byte, then the 16-bit value of the shared chest's screen.
struct SMultiChestValue
{
    static constexpr uint16_t kId = Event::e_Event_MultiChestValue;
    static constexpr int32_t kBytes = 3;
    uint8_t nByte = 0;
    int16_t nValue = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nByte), Get(in, nValue); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nByte), Put(out, nValue); }
};

// 341: a kill this player made on another peer: the hit's id and the killed entity's type.
struct SKilledEntity
{
    static constexpr uint16_t kId = Event::e_Event_KilledEntity;
    static constexpr int32_t kBytes = 8;
    int32_t nHitId = -1;
    int32_t nKilledType = -1;
    void Read(LittleEndian::CReader& in) { Get(in, nHitId), Get(in, nKilledType); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nHitId), Put(out, nKilledType); }
};

// 113: a blast at a point on this player (explosive ammunition): the point, then the strength (the blast's
// length in seconds).
struct SBlast
{
    static constexpr uint16_t kId = Event::e_Event_Blast;
    static constexpr int32_t kBytes = 16;
    float afPoint[3] = {};
    float fStrength = 0.0f;
    void Read(LittleEndian::CReader& in) { Get(in, afPoint), Get(in, fStrength); }
    void Write(std::vector<uint8_t>& out) const { Put(out, afPoint), Put(out, fStrength); }
};

// ---- entity events of the presentation half ----

// 43: a shot of the player's fire arm, shown on the other peers: the weapon's type.
struct SPeerShot
{
    static constexpr uint16_t kId = CAimCode_FireArms::kEventFire;
    static constexpr int32_t kBytes = 4;
    int32_t nWeaponType = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nWeaponType); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nWeaponType); }
};

// 5: a positioned sound: the point, the volume, the sound's index.
struct SSound
{
    static constexpr uint16_t kId = Event::e_DrawEvent_Sound;
    static constexpr int32_t kBytes = 20;
    float afPosition[3] = {};
    float fVolume = 1.0f;
    int32_t nSound = -1;
    void Read(LittleEndian::CReader& in) { Get(in, afPosition), Get(in, fVolume), Get(in, nSound); }
    void Write(std::vector<uint8_t>& out) const { Put(out, afPosition), Put(out, fVolume), Put(out, nSound); }
};

// 14: the flashlight's byte.
struct SFlashlight
{
    static constexpr uint16_t kId = Event::e_Event_Flashlight;
    static constexpr int32_t kBytes = 1;
    uint8_t nOn = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nOn); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nOn); }
};

// 175: the day clock's four values, the last one first.
struct SClock
{
    static constexpr uint16_t kId = Event::e_DrawEvent_Clock;
    static constexpr int32_t kBytes = 16;
    float afClock[4] = {};
    void Read(LittleEndian::CReader& in)
    {
        for (int32_t i = 3; i >= 0; --i)
            Get(in, afClock[i]);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        for (int32_t i = 3; i >= 0; --i)
            Put(out, afClock[i]);
    }
};

// 177: the profile level.
struct SLevel
{
    static constexpr uint16_t kId = Event::e_DrawEvent_Level;
    static constexpr int32_t kBytes = 1;
    uint8_t nLevel = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nLevel); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nLevel); }
};

// ---- events to the player's network instance ----

// A finite point, as the instance events carry it.
struct SPoint
{
    float af[3] = {};
    void Read(LittleEndian::CReader& in) { Get(in, af); }
    void Write(std::vector<uint8_t>& out) const { Put(out, af); }
    bool IsFinite() const;
    SVec3 Vec() const { return SVec3(af[0], af[1], af[2]); }
};

// 176: the place to put the player.
struct SPlace
{
    static constexpr uint16_t kId = CPersonnage::e_Receive_Place;
    static constexpr int32_t kBytes = 12;
    SPoint point;
    void Read(LittleEndian::CReader& in) { point.Read(in); }
    void Write(std::vector<uint8_t>& out) const { point.Write(out); }
};

// 179: an explosion: the point, then the instance that caused it.
struct SExplosion
{
    static constexpr uint16_t kId = CPersonnage::e_Receive_Explosion;
    static constexpr int32_t kBytes = 16;
    SPoint point;
    int32_t nInstance = -1;
    void Read(LittleEndian::CReader& in) { point.Read(in), Get(in, nInstance); }
    void Write(std::vector<uint8_t>& out) const { point.Write(out), Put(out, nInstance); }
};

// 127: a ping request: the network id of the object to answer, then three values nothing reads.
struct SPingRequest
{
    static constexpr uint16_t kId = CPersonnage::e_Receive_PingRequest;
    static constexpr int32_t kBytes = 16;
    int32_t anValues[4] = {-1, 0, 0, 0};
    void Read(LittleEndian::CReader& in) { Get(in, anValues); }
    void Write(std::vector<uint8_t>& out) const { Put(out, anValues); }
};

// 182 and 187: a source's answers to a draw request (the amount served) and to a use request (the
// result), both with the requester's instance id first.
using SDrinkAnswer = SSourceDrawAnswer;
using SUseAnswer = SSourceUseAnswer;

// 191: an instance asking for the player's position.
struct SPositionRequest
{
    static constexpr uint16_t kId = CPersonnage::e_Receive_PositionRequest;
    static constexpr int32_t kBytes = 2;
    int16_t nInstance = -1;
    void Read(LittleEndian::CReader& in) { Get(in, nInstance); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nInstance); }
};

// 192 (sent to the asking instance): the player's position.
struct SPositionAnswer
{
    static constexpr uint16_t kId = CPersonnage::e_Send_Position;
    static constexpr int32_t kBytes = 12;
    SPoint point;
    void Read(LittleEndian::CReader& in) { point.Read(in); }
    void Write(std::vector<uint8_t>& out) const { point.Write(out); }
};

// 217: a barricade's placement asked of the camp (variant A): the kind, the three orientation rows and
// the position.
struct SBarricadeRequest
{
    static constexpr uint16_t kId = CPersonnage::e_Receive_PlaceBarricadeRequest;
    static constexpr int32_t kBytes = 2 + 4 * 12;
    int16_t nKind = 0;
    SPoint aRows[3];
    SPoint position;
    void Read(LittleEndian::CReader& in)
    {
        Get(in, nKind);
        for (SPoint& row : aRows)
            row.Read(in);
        position.Read(in);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        Put(out, nKind);
        for (const SPoint& row : aRows)
            row.Write(out);
        position.Write(out);
    }
    bool IsFinite() const
    {
        return aRows[0].IsFinite() && aRows[1].IsFinite() && aRows[2].IsFinite() && position.IsFinite();
    }
};

// 218: a barricade placed (variant B): variant A's fields, then the barricade's instance id.
struct SBarricadePlacement
{
    static constexpr uint16_t kId = CPersonnage::e_Receive_PlaceBarricade;
    static constexpr int32_t kBytes = SBarricadeRequest::kBytes + 2;
    SBarricadeRequest placement;
    int16_t nInstance = -1;
    void Read(LittleEndian::CReader& in) { placement.Read(in), Get(in, nInstance); }
    void Write(std::vector<uint8_t>& out) const { placement.Write(out), Put(out, nInstance); }
};

// ---- events of the player's visible object (CPersoVisibleInterface) ----

using Visible = CPersoVisibleInterface;

// 0: a point, then four bytes nothing reads.
struct SVisiblePoint
{
    static constexpr uint16_t kId = Visible::e_EventPoint;
    static constexpr int32_t kBytes = 16;
    float af[3] = {};
    uint32_t nUnused = 0;
    void Read(LittleEndian::CReader& in) { Get(in, af), Get(in, nUnused); }
    void Write(std::vector<uint8_t>& out) const { Put(out, af), Put(out, nUnused); }
};

// 4: a looped sound: the volume, then the sound's index.
struct SVisibleLoopSound
{
    static constexpr uint16_t kId = Visible::e_EventLoopSound;
    static constexpr int32_t kBytes = 8;
    float fVolume = 1.0f;
    int32_t nSound = -1;
    void Read(LittleEndian::CReader& in) { Get(in, fVolume), Get(in, nSound); }
    void Write(std::vector<uint8_t>& out) const { Put(out, fVolume), Put(out, nSound); }
};

// 8: a camera shake: the strength, then the duration in seconds.
struct SVisibleShake
{
    static constexpr uint16_t kId = Visible::e_EventShake;
    static constexpr int32_t kBytes = 8;
    float fIntensity = Visible::kShakeStrength;
    float fDuration = Visible::kShakeTime;
    void Read(LittleEndian::CReader& in) { Get(in, fIntensity), Get(in, fDuration); }
    void Write(std::vector<uint8_t>& out) const { Put(out, fIntensity), Put(out, fDuration); }
};

// 17 (to the host) and 18 (relayed by the host to every local player's visible object): a 16-bit value.
template <uint16_t nId>
struct SVisibleValue
{
    static constexpr uint16_t kId = nId;
    static constexpr int32_t kBytes = 2;
    uint16_t nValue = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nValue); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nValue); }
};
using SVisibleRelay = SVisibleValue<Visible::e_EventRelay>;
using SVisibleRelayed = SVisibleValue<Visible::e_EventRelayed>;

// 23: a table entry: the value, then the entry's index (0..2).
struct SVisibleTable
{
    static constexpr uint16_t kId = Visible::e_EventTable;
    static constexpr int32_t kBytes = 2;
    uint8_t nValue = 0;
    uint8_t nIndex = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nValue), Get(in, nIndex); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nValue), Put(out, nIndex); }
};

// 121: 28 bytes nothing reads.
struct SVisibleIgnored121
{
    static constexpr uint16_t kId = Visible::e_EventIgnored121;
    static constexpr int32_t kBytes = 28;
    uint8_t aBytes[28] = {};
    void Read(LittleEndian::CReader& in) { Get(in, aBytes); }
    void Write(std::vector<uint8_t>& out) const { Put(out, aBytes); }
};

// 125: the point where a fire bottle of this player broke.
struct SVisibleEffectAt
{
    static constexpr uint16_t kId = Visible::e_EventEffectAt;
    static constexpr int32_t kBytes = 12;
    float af[3] = {};
    void Read(LittleEndian::CReader& in) { Get(in, af); }
    void Write(std::vector<uint8_t>& out) const { Put(out, af); }
};

// 170: a herb's answer to this player's pick request: the herb's type.
struct SVisibleHerbPicked
{
    static constexpr uint16_t kId = Visible::e_EventHerbPicked;
    static constexpr int32_t kBytes = 1;
    int8_t nType = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nType); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nType); }
};

// 146: the timed gauge: its colour, then its duration in seconds.
struct SVisibleGaugeStart
{
    static constexpr uint16_t kId = Visible::e_EventGaugeStart;
    static constexpr int32_t kBytes = 8;
    uint32_t nColour = 0;
    float fDuration = 0.0f;
    void Read(LittleEndian::CReader& in) { Get(in, nColour), Get(in, fDuration); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nColour), Put(out, fDuration); }
};

// Events read and ignored on the owner: only their length is checked.
struct SIgnoredRecord
{
    uint16_t nId;
    int32_t nBytes;
};
constexpr SIgnoredRecord kIgnoredRecords[] = {
    {CPersonnage::e_Receive_Ignored27, 2}, {CPersonnage::e_Receive_Ignored28, 8},
    {CPersonnage::e_Receive_Ignored42, 4}, {CPersonnage::e_Receive_Ignored220, 1},
    {CPersonnage::e_Receive_Ignored227, 4},
};

} // namespace PersoRecords
