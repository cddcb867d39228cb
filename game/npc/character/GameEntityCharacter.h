#pragma once
// CGameEntity_Character: the NPC character, a character whose behaviour lives in its components. It
// answers the character interface by asking its components through entity messages (a query nobody
// answers keeps its default), caches its life and hit state each frame, registers itself in the per-frame
// living list, and draws a developer overlay while "F6 : show npc infos" is on. The NPC description table
// pre-builds these per description and hands them to the entity pool. Main thread.
#include <cstdint>

#include "game/levels/level/CharacterMessage.h"

class CGC_GameplayInterface;
class CGameComponent_IA_Manager;
class CGameComponent_MeshInterface;
class CGameComponent_AggroInterface;

// Where the overlay's lines go (the screen overlay): screen point, opaque colour, text.
using CharacterOverlayPrinter = void (*)(float x, float y, uint8_t r, uint8_t g, uint8_t b, const char* pText);

class CGameEntity_Character : public CCharacterMessage
{
public:
    static constexpr uint32_t kNpcKind = 3;
    static constexpr uint32_t kNpcSubtype = 60;

    // The character, out of the entity registry, NPC of subtype 60, with its fixed components.
    CGameEntity_Character();

    // ---- instance ----
    // The character reset, then the mesh component (the last of kind 17) and the first aggro (kind 16).
    void InstanceReset() override;
    // The character stop, then the replication bookkeeping and the push vector cleared.
    void StopAnimation() override;
    CAnimPlayer* GetAnimationBank() override;
    void GetAnimationBlend(bool* pBlend, bool* pAlternate, float* pTime, int32_t nFrom, int32_t nTo,
                           int32_t nMode) override;
    // Keys 8, 12, 13 and 16 go to the components (draw messages 187, 188, 189, 192 with 48, 8, 12 and 4
    // bytes); the others to the game instance. A key with less data than its message is dropped, logged.
    void OnMocapCustomKey(const SAnimCustomKey& key) override;

    // ---- entity ----
    // At (0, -100000, 0), entity reset, stopped, listed in this frame, clickable unless of team 0, pick
    // height half its height, not dead.
    void EntityReset() override;
    void Deactivate() override;
    void EntityUpdate() override;
    void AdjustSyncInterval(float* pInterval, CGameEntity* pPlayer, uint8_t nPeerId) override;

    // ---- character ----
    // On the simulating peer: the gameplay position; a placement (bFlag) also places the display.
    void SetPosition(const float* pPosition3, bool bFlag) override;
    void GetDirection(float* pOut3) override;
    void SetDirection(const float* pDirection3) override;
    float GetRadius() override;
    float GetHeight() override;
    bool IsDead() override { return m_fLife <= 0.0f; }
    bool HasTarget() override { return GetTargetId() >= 0; }
    bool IsSelectable() override { return m_bSelectable != 0; }
    void OnLevelLoaded() override;
    float GetLife() override { return m_fLife; }
    void GetVelocity(float* pOut3) override;
    bool CanBeHit() override { return m_bCanBeHit != 0; }
    int32_t GetTargetId() override;

    // The gameplay position and direction (zero and (1, 0, 0) where the entity is not simulated here).
    void GetGameplayPosition(float* pOut3);
    void GetGameplayDirection(float* pOut3);
    // The turning step on this character; false at once where it is not simulated here.
    bool TurnTowardsPoint(const float* pPoint3, float fTolerance, float fTurnSpeed, int32_t nSide, uint8_t* pReached);
    bool IsActiveBehaviour(const CGC_GameplayInterface* pHalf) const;
    void SetGroupId(int32_t nGroupId);
    // A selectable byte components clear during the update.
    void ClearSelectable() { m_bSelectable = 0; }
    float GetDeadTime() const { return m_fDeadTime; }
    float* GetPushVector() { return m_aPush; }

    // Outside a network session nothing loops the entity's state back to its own presentation halves:
    // the character hands it its state packet itself, as the loopback does in a session.
    void EchoStateLocally();
    CGameComponent_IA_Manager* GetBrain() const { return m_pBrain; }
    CGameComponent_MeshInterface* GetMesh() const { return m_pMesh; }
    // The shown mesh's instance (null without a mesh component).
    CMorvaInstance* GetBodyInstance() const override;

    // The overlay's output; null draws nothing.
    static void SetOverlayPrinter(CharacterOverlayPrinter pfnPrinter);
    // The owner colour of the overlay: peers 0-6 their own, others by the session's player count.
    static void OverlayColour(int32_t nOwnerPeer, int32_t nPlayers, uint8_t* pRgb);

private:
    void DrawOverlay();
    // The shown mesh (the last of kind 17) and the first perception (kind 16).
    void FindComponents();

    CGameComponent_MeshInterface* m_pMesh = nullptr;
    CGameComponent_IA_Manager* m_pBrain = nullptr;
    CGameComponent_AggroInterface* m_pAggro = nullptr;
    float m_fLife = 0.0f;
    uint8_t m_bCanBeHit = 1;
    uint8_t m_bSelectable = 1;
    float m_fDeadTime = 0.0f;
    float m_aPush[3] = {0, 0, 0};
};
