// The level editor's panels and builds: the main panel with the blocks, assets, heat-map and
// gameplay-surface pages, the options panel, their frame, and the collision and navigation builds of the
// grid with the level's map image.
#include "game/levels/editor/LevelEditor.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/editor/EditorGizmo.h"
#include "game/levels/editor/EditorHeatMaps.h"
#include "game/levels/editor/EditorOptions.h"
#include "game/levels/editor/MapImageBaker.h"
#include "game/levels/navigation/NavMeshBuilder.h"

namespace
{
constexpr float kViewFov = 40.0f;

// Callback handed to BuildReachabilityMap by BakeMapImage. The untyped pointer must be the
// CMapImageBaker passed along with it, since the cast is unchecked; the baker's own result goes
// back to the caller.
bool AddBakerTriangle(void* pBaker, const float* p0, const float* p1, const float* p2)
{
    return static_cast<CMapImageBaker*>(pBaker)->AddTriangle(p0, p1, p2);
}
} // namespace

void CLevelEditor::CreatePanels()
{
    // The panels go first because they were given plain pointers to the surfaces and options
    // lists, which are destroyed when their replacements are assigned below.
    m_pMainPanel.reset();
    m_pOptionsPanel.reset();
    // 11: the heat maps, read from the level file, become the level's.
    const int32_t nSide = m_pGrid ? m_pGrid->GetSize() : kDefaultGridSide;
    auto pMaps = std::make_unique<CEditorHeatMaps>(nSide);
    if (!m_sLevelPath.empty())
        pMaps->LoadXml(m_sLevelPath.c_str());
    pMaps->RefreshNames();
    // The plain pointer is taken before the move empties pMaps. It stays the editor's way to the
    // maps whether the level or m_pOwnedHeatMaps owns them.
    m_pHeatMaps = pMaps.get();
    if (m_pLevel)
        m_pLevel->AdoptHeatMaps(std::move(pMaps));
    else
        m_pOwnedHeatMaps = std::move(pMaps);
    // 12: the main panel.
    m_pSurfaces = std::make_unique<CGameplaySurfacesList>();
    // The surfaces are searched in the level's own grid, where ApplyBlock sets the blocks that
    // have a model, not in the editor's m_pGrid.
    m_pSurfaces->SetGrid(m_pLevel ? m_pLevel->GetBlockGrid() : nullptr);
    m_pMainPanel = std::make_unique<CDisplayList>(3);
    m_pMainPanel->SetMode(CDisplayList::e_ModeWrap);
    m_pMainPanel->SetDraggable(true);
    m_pMainPanel->SetRect(0.8f, 0.0f, 1.0f, 1.0f);
    int32_t nBlocks = -1;
    if (m_pBlocks)
    {
        m_pBlocks->SetName("Blocks");
        nBlocks = m_pMainPanel->AddElement(m_pBlocks.get(), false);
    }
    if (m_pAssets)
    {
        m_pAssets->SetName("Assets");
        m_pMainPanel->AddElement(m_pAssets.get(), false);
    }
    m_pMainPanel->AddElement(m_pHeatMaps, false);
    m_pMainPanel->AddElement(m_pSurfaces.get(), false);
    // Without a blocks list nBlocks is still -1, and the panel keeps the page it starts on.
    if (nBlocks > 0 && uint32_t(nBlocks) < m_pMainPanel->GetCount())
        m_pMainPanel->SetCurrent(nBlocks);
    // 13: the gizmo of the item selection.
    m_pGizmo = std::make_unique<CEditorGizmo>(m_pLevel ? m_pLevel->GetBlockGrid() : nullptr);
    // The size is a sixteenth of m_fDistance: a distance of 1600 gives 100.
    m_pGizmo->SetSize(m_fDistance * 0.0625f);
    // 14: the options panel.
    m_pOptionsList = std::make_unique<CItemOptionsList>();
    m_pOptionsPanel = std::make_unique<CDisplayList>(1);
    m_pOptionsPanel->SetMode(CDisplayList::e_ModeFixed);
    m_pOptionsPanel->SetDraggable(true);
    m_pOptionsPanel->SetRect(0.6f, 0.75f, 0.8f, 1.0f);
    m_pOptionsPanel->AddElement(m_pOptionsList.get(), false);
    if (m_pOptionsPanel->GetCount() > 1)
        m_pOptionsPanel->SetCurrent(1);
    m_bOptionsShown = 0;
}

