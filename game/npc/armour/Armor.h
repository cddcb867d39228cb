#pragma once
// CGameComponent_Armor ("Armor", kind 41, both halves; an NPC may wear several): a piece of armour worn by
// an NPC, a skinned mesh of its own that follows the NPC's skeleton and stands in the world with it (out of
// the world's own queries), with its own life. A hit that strikes the armour mesh (a segment test against
// the armour alone, from a pose of this frame) and penetrates less than the minimum does nothing; up to the
// maximum the armour takes the damage; beyond it the damage goes through to the NPC as well. The armour
// breaks apart piece by piece ("SK_n" bones, CBreakablePieces) as its life falls. A kill while it holds puts
// its loot ("Armor_loot" by life range) into the corpse; a broken armour drops its [0, 0] loot as a world
// item once the loot bone's piece has faded halfway (at once without such a piece). While it holds it may forbid running ("allowRun") and
// finishing ("allowFinish"). The 2-byte block replicates the life in 127ths, the taken bit, the loot-pending
// bit and the last hit's heading. Main thread.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CBreakablePieces;
class CMorvaInstance;

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

struct HitInfo;

struct SArmorLootEntry
{
    int8_t nLifeMin = -1;    // percent of the armour's maximum life
    int8_t nLifeMax = -1;
    int16_t nObject = -1;    // object index in the game database
    uint8_t nMinCount = 0;
    uint8_t nMaxCount = 0;
    // The count of a roll: the minimum when both are equal, a draw in [min, max] when lower, else 0.
    int32_t RollCount() const;
};

struct SArmorDesc
{
    std::string sMesh;              // "file"
    std::string sLootBone;          // "BonePhysicNameAt0Life" of the last "Armor_loot" that has one
    float fLife = 1.0f;             // "life"
    float fPenetrationMin = 1.0f;   // "penetrationMin": less does nothing
    float fPenetrationMax = 10.0f;  // "penetrationMax": more goes through to the NPC as well
    float fStoppingPowerOffset = 0.0f;
    uint8_t bAllowRun = 1;
    uint8_t bAllowFinish = 1;
    int32_t nBreakSoundFirst = -1;
    int32_t nBreakSoundLast = -1;
    std::vector<SArmorLootEntry> loot;
    static SArmorDesc FromParams(const SNpcParams& params);
    // The first entry whose life range holds the percentage; null when none.
    const SArmorLootEntry* LootEntryFor(float fPercentage) const;
};

class CGameComponent_Armor : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint8_t kLifeMask = 0x7F;
    static constexpr uint8_t kTakenBit = 0x80;
    static constexpr uint8_t kLootPendingBit = 0x01;
    static constexpr int32_t kMessageArmorLife = 40;   // draw: float out, the shown life
    static constexpr uint8_t kHitKindFinishingBlow = 43;
    class CGameplayClass;
    class CDrawClass;

    explicit CGameComponent_Armor(SNpcParams params);
    ~CGameComponent_Armor() override;
    const SArmorDesc& GetDesc() const { return m_Desc; }
    float GetLife() const;
    float GetMaximum() const;
    const uint8_t* GetBlock() const;
    float GetShownLife() const;
    bool IsShownTaken() const;
    // The armour's breakable pieces ("SK_n" bones with a physics body) and how many of them broke off.
    int32_t GetPieceCount() const;
    int32_t GetBrokenPieceCount() const;

    // The armour's share of a hit that struck it: below the minimum penetration nothing happens; otherwise
    // the armour loses the damage (down to 0), and the damage stays for the NPC only above the maximum.
    static void AbsorbDamage(const SArmorDesc& desc, float& fCurrent, HitInfo& hit);
    // Byte 0's life bits: trunc(current / maximum x 127), never 0 while the armour holds.
    static uint8_t LifeBits(float fCurrent, float fMaximum);
    // Byte 1's heading bits: trunc(heading / 6.29 x 100) of the horizontal push, shifted to bits 1-7.
    static uint8_t HeadingBits(const float* pImpulse3);
    // The loot bone's node in the armour's skeleton, -1 when it lacks it (logged once per NPC type).
    static int32_t FindLootBone(int32_t nHierarchy, const std::string& sBone, int32_t nNpcType);
    // The NPC types whose missing loot bone was already logged (main thread).
    static std::set<int32_t>& MissingLootBoneTypesLogged();
    // Where the broken armour's ground loot lands, written to pAt3; false while it must wait. With a piece
    // carrying the loot bone it waits until that piece has faded halfway, then lands at the bone in the
    // armour's pose; with no piece on the bone it lands there at once; with no such bone in the skeleton
    // (nLootBone -1) it lands at once where the armour stands, rather than never.
    static bool BrokenLootPlace(const CMorvaInstance& armour, int32_t nLootBone, const CBreakablePieces& pieces,
                                float* pAt3);

private:
    SArmorDesc m_Desc;
};
