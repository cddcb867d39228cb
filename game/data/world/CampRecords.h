#pragma once
// The camp description, the camp-attack waves and the world objects of the world description: search
// objects (furniture and containers that players search), movable objects and destructibles.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/items/Attachments.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/database/MaskedValue.h"

namespace tinyxml2
{
class XMLElement;
}

struct SCampLevelStep
{
    CMaskedLevel level;
    CMaskedLevel maxLevel;
    uint32_t nEndWave = 0;
};

struct CampGlobalDesc
{
    float fNpcRespawnTime = 300.0f;
    std::vector<SCampLevelStep> steps;

    // The maximum level of the last step; 1 without steps.
    int32_t GetMaxLevel() const;
};
// "TimeNpcRespawnAfterDeath" (required) and the "LevelStep" children; false with a message without them.
bool ReadCampGlobalDesc(CampGlobalDesc& desc, const tinyxml2::XMLElement* pElement);

struct SWaveNpc
{
    uint32_t nNpcId = 0;
    int32_t nBuildingIndex = -1; // -1 any building
};

struct SAttackWave
{
    uint32_t nId = 0;
    float fStartDuration = 0.0f;
    float fDuration = 0.0f;
    std::vector<SWaveNpc> npcs;

    // The NPC of the first entry for that building, else of the first entry for any building; -1 when
    // neither exists.
    int32_t GetNpcForBuilding(int32_t nBuildingIndex) const;
};
// False, with nothing read, without "ID"; the database keeps the wave all the same.
bool ReadAttackWave(SAttackWave& wave, const tinyxml2::XMLElement* pElement);

constexpr size_t kWorldObjectIdCapacity = 64; // 63 characters kept
constexpr size_t kSearchMeshPathCapacity = 512; // 511 characters kept

struct SSearchMesh
{
    std::string sPath;
    std::string sAnimFile;
    uint16_t nAnimCount = 0;
};

struct SSearchObjectRecord
{
    std::vector<int32_t> textIds;
    std::vector<SSearchMesh> meshes;
    SAlarmAttachment alarm;
    SToolList tools;
    SBoneAttachmentList bones;
    SLightList lights;
    std::string sId;
    uint32_t nId = 0;
    int32_t nIndex = -1;
};
bool ReadSearchObject(SSearchObjectRecord& record, const tinyxml2::XMLElement* pElement);

struct SMoveObjectRecord
{
    std::string sId;
    uint32_t nId = 0;
    int32_t nIndex = -1;
    float fSpeed = 0.0f; // the data gives no default
    uint16_t nPlayerCount = 1;
    int32_t nLoopSound = -1;
    int32_t nAggroRadius = 0;
};
bool ReadMoveObject(SMoveObjectRecord& record, const tinyxml2::XMLElement* pElement);

struct SDestructibleSound
{
    int32_t nKind = 0; // 0 hit, 1 damage, 2 destroy, 3 explosion
    int32_t nSound = -1;
};

struct SDestructibleRecord
{
    static constexpr int kMaxSounds = 20;
    static constexpr int kMaxGroups = 5;

    std::vector<SMeshEntry> meshes;
    int32_t nIndex = -1;
    uint32_t nId = 0;
    uint32_t nLootListId = 0;
    float fBaseHealth = 10.0f;
    float fArmor = 0.0f;
    float fReducedDamage = 0.0f;
    std::string sId;
    SBoneAttachmentList bones; // left empty by the reader
    SEffectList effects;
    SDestructibleSound aSounds[kMaxSounds];
    uint16_t nSoundCount = 0;
    uint32_t anGroups[kMaxGroups] = {};
    uint16_t nGroupCount = 0;
    bool bAimLock = false;
    bool bExplosion = false;
    float fAimLockHeight = -1.0f;
    float fExplosionDamage = 0.0f;
    float fPlayerDamageRatio = 0.0f;
    float fRadiusDamageMax = 0.0f;
    float fRadiusDamage0 = 0.0f;
    float fStoppingPower = 0.0f;
    float fSoundGameplayRadius = 0.0f;
    float fPenetrationPower = 100.0f;
};
bool ReadDestructibleRecord(SDestructibleRecord& record, const tinyxml2::XMLElement* pElement);
