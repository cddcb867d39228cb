#pragma once
// CCharacterMessage: the common interface of everything that behaves as a character in a level (the
// player character, the NPC character, the thrown grenade): a placed game instance joined to a game
// entity. Gameplay code asks characters for their position, direction, size, life and target through it,
// moves and turns them, and walks the process-wide character lists it keeps:
//   - the registry of every constructed character (3,000; a character built past it is reported and lives
//     unlisted),
//   - the living list (200) and the dead-with-loot list (512), each double-buffered: characters register
//     during a frame into the back buffer, SwapFrameLists (first thing of each game update) makes it the
//     front buffer that everyone reads during the next frame.
// Queries a character type does not answer keep their defaults. Main thread only; the lists take no lock.
#include <cstdint>
#include <span>
#include <vector>

#include "game/entities/network/EventRecord.h"
#include "game/levels/instances/GameEntityInstanceGame.h"
#include "game/levels/level/LevelEffects.h"

struct SCharacterRainSplash;

// Event 5, a sound at a point: the position (3 floats, 12 bytes), then when the sender has them the volume
// (float) and the sound (int32). The record is at least its 12 bytes; the two values after it are
// optional, so a longer payload is read as far as it goes.
struct SPositionedSoundEvent
{
    static constexpr uint16_t kId = 5;
    static constexpr int32_t kBytes = 12;
    float afPosition[3] = {0.0f, 0.0f, 0.0f};
    float fVolume = 1.0f;
    int32_t nSound = -1;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, afPosition);
        if (in.Left() >= 4)
            NetworkRecord::Get(in, fVolume);
        if (in.Left() >= 4)
            NetworkRecord::Get(in, nSound);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, afPosition), NetworkRecord::Put(out, fVolume), NetworkRecord::Put(out, nSound);
    }
};

class CCharacterMessage : public CGameEntity_InstanceGame
{
public:
    static constexpr int32_t kRegistryCapacity = 3000;
    static constexpr int32_t kLivingCapacity = 200;
    static constexpr int32_t kLootCapacity = 512;
    static constexpr int32_t kEventPositionedSound = SPositionedSoundEvent::kId;
    static constexpr int32_t kEventEffectRecord = 201;

    // Enters the registry (when it has room), team 1.
    CCharacterMessage();
    // Leaves the registry: the last entry moves into its place.
    ~CCharacterMessage() override;

    // The instance reset, then the effect record's owner.
    void InstanceReset() override;
    void StopAnimation() override;
    // The effect key's bone-spark subtype (below); every other key as any game instance handles it.
    using CGameEntity_InstanceGame::OnMocapCustomKey;
    void OnMocapCustomKey(const SAnimCustomKey& key) override;

    // ---- character operations (defaults where a type gives none) ----
    using CGameEntity_InstanceGame::GetPosition;
    // Appends to the living list's back buffer while it holds fewer than 200.
    virtual void AddToLivingList();
    virtual void GetPosition(float* pOut3);
    virtual float* GetPositionRef() { return &m_vPosition.x; }
    virtual void GetBodyPosition(float* pOut3) { GetPosition(pOut3); }
    // The render instance that shows the body (and holds its skeleton): the engine instance unless a
    // character type draws through another one.
    virtual CMorvaInstance* GetBodyInstance() const { return GetEngineInstance(); }
    virtual void SetPosition(const float* pPosition3, bool bFlag) = 0;
    virtual void GetDirection(float* pOut3) = 0;
    virtual void SetDirection(const float* pDirection3) = 0;
    virtual float GetRadius() = 0;
    virtual float GetHitRadius() { return GetRadius(); }
    virtual float GetHeight() = 0;
    virtual bool IsDead() { return false; }
    // The position plus 100 times the direction.
    virtual void GetPointAhead(float* pOut3);
    virtual bool HasTarget() { return false; }
    virtual bool IsSelectable() { return true; }
    virtual void OnLevelLoaded() {}
    virtual void OnLevelLoadedLate() {}
    virtual float GetLife() { return 0.0f; }
    virtual void GetVelocity(float* pOut3);
    // Out of play while the hidden flag is set, else when dead.
    virtual bool IsOutOfPlay() { return IsHidden() || IsDead(); }
    virtual bool CanBeHit() { return true; }
    virtual float GetSpeed() { return 0.0f; }
    virtual int32_t GetTargetId() { return -1; }
    // The position raised by half the height.
    virtual void GetCentre(float* pOut3);
    virtual bool IsHittable() { return CanBeHit() && !IsDead(); }

    // A network event of the character: 5 plays the payload's sound at its position, 201 clears the
    // pending flag of the effect record. Answers the event id (unknown ids do nothing); short payloads are
    // dropped, logged.
    int32_t OnCharacterEvent(int32_t nEventId, const void* pData, int32_t nLength);

