/*
 * Runs a barricade built from twelve pieces in three materials: its placement, its life in stages,
 * and the breaking and fading of its pieces. The first physical barricade reset fills a table,
 * shared by all, that ties pieces to sub-meshes and bodies and holds the footprint's corners.
 * Break and repair requests wait on a piece until UpdateSkeleton applies them and moves debris
 * with the physics; Update then runs the timers and fade levels. Placement tests the footprint,
 * links the object into the world and raises the cost of the path edges it crosses. Lives go to
 * other machines as one event.
 */
#include "game/levels/objects/defences/Barricade.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/navigation/PathfindingGraph.h"
#include "game/entities/network/EventRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstring>

using MorvaEngine::CPhysicsMeshData;

namespace
{
// Process-wide, main thread.
CTowerDefense_Obstacle::SPart s_aParts[CTowerDefense_Obstacle::kPieces];
// True once the table below has been filled from a mesh; it then serves every barricade until
// ForgetPartTable.
bool s_bPartTable = false;
SVec3 s_aCorners[4];
int32_t s_nCorners = 0;
SVec3 s_vSphereCentre;
float s_fSphereRadius = 0.0f;
CTowerDefense_Obstacle* s_apPool[CTowerDefense_Obstacle::kPoolCapacity] = {};
int32_t s_nPool = 0;
CTowerDefense_Obstacle* s_apPreview[2] = {};

constexpr const char* kPieceNames[CTowerDefense_Obstacle::kPieces] = {
    "Bois25", "Bois50", "Bois75", "Bois100", "Grille25", "Grille50",
    "Grille75", "Grille100", "Fer25", "Fer50", "Fer75", "Fer100"};
constexpr float kJointLimit = 0.942f;
constexpr float kCornerMerge2 = 400.0f; // within 20: the same corner
constexpr float kSphereLift = 30.0f;
// Subtypes of instances that the collision sphere's probe in CanPlace may meet without refusing
// the place.
constexpr uint32_t kPassSubtypes[] = {17, 31, 54};
constexpr float kBreakFade = 2.0f;
constexpr float kBreakStay = 5.0f;
constexpr float kFollowUntil = 4.98f;
constexpr int32_t kBarricadePreviewColourSemantic = 146; // 4 floats: the preview's tint, its alpha last
constexpr int32_t kBarricadeMaterialAlphaSemantic = 168; // 16 floats: a level per piece material id

float Dist2(const SVec3& a, const SVec3& b)
{
    return LengthSq(a - b);
}

// A search backwards from position 0 can match only at the start, so the rest of the string is not
// scanned.
bool StartsWith(const std::string& s, const char* p)
{
    return s.rfind(p, 0) == 0;
}

uint32_t RenderFrame()
{
    return g_pRasterizer ? static_cast<uint32_t>(g_pRasterizer->m_nFrameCounter) : 0u;
}

float RandomSpin()
{
    const float f = 3.0f + RandomFloat() * 3.0f;
    return RandomInt(2) ? f : -f;
}
} // namespace

CTowerDefense_Obstacle::CTowerDefense_Obstacle(int32_t nPhysical) : m_nPhysical(nPhysical)
{
    // Before its first placement a barricade is drawn as a placed one is.
    for (float& f : m_aMaterialAlpha)
        f = 1.0f;
}

CTowerDefense_Obstacle::~CTowerDefense_Obstacle()
{
    // One barricade's end empties the whole pool, so FindFree cannot return a destroyed one; those
    // still alive come back only through AddToPool. The preview slots lose this barricade alone.
    for (CTowerDefense_Obstacle*& p : s_apPool)
        p = nullptr;
    s_nPool = 0;
    for (CTowerDefense_Obstacle*& p : s_apPreview)
        if (p == this)
            p = nullptr;
}

// ---- the part table ----

