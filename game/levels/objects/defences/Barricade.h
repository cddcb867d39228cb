#pragma once
// CTowerDefense_Obstacle: a barricade players put up across a passage. Its mesh holds three building
// materials (wood, grate, iron), each built up in four stages; each stage is a piece of sub-meshes that can
// break off as physics debris and fade. A barricade must fit where it is placed (no wall through its edges,
// no character inside or on an edge); once placed the graph's edges across it cost three times as much.
// Physical barricades join the level's pool as they are reset; the player's code takes a free one, tries
// it under a preview look, places it and builds on it. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/resources/MaterialTable.h"
#include "engine/scene/world/SceneVector.h"
#include "game/entities/network/EventRecord.h"
#include "game/levels/instances/GameObject.h"

namespace MorvaEngine
{
class CPhysicsMeshData;
}
struct SPhysicsMeshDesc;

// What the part table is built from: the mesh's sub-mesh names, the hierarchy node of each physics body,
// and the mesh's named hierarchy nodes with their two end points (a capsule line's ends; a collision
// sphere's centre and, in the second point's x, its radius).
struct SBarricadeMeshInfo
{
    struct SNode
    {
        std::string sName;
        SVec3 vA;
        SVec3 vB;
    };
    std::vector<std::string> aSubMeshNames;
    std::vector<int32_t> aBodyNodes; // per body: the sub-mesh it moves
    std::vector<SNode> aNodes;
};

class CTowerDefense_Obstacle : public CInstance_Game
{
public:
    enum EMaterial : int32_t
    {
        e_Wood = 0,
        e_Grate = 1,
        e_Iron = 2,
    };
    static constexpr int32_t kMaterials = 3;
    static constexpr int32_t kStages = 4;
    static constexpr int32_t kPieces = kMaterials * kStages;
    static constexpr int32_t kPieceSubMeshes = 16;
    static constexpr int32_t kPoolCapacity = 64;
    static constexpr uint32_t kGameKind = 9;
    static constexpr uint32_t kSubtype = 54;
    static constexpr int32_t kEventLives = 221;
    // Event 221, 12 bytes: the current life of each material (float), wood first.
    struct SLivesEvent
    {
        static constexpr uint16_t kId = kEventLives;
        static constexpr int32_t kBytes = 4 * kMaterials;
        static constexpr const char* kName = "CTowerDefense_Obstacle";
        float afLives[kMaterials] = {};
        void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, afLives); }
        void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, afLives); }
    };
    static constexpr float kCrossingFactor = 3.0f;
    static constexpr float kCornerLift = 50.0f;
    static constexpr float kCharacterReach = 320.0f;
    static constexpr float kCharacterHeightReach = 190.0f;
    static constexpr const char* kMeshPath = "ObjetCommun/Objects/Obstacles/Barriere/Compiled/Barriere.cmh";

    struct SPiece
    {
        bool bBroken = false;
        bool bBreakRequest = false;
        bool bRepairRequest = false;
        float fStay = 0.0f;
        float fFade = 0.0f;
    };
    struct SPart
    {
        int32_t nMaterialId = 0;
        int32_t nCount = 0;
        int32_t aSubMeshes[kPieceSubMeshes] = {};
        int32_t aBodies[kPieceSubMeshes] = {};
    };

    explicit CTowerDefense_Obstacle(int32_t nPhysical);
    // Leaves the pool and the preview slots; the pool's count returns to 0 (the level's barricades go
    // together).
    ~CTowerDefense_Obstacle() override;
    const char* GetClassName() const override { return "CTowerDefense_Obstacle"; }

    // Base reset, kind 9 subtype 54, four stages per material, its mesh and (physical) body set, the part
    // table once per process; a physical barricade joins the pool.
    void Reset() override;
    // Base stop; pieces reset; one stage of grate built; status hidden.
    void StopAnimation() override;
    // With flag 1, once per render frame: the pieces' break and repair requests, then the debris followed.
    void UpdateSkeleton(uint32_t nFlags) override;
    void DrawOverlays() override;
    // The stage of each material is written over the barricade when it is next drawn (until its overlays
    // are drawn).
    void ShowStatus();
    bool IsStatusShown() const { return m_bStatusShown; }
    // Base, then the pieces' stay and fade timers.
    void Update() override;
    // 221 (three current lives, finite, within 0..maximum); other events as the base.
    bool OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    // Placement.
    bool CanPlace();
    void Place();
    // The four world edges (0-U, N-V, 0-N, U-V) from the current placement.
    void ComputeEdges(SVec3 (*pEdges)[2]) const;

    // Building.
    void BuildWood() { ResetPieces(), Build(e_Wood); }
    void BuildGrate() { ResetPieces(), Build(e_Grate); }
    void BuildIron() { ResetPieces(), Build(e_Iron); }
    // One stage more of the material (capped at its maximum), announced with event 221; false when full.
    bool Build(int32_t nMaterial);
    void GetStatus(int32_t nMaterial, int32_t* pStage, int32_t* pStageCount) const;
    float GetHealth() const;
    void ResetPieces();
    void ApplyPieceRequests();
    void FollowDebris();
    void UpdatePieces();

    // Preview looks while the player tries a placement: a faint glow tinted green (fits) or red (does not),
    // or the plain barricade. The tint is what the preview draw hands the material (alpha 0: none).
    void SetValidLook();
    void SetInvalidLook();
    void SetPlainLook();
    const float* GetPreviewColour() const { return m_vPreviewColour; }
    // The draw of every sub-mesh while a broken piece fades (the dithering effect, which reads the piece
    // materials' levels); otherwise the materials' own draws.
    static MorvaEngine::MaterialDrawFunction GetTranslucentDrawCallback();

    SPiece& GetPiece(int32_t n) { return m_aPieces[n]; }
    float GetLife(int32_t nMaterial) const { return m_aLives[nMaterial][1]; }
    float GetMaterialAlpha(int32_t nMaterialId) const { return m_aMaterialAlpha[nMaterialId]; }
    bool IsTranslucent() const { return m_bTranslucent; }
    bool IsPlaced() const { return m_bPlaced; }
    const SVec3 (&GetEdges() const)[4][2] { return m_aEdges; }
    void SetBodySet(MorvaEngine::CPhysicsMeshData* pSet) { m_pBodySet = pSet; }
    bool m_bStatusShown = false;

    // The process-wide part table and footprint, from the mesh's names and nodes; false when already built.
    static bool BuildPartTable(const SBarricadeMeshInfo& mesh);
    // What the part table is built from, read from a loaded mesh: each sub-mesh's name is the name of the
    // hierarchy node that carries it; each body of the description moves the sub-mesh its node carries
    // (-1: none); the CPU mesh's capsule nodes give their two ends and its sphere nodes their centre and
    // radius. Null bodies: none.
    static SBarricadeMeshInfo ReadMeshInfo(int32_t nMesh, const SPhysicsMeshDesc* pBodies);
    static void ForgetPartTable();
    static const SPart& GetPart(int32_t n);
    static int32_t GetCornerCount();
    static const SVec3& GetCorner(int32_t n);

    // The pool: barricades join it as they are reset (a barricade past its capacity is reported and left
    // out); FindFree answers the first one out of the world, or reports and answers null.
    static bool AddToPool(CTowerDefense_Obstacle* pBarricade);
    static int32_t GetPoolCount();
    static CTowerDefense_Obstacle* FindFree();
    // Preview slots 0 and 1: a barricade kept out of the pool to show placements; other slots are refused.
    static bool SetPreview(int32_t nIndex, CTowerDefense_Obstacle* pBarricade);
    static CTowerDefense_Obstacle* GetPreview(int32_t nIndex);

