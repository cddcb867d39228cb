#pragma once
// Explosions of explosive ammunition, grenades, mines and baits: TriggerBlast shows the explosion on every
// peer through the camp entity, damages the characters around the blast point and the entity-grid entities
// in its line of fire (as queued hits to their owners), and stirs up the NPCs it reaches. It runs only on
// the peer that decided the explosion. Main thread only.
#include <cstdint>

class CGameEntity;

// The parameters of one explosion (defaults as Init sets them).
struct SBlastParams
{
    float fRadius = 0.0f;           // horizontal reach for characters; the probe length for grid entities
    float fSecondRadius = 0.0f;     // a second horizontal reach for characters (either reaches)
    float fDamage = 0.0f;           // base damage
    float fPlayerFactor = 1.0f;     // extra factor for damage to player characters
    float fStoppingPower = 0.0f;    // copied into every hit
    float fPenetration = 0.0f;      // copied into every hit
    float fNoiseRadius = 0.0f;      // NPCs reached within it are stirred up
    float fNoise = 0.0f;            // aggro amount sent to those NPCs
    float fDamageMultiplier = 1.0f; // multiplies the damage
    int32_t nAttacker = 0;          // network id of the entity credited with the explosion
    int32_t nCampEvent = -1;        // camp-wide effect event to send, -1 none
    int32_t nSoundId = -1;          // sound of the effect event, -1 none
    float afPosition[3] = {0.0f, 0.0f, 0.0f}; // blast point
    int32_t nHitKind = 9;           // hit kind of every hit (its low byte)

    static void Init(SBlastParams* pParams) { *pParams = SBlastParams{}; }
};

constexpr float kBlastMaxHeightDifference = 200.0f; // characters farther above or below are not reached
constexpr float kBlastGridReach = 5.0f;              // grid entities within this many radii are probed
constexpr int32_t kBlastGridCandidates = 256;        // grid entities gathered around the blast point
constexpr float kBlastDeveloperDamageFactor = 15.0f; // with the developer damage setting on
constexpr uint16_t kBlastAggroEvent = 273;

// Applies the explosion. Nothing happens when the damage or the radius is 0, a value is not finite, or the
// attacker is not a known entity on this peer (not even the camp-wide effect).
void TriggerBlast(const SBlastParams& params);

// Whether the blast reaches the entity along the segment: the nearest thing the segment meets must be an
// instance, and that instance must be the entity's own (draw message 135); other instances in between are
// looked through, world geometry stops the blast.
bool IsBlastLineClear(const float* pFrom3, const float* pTo3, CGameEntity* pEntity);
