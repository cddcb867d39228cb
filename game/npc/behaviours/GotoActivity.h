#pragma once
// CGameComponent_GotoActivity (kind 6), a fixed component of every NPC: its group sends an idle NPC
// somewhere (event 270, the wandering's next target); the NPC walks there and, close to it, goes back to its
// idle behaviour. A target seen by its perception sends it to the attack chooser instead. Orders reaching an
// NPC busy with anything but idling or going are ignored. Main thread only; the gameplay half runs on the
// peer that simulates the NPC.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/entities/entity/GameComponent.h"

class CGameComponent_GotoActivity : public CGameComponent
{
public:
    static constexpr int32_t kKind = 6;
    static constexpr uint16_t kEventGroupTarget = 270; // 3 float32
    static constexpr float kNearX = 200.0f;            // the x coordinate alone this close ...
    static constexpr float kNearDistance = 700.0f;     // ... and the distance below this: arrived

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        void Reset() override;
        void Enter() override;
        void Update() override;
        void Leave() override;
        void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;

        const SVec3& GetDestination() const { return m_vDestination; }
        bool IsOrderPending() const { return m_bOrder != 0; }

    private:
        SVec3 m_vDestination;
        uint8_t m_bOrder = 0;
    };

    CGameComponent_GotoActivity();
    CGameplayClass* Gameplay() const { return static_cast<CGameplayClass*>(GetGameplay()); }
};