SBarricadeMeshInfo CTowerDefense_Obstacle::ReadMeshInfo(int32_t nMesh, const SPhysicsMeshDesc* pBodies)
{
    SBarricadeMeshInfo info;
    const int32_t nHierarchy = MeshGetHierarchy(nMesh);
    const int32_t nSubMeshes = static_cast<int32_t>(MeshGetSubMeshCount(nMesh));
    // Remembers the node that carries each sub-mesh, so that the bodies, which know only their
    // node, can be matched to a sub-mesh further down.
    std::vector<int32_t> aSubMeshNode(static_cast<size_t>(nSubMeshes), -1);
    for (int32_t s = 0; s < nSubMeshes; ++s)
    {
        // A sub-mesh is named after the hierarchy node that carries it (its palette's first entry).
        const int32_t* pPalette = MeshGetSubMeshIndices(nMesh, s);
        const int32_t nNode = pPalette && MeshGetSubMeshIndexCount(nMesh, s) > 0 ? pPalette[0] : -1;
        const char* pName = nNode >= 0 ? NameFromId(HierarchyGetNodeNameId(nHierarchy, nNode)) : nullptr;
        aSubMeshNode[static_cast<size_t>(s)] = nNode;
        // A nameless sub-mesh still takes an entry, because the place in this list is the sub-mesh
        // number that BuildPartTable stores.
        info.aSubMeshNames.emplace_back(pName ? pName : "");
    }
    if (pBodies)
        for (const SPhysicsBodyDesc& body : pBodies->m_aBodies)
        {
            // The sub-mesh a body moves: the one carried by the body's node.
            const auto it = std::find(aSubMeshNode.begin(), aSubMeshNode.end(), body.m_nNode);
            // One entry per body, matched or not, so that the index stays the body number; the
            // value is a sub-mesh index, not a node. Without a carried sub-mesh it is -1, which
            // matches no part.
            info.aBodyNodes.push_back(body.m_nNode >= 0 && it != aSubMeshNode.end()
                                          ? static_cast<int32_t>(it - aSubMeshNode.begin())
                                          : -1);
        }
    const CpuMeshHandle hCpu = MeshGetCpuMesh(nMesh);
    const int32_t nNodes = hCpu >= 0 ? static_cast<int32_t>(CpuMeshGetNodeCount(hCpu)) : 0;
    for (int32_t n = 0; n < nNodes; ++n)
    {
        const uint32_t nFlags = CpuMeshGetNodeFlags(hCpu, n);
        const float* pVertices = CpuMeshGetNodeVertices(hCpu, n);
        const char* pName = CpuMeshGetNodeName(hCpu, n);
        if (!pVertices || !pName)
            continue;
        SBarricadeMeshInfo::SNode node;
        node.sName = pName;
        node.vA = SVec3(pVertices[0], pVertices[1], pVertices[2]);
        // Vertices are four floats apart, so the second one starts at index 4 and index 3 is
        // passed over.
        if ((nFlags & e_CpuNodeCapsule) && CpuMeshGetNodeVertexCount(hCpu, n) >= 2)
            node.vB = SVec3(pVertices[4], pVertices[5], pVertices[6]); // the capsule's two ends
        else if (nFlags & e_CpuNodeSphere)
            node.vB = SVec3(CpuMeshGetNodeRadius(hCpu, n), 0.0f, 0.0f); // the centre and the radius
        else
            continue; // no end points or sphere to take
        info.aNodes.push_back(std::move(node));
    }
    return info;
}

bool CTowerDefense_Obstacle::BuildPartTable(const SBarricadeMeshInfo& mesh)
{
    // The first mesh wins: later calls change nothing and answer false until ForgetPartTable.
    if (s_bPartTable)
        return false;
    for (SPart& part : s_aParts)
        part = SPart();
    // A piece's name may stand anywhere in the sub-mesh's name, and several sub-meshes may make up
    // one piece. Those beyond kPieceSubMeshes are left out, and so neither hide nor break with the
    // piece.
    for (int32_t s = 0; s < static_cast<int32_t>(mesh.aSubMeshNames.size()); ++s)
        for (int32_t k = 0; k < kPieces; ++k)
            if (mesh.aSubMeshNames[static_cast<size_t>(s)].find(kPieceNames[k]) != std::string::npos &&
                s_aParts[k].nCount < kPieceSubMeshes)
            {
                s_aParts[k].aSubMeshes[s_aParts[k].nCount] = s;
                s_aParts[k].aBodies[s_aParts[k].nCount] = -1;
                ++s_aParts[k].nCount;
            }
    for (int32_t k = 0; k < kPieces; ++k)
    {
        SPart& part = s_aParts[k];
        // Ids start at 1 and follow the order of the names: "Grille75" is entry 6 and gets id 7.
        // UpdatePieces uses the id as its place among the 16 fade levels.
        part.nMaterialId = k + 1;
        // Finds the body that moves each sub-mesh; if several bodies name the same one, the last
        // is kept. A sub-mesh without a body stays at -1, which the piece code skips.
        for (int32_t i = 0; i < part.nCount; ++i)
            for (int32_t b = 0; b < static_cast<int32_t>(mesh.aBodyNodes.size()); ++b)
                if (mesh.aBodyNodes[static_cast<size_t>(b)] == part.aSubMeshes[i])
                    part.aBodies[i] = b;
    }
    s_nCorners = 0;
    for (const SBarricadeMeshInfo::SNode& node : mesh.aNodes)
    {
        if (StartsWith(node.sName, "capsule_line"))
            for (const SVec3& p : {node.vA, node.vB})
            {
                if (s_nCorners >= 4)
                    break;
                bool bKnown = false;
                // The sides' capsules meet at the corners, so a corner can arrive more than once.
                // An end 12 units from a known corner (144 < 400) is the same corner; one 25 units
                // away (625) is new, until four are known.
                for (int32_t c = 0; c < s_nCorners; ++c)
                    bKnown = bKnown || Dist2(p, s_aCorners[c]) < kCornerMerge2;
                if (!bKnown)
                    s_aCorners[s_nCorners++] = p;
            }
        if (StartsWith(node.sName, "sphere_collision"))
        {
            // ReadMeshInfo puts a sphere's radius in the x of the second point. With several such
            // nodes the last one counts.
            s_vSphereCentre = node.vA;
            s_fSphereRadius = node.vB.x;
        }
    }
    s_bPartTable = true;
    return true;
}

void CTowerDefense_Obstacle::ForgetPartTable()
{
    // The parts keep their old contents until the next BuildPartTable clears them; only the corner
    // count and the radius drop to zero at once, which switches off the corner and sphere tests.
    s_bPartTable = false;
    s_nCorners = 0;
    s_fSphereRadius = 0.0f;
}