void CLevelEditor::DrawPanels()
{
    if (m_pMouse)
        SetPanelPointer(m_pMouse->m_Cursor.m_fX, m_pMouse->m_Cursor.m_fY);
    SetPanelView(m_vEye, m_vTarget, kViewFov);
    // The clock must be set before the main panel draws, because the surfaces page compares it
    // with its last refresh to decide whether to search again.
    if (m_pSurfaces)
        m_pSurfaces->SetTime(m_fClock);
    if (m_pGrid)
        m_pGrid->Draw(m_bDebugShown != 0, m_vEye, 0.0f);
    if (m_pGizmo)
        m_pGizmo->Draw();
    // The ground overlay is drawn only while the heat maps are the main panel's current page.
    if (m_pHeatMaps && m_pMainPanel && m_pMainPanel->GetCurrentElement() == m_pHeatMaps)
        m_pHeatMaps->DrawGround(CEditorGrid::kBlockSize);
    if (m_pMainPanel)
        m_pMainPanel->Draw();
    if (m_pOptionsPanel && m_bOptionsShown)
        m_pOptionsPanel->Draw();
}

// Player spawns come first, then navigation spawns, each group cut at its own limit and null
// entries skipped. BakeNavMesh and BakeMapImage both start from this list, so the mesh and the
// image work from the same points; without a level it is empty.
std::vector<SVec3> CLevelEditor::CollectSpawnPositions() const
{
    std::vector<SVec3> spawns;
    if (!m_pLevel)
        return spawns;
    for (int32_t i = 0; i < m_pLevel->GetPlayerSpawnCount() && i < kMaxPlayerSpawns; ++i)
        if (const CPlayerSpawn* pSpawn = m_pLevel->GetPlayerSpawn(i))
            spawns.push_back(pSpawn->GetWorldPosition());
    for (int32_t i = 0; i < m_pLevel->GetNavMeshSpawnCount() && i < kMaxNavSpawns; ++i)
        if (const CNavMeshSpawn* pSpawn = m_pLevel->GetNavMeshSpawn(i))
            spawns.push_back(pSpawn->GetWorldPosition());
    return spawns;
}

float CLevelEditor::BuildCollisions()
{
    if (!m_pGrid || !m_pBlocks)
        return 0.0f;
    const int32_t nMicroseconds = m_pGrid->BuildCollisions(m_sLevelPath.c_str());
    // Microseconds become seconds, so 2500000 is stored as 2.5. A negative result is stored as 0,
    // while the early return above leaves the previous time untouched.
    m_fCollisionsBuildTime = nMicroseconds < 0 ? 0.0f : float(double(nMicroseconds) / 1e6);
    return m_fCollisionsBuildTime;
}

bool CLevelEditor::BakeNavMesh()
{
    if (!m_pGrid || !m_pBlocks)
        return false;
    if (!m_pGrid->GetNavMeshBuilder())
    {
        LogPrintf("Level editor: no level navigation to build into\n");
        return false;
    }
    const CBlockGrid* pItems = m_pLevel ? m_pLevel->GetBlockGrid() : nullptr;
    // The mesh is built in the grid before it is saved, so a false result from the write below
    // still follows a completed build.
    if (!m_pGrid->BuildNavMesh(CollectSpawnPositions(), pItems))
        return false;
    char path[1024];
    if (!MakeLevelSidePath(path, sizeof(path), m_sLevelPath.c_str(), ".nvm") || !m_pGrid->SaveNavMesh(path))
    {
        LogPrintf("Level editor: the navigation mesh of %s cannot be written\n", m_sLevelPath.c_str());
        return false;
    }
    LogPrintf("Level editor: navigation mesh %s written\n", path);
    return true;
}

void CLevelEditor::BakeMapImage()
{
    // The ground reachable from the spawns, seen from above, into the map image beside the level.
    if (!m_pGrid || !m_pBaker || !m_pGrid->GetNavMeshBuilder())
        return;
    // The order matters: the baker is opened for triangles, the reachability map feeds them
    // through AddBakerTriangle, and only then is the image rendered and saved.
    m_pBaker->BeginTriangles();
    m_pGrid->GetNavMeshBuilder()->BuildReachabilityMap(CollectSpawnPositions(), &AddBakerTriangle, m_pBaker);
    m_pBaker->RenderAndSave();
}
