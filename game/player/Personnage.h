#pragma once
// The player character (entity type 0) as the game update drives it: its input switch, the slot updates of
// the players' passes (slot 3 with a phase, slots 4, 5 and 6) and its own per-frame step, the owner byte of
// its network object and its local flag. The character itself comes with the player; this keeps the input
// switch and counts the steps. Every constructed player joins the process-wide player table, which is the
// game session's list of player characters for the entity layer and which the level load hands a draw
// message; a player's destruction empties the table (the players go together with the session's pools).
// Main thread only.
#include <cstdint>

#include "engine/scene/world/SceneVector.h"
#include "game/entities/GameEntity.h"

class CPersonnage : public CGameEntity
{
public:
    CPersonnage();
    ~CPersonnage() override;
    CPersonnage(const CPersonnage&) = delete;
    CPersonnage& operator=(const CPersonnage&) = delete;

    static constexpr int32_t kEntityType = 0;
    static constexpr float kMaxSyncInterval = 0.5f; // seconds

    // The owner byte of the player's network object (the peer that controls it) and whether it is
    // controlled on this machine.
    uint8_t GetOwner() const { return m_nOwner; }
    void SetOwner(uint8_t nOwner) { m_nOwner = nOwner; }
    bool IsLocal() const { return m_bLocal; }
    void SetLocal(bool bLocal) { m_bLocal = bLocal; }

    void GetPosition(SEntityPosition* pOut) override;
    // Caps the state interval at 0.5 s.
    void AdjustSyncInterval(float* pInterval, CGameEntity* pPlayer, uint8_t nPeerId) override;

    // The player table: the players constructed since the last player's destruction, in order.
    static int32_t GetPlayerCount();
    static CPersonnage* GetPlayerAt(int32_t nIndex); // null outside 0..count-1

    static constexpr int32_t kSlots = 8;
    static constexpr int32_t kActionStateOut = 23; // a player out of play

    // True when the player exists (its slot is in use) and is not out of play.
    static bool IsActivePlayer(const CPersonnage* pPlayer);
    // Positions of the active players of the player table, at most nCapacity; their number.
    static int32_t CollectActivePositions(SVec3* pOut, int32_t nCapacity);
    int32_t m_nActionState = 0;

    void SetInputEnabled(bool bEnabled);
    bool IsInputEnabled() const { return m_bInput; }
    // One of the instance slot updates (3..6); others are ignored. Slot 3 takes a phase (1 or 4).
    void UpdateSlot(int32_t nSlot, int32_t nPhase = 0);
    // The player's own per-frame step.
    void FrameStep();
    bool IsKeyboardMouseMode() const { return m_bKeyboardMouse; }
    void SetKeyboardMouseMode(bool bOn) { m_bKeyboardMouse = bOn; }

    // The teleport step (mode 1: back to the player's spawn).
    void TeleportStep(int32_t nMode);
    // A hit of that kind taking that much health (kept at 0 or more).
    void TakeHit(int32_t nKind, float fDamage);
    float GetHealth() const { return m_fHealth; }
    void SetHealth(float fHealth) { m_fHealth = fHealth; }
    // Places the player with a facing on the ground.
    void SetPositionAndFacing(const SVec3& vPosition, const SVec3& vFacing);
    const SVec3& GetPosition() const { return m_vPosition; }
    const SVec3& GetFacing() const { return m_vFacing; }

    // The melee combo and melee collision displays (process-wide switches).
    static void SetMeleeCombosDisplay(bool bOn) { s_bMeleeCombos = bOn; }
    static bool IsMeleeCombosDisplay() { return s_bMeleeCombos; }
    static void SetMeleeCollisionsDisplay(bool bOn) { s_bMeleeCollisions = bOn; }
    static bool IsMeleeCollisionsDisplay() { return s_bMeleeCollisions; }

    int32_t m_anSlotUpdates[kSlots] = {};
    int32_t m_nFrameSteps = 0;
    int32_t m_nTeleportSteps = 0;
    int32_t m_nLastTeleportMode = 0;
    int32_t m_nHits = 0;
    int32_t m_nLastHitKind = -1;
    float m_fLastHitDamage = 0.0f;

private:
    static inline bool s_bMeleeCombos = false;     // main thread
    static inline bool s_bMeleeCollisions = false; // main thread
    float m_fHealth = 100.0f;
    SVec3 m_vPosition;
    SVec3 m_vFacing{0.0f, 0.0f, 1.0f};
    bool m_bInput = false;
    bool m_bKeyboardMouse = false;
    uint8_t m_nOwner = 255;
    bool m_bLocal = true;
};