const CTowerDefense_Obstacle::SPart& CTowerDefense_Obstacle::GetPart(int32_t n)
{
    return s_aParts[std::clamp(n, 0, kPieces - 1)];
}

int32_t CTowerDefense_Obstacle::GetCornerCount()
{
    return s_nCorners;
}

const SVec3& CTowerDefense_Obstacle::GetCorner(int32_t n)
{
    return s_aCorners[std::clamp(n, 0, 3)];
}

// ---- the pool ----

bool CTowerDefense_Obstacle::AddToPool(CTowerDefense_Obstacle* pBarricade)
{
    if (!pBarricade)
        return false;
    // Reset calls this each time, so a barricade already in the pool counts as success and takes
    // no second place.
    for (int32_t i = 0; i < s_nPool; ++i)
        if (s_apPool[i] == pBarricade)
            return true;
    if (s_nPool >= kPoolCapacity)
    {
        LogPrintf("CTowerDefense_Obstacle: the pool holds %d barricades, one more left out\n", kPoolCapacity);
        return false;
    }
    s_apPool[s_nPool++] = pBarricade;
    return true;
}

int32_t CTowerDefense_Obstacle::GetPoolCount()
{
    return s_nPool;
}

CTowerDefense_Obstacle* CTowerDefense_Obstacle::FindFree()
{
    // A negative m_nSector is the only sign of a free barricade, and nothing is reserved here: two
    // calls return the same one unless it was given a sector in between.
    for (int32_t i = 0; i < s_nPool; ++i)
        if (s_apPool[i] && s_apPool[i]->m_nSector < 0)
            return s_apPool[i];
    MessageBoxPrintf("Plus de Barricade disponible : max = %d", s_nPool);
    return nullptr;
}

bool CTowerDefense_Obstacle::SetPreview(int32_t nIndex, CTowerDefense_Obstacle* pBarricade)
{
    if (nIndex < 0 || nIndex > 1)
        return false;
    s_apPreview[nIndex] = pBarricade;
    return true;
}

CTowerDefense_Obstacle* CTowerDefense_Obstacle::GetPreview(int32_t nIndex)
{
    return nIndex >= 0 && nIndex <= 1 ? s_apPreview[nIndex] : nullptr;
}

// ---- life cycle ----

void CTowerDefense_Obstacle::Reset()
{
    CInstance_Game::Reset();
    // Build divides by these counts, so they must be set before the first stage is added.
    for (int32_t& n : m_anStageCounts)
        n = kStages;
    // Kind in the low 5 bits, subtype in the 6 above; CanPlace unpacks the subtype of what it hits
    // in the same way.
    m_nTypeWord = (m_nTypeWord & ~0x7FFu) | kGameKind | (kSubtype << 5);
    m_bPlaced = false;
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    CMorvaInstance* pEngine = nullptr;
    if (pTable && pTable->IsInside(GetEngineHandle()))
    {
        pEngine = pTable->LoadInstanceAt(GetEngineHandle(), kMeshPath, 0, 0, GetEngineInstance(), false);
        pTable->SetLinkedGameInstance(GetEngineHandle(), this);
    }
    // The bodies are made once and kept over later resets. They need the loaded engine instance,
    // for its mesh as well as for the position and orientation they start from.
    if (m_nPhysical && pEngine && !m_pBodySet)
        if (MorvaEngine::CPhysicsEngine* pPhysics = MorvaEngine::CPhysicsEngine::GetInstance();
            pPhysics && pPhysics->GetRegistry())
            if (const SPhysicsMeshDesc* pDesc = SetPhysicsJointLimits(pPhysics->GetRegistry(), pEngine, kJointLimit))
            {
                const float pos[3] = {pEngine->m_vPosition.x, pEngine->m_vPosition.y, pEngine->m_vPosition.z};
                m_pBodySet = pPhysics->CreateMeshData(pDesc, pos, pEngine->m_aOrientation, nullptr, nullptr);
            }
    if (pEngine)
        InitInstanceDrawCallbacks(GetEngineHandle() & INSTANCE_SLOT_MASK, pEngine->m_nMesh);
    // Only a physical barricade can fill the table, since it needs the bodies' description. That
    // is asked for again here because the block above is skipped when the bodies exist already.
    if (m_nPhysical && pEngine && !s_bPartTable)
    {
        const MorvaEngine::CPhysicsEngine* pPhysics = MorvaEngine::CPhysicsEngine::GetInstance();
        PhysicsBodyRegistry* pRegistry = pPhysics ? pPhysics->GetRegistry() : nullptr;
        const SPhysicsMeshDesc* pDesc = pRegistry ? SetPhysicsJointLimits(pRegistry, pEngine, kJointLimit) : nullptr;
        BuildPartTable(ReadMeshInfo(pEngine->m_nMesh, pDesc));
        LogPrintf("Barricade parts: %d corners from mesh %d\n", int(s_nCorners), int(pEngine->m_nMesh));
    }
    // A barricade that is not physical does not join the pool here, so FindFree does not offer it.
    if (m_nPhysical)
        AddToPool(this);
    SetVisibleInterface(std::make_unique<CInstance_Game_VisibleInterface>(this));
}

