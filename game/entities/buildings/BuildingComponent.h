#pragma once
// CGameComponent_Building (kind 29): the heart of every camp building and defence. It knows which building
// definition the entity stands for, holds the building's level and the maximum life that level gives, runs
// upgrade and repair requests (paid from the building's own inventory, only when every consumed object is
// there), alerts the players when a workshop is damaged or destroyed, and refunds half of a defence's cost
// as world items when it is destroyed or torn down. The life itself lives in the life component, reached
// through its messages.
//
// Both halves hold a 40-byte SBuildingState: the gameplay copy is the master on the owning peer; the draw
// copy is written by the entity's replication and, on the owner, by a local echo of each change. Main
// thread only.
#include "game/entities/entity/InteractionMessages.h"
#include "engine/scene/world/SceneVector.h"
#include "game/entities/buildings/BuildingPresentation.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"

#include <cstdint>
#include <vector>

struct HitInfo;
struct SBuildingRecord;
struct SUpgradeLevel;
class CGameComponent_Inventory;

// The maximum life the pools give a building's life component (the building sets its own later).
constexpr float kBuildingMaximumLife = 3.0f;

// The building info its components answer to message 171 and take in message 91: 48 bytes.
struct SBuildingInfo
{
    float aPosition[3] = {};
    float fRotation = 0.0f;
    int16_t nLevel = 0;
    uint16_t nMaxLife = 0;        // answers only
    int32_t nBuildingId = 0;      // HashStringId of the building record's "ID"
    int32_t nRequiredQuestId = 0; // the record's "RequieredQuestOver" id
    int64_t nValue = 0;           // the draw half's answer: the next alert time (a double's bits)
    uint8_t bFlag = 1;            // the draw half's answer: it has run its first update
};
static_assert(sizeof(SBuildingInfo) == 48);

enum EBuildingMessage : int32_t
{
    e_MsgBuildingLife = 24,       // {float life (1.0 asked), byte}
    e_MsgBuildingMaxLife = 25,    // {float maximum life (1.0 asked), byte}
    e_MsgBuildingSetLife = 27,    // {float life, byte 0}
    e_MsgBuildingDefinition = 81, // int32 out: the definition index
    e_MsgBuildingSetInfo = 91,    // SBuildingInfo
    e_MsgBuildingLoadStart = 92,  // save on change off
    e_MsgBuildingLoadEnd = 93,    // save on change on
    e_MsgBuildingUpgradeTo = 94,  // {int32 level, uint8 answer}
    e_MsgBuildingRepairStep = 95, // {uint8 answer}
    e_MsgBuildingSetId = 98,      // building id int32
    e_MsgBuildingInfo = 171,      // SBuildingInfo, gameplay and presentation
};

enum EBuildingEvent : uint16_t
{
    e_BuildingEventSound = 3,           // {float 1.0, int32 sound id}
    e_BuildingEventAlert = 256,         // SBuildingAlert, to each player's owner
    e_BuildingEventCampSave = 268,      // none
    e_BuildingEventHeal = 269,          // float heal amount (SLifeHealEvent)
    e_BuildingEventUpgrade = 285,       // none, to the owner
    e_BuildingEventRepair = 286,        // int32 level, to the owner
    e_BuildingEventTearDown = 287,      // none, to the owner
    e_BuildingEventItemsRemoved = 298,  // SInventoryEvent
    e_BuildingEventMultiChestTry = 336, // the multi-chest craft request, to the owner
};

// The 40-byte replicated state block, little-endian.
struct SBuildingState
{
    static constexpr uint16_t kLevelBits = 0x7F;
    static constexpr uint8_t kValidFlag = 0x01;

    float afPosition[3] = {0.0f, -10000.0f, 0.0f};
    float fAngle = 0.0f;
    uint16_t nLevelWord = 1; // bits 0-6 the level; bits 7-15 carried unchanged
    uint8_t nFlags = 0;
    uint8_t nUnused = 0;
    uint16_t nMaxLife = 0;
    uint16_t nUnused2 = 0;
    int32_t nBuildingId = 0;
    int32_t nRequiredQuest = -1;
    double fNextAlertTime = 0.0;

