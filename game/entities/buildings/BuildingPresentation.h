#pragma once
// What a camp building shows on every peer, decided from its replicated state by the presentation half of
// the building component: the mesh slot whose level range holds the building's level (slot 0 is never
// shown), the broken mesh or the dark tint while it has no life, a destroyed defence hidden, out of the
// entity grid and recycled by its owner after 8 s, the fires and lights hung on its bones (at most 5
// each; the fires from the shared pool of 50), the NPCs standing on its bones (at most 5 slots, a slot
// whose NPC is gone reused), its entry in the camp's unique list, and nothing at all while its required
// quest is not started by a local player. Main thread only.
#include <cstdint>
#include <memory>

#include "game/entities/buildings/BuildingMeshes.h"

class CGameEntity;
class CMorvaInstance;
struct SBoneAttachmentList;
struct SBuildingRecord;
struct SBuildingState;
struct SLightAttachment;

// A light hung on a building's bone: the level's light source, lit from the effects' light pool while in view.
class IBuildingLight
{
public:
    virtual ~IBuildingLight() = default;
    // Switched on with the entry's settings.
    virtual void Set(const SLightAttachment& setting) = 0;
    // Placed at the world point and run for this frame.
    virtual void PlaceAndUpdate(const float* pPosition3) = 0;
    // Off, its pool light given back.
    virtual void SwitchOff() = 0;
};

// The pieces of a building's level-1 mesh that break off as its life falls ("SK_n" bones with their bodies).
class IBuildingPieces
{
public:
    virtual ~IBuildingPieces() = default;
    virtual void Setup(CMorvaInstance& instance, float fMaxLife) = 0;
    // fMaxLife: the life the thresholds are percents of.
    virtual void Update(float fLife, float fMaxLife) = 0;
    virtual void Release() = 0;
};

// What the presentation asks of the layers above (the camp's unique list, the local players' quests, the
// interaction screens, the level's meshes and navigation); the camp installs the game's answers. While
// nothing is installed, the presentation answers as a game without camp, quests or screens would.
class IBuildingPresentationServices
{
public:
    virtual ~IBuildingPresentationServices() = default;
    virtual void AddUniqueBuilding(uint32_t nBuildingId) = 0;
    virtual void RemoveUniqueBuilding(uint32_t nBuildingId) = 0;
    // Whether a local player character has started that quest.
    virtual bool IsQuestStartedLocally(int32_t nQuestId) const = 0;
    // The building's interaction screens, opened for the player who used it (its network id; -1 unnamed)
    // and kept in step while open (the first opening, then each frame); false once closed.
    virtual void OpenInteractionMenu(CGameEntity& building, int32_t nUser, bool bFirst, float fLife, float fLastLife) = 0;
    virtual bool IsInteractionMenuOpen() const = 0;
    // The world position of a named bone of a building that shows no mesh of its own; false when it has none.
    virtual bool FindBonePosition(CGameEntity& building, uint32_t nBoneId, float* pOut3) const = 0;
    // A bone NPC: takes an NPC of that id from its pool (its network id, -1 none), places it, recycles it.
    virtual int32_t TakeBoneNpc(uint32_t nNpcId) = 0;
    virtual bool IsNpcAlive(int32_t nNetworkId) const = 0;
    virtual void PlaceBoneNpc(int32_t nNetworkId, const float* pPosition3) = 0;
    // The engine instances of the building's meshes: a new one (deleted by the presentation), loaded from a
    // data-relative mesh path with its animation file (empty: none; false, the instance without a mesh,
    // when the mesh cannot be loaded), and linked to the entity it shows. Without a level nothing loads.
    virtual CMorvaInstance* CreateMeshInstance() = 0;
    virtual bool LoadMeshInstance(CMorvaInstance& instance, const char* szPath, const char* szAnim) = 0;
    virtual void LinkMeshInstance(CMorvaInstance& instance, int32_t nNetworkId) = 0;
    // The navigation obstacles of the shown instance's obstacle nodes ("obs_", none of sphere, capsule or
    // box), standing on pGround3: at most nMax references written, their count returned (0 without an
    // instance, a level or its navigation); and the removal of one.
    virtual int32_t AddMeshObstacles(const CMorvaInstance* pInstance, const float* pGround3, uint32_t* pRefs,
                                     int32_t nMax) = 0;
    virtual void RemoveObstacle(uint32_t nRef) = 0;
    // A light source and a set of breaking pieces for a building (none: the building shows none).
    virtual std::unique_ptr<IBuildingLight> CreateLight() = 0;
    virtual std::unique_ptr<IBuildingPieces> CreatePieces() = 0;
};
// A game without camp, quests, screens or level: every building shows (no quest holds it back), loads no
// mesh and holds no light, piece, NPC or obstacle; its use opens nothing. The services until a game sets its
// own, and the base of services that answer only some hooks themselves.
class CNoBuildingPresentationServices : public IBuildingPresentationServices
{
public:
    void AddUniqueBuilding(uint32_t) override {}
    void RemoveUniqueBuilding(uint32_t) override {}
    bool IsQuestStartedLocally(int32_t) const override { return true; }
    void OpenInteractionMenu(CGameEntity&, int32_t, bool, float, float) override {}
    bool IsInteractionMenuOpen() const override { return false; }
    bool FindBonePosition(CGameEntity&, uint32_t, float*) const override { return false; }
    int32_t TakeBoneNpc(uint32_t) override { return -1; }
    bool IsNpcAlive(int32_t) const override { return false; }
    void PlaceBoneNpc(int32_t, const float*) override {}
    CMorvaInstance* CreateMeshInstance() override;
    bool LoadMeshInstance(CMorvaInstance&, const char*, const char*) override { return false; }
    void LinkMeshInstance(CMorvaInstance&, int32_t) override {}
    int32_t AddMeshObstacles(const CMorvaInstance*, const float*, uint32_t*, int32_t) override { return 0; }
    void RemoveObstacle(uint32_t) override {}
    std::unique_ptr<IBuildingLight> CreateLight() override { return nullptr; }
    std::unique_ptr<IBuildingPieces> CreatePieces() override { return nullptr; }
};
void SetBuildingPresentationServices(IBuildingPresentationServices* pServices);
IBuildingPresentationServices& GetBuildingPresentationServices();