void CTowerDefense_Obstacle::StopAnimation()
{
    CInstance_Game::StopAnimation();
    // The pieces come first, as resetting them empties all lives; the one stage of grating built
    // next would otherwise be lost. It leaves the health above zero.
    ResetPieces();
    Build(e_Grate);
    m_bStatusShown = false;
}

void CTowerDefense_Obstacle::UpdateSkeleton(uint32_t nFlags)
{
    CInstance_Game::UpdateSkeleton(nFlags);
    // The skeleton may be updated several times in one rendered frame; the frame number lets the
    // requests and the debris through once. They run after the base's update, so that the piece
    // matrices they read and overwrite are this frame's.
    if (nFlags == 1 && m_nPieceFrame != RenderFrame())
    {
        m_nPieceFrame = RenderFrame();
        ApplyPieceRequests();
        FollowDebris();
    }
    if (nFlags == 4 && m_bStatusShown)
        DrawStageText();
}

void CTowerDefense_Obstacle::DrawStageText()
{
    const CScreenOverlay* pOverlay = CScreenOverlay::Get();
    // Written as a negated comparison so that a health that is not a number also draws nothing.
    if (!m_nPhysical || !pOverlay || !pOverlay->m_bEnabled || !(GetHealth() > 0.0f))
        return;
    const float aAt[3] = {m_vPosition.x, m_vPosition.y + kStageTextHeight, m_vPosition.z};
    if (!(CKelvarCamera::GetDepthInFront(0, aAt) > 0.0f))
        return; // behind the view: nothing to write
    float aScreen[2] = {0.0f, 0.0f};
    CKelvarCamera::ProjectToScreen(0, aAt, aScreen); // the 640 x 480 virtual screen
    // From the 640 x 480 screen to 1280 x 720: x doubles and y grows by half, so (320, 240)
    // becomes (640, 360) before the adjustment and the offset.
    const float x = AdjustScreenX(aScreen[0] * (1280.0f / 640.0f));
    const float y = aScreen[1] * (720.0f / 480.0f) + kStageTextDown;
    for (int32_t i = 0; i < kMaterials; ++i)
    {
        int32_t nStage = 0, nStages = 0;
        GetStatus(i, &nStage, &nStages);
        char text[16];
        std::snprintf(text, sizeof(text), "%d/%d", int(nStage), int(nStages));
        GlyphCode glyphs[16];
        TextToGlyphs(glyphs, text, sizeof(glyphs) / sizeof(glyphs[0]));
        // Offsets of -1, 0 and 1 spacings put the middle material's text at the projected point.
        const float xText = x + float(i - 1) * kStageTextSpacing;
        // The shadow goes first so that the text covers it.
        DrawTextAt(xText + kStageTextShadow, y + kStageTextShadow, kStageTextShadowColour, glyphs, kStageTextScale,
                   e_OverlayAlignLeft);
        DrawTextAt(xText, y, kStageTextColour, glyphs, kStageTextScale, e_OverlayAlignLeft);
    }
}

void CTowerDefense_Obstacle::ShowStatus()
{
    m_bStatusShown = true;
}

void CTowerDefense_Obstacle::DrawOverlays()
{
    CInstance_Game::DrawOverlays();
    // The request lasts until the overlays are drawn, so ShowStatus has to be called again for as
    // long as the text should stay.
    m_bStatusShown = false;
}

void CTowerDefense_Obstacle::Update()
{
    CInstance_Game::Update();
    // Sends the levels left by the last UpdatePieces or Place; the call below works out the next
    // ones.
    SetInstanceValue(kBarricadeMaterialAlphaSemantic, m_aMaterialAlpha);
    UpdatePieces();
}

bool CTowerDefense_Obstacle::SetInstanceValue(int32_t nGameSemantic, const float* pValue)
{
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    if (GetGameSemanticBase() < 0 || !pTable || !pTable->GetSemanticList(GetEngineHandle()))
        return false; // no render values without the game's semantics or an engine instance slot
    return AddSemanticValueToInstance(GameSemantic(nGameSemantic), int32_t(GetEngineHandle()), pValue);
}

void CTowerDefense_Obstacle::SetTranslucentDraw(bool bTranslucent)
{
    // Recorded even without an engine instance. UpdatePieces compares against it and calls again
    // only when the state changes.
    m_bTranslucent = bTranslucent;
    const CMorvaInstance* pEngine = GetEngineInstance();
    if (!pEngine)
        return;
    const uint32_t nSlot = GetEngineHandle() & INSTANCE_SLOT_MASK;
    if (bTranslucent)
        UpdateInstanceDrawCallbacks(nSlot, pEngine->m_nMesh);
    // The fading draw reads each piece material's level (semantic 168); null: the materials' own draws.
    SetInstanceDrawCallback(bTranslucent ? GetTranslucentDrawCallback() : nullptr, nSlot, -1);
}

MorvaEngine::MaterialDrawFunction CTowerDefense_Obstacle::GetTranslucentDrawCallback()
{
    return GetLibraryEffect(e_EffectDithering);
}

// ---- pieces ----