    int32_t GetLevel() const { return nLevelWord & kLevelBits; }
    void SetLevel(int32_t nLevel) { nLevelWord = uint16_t((nLevelWord & ~kLevelBits) | (nLevel & kLevelBits)); }
    bool IsValid() const { return (nFlags & kValidFlag) != 0; }
    // The reset values; bits 7-15 of the level word stay.
    void Reset();
    // The fields in the order above, little-endian.
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;

    static constexpr int32_t kBytes = 40;
};
static_assert(sizeof(SBuildingState) == SBuildingState::kBytes);

// 256: the alert a damaged or destroyed workshop sends each player (state first on the wire).
struct SBuildingAlert
{
    static constexpr uint16_t kId = e_BuildingEventAlert;
    static constexpr int32_t kBytes = 5;
    static constexpr const char* kName = "Building alert";
    enum EState : uint8_t
    {
        e_Damaged = 0,
        e_LowLife = 1,
        e_Destroyed = 2,
    };
    uint8_t nState = e_Damaged;
    int32_t nDefinition = -1; // -1: the alert is paced and names nothing
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nState), NetworkRecord::Get(in, nDefinition); }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nState), NetworkRecord::Put(out, nDefinition);
    }
};

// 286: a repair asked of the owner, 4 bytes: int32 level.
struct SBuildingRepairEvent
{
    static constexpr uint16_t kId = e_BuildingEventRepair;
    static constexpr int32_t kBytes = 4;
    static constexpr const char* kName = "Building repair";
    int32_t nLevel = 0;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nLevel); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nLevel); }
};

// One (object, count) pair of a refund.
struct SBuildingRefund
{
    int32_t nObjectIndex = -1;
    int32_t nCount = 0;
};

// What the building asks of the layers above: the world items that carry a refund (the camp's world
// items answer it).
class IBuildingServices
{
public:
    virtual ~IBuildingServices() = default;
    // A world item of that object (a definition index) and count, at a free place within fRadius of the
    // centre; false when none could be placed (no free world item).
    virtual bool PlaceRefund(int32_t nObjectIndex, int32_t nCount, const SVec3& vCentre, float fRadius) = 0;
};
// Installs the services (not owned); null: none, and a refund is not placed (logged).
void SetBuildingServices(IBuildingServices* pServices);
IBuildingServices& GetBuildingServices();

// Who takes a chest's craft requests (event 336) on its owner: the camp's multi-chest manager installs
// itself; without one the request is dropped (logged).
using FBuildingMultiChestReceiver = void (*)(const void* pData, int32_t nLength);
void SetBuildingMultiChestReceiver(FBuildingMultiChestReceiver pfnReceiver);

class CGameComponent_Building : public CGameComponent
{
public:
    static constexpr float kRequestTimeOut = 10.0f;       // seconds an upgrade or repair request waits
    static constexpr double kAlertInterval = 10.0;        // seconds between alerts naming the building
    static constexpr float kLowLifeFraction = 0.3f;       // at or below: the low-life alert
    static constexpr int32_t kMaxRepairRequests = 8;
    static constexpr int32_t kMaxRefundPairs = 100;
    static constexpr float kRefundShare = 0.5f;
    static constexpr float kRefundRadius = 300.0f;

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        static constexpr int32_t kMessageHighlightDraw = 140; // after the draw update: refresh a highlight
        static constexpr int32_t kMessageSlotInstance = 135;  // {instance out, int32 slot}: a slot's instance
        static constexpr int32_t kMessageUse = e_InteractionMsg_Use; // SUseRequest: a player pressed use here
        static constexpr int32_t kMessageHighlight = 173;     // a player aims at the building this frame

