#pragma once
// CGameComponent_Door (kind 26, on the pooled door entities of type 2003): a level's door. It opens away
// from whoever uses it and closes again, shakes when hit while closed, carries up to three padlocks (a
// use unlocks one; the door opens when the last one goes), is destroyed when its life runs out, and shows
// one mesh per health step. The gameplay half runs on the owner; every peer follows the 121-byte block.
// Main thread only.
#include <cstdint>
#include <vector>

class CGameEntity;
namespace MorvaEngine
{
class CPhysicsMeshData;
}

#include "engine/foundation/io/LittleEndianReader.h"
#include "game/entities/entity/GameComponent.h"

// The door's state. On the wire (each half's 121-byte network block), little-endian without padding, in the
// order of the fields: flags u16, indestructible u8, mesh types 10 x i16, tool count i16, tools 10 x
// {object i32, key u8}, grid key i32, state i16, opener i32, parameter f32, position 3 x f32, rotation
// 4 x f32, timer f32.
struct SDoorState
{
    static constexpr int32_t kBytes = 121;
    static constexpr uint16_t kLockedBit = 0x0001;
    static constexpr uint16_t kForcedBit = 0x0004;
    static constexpr int32_t kMaxMeshes = 10;
    static constexpr int32_t kMaxTools = 10;
    struct STool
    {
        int32_t nObject = -1;
        uint8_t bKey = 0;
    };
    uint16_t nFlags = 0;
    uint8_t bIndestructible = 0;
    int16_t anMeshTypes[kMaxMeshes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int16_t nToolCount = 0;
    STool aTools[kMaxTools];
    int32_t nGridKey = -1;
    int16_t nState = 2;
    int32_t nOpener = -1;
    float fParameter = 1.0f;
    float afPosition[3] = {0.0f, -100000.0f, 0.0f};
    float afRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float fTimer = 0.0f;

    bool IsLocked() const { return (nFlags & kLockedBit) != 0; }
    // The lock count: a signed 3-bit value in bits 3-5.
    int32_t GetLockCount() const;
    void SetLockCount(int32_t nCount);
    void SetLastVariant(int32_t nVariant) { nFlags = uint16_t((nFlags & ~0x01C0) | ((nVariant & 7) << 6)); }

    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
};

class CNavMeshManager;

class CGameComponent_Door : public CGameComponent
{
public:
    static constexpr int32_t kPoolCount = 75;
    static constexpr float kMaximumLife = 3.0f;
    // The padlocks a door honours: the lock count is a signed 3-bit field.
    static constexpr int32_t kMaxLocks = 3;
    enum EState : int16_t
    {
        e_Open = 1,
        e_Closed = 2,
        e_Opening = 3,
        e_Closing = 4,
        e_Shaken = 5,
        e_Destroyed = 6,
    };
    enum ELockConfig : int32_t
    {
        e_ConfigManual = 0,
        e_ConfigRandom = 1,
        e_ConfigXml = 2,
    };
    // How the door's XML sets its starting health step: the "step" given, or a random one.
    enum EHealthMode : int32_t
    {
        e_HealthStep = 0,
        e_HealthRandom = 1,
    };
    static constexpr uint16_t kEventHit = 1;
    static constexpr uint16_t kEventUse = 264;
    static constexpr uint16_t kEventLock = 265;
    static constexpr uint16_t kEventUnlock = 266;
    static constexpr int32_t kMessagePosition = 16;
    static constexpr int32_t kMessageRotation = 17; // 3x3 float matrix, rows
    static constexpr int32_t kMessageBeforeDamage = 19;
    static constexpr int32_t kMessageKilled = 23;
    static constexpr int32_t kMessageSetState = 85;
    static constexpr int32_t kMessageLock = 86;
    static constexpr int32_t kMessageUnlock = 87;
    static constexpr int32_t kMessageIndestructible = 88;
    static constexpr int32_t kMessageParameter = 89;
    static constexpr int32_t kMessageLockConfig = 96;
    static constexpr int32_t kMessageSetLockConfig = 97;
    static constexpr int32_t kMessageLockCount = 116;
    // The level editor's options panel: four floats, its corners (x0, y0, x1, y1) in screen fractions. 133
    // draws it, 134 takes a click in it at the mouse cursor.
    static constexpr int32_t kMessageDebugPanel = 133;
    static constexpr int32_t kMessageDebugClick = 134;
    static constexpr int32_t kDrawMessageInstance = 135;
    static constexpr int32_t kDrawMessageOpen = 137;
    static constexpr int32_t kDrawMessageParameter = 142;
    static constexpr int32_t kDrawMessageLockBones = 143; // SInteractionPoints: the lock bones, position first
    static constexpr int32_t kDrawMessageState = 176;
    // Seconds of the timed states while the door's animations are not loaded (a door without meshes still
    // finishes its swing).
    static constexpr float kDefaultSwingSeconds = 1.0f;
    static constexpr float kDefaultShakeSeconds = 0.5f;

    class CGameplayClass;
    class CDrawClass;
    CGameComponent_Door();
    const SDoorState& GetState() const;
    const SDoorState& GetDrawState() const;
    int32_t GetLockConfig() const;
    int32_t GetMeshCount() const;
    int32_t GetHealthMode() const;
    int32_t GetStep() const;
    // A click of the options panel (corners x0, y0, x1, y1) at (mx, my), in screen fractions: the lock
    // configuration, the manual door's open and locked settings, the health mode and the step.
    void DebugClickAt(const float* pCorners4, float mx, float my);
    // The presentation: the step slot shown (-1 while no mesh is loaded), the loaded meshes, the last swing
    // animation asked for and whether it runs backwards, the obstacle references (0 none), the displayed state.
    int32_t GetShownSlot() const;
    int32_t GetLoadedMeshCount() const;
    int32_t GetLastAnimation(bool* pBackwards) const;
    uint32_t GetClosedObstacle() const;
    uint32_t GetOpenObstacle() const;
    int32_t GetLockBoneCount() const;
    // The physics bodies of a step mesh (null when it has none or was never loaded).
    MorvaEngine::CPhysicsMeshData* GetStepBodies(int32_t nSlot) const;
    // Where the doors' obstacles go: the level's navigation when null (the default).
    static void SetNavigation(CNavMeshManager* pNavigation);
    // The developer's health text over every door ("Health: life/maximum", red once destroyed); drawn
    // while debug drawing is on, when this switch or the configuration's debug display switch (debug key 6)
    // is on.
    static void SetHealthTextShown(bool bShown);

    // The step mesh shown for that life of that maximum with n meshes loaded.
    static int32_t StepSlot(float fLife, float fMaximum, int32_t nMeshes);
    // The opening animation (2 or 1) that swings the door away from the opener: 2 when the door's local z
    // axis points from the opener towards the door, else 1.
    static int32_t OpeningAnimation(const float* pDoor3, const float* pAxisZ3, const float* pOpener3);
};

// The maker of the session's doors (type 2003: a CGameEntity_Item with the door and its life).
void InstallDoorsInSession();