class CBuildingPresentation
{
public:
    static constexpr int32_t kMeshSlots = 10;
    static constexpr int32_t kMaxLights = 5;
    static constexpr int32_t kMaxEffects = 5;
    static constexpr int32_t kMaxNpcs = 5;
    static constexpr int32_t kMaxObstacles = 35;
    static constexpr float kDefenceRecycleSeconds = 8.0f;
    static constexpr float kBrokenTint[3] = {0.2f, 0.1f, 0.1f};

    // One frame: fLife the life component's life, fFrameTime the game frame time.
    void Update(CGameEntity& entity, const SBuildingState& state, const SBuildingRecord* pDefinition,
                int32_t nDefinition, bool bStateApplied, float fLife, float fFrameTime);
    // Everything let go (the entity returns to its pool).
    void Deactivate(CGameEntity* pEntity);
    // Back to its state at construction; the engine instances stay (hidden) for the next building.
    void Reset();
    void RequestHighlight() { m_bHighlight = 1; }
    // A player used the building: its interaction screens are kept in step with its life each frame
    // until they close.
    void OnInteractionMenuOpened()
    {
        m_bMenuOpen = true;
        m_fMenuLastLife = -1.0f;
    }
    bool IsInteractionMenuFollowed() const { return m_bMenuOpen; }
    bool TakeHighlight();

