#pragma once
// CGameComponent_BuildingTrap (kind 31): the working part of a camp defence (entity type 2011), the last
// component of the building after its building and life components. The trap's model carries a detection
// box ("box_detect_" node) and up to ten hit spheres ("sphere_hit_" nodes) on its bones. A loop trap
// (kind 2) starts when an NPC enters the box, works while anyone is inside and stops when the box is
// empty; a single trap (kind 1) fires one stroke, then waits its time between activations. Decisions
// (detection, hits, wear) are taken on the peer that simulates the building and announced to every peer
// with events 338 (loop start), 339 (loop stop) and 340 (stroke); every peer's halves change state and
// play the animations (0 rest, 1 start or stroke, 2 working loop, 3 stop) on row 0. Nothing replicates
// through the state packet. Players never set a trap off but are hit like anyone else; a character is hit
// once per contact. Main thread only; fixed storage.
#include "engine/foundation/memory/IdContainers.h"
#include "game/entities/entity/GameComponent.h"

#include <cstdint>

class CCharacterMessage;
class CMorvaInstance;
struct SBuildingRecord;
struct STrapLevel;

enum EBuildingTrapEvent : uint16_t
{
    e_TrapEventLoopStart = 338,
    e_TrapEventLoopStop = 339,
    e_TrapEventStroke = 340,
};

enum EBuildingTrapMessage : int32_t
{
    e_MsgTrapReadAgain = 94,        // gameplay: the building changed, its level and model are read again
    e_MsgTrapEngineInstance = 135,  // presentation: STrapInstanceQuery, answered by the building component
};

// Presentation message 135: the building's engine instance, out.
struct STrapInstanceQuery
{
    CMorvaInstance* pInstance = nullptr;
    int32_t nValue = 1;
    int32_t nReserved = 0;
};
static_assert(sizeof(STrapInstanceQuery) == 16);

class CGameComponent_BuildingTrap : public CGameComponent
{
public:
    static constexpr int32_t kMaxSpheres = 10;
    static constexpr float kHitReach = 800.0f;        // characters farther from the box centre are not tested
    static constexpr float kDetectLift = 15.0f;       // a character's position is raised this much
    static constexpr float kNoiseValue = 100.0f;
    static constexpr float kCapsuleRadiusFactor = 0.65f;
    static constexpr float kCapsuleExtraHeight = 30.0f;

    enum EState : int32_t
    {
        e_StateWaiting = 0,      // the building record is not known yet
        e_StateLoopArmed = 1,
        e_StateLoopStarting = 2,
        e_StateLoopWorking = 3,
        e_StateLoopStopping = 4,
        e_StateSingleArmed = 5,
        e_StateSingleStriking = 6,
    };

    struct SHitSphere
    {
        float aLocalCentre[3] = {0, 0, 0};   // in its bone's space
        float fRadius = 0.0f;
        int32_t nBone = -1;                  // -1: the local centre is in world space
        float aCentre[3] = {0, 0, 0};        // world space, this frame
        float aPreviousCentre[3] = {0, 0, 0};
    };

    class CGameplayClass;
    class CDrawClass;

    CGameComponent_BuildingTrap();
    CGameplayClass* Gameplay() const;
    CDrawClass* Draw() const;

    // Installs the maker of the session's pooled defences (type 2011: a CGameEntity_Building with its
    // building and life components, then this component) from here on; Uninstall takes it away again.
    static void InstallInSession();
    static void UninstallFromSession();
};

class CGameComponent_BuildingTrap::CGameplayClass : public CGC_GameplayInterface
{
public:
    void Reset() override;
    void Update() override;
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

    // The detection box (affine: the X, Y and Z axis rows, each scaled to the box's half size, then the
    // centre) and the hit spheres, as the model's nodes give them; the nodes are then not read again until
    // message 94. More than kMaxSpheres spheres: the first ones are kept (reported).
    void SetShape(const float* pBox12, const SHitSphere* pSpheres, int32_t nSpheres);

    int32_t GetState() const { return m_nState; }
    float GetDeadline() const { return m_fDeadline; }
    const SIdList6& GetHitSet() const { return m_HitSet; }
    bool IsHitWindowOpen() const { return m_bHitWindow != 0; }
    int32_t GetSphereCount() const { return m_nSpheres; }
    const SHitSphere& GetSphere(int32_t n) const { return m_aSpheres[n]; }
    const STrapLevel* GetTrapLevel() const { return m_pTrapLevel; }
    const float* GetBox() const { return m_aBox; }

    bool IsAnyoneInBox();
    void EmitNoise();
    void HitTest();

private:
    void ReadBuildingInfo();
    CMorvaInstance* AskEngineInstance();
    void FindEngineInstance();
    void ReadTrapNodes();
    void UpdateHitSpheres();
    void UpdateStateMachine();
    bool IsAlive();
    bool IsInBox(const float* pPosition) const;
    // The next character from *pIndex on of the living list that sets traps off (neither a player nor a
    // non-combatant) and stands in the box; null when none is left.
    CCharacterMessage* NextInBox(int32_t* pIndex) const;
    void Announce(uint16_t nEvent);
    void SetState(int32_t nState, float fDeadline);

    int32_t m_nState = e_StateWaiting;
    float m_fDeadline = 0.0f;               // engine clock, seconds
    CMorvaInstance* m_pInstance = nullptr;  // the building's, not owned
    uint8_t m_bInfoNeeded = 1;
    const SBuildingRecord* m_pRecord = nullptr;
    const STrapLevel* m_pTrapLevel = nullptr;
    uint8_t m_bNodesNeeded = 1;
    float m_aBox[12] = {};                  // unit cube -> world
    float m_aInverseBox[12] = {};           // world -> unit cube
    SHitSphere m_aSpheres[kMaxSpheres];
    int32_t m_nSpheres = 0;
    SIdList6 m_HitSet;
    uint8_t m_bHitWindow = 0;
    float m_fStrokeImpulse = 1.0f;
};

class CGameComponent_BuildingTrap::CDrawClass : public CGC_DrawInterface
{
public:
    void Reset() override { m_pInstance = nullptr; }
    void Update() override;
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
    CMorvaInstance* GetInstance() const { return m_pInstance; }

private:
    CMorvaInstance* m_pInstance = nullptr; // the building's, not owned
};