void CTowerDefense_Obstacle::SetPieceBodies(int32_t nPiece, bool bDynamic, bool bGravity, bool bCollides)
{
    if (!m_pBodySet)
        return;
    // Three settings are used: all on for a piece flying off, collision alone for a repaired piece
    // standing in place, and all off for one that has faded away.
    const SPart& part = s_aParts[nPiece];
    for (int32_t i = 0; i < part.nCount; ++i)
        if (const int32_t b = part.aBodies[i]; b >= 0 && b < m_pBodySet->GetBodyCount())
        {
            m_pBodySet->SetFlag(b, CPhysicsMeshData::e_FlagDynamic, bDynamic);
            m_pBodySet->SetFlag(b, CPhysicsMeshData::e_FlagGravity, bGravity);
            m_pBodySet->SetFlag(b, CPhysicsMeshData::e_FlagCollides, bCollides);
        }
}

void CTowerDefense_Obstacle::HidePiece(int32_t nPiece, bool bHidden)
{
    CMorvaInstance* pEngine = GetEngineInstance();
    if (!pEngine)
        return;
    const SPart& part = s_aParts[nPiece];
    for (int32_t i = 0; i < part.nCount; ++i)
        pEngine->SetSubMeshFlagAt(part.aSubMeshes[i], 0, bHidden);
}

void CTowerDefense_Obstacle::ResetPieces()
{
    if (m_nPhysical && m_pBodySet)
    {
        m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
        m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, false);
        m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, false);
    }
    for (int32_t k = 0; k < kPieces; ++k)
    {
        m_aPieces[k] = SPiece();
        HidePiece(k, true);
    }
    // The object itself becomes visible again although every piece was just hidden; from here on
    // the sub-mesh flags decide what is seen.
    m_nFlags &= ~kHiddenFlag;
    if (CMorvaInstance* pEngine = GetEngineInstance())
        pEngine->m_nFlags &= ~kHiddenFlag;
    for (auto& life : m_aLives)
    {
        // First the full life, then the current one: each material starts empty with room for 1.
        life[0] = 1.0f;
        life[1] = 0.0f;
    }
    // The sum of the three full lives of 1, so GetHealth runs from 0 to 1.
    m_fTotalMaximum = 3.0f;
}

void CTowerDefense_Obstacle::ApplyPieceRequests()
{
    for (int32_t k = 0; k < kPieces; ++k)
    {
        SPiece& piece = m_aPieces[k];
        const SPart& part = s_aParts[k];
        // Break is handled before repair, so a piece with both requests ends up repaired.
        if (piece.bBreakRequest)
        {
            piece.bBreakRequest = false;
            // The timers start again even for a piece already broken, which prolongs its debris,
            // but the push below is given only once.
            piece.fFade = kBreakFade;
            piece.fStay = kBreakStay;
            if (!piece.bBroken)
            {
                piece.bBroken = true;
                SetPieceBodies(k, true, true, true);
                for (int32_t i = 0; m_pBodySet && i < part.nCount; ++i)
                {
                    const int32_t b = part.aBodies[i];
                    if (b < 0 || b >= m_pBodySet->GetBodyCount())
                        continue;
                    float m[12];
                    GetHelperMatrix(m, part.aSubMeshes[i]);
                    // The body may have been left elsewhere, so it first takes the drawn piece's
                    // place: the matrix holds the rotation in its first 9 floats and the position
                    // in the last 3.
                    m_pBodySet->SetPosition(b, m + 9);
                    m_pBodySet->SetRotation(b, m);
                    float d[3] = {RandomFloat() * 2.0f - 1.0f, RandomFloat() * 2.0f - 1.0f, RandomFloat() * 2.0f - 1.0f};
                    const float fLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    const float fSpeed = 200.0f + RandomFloat() * 500.0f;
                    // Scales the random direction to the chosen speed. A direction of no length
                    // cannot be scaled and becomes zero here; the next step then sends the piece
                    // straight up instead.
                    for (float& c : d)
                        c = fLength > 0.0f ? c / fLength * fSpeed : 0.0f;
                    if (fLength == 0.0f)
                        d[1] = fSpeed;
                    const float w[3] = {RandomSpin(), RandomSpin(), RandomSpin()};
                    m_pBodySet->SetLinearVelocity(b, d);
                    m_pBodySet->SetAngularVelocity(b, w);
                    // A body at rest may be asleep, and the solver would leave it where it is
                    // despite its new velocity.
                    m_pBodySet->Wake(b);
                }
            }
        }
        if (piece.bRepairRequest)
        {
            piece.bRepairRequest = false;
            if (piece.bBroken)
            {
                piece.bBroken = false;
                // Physics no longer moves the piece, but it blocks again; its bodies go back to
                // the places of the drawn sub-meshes.
                SetPieceBodies(k, false, false, true);
                for (int32_t i = 0; m_pBodySet && i < part.nCount; ++i)
                    if (const int32_t b = part.aBodies[i]; b >= 0 && b < m_pBodySet->GetBodyCount())
                    {
                        float m[12];
                        GetHelperMatrix(m, part.aSubMeshes[i]);
                        m_pBodySet->SetPosition(b, m + 9);
                        m_pBodySet->SetRotation(b, m);
                    }
            }
        }
    }
}

