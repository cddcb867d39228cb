#pragma once
// CGameComponent_WorldItem (kind 25): an item lying in the world that a player can pick up (a loot drop, a
// refund, an arrow stuck in the ground or in an object, an item a level placed in a container's slot). It
// lives on the world item entities (type 2002, CGameEntity_Item); whoever places one takes an entity of the
// type from the pools and fills the component through its setters. Both halves share the 80-byte
// replicated SWorldItemState.
//
// On the owner the item hands itself to the player who picks it up (event 261 answered with the items event
// 295 to the picker), and an arrow or bolt stuck in a world instance falls (event 80) when that instance is
// removed. On every peer the draw half draws the item's model where the item lies, keeps the entity in the
// entity grid cell of its position, follows the container slot that holds it, and puts a marker on the
// level map of a local player near an item the tracked quest asks for. Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/camp/services/CampObjectiveMarker.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/InteractionMessages.h"

class CGameEntity;
class CMorvaInstance;

class CGameComponent_WorldItem : public CGameComponent
{
public:
    static constexpr uint16_t kEventPickUp = SPickUpEvent::kId; // SPickUpEvent, to the owner
    static constexpr int32_t kAmmoTypeArrow = 0;
    static constexpr int32_t kAmmoTypeBolt = 1;
    static constexpr uint32_t kRemovedInstanceFlag = 0x40;
    static constexpr float kFollowDistance = 5.0f;      // a container slot further away moves the item
    static constexpr float kZoneLight = 0.3f;           // its highlight's light strength inside a level zone
    static constexpr int32_t kMarkerKind = CampObjectiveMarker::kKind; // the level map's marker sprite

    // The 80-byte state block, little-endian in the order of the fields.
    struct SWorldItemState
    {
        static constexpr int32_t kBytes = 80;
        int32_t nItemId = -1;
        uint16_t nCount = 0;
        int16_t nContainerSlot = -1;
        int32_t nContainer = -1;     // network id of the holding container's entity
        int32_t nStuckInstance = -1; // world instance the item is stuck in
        float afPosition[3] = {};
        float afRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // quaternion x, y, z, w
        float fSpawnTime = -1.0f;
        uint16_t nShown = 1;
        uint8_t aUnused[30] = {};

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nItemId);
            Get(in, nCount);
            Get(in, nContainerSlot);
            Get(in, nContainer);
            Get(in, nStuckInstance);
            Get(in, afPosition);
            Get(in, afRotation);
            Get(in, fSpawnTime);
            Get(in, nShown);
            Get(in, aUnused);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nItemId);
            Put(out, nCount);
            Put(out, nContainerSlot);
            Put(out, nContainer);
            Put(out, nStuckInstance);
            Put(out, afPosition);
            Put(out, afRotation);
            Put(out, fSpawnTime);
            Put(out, nShown);
            Put(out, aUnused);
        }
    };
    static_assert(sizeof(SWorldItemState) == 80);

    class CGameplayClass;

    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass();
        void Reset() override;
        // Leaves the entity grid.
        void Deactivate() override;
        // Every frame on every peer: the grid cell, the container slot, the model and the quest marker.
        void Update() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        const SWorldItemState& GetState() const { return m_State; }
        void SetState(const SWorldItemState& state) { m_State = state; }
        void SetGameplay(CGameplayClass* pGameplay) { m_pGameplay = pGameplay; }
        int32_t GetGridKey() const { return m_nGridKey; }
        // The quest objective the item is marked for (-1 none).
        int32_t GetMarkedObjective() const { return m_nObjective; }

    private:
        void KeepGridCell();
        void LeaveGrid();
        // Follows the holding container's slot; false when the container is gone (the item goes too).
        bool FollowContainer();
        // Poses the model where the item lies and draws it, then once more highlighted.
        void Draw();
        // Whether the item lies inside a level zone, asked once a reset.
        bool IsInLevelZone();
        // The first objective of the tracked quest that asks for this item, once per reset.
        void FindQuestObjective();
        void PlaceQuestMarker();

        SWorldItemState m_State;
        CGameplayClass* m_pGameplay = nullptr;
        CMorvaInstance* m_pModel = nullptr; // the item's model, shared by every world item of the item
        int32_t m_nItemIndex = -1;
        int32_t m_nGridKey = -1;
        int16_t m_nObjective = -1;
        uint8_t m_bQuestChecked = 0;
        uint8_t m_bContainerSeen = 0;
        SVec3 m_vContainerAt; // where the container stood when the item last followed it
        int8_t m_nInZone = -1; // inside a level zone: -1 not yet asked
        static constexpr int32_t kZoneUnknown = -2;
        int32_t m_nFloorZone = kZoneUnknown; // the world's floor zone at m_vZoneAt, -1 none
        SVec3 m_vZoneAt;
    };

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        explicit CGameplayClass(CDrawClass* pDraw);
        void Reset() override;
        void Update() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        const SWorldItemState& GetState() const { return m_State; }
        SWorldItemState& State() { return m_State; }
        // The block changed: the owner's draw half sees it at once and the entity state goes out.
        void Changed();

    private:
        void PickUp(const void* pData, int32_t nLength);
        // Whether the stuck instance exists and carries the removed flag.
        bool IsStuckInstanceRemoved() const;
        SWorldItemState m_State;
        CDrawClass* m_pDraw;
    };

    CGameComponent_WorldItem();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
    CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }

    // The component of a world item entity, null for any other entity.
    static CGameComponent_WorldItem* Of(CGameEntity* pEntity);

    void SetItemId(int32_t nItemId);
    void SetCount(int32_t nCount);
    void SetPosition(const float* pPosition3);
    void SetRotationFromMatrix(const float* pRotation9);
    void SetStuckInstance(int32_t nInstance);
    void SetContainerSlot(int32_t nContainer, int32_t nSlot);
    // Spawn time := the entity's reset time.
    void RefreshState();
    const float* GetPosition() const { return Gameplay()->GetState().afPosition; }
};

// Installs the maker of the session's pooled world items (type 2002: a CGameEntity_Item with its world item
// component); Uninstall takes it away again.
void InstallWorldItemsInSession();
void UninstallWorldItemsFromSession();