    // Turns the direction towards the point by at most turn speed x frame time: false without turning when
    // the remaining angle is within the tolerance (reached set). Side 0 turns with increasing angle, 1 with
    // decreasing angle, any other value the shorter way. pDirection (in/out) null: the character's own.
    bool TurnTowards(const float* pPoint3, float fTolerance, float fTurnSpeed, int32_t nSide, uint8_t* pReached,
                     float* pDirection3 = nullptr);
    void SetGameTypeKind(uint32_t nKind);
    void SetGameTypeSubtype(uint32_t nSubtype);

    int32_t GetRegistryIndex() const { return m_nCharacterIndex; }
    // The survivors' team ("TEAM_SURVIVORS"): every player, and the NPCs on the players' side. Characters of
    // one team never strike each other, and aim assist, mines and the perception's scans read it.
    static constexpr int32_t kTeamSurvivors = 0;
    int32_t GetTeam() const { return m_nTeam; }
    void SetTeam(int32_t nTeam) { m_nTeam = nTeam; }
    bool IsNonCombatant() const { return m_bNonCombatant != 0; }
    void SetNonCombatant(bool bOn) { m_bNonCombatant = bOn ? 1 : 0; }
    // A character players can talk to (set by its talk component's reset).
    bool IsTalkable() const { return m_bTalkable != 0; }
    void SetTalkable(bool bOn) { m_bTalkable = bOn ? 1 : 0; }
    bool IsEffectPending() const { return m_bEffectPending; }
    // The character's rain splashes, owned by the character type that makes them; null: it takes none.
    SCharacterRainSplash* GetRainSplash() const { return m_pRainSplash; }
    void SetRainSplash(SCharacterRainSplash* pRecord) { m_pRainSplash = pRecord; }

    // ---- bone sparks ----
    // Sixteen records of four slots each. An effect key (kind 2) of subtype 3 fires one: its value a is the
    // slot (record x 4 + slot, 0..63), its value b the anchor node of the body (its bone index), which the
    // slot takes; the sparks fly from the node ahead along the facing direction, at most once a slot each
    // 0.2 s. A key outside those ranges is dropped with a log line.
    static constexpr int32_t kBoneSparkRecords = 16;
    static constexpr int32_t kEffectKeyKind = 2;
    static constexpr int32_t kEffectKeyBoneSparks = 3;
    bool FireBoneSparks(int32_t nSlot, int32_t nAnchor);
    const SFxBoneSparkSlots& GetBoneSparkSlots(int32_t nRecord) const { return m_aBoneSparks[nRecord]; }

    // ---- process-wide lists ----
    // Front buffers, read during the frame; the caller bounds i by the count.
    static CCharacterMessage* GetListedCharacter(int32_t i);
    static int32_t GetListedCount();
    static void AddToLootList(CCharacterMessage* pCharacter);
    static CCharacterMessage* GetLootListed(int32_t i);
    static int32_t GetLootListCount();
    // Back buffers become front buffers and empty.
    static void SwapFrameLists();
    // Every count to 0, the registry's included (each level load, before its characters are built).
    static void ResetCharacterLists();
    // The end of the instances' frame and the level close's release; nothing to do for the lists.
    static void EndFrame();
    static void LevelRelease();
    static int32_t GetRegistryCount();
    static CCharacterMessage* GetRegistered(int32_t i);
    // The registered characters as one contiguous array, for a walk over all of them without a call per
    // character; valid until the next registration or removal.
    static std::span<CCharacterMessage* const> GetRegistry();
    // The level load's last step: OnLevelLoaded, then OnLevelLoadedLate, on every registered character.
    static void NotifyLevelLoaded();
    // Swaps taken since the process started (tests compare before and after).
    static int32_t GetSwapCount();
    // Changes whenever the living list's front buffer may hold other characters: a swap, a reset, a character
    // listed during the frame.
    static uint32_t GetListGeneration();

protected:
    // Appends to the living list's front buffer while it has room (a character reset during a frame is
    // listed in that frame).
    void AddToFrontLivingList();

private:
    SCharacterRainSplash* m_pRainSplash = nullptr;
    int32_t m_nCharacterIndex = -1; // -1: not registered (the registry was full)
    uint8_t m_bNonCombatant = 0;
    uint8_t m_bTalkable = 0;
    int32_t m_nTeam = 1;
    bool m_bEffectPending = true;
    const CCharacterMessage* m_pEffectOwner = nullptr;
    SFxBoneSparkSlots m_aBoneSparks[kBoneSparkRecords];
};

// Team numbers of a faction text.
int32_t TeamOfFaction(const char* pFaction);