void CTowerDefense_Obstacle::FollowDebris()
{
    if (!m_pBodySet)
        return;
    for (int32_t k = 0; k < kPieces; ++k)
    {
        const SPiece& piece = m_aPieces[k];
        // Waits until a little over 0.02 s of the stay has passed, so a piece broken in this same
        // pass is not moved yet. At 60 frames a second the stay reads 4.983 after one update,
        // still too early, and 4.967 after two.
        if (!piece.bBroken || !(piece.fFade > 0.0f) || !(piece.fStay < kFollowUntil))
            continue;
        const SPart& part = s_aParts[k];
        for (int32_t i = 0; i < part.nCount; ++i)
            if (const int32_t b = part.aBodies[i]; b >= 0 && b < m_pBodySet->GetBodyCount())
            {
                float m[12];
                m_pBodySet->GetRotation(b, m);
                m_pBodySet->GetPosition(b, m + 9);
                // The reverse of the copy made at the break: now the body's pose drives the drawn
                // sub-mesh and what hangs below it.
                MoveHelperSubtree(part.aSubMeshes[i], m);
            }
    }
}

void CTowerDefense_Obstacle::UpdatePieces()
{
    const float dt = GetGameFrameTime();
    float a = 1.0f;
    for (int32_t k = 0; k < kPieces; ++k)
    {
        SPiece& piece = m_aPieces[k];
        float fAlpha = 1.0f;
        if (piece.bBroken)
        {
            if (piece.fStay > 0.0f)
            {
                piece.fStay -= dt;
                // Just under 1, so that the comparison at the end already selects the fading draw
                // while the debris lies still.
                fAlpha = 0.999f;
            }
            else
            {
                piece.fFade -= dt;
                // The fade lasts 2 seconds, so half of what remains is the level: 2 gives 1, 1
                // gives 0.5.
                fAlpha = piece.fFade * 0.5f;
                if (piece.fFade < 0.0f)
                {
                    piece.fFade = 0.0f;
                    // The piece is gone: out of sight, its bodies switched off. It counts as
                    // unbroken from now on, so its level returns to 1 while the sub-mesh flag
                    // keeps it hidden.
                    HidePiece(k, true);
                    SetPieceBodies(k, false, false, false);
                    piece.bBroken = false;
                }
            }
        }
        // The mask keeps the index inside the 16 levels; the table's ids 1 to 12 pass through it
        // unchanged.
        m_aMaterialAlpha[s_aParts[k].nMaterialId & 15] = fAlpha;
        // A piece whose fade has run out no longer counts, so the barricade returns to its plain
        // draw when the last debris is gone.
        if (piece.fFade > 0.0f)
            a = std::min(a, fAlpha);
    }
    // Acts on a change only, as the switch replaces the instance's draw callbacks.
    if ((a != 1.0f) != m_bTranslucent)
        SetTranslucentDraw(a != 1.0f);
}

// ---- building ----

bool CTowerDefense_Obstacle::Build(int32_t nMaterial)
{
    if (nMaterial < 0 || nMaterial >= kMaterials)
        return false;
    float* life = m_aLives[nMaterial];
    // A full material refuses, and nothing is sent.
    if (!(life[1] < life[0]))
        return false;
    // Adds one stage's share: with a full life of 1 and 4 stages, each call adds 0.25 and the
    // fifth is refused. The minimum keeps rounding in the last step from passing the full life,
    // which receivers would reject.
    life[1] = std::min(life[1] + life[0] / static_cast<float>(m_anStageCounts[nMaterial]), life[0]);
    SendLives();
    return true;
}

void CTowerDefense_Obstacle::SendLives()
{
    CInstance_Game_VisibleInterface* pVisible = GetVisibleInterface();
    // Without the network side, which Reset creates at its end, the change stays local.
    if (!pVisible)
        return;
    SLivesEvent lives;
    // Only the current lives travel; each receiver measures them against its own full lives.
    for (int32_t i = 0; i < kMaterials; ++i)
        lives.afLives[i] = m_aLives[i][1];
    const NetworkRecord::COutgoing out(lives);
    CNetworkInstance::SendEvent(pVisible->GetNetworkInstanceId(), SLivesEvent::kId, out.List());
}

bool CTowerDefense_Obstacle::OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != kEventLives)
        return CInstance_Game::OnInstanceNetworkEvent(nEventId, pData, nLength);
    SLivesEvent lives;
    // A malformed record still answers true: the event was this class's own, and the base must not
    // try it.
    if (!NetworkRecord::ReadExact(pData, nLength, lives, SLivesEvent::kName))
        return true;
    const float* aLives = lives.afLives;
    // All lives are checked before one is stored, so an event counts whole or not at all: with
    // full lives of 1, {0.25, 1.5, 0} changes nothing. The finite test is needed because NaN
    // passes both comparisons.
    for (int32_t i = 0; i < kMaterials; ++i)
        if (!std::isfinite(aLives[i]) || aLives[i] < 0.0f || aLives[i] > m_aLives[i][0])
        {
            LogPrintf("CTowerDefense_Obstacle %x: lives event with life %g for material %d dropped\n",
                      static_cast<unsigned>(m_nId), static_cast<double>(aLives[i]), i);
            return true;
        }
    for (int32_t i = 0; i < kMaterials; ++i)
        m_aLives[i][1] = aLives[i];
    return true;
}

