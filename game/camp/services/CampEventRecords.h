#pragma once
// The records of the camp's entity network events: camp level and skill requests and answers, the
// crafting queue's requests and announcements, the camp level broadcast and the camp-wide effects. Each
// record lists its fields in wire order and is read and written through NetworkRecord
// (game/entities/network/EventRecord.h).
#include <cstdint>
#include <vector>

#include "game/entities/network/EventRecord.h"

namespace CampRecords
{
using NetworkRecord::Get;
using NetworkRecord::Put;

enum ECampEvent : uint16_t
{
    e_CampEvent_CraftAdd = 289,
    e_CampEvent_CraftCancel = 290,
    e_CampEvent_CraftToFront = 291,
    e_CampEvent_CraftAdded = 299,
    e_CampEvent_CraftCancelled = 300,
    e_CampEvent_CraftFinished = 301,
    e_CampEvent_SkillRequest = 311,
    e_CampEvent_SkillAnswer = 312,
    e_CampEvent_SkillList = 313,
    e_CampEvent_LevelUpRequest = 325,
    e_CampEvent_LevelUpAnswer = 326,
    e_CampEvent_Changed = 268,
    e_CampEvent_CampLevel = 331,
    e_CampEvent_AllSavedObjectsUpdated = 332,
    e_CampEvent_CampLevelGained = 333,
    e_CampEvent_LargeExplosion = 346,
    e_CampEvent_MediumExplosion = 347,
    e_CampEvent_DebrisExplosion = 348,
    e_CampEvent_FlameBurst = 349,
};

// 325: a level-up request with the values the requester saw; the answer goes to the requester (-1 none).
struct SLevelUpRequest
{
    static constexpr uint16_t kId = e_CampEvent_LevelUpRequest;
    static constexpr int32_t kBytes = 6;
    uint8_t nProgressionSeen = 0;
    uint8_t nLevelSeen = 0;
    int32_t nRequester = -1;
    void Read(LittleEndian::CReader& in) { Get(in, nProgressionSeen), Get(in, nLevelSeen), Get(in, nRequester); }
    void Write(std::vector<uint8_t>& out) const
    {
        Put(out, nProgressionSeen), Put(out, nLevelSeen), Put(out, nRequester);
    }
};

// 326 and 312: the owner's answer, 1 success or 0.
struct SRequestAnswer
{
    static constexpr uint16_t kId = e_CampEvent_LevelUpAnswer;
    static constexpr int32_t kBytes = 1;
    uint8_t nSuccess = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nSuccess); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nSuccess); }
};

// 311: a skill step request with the step and progress the requester saw.
struct SSkillRequest
{
    static constexpr uint16_t kId = e_CampEvent_SkillRequest;
    static constexpr int32_t kBytes = 8;
    uint8_t nProgressSeen = 0;
    uint8_t nStepSeen = 0;
    int16_t nSkill = -1;
    int32_t nRequester = -1;
    void Read(LittleEndian::CReader& in)
    {
        Get(in, nProgressSeen), Get(in, nStepSeen), Get(in, nSkill), Get(in, nRequester);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        Put(out, nProgressSeen), Put(out, nStepSeen), Put(out, nSkill), Put(out, nRequester);
    }
};

// One entry of event 313 (after its int32 count).
struct SSkillListEntry
{
    static constexpr int32_t kBytes = 4;
    int16_t nSkill = -1;
    uint8_t nStep = 0;
    uint8_t nProgress = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nSkill), Get(in, nStep), Get(in, nProgress); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nSkill), Put(out, nStep), Put(out, nProgress); }
};

// 289: an order to add; a start at or below 0 means now, a duration at or below 0 the recipe's.
struct SCraftAdd
{
    static constexpr uint16_t kId = e_CampEvent_CraftAdd;
    static constexpr int32_t kBytes = 16;
    double fStart = 0.0;
    float fDuration = 0.0f;
    int32_t nRecipeId = 0;
    void Read(LittleEndian::CReader& in) { Get(in, fStart), Get(in, fDuration), Get(in, nRecipeId); }
    void Write(std::vector<uint8_t>& out) const { Put(out, fStart), Put(out, fDuration), Put(out, nRecipeId); }
};

// 290 and 291: the order at a queue position, with the recipe id it should hold.
struct SCraftAtPosition
{
    static constexpr uint16_t kId = e_CampEvent_CraftCancel;
    static constexpr int32_t kBytes = 8;
    int32_t nPosition = -1;
    int32_t nRecipeId = 0;
    void Read(LittleEndian::CReader& in) { Get(in, nPosition), Get(in, nRecipeId); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nPosition), Put(out, nRecipeId); }
};

// 299, 300, 301: an order added (with its start and duration), cancelled or finished: the order's layout.
struct SCraftNews : SCraftAdd
{
    static constexpr uint16_t kId = e_CampEvent_CraftAdded;
};

// 331: the camp level.
struct SCampLevel
{
    static constexpr uint16_t kId = e_CampEvent_CampLevel;
    static constexpr int32_t kBytes = 1;
    uint8_t nLevel = 1;
    void Read(LittleEndian::CReader& in) { Get(in, nLevel); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nLevel); }
};

// 346, 347, 348: an explosion effect; the sound (-1 none) and the world position.
struct SCampExplosion
{
    static constexpr uint16_t kId = e_CampEvent_LargeExplosion;
    static constexpr int32_t kBytes = 16;
    int32_t nSound = -1;
    float afPosition[3] = {};
    void Read(LittleEndian::CReader& in) { Get(in, nSound), Get(in, afPosition); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nSound), Put(out, afPosition); }
};

// 349: a flame burst with its variant.
struct SCampFlameBurst
{
    static constexpr uint16_t kId = e_CampEvent_FlameBurst;
    static constexpr int32_t kBytes = 17;
    int32_t nSound = -1;
    uint8_t nVariant = 0;
    float afPosition[3] = {};
    void Read(LittleEndian::CReader& in) { Get(in, nSound), Get(in, nVariant), Get(in, afPosition); }
    void Write(std::vector<uint8_t>& out) const { Put(out, nSound), Put(out, nVariant), Put(out, afPosition); }
};

} // namespace CampRecords