    int32_t GetCurrentSlot() const { return m_nSlot; }
    bool IsVisible() const { return m_bVisible; }
    bool IsBrokenShown() const { return m_bBrokenShown; }
    bool IsBrokenMeshShown() const { return m_bBrokenMesh; }
    const float* GetTint() const { return m_afTint; }
    bool IsInGrid() const { return m_bInGrid; }
    bool IsPresented() const { return m_bFirstUpdateDone; }
    int32_t GetLightCount() const { return m_nLights; }
    int32_t GetEffectCount() const { return m_nEffects; }
    int32_t GetEffect(int32_t i) const { return i >= 0 && i < m_nEffects ? m_aEffects[i] : -1; }
    int32_t GetNpcCount() const { return m_nNpcs; }
    int32_t GetObstacleCount() const { return m_nObstacles; }
    int32_t GetNpc(int32_t i) const { return i >= 0 && i < m_nNpcs ? m_aNpcs[i].nNetworkId : -1; }
    // The engine instance shown (null while nothing is), and a slot's normal instance once the meshes are
    // ready (null before, or for a slot outside 0..9).
    CMorvaInstance* GetShownInstance() const { return m_pMeshes ? m_pMeshes->GetShown() : nullptr; }
    CMorvaInstance* GetSlotInstance(int32_t nSlot) const;
    // The light hung in slot i (null when none is hung there).
    IBuildingLight* GetLight(int32_t i) const { return i >= 0 && i < m_nLights ? m_apLights[i].get() : nullptr; }
    IBuildingPieces* GetPieces() const { return m_pPieces.get(); }

private:
    void Load(CGameEntity& entity, const SBuildingRecord& definition);
    void Show(CGameEntity& entity, const SBuildingState& state, const SBuildingRecord& definition, int32_t nSlot,
              bool bBroken);
    void AttachLights(CGameEntity& entity, const SBuildingRecord& definition);
    void AttachEffects(CGameEntity& entity, const SBuildingRecord& definition);
    void SpawnBoneNpcs(CGameEntity& entity, const SBuildingRecord& definition);
    void ReleaseAttachments(CGameEntity* pEntity);
    void CreateNavMeshObstacles(const SBuildingState& state);
    void RemoveNavMeshObstacles();
    bool IsPlacedAt(const SBuildingState& state) const;
    // The world point of the definition's named bone in the shown mesh: false when the definition names no
    // such bone or the mesh has none. A shown instance without a mesh asks the services.
    bool FindBonePosition(CGameEntity& entity, const SBoneAttachmentList& bones, uint32_t nBoneId, float* pOut3) const;
    void SwitchOffLights();

    struct SNpcSlot
    {
        uint32_t nNpcId = 0;
        int32_t nNetworkId = -1;
    };
    // Made with the first meshes and kept across resets: the engine instances live as long as the presentation.
    std::unique_ptr<CBuildingMeshes> m_pMeshes;
    bool m_bMeshesReady = false;
    int32_t m_nDefinition = -1;
    uint32_t m_nUniqueId = 0;
    int32_t m_nSlot = 0;
    uint32_t m_anLightBones[kMaxLights] = {};
    std::unique_ptr<IBuildingLight> m_apLights[kMaxLights]; // made on first use, kept across resets
    std::unique_ptr<IBuildingPieces> m_pPieces;             // of slot 1's normal instance
    bool m_bPiecesSetUp = false;
    int32_t m_nLights = 0;
    int32_t m_aEffects[kMaxEffects] = {};
    uint32_t m_anEffectBones[kMaxEffects] = {};
    int32_t m_nEffects = 0;
    SNpcSlot m_aNpcs[kMaxNpcs];
    int32_t m_nNpcs = 0;
    uint32_t m_anObstacles[kMaxObstacles] = {};
    int32_t m_nObstacles = 0;
    float m_afTint[3] = {1.0f, 1.0f, 1.0f};
    float m_afShownAt[4] = {}; // the shown instance's position and angle
    float m_fZeroLifeSeconds = 0.0f;
    float m_fLastLife = 0.0f;
    bool m_bMenuOpen = false;
    float m_fMenuLastLife = -1.0f; // the life of the frame before; negative until the first frame
    bool m_bLoaded = false;
    bool m_bVisible = false;
    bool m_bBrokenShown = false;
    bool m_bBrokenMesh = false;
    bool m_bInGrid = false;
    bool m_bFirstUpdateDone = false;
    bool m_bRecycleAsked = false;
    uint8_t m_bHighlight = 0;
    bool m_bFxMessageShown = false;
};