void CTowerDefense_Obstacle::GetStatus(int32_t nMaterial, int32_t* pStage, int32_t* pStageCount) const
{
    // A material outside the range reads as the nearest valid one. The stage is rounded down: life
    // 0.6 of 1 with 4 stages is 2.4, shown as 2, so a damaged stage no longer counts.
    const int32_t m = std::clamp(nMaterial, 0, kMaterials - 1);
    *pStageCount = m_anStageCounts[m];
    *pStage = m_aLives[m][0] > 0.0f ? static_cast<int32_t>(m_aLives[m][1] / m_aLives[m][0] * float(*pStageCount)) : 0;
}

float CTowerDefense_Obstacle::GetHealth() const
{
    return (m_aLives[0][1] + m_aLives[1][1] + m_aLives[2][1]) / m_fTotalMaximum;
}

// ---- placement ----

bool CTowerDefense_Obstacle::WorldCorners(SVec3* pOut4) const
{
    // Fewer than four corners make no footprint; the output is then left untouched and callers
    // must look at the answer.
    if (s_nCorners < 4)
        return false;
    const float* r = m_mOrientation;
    for (int32_t c = 0; c < 4; ++c)
    {
        // Turns the corner by the orientation, whose rows are the object's axes, and moves it to
        // its place. The lift follows the object's own up axis (entries 3 to 5), so it leans with
        // a barricade on a slope.
        const SVec3& p = s_aCorners[c];
        pOut4[c] = SVec3(p.x * r[0] + p.y * r[3] + p.z * r[6] + m_vPosition.x + r[3] * kCornerLift,
                         p.x * r[1] + p.y * r[4] + p.z * r[7] + m_vPosition.y + r[4] * kCornerLift,
                         p.x * r[2] + p.y * r[5] + p.z * r[8] + m_vPosition.z + r[5] * kCornerLift);
    }
    return true;
}

void CTowerDefense_Obstacle::ComputeEdges(SVec3 (*pEdges)[2]) const
{
    SVec3 c[4];
    if (!WorldCorners(c))
    {
        // Without a footprint all four edges shrink to the object's position, so callers can still
        // loop over them.
        for (int32_t e = 0; e < 4; ++e)
            pEdges[e][0] = pEdges[e][1] = m_vPosition;
        return;
    }
    // N: the corner nearest corner 0; U: the nearer of the other two; V: the last.
    int32_t n = 1;
    for (int32_t i = 2; i < 4; ++i)
        if (Dist2(c[i], c[0]) < Dist2(c[n], c[0]))
            n = i;
    int32_t others[2], k = 0;
    for (int32_t i = 1; i < 4; ++i)
        if (i != n)
            others[k++] = i;
    const int32_t u = Dist2(c[others[0]], c[0]) <= Dist2(c[others[1]], c[0]) ? others[0] : others[1];
    const int32_t v = u == others[0] ? others[1] : others[0];
    // The farthest corner is the one opposite corner 0, so no diagonal becomes an edge. For a
    // footprint of 100 by 30 with corners in turn, corner 3 is nearest (900), then 1 (10000), then
    // 2 (10900): the edges are 0-1, 3-2, 0-3 and 1-2. CanPlace takes its two axes from edges 0 and
    // 2, so this order must stay.
    const int32_t aPairs[4][2] = {{0, u}, {n, v}, {0, n}, {u, v}};
    for (int32_t e = 0; e < 4; ++e)
    {
        pEdges[e][0] = c[aPairs[e][0]];
        pEdges[e][1] = c[aPairs[e][1]];
    }
}

