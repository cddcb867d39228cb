// The level editor's level file: the reader, which maps the file's models by name onto the blocks list
// and fills the editor grid, and the writer, which numbers the models in use and writes the grid.
#include "game/levels/editor/LevelEditor.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/GameLevel.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/level/LevelContent.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/navigation/NavMeshBuilder.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/editor/EditorGizmo.h"
#include "game/levels/editor/EditorHeatMaps.h"
#include "game/levels/editor/EditorOptions.h"
#include "platform/process/FileSystem.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char* FindLastOccurrenceEnd(const char* pText, const char* pPattern, size_t nPatternLength)
{
    if (!pText || !pPattern || nPatternLength == 0)
        return nullptr;
    const char* pFound = nullptr;
    for (const char* p = std::strstr(pText, pPattern); p; p = std::strstr(p + 1, pPattern))
        pFound = p + nPatternLength;
    return pFound;
}

namespace
{
constexpr const char* kExportRoot = "WldExportation/../../";
constexpr const char* kDataRoot = "Data";

// The path after the root: the last (or first) "WldExportation/../../", else the last (or first) "Data";
// empty when the path holds neither.
std::string RelativeToDataRoot(const std::string& sPath, bool bLast)
{
    const auto after = [&](const char* pRoot) -> const char* {
        const size_t n = std::strlen(pRoot);
        if (bLast)
            return FindLastOccurrenceEnd(sPath.c_str(), pRoot, n);
        const char* p = std::strstr(sPath.c_str(), pRoot);
        return p ? p + n : nullptr;
    };
    const char* p = after(kExportRoot);
    if (!p)
        p = after(kDataRoot);
    return p ? std::string(p) : std::string();
}

// A saved default group against a current group of its model: the same item file, and the position and
// the rotation each within 0.1.
bool SameGroup(const SLevelInfo& saved, const SLevelInfo& current)
{
    constexpr float kTolerance = 0.1f;
    if (saved.sFile != current.sFile)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(saved.aPos[i] - current.aPos[i]) <= kTolerance))
            return false;
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(saved.aRot[i] - current.aRot[i]) <= kTolerance))
            return false;
    return true;
}

// Saved group i -> the current group standing for it, or -1. Groups that still match their own places
// keep them; from the first that does not, each takes the first remaining current group that matches.
std::vector<int32_t> MatchGroups(const std::vector<SLevelInfo>& saved, const std::vector<SLevelInfo>& current)
{
    std::vector<int32_t> remap(saved.size(), -1);
    std::vector<bool> taken(current.size(), false);
    bool bSamePlace = true;
    for (size_t i = 0; i < saved.size(); ++i)
    {
        if (bSamePlace && i < current.size() && SameGroup(saved[i], current[i]))
        {
            remap[i] = int32_t(i);
            taken[i] = true;
            continue;
        }
        bSamePlace = false;
        for (size_t k = 0; k < current.size(); ++k)
            if (!taken[k] && SameGroup(saved[i], current[k]))
            {
                remap[i] = int32_t(k);
                taken[k] = true;
                break;
            }
    }
    return remap;
}

// An option element of a block's group, as read, now addressed to group g: its "id" says g, so that the
// next save writes it to the group it now belongs to. An element that does not parse stays as it is.
std::string RetagOptionElement(const std::string& sElement, int32_t g)
{
    tinyxml2::XMLDocument doc;
    if (doc.Parse(sElement.c_str(), sElement.size()) != tinyxml2::XML_SUCCESS || !doc.FirstChildElement())
        return sElement;
    doc.FirstChildElement()->SetAttribute("id", g);
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.FirstChildElement()->Accept(&printer);
    return printer.CStr();
}

