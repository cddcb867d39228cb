// The level editor's container: construction, the load sequence, the frame, picking and the snapshot.
#include "game/levels/editor/LevelEditor.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/foundation/math/Random.h"
#include "game/data/config/GameConfig.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/level/LevelRandom.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/editor/EditorGizmo.h"
#include "game/levels/editor/EditorHeatMaps.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "game/levels/editor/EditorOptions.h"
#include "game/levels/editor/MapImageBaker.h"
#include "net/object/NetworkLayer.h"
#include "platform/process/CallTrace.h"
#include "platform/dialog/MessageBox.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
CLevelEditor* s_pEditor = nullptr; // main thread

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

CLevelEditor* GetLevelEditor()
{
    return s_pEditor;
}

CLevelEditor::CLevelEditor(CGameLevel* pLevel)
    : m_pBlocks(std::make_unique<CBlockList>()), m_pAssets(std::make_unique<CAssetsList>()), m_pLevel(pLevel),
      m_pUndo(new SUndoRecord[kUndoRecords]), m_pClipboard(new SUndoRecord[kClipboardRecords])
{
    TraceCall("CLevelEditor::CLevelEditor");
    if (s_pEditor)
        LogPrintf("Level editor: a second editor replaces the open one\n");
    s_pEditor = this;
    m_pBaker = &CMapImageBaker::Get();
    m_pBaker->CreateTarget();
}

CLevelEditor::~CLevelEditor()
{
    ReleasePanels();
    ReleaseClipboard();
    for (int32_t i = 0; i < kUndoRecords; ++i)
        ReleaseUndoRecord(m_pUndo[size_t(i)]);
    if (s_pEditor == this)
        s_pEditor = nullptr;
}

void CLevelEditor::ReleasePanels()
{
    m_pMainPanel.reset();
    m_pOptionsPanel.reset();
    m_pSnapshot.reset();
    m_pAssets.reset();
    m_pBlocks.reset();
    CEditorItemsGroup::ReleasePlaceholder();
}

const char* CLevelEditor::DataPath(const char* pRelative)
{
    static char s_Path[2048]; // main thread; the next call overwrites it
    CGameConfig::GetDataFolder(s_Path, sizeof(s_Path));
    StringAppendBounded(s_Path, sizeof(s_Path), pRelative ? pRelative : "");
    return s_Path;
}

