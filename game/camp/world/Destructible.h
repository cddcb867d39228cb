#pragma once
// Destructible level objects (entity type 2014, CGameEntity_InstanceGameObject, 75 pooled): the raid loader
// places each one (message 101) with its definition; CGameComponent_DestructibleObject (kind 33) lets armour
// reduce the hits that do not pierce it, plays its hit sounds and, when its life component kills it where
// it is simulated, its destruction sound, drops weighted loot as world items around it, may explode
// (TriggerBlast) and tells the quest tracker (event 319). Every peer hides it once its life is gone. Main
// thread only.
#include <cstdint>
#include <memory>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/levels/objects/props/BreakablePieces.h"

class CInstance_Game;
class CKelvarWorld;
class CLootList;
class CMorvaInstance;
struct SDestructibleRecord;
struct SLootLevel;

// A placed game object of the level as an entity: it stands where its components answer draw message 104.
// Its placed object is an aim target (kind 12) in the clickable-instance list from Reset until Deactivate or
// its destruction: a mouse player's cursor locks onto it. Pooled, it starts at the origin and takes its place
// on its first update from the object's aim point (draw message 106; the origin, not pickable, unless its
// definition locks aim).
class CGameEntity_InstanceGameObject : public CGameEntity
{
public:
    static constexpr uint32_t kAimTargetKind = 12; // the placed object's kind (type word bits 0-4)
    CGameEntity_InstanceGameObject();
    ~CGameEntity_InstanceGameObject() override;
    void Reset() override;
    void Deactivate() override;
    void Update() override;
    void GetPosition(SEntityPosition* pOut) override;
    CInstance_Game& GetPlacedObject() const { return *m_pPlaced; }
    // Takes the placed object out of the clickable-instance list (every occurrence).
    void LeaveClickableList();

private:
    // "health: <life>" over the object while the debug display switch is on.
    void DrawHealthText();
    std::unique_ptr<CInstance_Game> m_pPlaced;
};

class CGameComponent_DestructibleObject : public CGameComponent
{
public:
    static constexpr int32_t kMessageSetUp = 101;     // SRaidDestructiblePlacement (68 bytes)
    static constexpr int32_t kMessageAim = 106;       // draw: 3 floats out
    static constexpr int32_t kMessageInstance = 135;  // draw: instance pointer out
    static constexpr uint16_t kEventDestroyed = 319;
    static constexpr int32_t kSoundHit = 0;
    static constexpr int32_t kSoundDamage = 1;
    static constexpr int32_t kSoundDestroy = 2;
    static constexpr int32_t kSoundExplosion = 3;
    static constexpr float kLootSpread = 100.0f;      // units around the object
    static constexpr float kBlastNoise = 0.1f;
    static constexpr int32_t kBlastHitKind = 9;
    static constexpr float kHiddenHeight = -10000.0f;
    static constexpr int32_t kMessageMaxLife = 25;    // draw: {float maximum out, byte}
    static constexpr float kReplaceDistance = 1.0f;   // units the block moves before the mesh follows
    static constexpr float kCellLookupLift = 20.0f;
    static constexpr int32_t kDecalTexture = 65767;
    static constexpr float kDecalTilt = 0.2f;
    static constexpr float kDecalGrowthTime = 1.0f;
    static constexpr float kDecalLifetime = 15.0f;
    static constexpr int32_t kMaxEffectBones = 32;

