#pragma once
// Rain splashes on characters: while it rains, drops burst on the heads and shoulders of the characters
// that take them. Each such character owns an SCharacterRainSplash; the player character fills it at
// creation with seven attachment points of its mesh, two splashes each. Every frame the effect update
// schedules one "CFX_Rain_SplashCharacter" job per listed character on the job workers; each job ages,
// respawns, moves and draws that character's splashes, which are private sprite descriptions of the record,
// not pool particles. The main thread waits for the jobs before the frame's render hand-off.
//
// Threads: AddRow, Init, Free and the scheduling run on the main thread. A job touches only its own record
// and reads the frame's values the scheduling copied (rain level, night factor, effect delta time, each
// row's attachment point); its draws go into the frame's draw list, which takes concurrent submissions
// under its lock.
#include <cstdint>

#include "game/fx/pools/FxParticles.h"

class CInstance_Game;

// A splash: a sprite description with its velocity.
struct SRainSplashSprite
{
    CFxParticleDesc m_Desc;
    float m_vVelocity[3];
};

struct SRainSplashRow
{
    const char* m_pName;     // the attachment point's name (a literal of the owner)
    int32_t m_nHelper;       // attachment point of the mesh, -1 unknown (the identity's origin); looked up
                             // again each frame while unknown, as the mesh may come after the record
    float m_fHeightOffset;   // world units above the point
    int32_t m_nCount;        // splashes of the row
};

// What the scheduling hands each job for the frame (copied on the main thread).
struct SRainSplashFrame
{
    float m_fRainLevel = 0.0f;   // the weather's rain level, 0-1
    float m_fNight = 0.0f;       // night factor inside, width 1
    float m_fDt = 0.0f;          // effect delta time, seconds
};

struct SCharacterRainSplash
{
    static constexpr int32_t kMaxRows = 10;
    static constexpr float kMinRain = 0.15f;      // no splash below this rain level
    static constexpr float kShowTime = 0.4f;      // seconds a splash shows after each respawn
    static constexpr float kGravity = 500.0f;     // units/s²
    static constexpr int32_t kFirstTexture = 65562; // three splash textures from here

    SRainSplashRow* m_pRows;                      // kMaxRows, allocated by the first AddRow
    SRainSplashSprite* m_apSplashes[kMaxRows];    // per row, m_nCount each
    int32_t m_nRows;
    CInstance_Game* m_pInstance;                  // the character's mesh instance, set by the owner
    // Per frame (written by the scheduling): the frame values and each row's attachment point.
    SRainSplashFrame m_Frame;
    float m_aRowPoints[kMaxRows][3];

    // No rows, every pointer null.
    static void Init(SCharacterRainSplash* pRecord);
    // Frees the row table and the description arrays.
    static void Free(SCharacterRainSplash* pRecord);
    // A row of count splashes at the named attachment point (unknown: index -1), height offset above it;
    // false (nothing added) past ten rows or for a count that is not positive.
    static bool AddRow(SCharacterRainSplash* pRecord, const char* pPointName, float fHeightOffset, int32_t nCount);
    static void InitRow(SCharacterRainSplash* pRecord, int32_t nRow);
    static void Respawn(SCharacterRainSplash* pRecord, SRainSplashSprite* pSplash, int32_t nRow);
    // The job's body: ages, respawns, moves and draws the record's splashes with its frame values.
    static void Update(SCharacterRainSplash* pRecord);
    // Main thread: the frame's values and each row's attachment point copied into the record.
    static void PrepareFrame(SCharacterRainSplash* pRecord, const SRainSplashFrame& frame);
    // Seconds between two bursts of a splash at the rain level (0.9 at 0.15 down to 0.4 at 1).
    static float RespawnPeriod(float fRainLevel);
};

// The player character's rows: head, shoulders, arms and forearms, 15 above the point, two splashes each.
void AddPlayerRainSplashRows(SCharacterRainSplash* pRecord);

// From the effect update, every frame while the level has rain splashes on characters (the rain system's
// switch): one "CFX_Rain_SplashCharacter" job per listed character that owns a record. Returns the number of
// jobs queued.
int32_t ScheduleRainSplashJobs();
// The rain system's character-splash switch (set when the rain is made, cleared at the level close).
void SetCharacterRainSplashes(bool bOn);
bool HasCharacterRainSplashes();