void CLevelEditor::SetCamera(const SVec3& vEye, const SVec3& vTarget)
{
    m_vEye = vEye;
    m_vTarget = vTarget;
    const SVec3 d = vTarget - vEye;
    m_fDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void CLevelEditor::SetDevices(CKeyboardZozUre* pKeyboard, CMouseZozUre* pMouse)
{
    m_pKeyboard = pKeyboard;
    m_pMouse = pMouse;
}

std::unique_ptr<CKelvarWorld> CLevelEditor::TakeWorld()
{
    return std::move(m_pWorld);
}

bool CLevelEditor::Load(int32_t nLevelKind)
{
    TraceCall("CLevelEditor::Load");
    const double t0 = NowMs();
    // 1: the seed of the session, the same on every peer; without a session 0.
    uint32_t nSeed = 0;
    {
        std::lock_guard<std::mutex> network(GetNetworkStepLock());
        if (const Network::SHostRecord* pHost = Network::CNetworkSessions::Get().GetHostRecord())
            nSeed = pHost->nRandomSeed;
        else
            LogPrintf("Level editor: no session record, the random seed is 0\n");
    }
    LogPrintf("---\nRandom Seed %u\n---\n", nSeed);
    SeedLevelRandom(nSeed);
    RandomSeed(nSeed);
    // 2: the keyboard and mouse.
    SetDevices(CKeyboardZozUre::Get(0), CMouseZozUre::Get(0));
    // 3: the level path: the current raid's, else the level selection when no block names one (the level
    // flow asks before its load starts, so this asks only a caller that did not). Cancel stops the load here.
    CRaidInfo& raids = CRaidInfo::Get();
    const int32_t nRaid = raids.GetCurrentRaidId();
    if (!TakeCurrentRaidLevelPath() && !GetLevelPathBlock() && AskLevelPath(true) == 0)
    {
        LogPrintf("Level editor: no level chosen, nothing is loaded\n");
        return false;
    }
    SLevelPathBlock& block = CreateLevelPathBlock();
    m_sLevelPath = block.sLevelFile;
    // 4: the blocks and assets paths from the level file, unless the selection gave them.
    if (block.nExtraInfo == 0)
    {
        char dataFolder[SLevelPathBlock::kPathBytes];
        MakeDataPath(dataFolder, sizeof(dataFolder), "");
        LoadModelsFiles(m_sLevelPath.c_str(), dataFolder, block);
    }
    else
        block.nExtraInfo = 0;
    // 5: the world, timed.
    const double t1 = NowMs();
    {
        CLevelContent content;
        m_pWorld = LoadLevelWorld(content, m_sLevelPath.c_str(), false, nLevelKind);
    }
    LogPrintf("World creation time : %0.3f ms : \n", NowMs() - t1);
    // 6-8: the configuration, the block list and the level-of-detail assets.
    LoadConfig(kConfigFile);
    m_pBlocks = std::make_unique<CBlockList>();
    m_pBlocks->SetName("Blocks");
    if (block.sBlocksFile[0])
        m_pBlocks->LoadBlocksList(block.sBlocksFile);
    const double t5 = NowMs();
    m_pAssets = std::make_unique<CAssetsList>();
    m_pAssets->SetName("Assets");
    if (block.sAssetsFile[0])
        m_pAssets->LoadAssetsList(block.sAssetsFile);
    LoadLodAssets();
    // 9: the level file, timed.
    ReadLevelFile(m_sLevelPath.c_str());
    const double t6 = NowMs();
    LogPrintf("Level loading time : %0.3f ms : \n", t6 - t5);
    // 10: the grid counts its collision polygons.
    const double t7 = NowMs();
    if (m_pGrid && m_pBlocks)
        m_pGrid->CountCollisionPolygons();
    LogPrintf("Checksum / Poly count time : %0.3f ms : \n", NowMs() - t7);
    // 11-14: the heat maps of the grid (read from the level path, kept by the level) and the panels.
    CreatePanels();
    // 15: the raid description beside the level file, or the current raid's.
    CHeatMaps* pMaps = m_pLevel ? m_pLevel->GetMap() : nullptr;
    if (nRaid == CRaidInfo::kNoRaid)
    {
        char path[1024];
        if (MakeRaidInfoPath(path, sizeof(path), m_sLevelPath.c_str()))
        {
            const double t8 = NowMs();
            raids.Load(path, pMaps, m_pLevel);
            LogPrintf("Raid loading time : %0.3f ms : \n", NowMs() - t8);
        }
    }
    else
        raids.LoadCurrentRaid(pMaps, m_pLevel);
    // 16: the map image beside the level file.
    char image[CMapImageBaker::kPathCapacity];
    if (MakeLevelSidePath(image, sizeof(image), m_sLevelPath.c_str(), ".bmp"))
        m_pBaker->SetOutputPath(image);
    LogPrintf("Editor loading time : %0.3f ms : \n", NowMs() - t0);
    return true;
}

void CLevelEditor::LoadLodAssets()
{
    // The ".lod" list: the groups the blocks' LOD files place, block by block in list order.
    m_pAssets->FindOrCreateList(CAssetsList::kLodList);
    for (int32_t i = 1; m_pBlocks && i < m_pBlocks->GetCount(); ++i)
        m_pAssets->AddLodFileGroups(m_pBlocks->GetModel(i)->sFile.c_str());
    m_pAssets->SelectItem(nullptr); // every list shows its entries
}

void CLevelEditor::BeginFrame()
{
    TraceCall("CLevelEditor::BeginFrame");
    // The texts' strings go back to the spares: a frame like the last one allocates nothing for them.
    for (SEditorHudText& text : m_Hud)
        m_HudSpare.push_back(std::move(text.sText));
    m_Hud.clear();
    if (m_pBaker)
        m_pBaker->DropTriangles();
}

void CLevelEditor::Update(float fFrameTime)
{
    TraceCall("CLevelEditor::Update");
    // 1: the save state: a request shows "Saving..." for a frame, then the write.
    if (m_nSaveState == e_SaveIdle)
        m_fAutosaveTimer += fFrameTime;
    else if (m_nSaveState == e_SaveRequested)
        m_nSaveState = e_SaveDue;
    else
    {
        WriteLevelFile(m_sLevelPath.c_str(), m_fAutosaveTimer == 0.0f);
        m_nSaveState = e_SaveIdle;
    }
    m_fClock += double(fFrameTime);
    // 2-3: the mouse and the keys.
    HandleMouse();
    HandleKeys();
    // 4: the timed save.
    if (m_fAutosaveTimer >= m_fAutosavePeriod)
    {
        m_nSaveState = e_SaveRequested;
        m_fAutosaveTimer = 0.0f;
    }
}

float CLevelEditor::PickGroundPoint(SVec3* pOut) const
{
    SVec3 d = m_vTarget - m_vEye;
    const float fLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (fLength > 0.0f)
        d = d * (1.0f / fLength);
    if (d.y >= -0.01f && d.y <= 0.01f)
    {
        *pOut = SVec3{0.0f, 0.0f, 0.0f};
        return 0.0f;
    }
    const float t = -m_vEye.y / d.y;
    *pOut = SVec3{m_vEye.x + d.x * t, 0.0f, m_vEye.z + d.z * t};
    const SVec3 e = *pOut - m_vEye;
    return std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
}

bool CLevelEditor::CellOfPoint(const SVec3& vPoint, int32_t* pColumn, int32_t* pRow) const
{
    if (!m_pGrid)
        return false;
    const float fHalf = float(m_pGrid->GetSize()) * 1000.0f;
    const float fx = (vPoint.x + fHalf) / 2000.0f, fz = (vPoint.z + fHalf) / 2000.0f;
    if (!(fx >= 0.0f) || !(fz >= 0.0f) || fx >= float(m_pGrid->GetSize()) || fz >= float(m_pGrid->GetSize()))
        return false;
    *pColumn = int32_t(fx);
    *pRow = int32_t(fz);
    return true;
}

void CLevelEditor::TakeSnapshot()
{
    if (!m_pGrid || !m_pSnapshot)
        return;
    CaptureLevelBlocks();
    for (int32_t row = 0; row < m_pGrid->GetSize(); ++row)
        for (int32_t column = 0; column < m_pGrid->GetSize(); ++column)
            if (CEditorBlock* pCopy = m_pSnapshot->GetBlock(column, row))
                pCopy->SetData(m_pGrid->GetBlock(column, row)->GetData());
}

void CLevelEditor::RestoreSnapshot()
{
    if (!m_pGrid || !m_pSnapshot)
        return;
    for (int32_t row = 0; row < m_pGrid->GetSize(); ++row)
        for (int32_t column = 0; column < m_pGrid->GetSize(); ++column)
        {
            CEditorBlock* pBlock = m_pGrid->GetBlock(column, row);
            const CEditorBlock* pCopy = m_pSnapshot->GetBlock(column, row);
            if (!pCopy)
                continue;
            // The models' use counts follow the blocks.
            if (CBlockList::SModel* pOld = m_pBlocks ? m_pBlocks->GetModel(pBlock->nModel) : nullptr)
                --pOld->nUseCount;
            pBlock->SetData(pCopy->GetData());
            if (CBlockList::SModel* pNew = m_pBlocks ? m_pBlocks->GetModel(pBlock->nModel) : nullptr)
                ++pNew->nUseCount;
            ApplyBlock(column, row);
        }
    m_bModified = 0;
}

void CLevelEditor::Text(float x, float y, float fScale, const char* pFormat, ...)
{
    SEditorHudText text;
    text.x = x;
    text.y = y;
    text.fScale = fScale;
    char buffer[512];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(buffer, sizeof(buffer), pFormat, args);
    va_end(args);
    if (!m_HudSpare.empty())
    {
        text.sText = std::move(m_HudSpare.back());
        m_HudSpare.pop_back();
    }
    text.sText.assign(buffer);
    m_Hud.push_back(std::move(text));
}

int32_t CLevelEditor::AskLevelPath(bool bEditorMode)
{
    SLevelPathBlock& block = CreateLevelPathBlock();
    return bEditorMode ? RunEditorLevelSelection(block) : RunGameLevelSelection(block);
}