private:
    // The stage text: "stage/count" of each material, 107.5 above the barricade, 83 apart on the 1280 x 720
    // screen, grey over a black shadow.
    static constexpr float kStageTextHeight = 107.5f;
    static constexpr float kStageTextDown = 13.0f;
    static constexpr float kStageTextSpacing = 83.0f;
    static constexpr float kStageTextShadow = 1.0f;
    static constexpr float kStageTextScale = 0.04f;
    static constexpr uint32_t kStageTextColour = 0xFF808080u;
    static constexpr uint32_t kStageTextShadowColour = 0xFF000000u;
    void DrawStageText();
    // A game semantic's value on the engine instance's render values; false without a slot for them.
    bool SetInstanceValue(int32_t nGameSemantic, const float* pValue);
    void SetTranslucentDraw(bool bTranslucent);
    void SendLives();
    void SetPieceBodies(int32_t nPiece, bool bDynamic, bool bGravity, bool bCollides);
    void HidePiece(int32_t nPiece, bool bHidden);
    bool WorldCorners(SVec3* pOut4) const;

    int32_t m_nPhysical;
    MorvaEngine::CPhysicsMeshData* m_pBodySet = nullptr; // the physics engine's; null without physics
    SPiece m_aPieces[kPieces];
    SVec3 m_aEdges[4][2];
    float m_aLives[kMaterials][2] = {}; // maximum, current
    float m_fTotalMaximum = 3.0f;
    int32_t m_anStageCounts[kMaterials] = {kStages, kStages, kStages};
    float m_aMaterialAlpha[16] = {};
    bool m_bTranslucent = false;
    float m_vPreviewColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_bPlaced = false;
    uint32_t m_nPieceFrame = ~0u;
};
