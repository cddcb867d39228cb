#pragma once
// The player info file "Info.xml" of a character folder: the look and rig of the player character (mesh,
// animations, mover files, bones, texture variants, starting stats) and its finishing moves. The player's
// constructor reads it (CPersonnage::LoadPlayerInfo) into this record and applies it. Every path of the
// record is the character folder, "/", then the file's attribute value. WritePlayerInfo writes the file
// back from a record (paths relative to the folder again). Main thread only.
#include <cstdint>

struct SPlayerInfoFinish
{
    int32_t m_nPlayerAnim = 0;
    int32_t m_nPlayerMoverAnim = 0;
    int32_t m_nNpcAnim = 0;
    int32_t m_nNpcMoverAnim = 0;
    float m_fMinDistance = -1.0f;
    float m_fMaxDistance = -1.0f;
    float m_fInterpStartDistance = -1.0f;
    float m_fInterpEndDistance = -1.0f;
    float m_fInterpTime = 0.5f;
    int32_t m_nNpcHitAnim = -2;
    float m_fNpcHitStart = -1.0f;
    float m_fNpcHitEnd = -1.0f;
    int32_t m_nNpcOrientation = 0; // 0 front, 1 back, 2 left, 3 right
    int32_t m_nWeapon = 0;         // 0 staff, 1 sword
    bool m_bOnHelmet = false;
    bool m_bOnArmour = false;
};

struct SPlayerInfo
{
    static constexpr int32_t kNameCapacity = 32;
    static constexpr int32_t kPathCapacity = 256;
    static constexpr int32_t kTextureNameCapacity = 64;
    static constexpr int32_t kBoneNameCapacity = 64;
    static constexpr int32_t kMaxTextureVariants = 4;
    static constexpr int32_t kMaxFinishes = 48;

    enum EBone : int32_t
    {
        e_Bone_Spine,
        e_Bone_RightShoulder,
        e_Bone_LeftLeg,
        e_Bone_RightLeg,
        e_Bone_LeftHandProps,
        e_Bone_RightHandProps,
        e_Bone_Count,
    };
    enum EStat : int32_t
    {
        e_Stat_Health,
        e_Stat_Rush,
        e_Stat_Aim,
        e_Stat_Strength,
        e_Stat_Count,
    };
    enum EFinishFile : int32_t
    {
        e_Finish_PlayerAnims,
        e_Finish_PlayerMoverAnims,
        e_Finish_NpcAnimsA,
        e_Finish_NpcAnimsB,
        e_Finish_NpcAnimsC,
        e_Finish_NpcMoverAnims,
        e_Finish_FileCount,
    };

    char m_sName[kNameCapacity] = {};
    char m_sMesh[kPathCapacity] = {};
    char m_sAnim[kPathCapacity] = {};
    char m_sMoverMesh[kPathCapacity] = {};
    char m_sMoverAnim[kPathCapacity] = {};
    char m_asTextureSource[kMaxTextureVariants][kTextureNameCapacity] = {};
    char m_asTextureFile[kMaxTextureVariants][kPathCapacity] = {};
    int32_t m_nTextureCount = 0;
    char m_asBones[e_Bone_Count][kBoneNameCapacity] = {};
    uint8_t m_anStats[e_Stat_Count] = {};
    char m_asFinishFiles[e_Finish_FileCount][kPathCapacity] = {};
    SPlayerInfoFinish m_aFinishes[kMaxFinishes];
    int32_t m_nFinishCount = 0;
};

// The orientation and weapon names of a finishing move; null outside their lists.
const char* PlayerInfoOrientationName(int32_t nOrientation);
const char* PlayerInfoWeaponName(int32_t nWeapon);

// Writes the record to the path (enciphered like every data file); the record's paths that start with the
// character folder and "/" are written relative to it. With bFinishMoves the "finish_moves_infos" element
// and the record's finishing moves are written. False, with a log line, when the file cannot be written.
bool WritePlayerInfo(const SPlayerInfo& info, const char* pFolder, const char* pPath, bool bFinishMoves);