        CDrawClass();
        void Reset() override;
        // Leaves the entity grid.
        void Deactivate() override;
        // Keeps the entity in the entity grid cell of its position, where NPCs look for buildings, and
        // presents the building.
        void Update() override;
        int32_t GetGridKey() const { return m_nGridKey; }
        // Rejects a state naming another building than the one this half holds (both valid).
        int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float fTimeStamp) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        const SBuildingState& GetState() const { return m_State; }
        void SetState(const SBuildingState& state) { m_State = state; }
        const CBuildingPresentation& GetPresentation() const { return m_Presentation; }

    private:
        void LeaveGrid();
        void UpdateGridCell();
        SBuildingState m_State;
        CBuildingPresentation m_Presentation;
        uint8_t m_bStateApplied = 0;
        int32_t m_nGridKey = -1; // the entity grid cell holding the entity, -1 none
        uint8_t m_bPresented = 0;
        uint8_t m_bErrorShown = 0;
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        explicit CGameplayClass(CDrawClass* pDraw);
        void Reset() override;
        void Deactivate() override;
        void Update() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void OnNetworkDataReceived() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

        // The definition of that building id (index -1 when the data has none).
        void SetDefinition(int32_t nBuildingId);
        // The level and the maximum life it gives; the life component's maximum and life when the level
        // lies in an upgrade range. Nothing without a definition.
        void SetLevel(int32_t nLevel);
        // One repair step paid by the caller: a heal of the level's repair objects' durability. False at
        // full life or without a range holding the level.
        bool RepairOneStep();
        // The refund pairs of half the building's consumed cost (its recipe and its upgrades up to its
        // level), at most 100; the number written.
        int32_t GatherRefund(SBuildingRefund* pOut, int32_t nMax) const;
        // The refund as world items near the building; the number of piles placed.
        int32_t SpawnResources();
        void RequestCampSave();

        const SBuildingState& GetState() const { return m_State; }
        int32_t GetDefinitionIndex() const { return m_nDefinition; }
        int32_t GetLevel() const { return m_State.GetLevel(); }
        int32_t GetRepairQueueLength() const { return m_nRepairs; }
        bool IsUpgradeRequested() const { return m_bUpgradeRequested != 0; }
        bool GetSaveOnChange() const { return m_bSaveOnChange != 0; }

    private:
        struct SRepairRequest
        {
            uint16_t nLevel = 0;
            double fTime = 0.0;
        };
        const SBuildingRecord* Definition() const;
        // The first upgrade range holding the level, null when none.
        const SUpgradeLevel* RangeHolding(int32_t nLevel) const;
        CGameComponent_Inventory* Inventory() const;
        // Whether every consumed cost (object index, count) has a stack with enough in the inventory; the
        // stacks' handles in pHandles (one per cost, -1 for a cost not consumed).
        template <class TCost>
        bool FindPayment(const std::vector<TCost>& costs, CGameComponent_Inventory& inventory,
                         std::vector<int32_t>& handles) const;
        template <class TCost>
        void Pay(const std::vector<TCost>& costs, const std::vector<int32_t>& handles);
        void RunUpgradeRequest(double fNow);
        void RunRepairRequests(double fNow);
        void OnDamaged(const HitInfo& hit);
        void OnKilled();
        void SendAlert(uint8_t nState, int32_t nDefinition);
        void SendRandomSound(int32_t nKind);
        void Changed();
        float AskLife(int32_t nMessage, float fPreset) const;

        SBuildingState m_State;
        CDrawClass* m_pDraw;
        int32_t m_nDefinition = -1;
        SRepairRequest m_aRepairs[kMaxRepairRequests];
        uint16_t m_nRepairs = 0;
        uint8_t m_bSaveOnChange = 1;
        uint8_t m_bUpgradeRequested = 0;
        double m_fUpgradeTime = 0.0;
        int32_t m_nLowLife = 0;
        float m_fTimeOut = kRequestTimeOut;
    };

    CGameComponent_Building();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
};
