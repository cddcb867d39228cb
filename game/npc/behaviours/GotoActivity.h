#pragma once
// CGameComponent_GotoActivity (kind 6), a fixed component of every NPC: its group sends an idle NPC
// somewhere (event 270, the wandering's next target); the NPC walks there and, close to it, looks for an
// activity spot nearby (a level item registered under one of its activities' ids, within 700 units, that the
// navigation's reachable-item index holds as reached on foot from the level's spawns when it is filled) and
// hands over to the matching activity (CGameComponent_DoActivity), or stops and goes idle when there is
// none. A target seen by its perception sends it to the attack chooser instead. Orders reaching an NPC busy
// with anything but idling or going are ignored. An 8-byte block (the destination, encoded in the level's
// sectors) lets a peer that takes the NPC over go on. Main thread only; the gameplay half runs on the peer
// that simulates the NPC.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/entities/entity/GameComponent.h"

// The group's target of event 270 (three finite float32): false, logged, for any other payload.
bool ReadGroupTargetEvent(const void* pData, int32_t nLength, float* pOut3);

class CGameComponent_GotoActivity : public CGameComponent
{
public:
    static constexpr uint16_t kEventGroupTarget = 270; // 3 float32
    static constexpr float kNearX = 200.0f;            // the x coordinate alone this close ...
    static constexpr float kNearDistance = 700.0f;     // ... and the distance below this: arrived
    static constexpr float kSpotDistance = 700.0f;     // spots this near the destination are candidates
    static constexpr int32_t kMaxSpotsPerQuery = 1024;
    static constexpr int32_t kMessageGroupActivities = 68; // to the group: SActivityIdList, may be changed

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass() { SetNetworkData(m_aBlock, int32_t(sizeof(m_aBlock))); }
        void Reset() override;
        void Enter() override;
        void Update() override;
        void Leave() override;
        void OnNetworkDataReceived() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

        const SVec3& GetDestination() const { return m_vDestination; }
        bool IsOrderPending() const { return m_bOrder != 0; }

    private:
        void SendOrder();
        void ChooseActivity();
        SVec3 m_vDestination;
        uint8_t m_bOrder = 0;
        uint8_t m_aBlock[8] = {};
    };

    // The presentation half only carries the block (a peer taking the NPC over reads it).
    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass() { SetNetworkData(m_aBlock, int32_t(sizeof(m_aBlock))); }
        uint8_t m_aBlock[8] = {};
    };

    CGameComponent_GotoActivity();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
};