bool CTowerDefense_Obstacle::CanPlace()
{
    SVec3 edges[4][2];
    ComputeEdges(edges);
    for (const auto& edge : edges)
    {
        const float a[3] = {edge[0].x, edge[0].y, edge[0].z};
        const float b[3] = {edge[1].x, edge[1].y, edge[1].z};
        // Tested from both ends, as a segment may be blocked in one direction and clear in the
        // other.
        if (!IsWorldSegmentClear(a, b) || !IsWorldSegmentClear(b, a))
            return false;
    }
    const float* r = m_mOrientation;
    const SVec3& s = s_vSphereCentre;
    const SVec3 centre(s.x * r[0] + s.y * r[3] + s.z * r[6] + m_vPosition.x + r[3] * kSphereLift,
                       s.x * r[1] + s.y * r[4] + s.z * r[7] + m_vPosition.y + r[4] * kSphereLift,
                       s.x * r[2] + s.y * r[5] + s.z * r[8] + m_vPosition.z + r[5] * kSphereLift);
    // The sphere is probed by a single segment, from its centre along the object's first axis to
    // its surface.
    const SVec3 side(centre.x + r[0] * s_fSphereRadius, centre.y + r[1] * s_fSphereRadius,
                     centre.z + r[2] * s_fSphereRadius);
    if (g_pKelvarWorld && s_fSphereRadius > 0.0f)
    {
        // The result is shared by all world queries, so an earlier hit or a shorter distance must
        // not remain in it.
        WorldQueryResult = SWorldQueryResult();
        WorldQueryResult.m_fHitDistance = 1e30f;
        g_pKelvarWorld->QuerySegment(centre, side);
        if (WorldQueryResult.m_nHitState == e_WorldHit_Polygon)
            return false;
        if (WorldQueryResult.m_nHitState == e_WorldHit_Instance)
        {
            CInstance_Game* pHit = GetGamePartOf(g_pKelvarWorld->GetInstance(WorldQueryResult.m_nHitInstance));
            // Something without a game part reads as subtype 0, which is not in the pass list, and
            // so refuses the place.
            const uint32_t nSubtype = pHit ? (pHit->m_nTypeWord >> 5) & 0x3F : 0;
            if (std::find(std::begin(kPassSubtypes), std::end(kPassSubtypes), nSubtype) == std::end(kPassSubtypes))
                return false;
        }
    }
    const SVec3& c0 = edges[0][0];
    // Two sides leaving corner 0 serve as axes of the footprint for the character test.
    const SVec3 eU = edges[0][1] - c0;
    const SVec3 eN = edges[2][1] - c0;
    const float fU2 = Dot(eU, eU), fN2 = Dot(eN, eN);
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        if (!pCharacter || pCharacter->IsDead())
            continue;
        float p[3];
        pCharacter->GetPosition(p);
        const SVec3 pos(p[0], p[1], p[2]);
        const SVec3 d = pos - c0;
        // Drops far characters before the dearer tests; the distance is measured from corner 0,
        // not from the middle, so the reach has to span the whole footprint.
        if (!(Dist2(pos, c0) < kCharacterReach * kCharacterReach) || !(std::fabs(d.y) < kCharacterHeightReach))
            continue;
        // The character's place along each side as a fraction: on a side 100 long, a projection of
        // 5000 / 10000 gives 0.5. A side of no length gives -1, which counts as outside.
        const float u = fU2 > 0.0f ? Dot(d, eU) / fU2 : -1.0f;
        const float v = fN2 > 0.0f ? Dot(d, eN) / fN2 : -1.0f;
        if (u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)
            return false;
        // Someone standing outside the footprint may still touch its border with their body's
        // width; the test above catches those in the middle, whom no edge would touch.
        for (const auto& edge : edges)
            if (SweptSphereCapsuleTest(edge[0], edge[1], 0.0f, pos, pCharacter->GetRadius(), pCharacter->GetHeight()))
                return false;
    }
    return true;
}

void CTowerDefense_Obstacle::Place()
{
    // Linked where it now stands, looked up a little above its place as an object typed on the floor is, and
    // so is its engine instance, whose hull the world's collision meets (characters walk into it).
    const SVec3 vLookup(m_vPosition.x, m_vPosition.y + kFloorLookupLift, m_vPosition.z);
    Relink(&vLookup);
    if (CMorvaInstance* pEngine = GetEngineInstance(); pEngine && g_pKelvarWorld)
    {
        // The engine instance keeps its position in two forms, and both must be up to date before
        // it is linked at its new place.
        pEngine->m_vPosition = m_vPosition;
        pEngine->m_aPosition[0] = m_vPosition.x, pEngine->m_aPosition[1] = m_vPosition.y, pEngine->m_aPosition[2] = m_vPosition.z;
        std::copy(std::begin(m_mOrientation), std::end(m_mOrientation), pEngine->m_aOrientation);
        g_pKelvarWorld->LinkPlacedInstance(pEngine, &vLookup);
    }
    SetPlainLook();
    ComputeEdges(m_aEdges);
    for (const auto& edge : m_aEdges)
    {
        const float a[3] = {edge[0].x, edge[0].y, edge[0].z};
        const float b[3] = {edge[1].x, edge[1].y, edge[1].z};
        // The factor replaces the old one instead of adding to it, so a path edge crossed by two
        // sides is not charged twice. A level without a graph is left alone.
        SetCrossingEdgeFactor(GetPathfindingGraph(), a, b, 0.0f, kCrossingFactor);
    }
    if (GetEngineInstance())
        SetInstanceDrawCallback(nullptr, GetEngineHandle() & INSTANCE_SLOT_MASK, -1);
    // Ends any fade left from an earlier use, so the pieces are drawn at full strength.
    for (float& f : m_aMaterialAlpha)
        f = 1.0f;
    m_bPlaced = true;
}

void CTowerDefense_Obstacle::SetValidLook()
{
    SetGlow(1.0f, 0.2f, -1, true);
    const float green[4] = {0.0f, 1.0f, 0.0f, 0.2f};
    std::memcpy(m_vPreviewColour, green, sizeof(green));
    // The answer is ignored: where the tint cannot be set, the glow alone marks the preview.
    SetInstanceValue(kBarricadePreviewColourSemantic, m_vPreviewColour);
}

void CTowerDefense_Obstacle::SetInvalidLook()
{
    SetGlow(1.0f, 0.2f, -1, true);
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.2f};
    std::memcpy(m_vPreviewColour, red, sizeof(red));
    SetInstanceValue(kBarricadePreviewColourSemantic, m_vPreviewColour);
}

void CTowerDefense_Obstacle::SetPlainLook()
{
    SetGlow(0.0f, 1.0f, -1, false);
    std::memset(m_vPreviewColour, 0, sizeof(m_vPreviewColour));
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    // The transparency is touched only if the engine slot has a semantic list, the same condition
    // SetInstanceValue keeps.
    if (pTable && pTable->GetSemanticList(GetEngineHandle()))
        SetTransparencyType(0.0f);
}