    // The replicated block (44 bytes, both halves), little-endian in the order of the fields.
    struct SDestructibleState
    {
        static constexpr int32_t kBytes = 44;
        float afPosition[3] = {0.0f, kHiddenHeight, 0.0f};
        float afScale[3] = {1.0f, 1.0f, 1.0f};
        float afRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // quaternion x, y, z, w
        int32_t nDefinitionId = 0;

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, afPosition), Get(in, afScale), Get(in, afRotation), Get(in, nDefinitionId);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, afPosition), Put(out, afScale), Put(out, afRotation), Put(out, nDefinitionId);
        }
    };
    static_assert(sizeof(SDestructibleState) == 44, "the destructible state is 44 bytes");

    CGameComponent_DestructibleObject();
    static CGameComponent_DestructibleObject* Of(CGameEntity* pEntity);
    const SDestructibleState& GetState() const { return m_Gameplay.m_State; }
    int32_t GetDefinition() const { return m_Gameplay.m_nDefinition; }
    bool IsHidden() const { return m_Draw.m_bHidden != 0; }
    // The engine instance showing its mesh (null while none is loaded), its breakable pieces and the quest
    // objective it waits to mark on the level map (-1 none).
    CMorvaInstance* GetInstance() const { return m_Draw.m_bMeshLoaded ? m_Draw.m_pInstance.get() : nullptr; }
    const CBreakablePieces& GetPieces() const { return m_Draw.m_Pieces; }
    int32_t GetObjective() const { return m_Draw.m_nObjective; }

    // The damage left of a hit by that remaining penetration: reduced while the armour is above it.
    static float ArmouredDamage(float fDamage, float fPenetration, float fArmour, float fReducedDamage);
    // The number of objects a loot level drops for a roll r in [0, 1): the count entry picked by weight
    // (0 when none is picked or its count is not positive).
    static int32_t PickLootCount(const SLootLevel& level, float r);
    // The object entry picked by weight for a roll r in [0, 1), -1 when none.
    static int32_t PickLootObject(const SLootLevel& level, float r);
    // The index of the destructible definition with that id, -1 when none.
    static int32_t FindDefinition(int32_t nId);

private:
    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        CGameplayClass();
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        // A piece broke off (the owner's presentation tells): a random damage sound.
        void PlayDamageSound(const SDestructibleRecord& record) { PlaySound(record, kSoundDamage); }
        SDestructibleState m_State;
        int32_t m_nDefinition = -1;

    private:
        void SetUp(const void* pPayload, int32_t nLength);
        void Killed(const SDestructibleRecord& record);
        void DropLoot(const SDestructibleRecord& record);
        void Explode(const SDestructibleRecord& record);
        void PlaySound(const SDestructibleRecord& record, int32_t nKind);
    };
    class CDrawClass : public CGC_DrawInterface
    {
    public:
        CDrawClass();
        ~CDrawClass() override;
        void Reset() override;
        void Update() override;
        void Deactivate() override;
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        SDestructibleState m_State;
        int32_t m_nDefinition = -1;
        int32_t m_nLoaded = -1; // the definition whose mesh was asked for
        int32_t m_nGridKey = -1;
        float m_fLastLife = 1.0f;
        uint8_t m_bHidden = 0;
        std::unique_ptr<CMorvaInstance> m_pInstance;
        CKelvarWorld* m_pWorld = nullptr; // the world the instance was added to
        uint8_t m_bMeshLoaded = 0;
        uint8_t m_bPlaced = 0;
        float m_afPlaced[3] = {0.0f, 0.0f, 0.0f};
        CBreakablePieces m_Pieces;
        int16_t m_nObjective = -1;
        uint8_t m_bLookupPending = 1;
        // The effect emitters hung on the mesh's nodes (the definition's FX entries, at most 5), taken from the
        // buildings' shared pool when the mesh loads and given back with it.
        static constexpr int32_t kMaxEffects = 5;
        int32_t m_anEffects[kMaxEffects] = {-1, -1, -1, -1, -1};
        int32_t m_anEffectNodes[kMaxEffects] = {-1, -1, -1, -1, -1};
        int32_t m_nEffects = 0;
        // The mesh's node whose name hashes to the id; -1 none.
        int32_t FindDestructibleNode(uint32_t nBoneId) const;

    private:
        const SDestructibleState& Shown() const;
        void LoadMesh(const SDestructibleRecord& record, const SDestructibleState& state);
        void ReleaseMesh();
        void Place(const SDestructibleState& state);
        void DestructionEffects(const SDestructibleRecord& record, const SDestructibleState& state);
        void AttachEffects(const SDestructibleRecord& record);
        void ReleaseEffects();
        void PlaceEffects();
        void LookUpObjective(const SDestructibleRecord& record);
        void PlaceObjectiveMarker(const SDestructibleState& state);
    };
    CGameplayClass& m_Gameplay;
    CDrawClass& m_Draw;
};

// Installs the maker of the session's pooled destructibles (type 2014: the object, its destructible
// component, a life of 1 in percent mode and the damage overlay); Uninstall takes it away.
void InstallDestructiblesInSession();
void UninstallDestructiblesFromSession();