// Writes the bytes to a temporary file beside the path, then puts it in the path's place.
bool WriteFileReplacing(const char* pPath, const std::string& sText)
{
    const std::string temporary = std::string(pPath) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return false;
    const bool bWritten = std::fwrite(sText.data(), 1, sText.size(), f) == sText.size();
    if (std::fclose(f) != 0 || !bWritten || !PlatformRenameFile(temporary.c_str(), pPath))
    {
        PlatformDeleteFile(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace

void CLevelEditor::ReadLevelFile(const char* pLevelPath)
{
    const std::string sPath = pLevelPath ? pLevelPath : "";
    m_sLevelPath = sPath; // the file the saves write
    if (!m_pBlocks)
        m_pBlocks = std::make_unique<CBlockList>();
    // The items of the grid that goes leave the selection first.
    if (m_pGizmo)
        m_pGizmo->Clear();
    m_pGrid = nullptr;
    m_pOwnedGrid.reset();
    SLevelDescription desc;
    size_t nLength = 0;
    const std::unique_ptr<char[]> pText = ReadCipheredFile(sPath.c_str(), &nLength);
    if (!pText || !ParseLevelXml(pText.get(), nLength, sPath.c_str(), nullptr, desc))
    {
        LogPrintf("Level editor: %s cannot be read, an empty grid follows\n", sPath.c_str());
        MessageBoxPrintf("XML File can't be found : %s\n\nThe file will be created during the first save.",
                         sPath.c_str());
        desc = SLevelDescription{};
    }
    m_sHeatMapsXml = desc.sHeatMapsXml;
    // The file's models: by name onto the blocks list, or, without a blocks list, the file's own.
    std::vector<int32_t> remap;
    std::vector<std::vector<int32_t>> groupRemap(desc.defs.size()); // per saved model, when it saved groups
    const bool bRemap = m_pBlocks->IsLoaded();
    if (!bRemap)
        m_pBlocks->SetModels(desc.defs);
    else
    {
        if (int32_t(desc.defs.size()) > m_pBlocks->GetCount())
            MessageBoxPrintf("There are more blocks in : %s\nthan there are in : %s.", sPath.c_str(),
                             m_pBlocks->GetPath().c_str());
        remap.assign(desc.defs.size(), 0);
        for (size_t j = 0; j < desc.defs.size(); ++j)
        {
            const SLevelBlockDef& def = desc.defs[j];
            if (def.sName.empty())
                continue; // the empty model
            int32_t n = m_pBlocks->FindByHash(HashModelName(def.sName.c_str()));
            if (n < 0)
            {
                MessageBoxPrintf("The block '%s' ('%s') from the save file isn't listed in the models list.",
                                 def.sName.c_str(), def.sMeshFile.c_str());
                n = m_pBlocks->AddModel(def.sMeshFile.c_str(), def.sName.c_str());
                m_pBlocks->GetModel(n)->groups = def.infos;
            }
            remap[j] = n;
            // The saved groups onto the model's groups as they are now: a model whose groups were
            // reordered, added or removed keeps each choice on its own group.
            if (!def.infos.empty())
                if (const CBlockList::SModel* pModel = m_pBlocks->GetModel(n))
                    groupRemap[j] = MatchGroups(def.infos, pModel->groups);
        }
    }
    // The grid: the file's side, or 16 x 16 without a level.
    m_BlockTemplates.clear(); // the blocks list may have grown
    auto pGrid = std::make_unique<CEditorGrid>(desc.bHasLevel && desc.nGridSide > 0 ? desc.nGridSide : kDefaultGridSide);
    const int32_t nSide = pGrid->GetSize();
    for (const SLevelPlacement& place : desc.placements)
    {
        CEditorBlock* pBlock = pGrid->GetBlock(place.nX, place.nY);
        if (!pBlock || place.nDef < 0)
            continue; // the reader reported it
        const int32_t nModel = bRemap ? (size_t(place.nDef) < remap.size() ? remap[size_t(place.nDef)] : 0) : place.nDef + 1;
        CBlockList::SModel* pModel = m_pBlocks->GetModel(nModel);
        if (!pModel)
        {
            LogPrintf("Level editor: %s: model %d of a block is not in the blocks list, block left empty\n",
                      sPath.c_str(), nModel);
            continue;
        }
        pBlock->nModel = nModel;
        ++pModel->nUseCount;
        pBlock->SetRotation(place.nRotation);
        const std::vector<int32_t>* pGroups =
            bRemap && size_t(place.nDef) < groupRemap.size() && !groupRemap[size_t(place.nDef)].empty()
                ? &groupRemap[size_t(place.nDef)]
                : nullptr;
        if (!pGroups)
        {
            pBlock->sel = place.sel;
            pBlock->obstacleIds = place.obstacleIds;
            pBlock->obstacleElements = place.obstacleElements;
        }
        else
        {
            // Token m and option element "id" m go to the group the remap gives; a saved group with no
            // current group is dropped, a current group no token reaches keeps the model's own choice.
            const auto groupOf = [&](int32_t m) {
                const int32_t g = m >= 0 && size_t(m) < pGroups->size() ? (*pGroups)[size_t(m)] : -1;
                return g >= 0 && size_t(g) < pModel->groups.size() ? g : -1;
            };
            pBlock->sel = ModelSelection(nModel, pModel->groups.size());
            for (size_t m = 0; m < place.sel.size(); ++m)
                if (const int32_t g = groupOf(int32_t(m)); g >= 0)
                    pBlock->sel[size_t(g)] = place.sel[m];
            pBlock->obstacleIds.clear();
            pBlock->obstacleElements.clear();
            for (size_t k = 0; k < place.obstacleIds.size() && k < place.obstacleElements.size(); ++k)
                if (const int32_t g = groupOf(place.obstacleIds[k]); g >= 0)
                {
                    pBlock->obstacleIds.push_back(g);
                    pBlock->obstacleElements.push_back(RetagOptionElement(place.obstacleElements[k], g));
                }
        }
        pBlock->assets = place.assets;
        pBlock->assetElements = place.assetElements;
    }
    // The grid becomes the level's, with the blocks the file places, its navigation mesh and its map
    // image; the undo ring and the clipboard name items of the grid that went.
    for (int32_t i = 0; i < kUndoRecords; ++i)
        ReleaseUndoRecord(m_pUndo[size_t(i)]);
    m_nUndoHead = -1;
    m_nUndoCount = 0;
    ReleaseClipboard();
    m_pGrid = pGrid.get();
    if (!m_pLevel)
    {
        m_pOwnedGrid = std::move(pGrid);
        BuildLevelBlocks();
    }
    else
    {
        // The level's heat maps and items go with its clearing: the panels that show them and the gizmo
        // that holds its items are made again.
        m_pMainPanel.reset();
        m_pOptionsPanel.reset();
        m_pGizmo.reset();
        m_pSurfaces.reset();
        m_pHeatMaps = nullptr;
        m_pLevel->Clear();
        m_pLevel->InitGrid(nSide);
        m_pLevel->SetBlockGrid(std::move(pGrid));
        BuildLevelBlocks();
        // The grid's builds work on the level's navigation, which the grid holds.
        m_pGrid->AttachNavigation(m_pGrid->GetNavMeshManager());
        char side[1024];
        if (MakeLevelSidePath(side, sizeof(side), sPath.c_str(), ".nvm"))
        {
            if (CZorvFile::Exists(side, nullptr))
                m_pLevel->GetBlockGrid()->LoadNavMesh(side);
            else
                LogPrintf("Navigation mesh %s cannot be opened\n", side);
        }
        char folder[1024];
        MakeLevelFolder(folder, sizeof(folder), sPath.c_str());
        if (!m_pLevel->GetGameMap().Init(folder, m_pLevel->GetBlockGrid()))
            MessageBoxPrintf("Map loading error : %sGameMap", folder);
    }
    CItemsGroup::RestoreSlots(sPath.c_str());
    // The snapshot of what was read.
    m_pSnapshot = std::make_unique<CEditorGrid>(m_pGrid->GetSize());
    TakeSnapshot();
}

bool CLevelEditor::WriteLevelFile(const char* pPath, bool bAutosave)
{
    if (!pPath || !pPath[0] || !m_pGrid || !m_pBlocks)
    {
        LogPrintf("Level editor: nothing to save, or no path\n");
        return false;
    }
    CaptureLevelBlocks(); // the items as they stand
    SLevelDescription desc;
    if (const SLevelPathBlock* pBlock = GetLevelPathBlock())
    {
        desc.sBlocksFile = RelativeToDataRoot(pBlock->sBlocksFile, true);
        desc.sAssetsFile = RelativeToDataRoot(pBlock->sAssetsFile, false);
    }
    desc.sHeatMapsXml = m_sHeatMapsXml;
    // The level's heat maps as they stand (painted in the editor), else the element read.
    const CHeatMaps* pHeatMaps = m_pLevel && m_pLevel->GetMap() ? m_pLevel->GetMap() : m_pHeatMaps;
    // The models in use, numbered in blocks-list order.
    std::vector<int32_t> written(size_t(m_pBlocks->GetCount()), 0);
    for (int32_t i = 1; i < m_pBlocks->GetCount(); ++i)
    {
        const CBlockList::SModel* pModel = m_pBlocks->GetModel(i);
        if (pModel->nUseCount <= 0)
            continue;
        written[size_t(i)] = int32_t(desc.defs.size());
        SLevelBlockDef def;
        def.sMeshFile = pModel->sFile;
        def.sName = pModel->sName;
        def.infos = pModel->groups;
        desc.defs.push_back(std::move(def));
    }
    // The cells row by row, with the assets they use in order of first use.
    desc.nGridSide = m_pGrid->GetSize();
    for (int32_t row = 0; row < desc.nGridSide; ++row)
        for (int32_t column = 0; column < desc.nGridSide; ++column)
        {
            const CEditorBlock* pBlock = m_pGrid->GetBlock(column, row);
            if (!pBlock->HasModel() || size_t(pBlock->nModel) >= written.size())
                continue;
            SLevelPlacement place;
            place.nDef = written[size_t(pBlock->nModel)];
            place.nX = column;
            place.nY = row;
            place.nRotation = pBlock->nRotation;
            place.sel = pBlock->sel;
            place.obstacleIds = pBlock->obstacleIds;
            place.obstacleElements = pBlock->obstacleElements;
            place.assets = pBlock->assets;
            place.assetElements = pBlock->assetElements;
            for (const std::string& sAsset : pBlock->assets)
            {
                const int32_t n = m_pAssets ? m_pAssets->FindAsset(sAsset) : -1;
                bool bListed = false;
                for (const auto& a : desc.assets)
                    bListed = bListed || a.first == sAsset;
                if (n >= 0 && !bListed)
                    desc.assets.push_back(m_pAssets->GetAsset(n));
            }
            desc.placements.push_back(std::move(place));
        }
    const std::string sText = WriteLevelXml(desc, pHeatMaps);
    // The plain file under its own name, and the enciphered sibling that the reader reads, so that the
    // next load shows this save.
    if (!WriteFileReplacing(pPath, sText) || !WriteCipheredFile(pPath, sText.data(), sText.size()))
    {
        LogPrintf("Level editor: %s cannot be saved\n", pPath);
        MessageBoxPrintf("An error has occured during the save :\n%s.", pPath);
        return false;
    }
    CItemsGroup::SaveSlots(pPath); // logged when it fails; the level itself is saved
    LogPrintf("Level editor: %s saved%s\n", pPath, bAutosave ? " (timed save)" : "");
    if (!bAutosave)
    {
        TakeSnapshot();
        m_fAutosaveTimer = 0.0f;
        m_bModified = 0;
        // The level's navigation (as last read or built) beside it; a grid without navigation leaves the
        // file there alone.
        char side[1024];
        CNavMeshBuilder* pNavigation = m_pGrid->GetNavMeshBuilder();
        if (pNavigation && pNavigation->GetManager().HasNavigation() &&
            MakeLevelSidePath(side, sizeof(side), pPath, ".nvm") && !m_pGrid->SaveNavMesh(side))
            LogPrintf("Level editor: the navigation mesh %s cannot be written\n", side);
    }
    return true;
}
