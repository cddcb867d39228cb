// Level content: the level file's reader and writer, the derived paths, the grid built from it, the
// level's world and the level object's content load that runs them in order.
#include "game/levels/level/LevelContent.h"
#include "game/levels/navigation/PathfindingGraph.h"
#include "game/levels/objects/props/DynamicPhysicInstances.h"

#include "game/data/config/GameConfig.h"
#include "game/levels/level/GameLevel.h"
#include "game/data/config/LoadingTime.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/instance/RenderInstanceTable.h"
#include "engine/foundation/math/Random.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/data/database/XmlDataSets.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/HeatMaps.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/LevelPathBlock.h"
#include "game/levels/level/LevelRandom.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/RaidInfo.h"
#include "game/levels/level/RaidLoader.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
constexpr int32_t kLevelInstances = 5000;      // the world's instance table of a level
constexpr int32_t kEngineInstanceSlots = 9000; // the level's engine-instance table
constexpr int32_t kRenderInstances = 14000;    // the level's render-instance table
constexpr int32_t kMaxBlockDefs = 4096;   // definitions a level file may ask for
constexpr int32_t kMaxGridSide = 127;     // sectors on a side (signed-byte coordinates)

int32_t IntAttribute(const tinyxml2::XMLElement* e, const char* pName, int32_t nDefault)
{
    int v = nDefault;
    if (e->QueryIntAttribute(pName, &v) != tinyxml2::XML_SUCCESS)
        return nDefault;
    return v;
}

// What building the level from its file keeps between the elements: the block definitions with their
// items and their info -> item maps, the level object and the grid being filled.
struct SLevelBuild
{
    CGameLevel* pSectors = nullptr;
    std::vector<std::unique_ptr<CBlock>> defBlocks; // per definition; null: empty
    std::vector<std::vector<int32_t>> itemMaps;    // per definition: info -> item of its mesh
    std::vector<bool> hasMap;
    std::unique_ptr<CBlockGrid> pGrid;
};

void ReadBlockDefs(const tinyxml2::XMLElement* pBlocks, const char* pPath, LevelMeshCheck pfnMesh,
                   CAssetNameTable& table, SLevelDescription& out, SLevelBuild* pBuild)
{
    int32_t size = IntAttribute(pBlocks, "size", 0);
    if (size < 0 || size > kMaxBlockDefs)
    {
        LogPrintf("Level %s: %d block definitions refused (0..%d)\n", pPath, size, kMaxBlockDefs);
        ++out.nSkipped;
        size = size < 0 ? 0 : kMaxBlockDefs;
    }
    out.defs.assign(static_cast<size_t>(size), SLevelBlockDef{});
    if (pBuild)
    {
        pBuild->defBlocks.clear();
        pBuild->defBlocks.resize(static_cast<size_t>(size));
        pBuild->itemMaps.assign(static_cast<size_t>(size), {});
        pBuild->hasMap.assign(static_cast<size_t>(size), false);
    }
    int32_t i = 0;
    for (const tinyxml2::XMLElement* m = pBlocks->FirstChildElement("mesh"); m; m = m->NextSiblingElement("mesh"))
    {
        if (i >= size)
        {
            LogPrintf("Level %s: block definition %d beyond the %d announced, skipped\n", pPath, i, size);
            ++out.nSkipped;
            continue;
        }
        const char* pFile = m->Attribute("file");
        if (!pFile)
        {
            ++i; // an empty definition
            continue;
        }
        if (pfnMesh && !pfnMesh(pFile))
        {
            MessageBoxPrintf("File '%s' not found during the level loading.", pFile);
            ++out.nSkipped;
            continue; // the next mesh element takes this index
        }
        SLevelBlockDef& def = out.defs[static_cast<size_t>(i)];
        def.sMeshFile = pFile;
        if (const char* pName = m->Attribute("name"))
            def.sName = pName;
        // The definition's block with the items of its mesh, and a group per info, placed as it says.
        std::unique_ptr<CBlock> pDefBlock;
        std::vector<std::unique_ptr<CItemsGroup>> infoGroups;
        if (pBuild)
        {
            pDefBlock = std::make_unique<CBlock>();
            pDefBlock->LoadMeshAndLod(pFile);
        }
        if (const tinyxml2::XMLElement* pItems = m->FirstChildElement())
            for (const tinyxml2::XMLElement* in = pItems->FirstChildElement("info"); in; in = in->NextSiblingElement("info"))
            {
                SLevelInfo info;
                const char* pInfoFile = in->Attribute("file");
                if (!pInfoFile)
                {
                    LogPrintf("Level %s: an info of '%s' has no file, skipped\n", pPath, pFile);
                    ++out.nSkipped;
                    continue;
                }
                // The info's items group: the table's when its file is there already, else the file's,
                // entered in the table under its own path (infos and assets share the table).
                if (table.Find(pInfoFile) < 0 && table.Add(pInfoFile, pInfoFile) < 0)
                {
                    MessageBoxPrintf("Can't load '%s' in '%s'.", pInfoFile, pFile);
                    ++out.nSkipped;
                    continue;
                }
                info.sFile = pInfoFile;
                info.bHasPos = ReadXmlFloats(in, "pos", info.aPos, 3);
                info.bHasRot = ReadXmlFloats(in, "rot", info.aRot, 9);
                if (const CItemsGroup* pTableGroup = pBuild ? table.GetGroup(table.Find(pInfoFile)) : nullptr)
                {
                    std::unique_ptr<CItemsGroup> pGroup(static_cast<CItemsGroup*>(pTableGroup->Clone().release()));
                    if (info.bHasPos)
                        pGroup->SetPosition(SVec3{info.aPos[0], info.aPos[1], info.aPos[2]});
                    if (info.bHasRot)
                        pGroup->SetRotation(info.aRot);
                    infoGroups.push_back(std::move(pGroup));
                }
                def.infos.push_back(std::move(info));
            }
        if (pBuild)
        {
            pBuild->itemMaps[static_cast<size_t>(i)] = MatchInfosWithItems(infoGroups, *pDefBlock);
            pBuild->hasMap[static_cast<size_t>(i)] = true;
            pBuild->defBlocks[static_cast<size_t>(i)] = std::move(pDefBlock);
        }
        ++i;
    }
}

// The element as compact XML text.
std::string PrintElement(const tinyxml2::XMLElement* e)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    e->Accept(&printer);
    return printer.CStr();
}

// Appends the element written as text (PrintElement) under the parent; false when it does not parse.
bool AppendElementText(tinyxml2::XMLElement* pParent, const std::string& sText)
{
    tinyxml2::XMLDocument piece;
    if (piece.Parse(sText.c_str(), sText.size()) != tinyxml2::XML_SUCCESS || !piece.FirstChildElement())
        return false;
    pParent->InsertEndChild(piece.FirstChildElement()->DeepClone(pParent->GetDocument()));
    return true;
}

// "%d " numbers of a sel attribute; at most nMax are kept.
std::vector<int32_t> ParseSel(const char* p, size_t nMax, bool& bCut)
{
    std::vector<int32_t> values;
    bCut = false;
    while (p && *p)
    {
        char* pEnd = nullptr;
        const long v = std::strtol(p, &pEnd, 10);
        if (pEnd == p)
            break;
        if (values.size() >= nMax)
        {
            bCut = true;
            break;
        }
        values.push_back(static_cast<int32_t>(v));
        p = pEnd;
    }
    return values;
}

// The cell's items as a placement's "obstacles" element sets them: sel's numbers through the definition's
// info -> item map (an info without an item skipped), each item then activated; then each id child's item
// has its shown variant read the child.
void ApplyObstacles(CBlock& cell, const SLevelBuild& build, int32_t nDef, const SLevelPlacement& place,
                    const tinyxml2::XMLElement* pObstacles)
{
    const size_t def = static_cast<size_t>(nDef);
    const std::vector<int32_t>* pMap = build.hasMap[def] ? &build.itemMaps[def] : nullptr;
    const auto item = [&](int32_t nInfo) -> CItemsGroup* {
        int32_t nItem = nInfo;
        if (pMap)
            nItem = nInfo >= 0 && static_cast<size_t>(nInfo) < pMap->size() ? (*pMap)[static_cast<size_t>(nInfo)] : -1;
        return dynamic_cast<CItemsGroup*>(cell.GetChild(nItem));
    };
    for (size_t k = 0; k < place.sel.size(); ++k)
    {
        CItemsGroup* pGroup = item(static_cast<int32_t>(k));
        if (!pGroup)
            continue;
        const int32_t nSel = place.sel[k];
        if (nSel == -1)
            pGroup->ChooseRandomVariant();
        else if (nSel == -2)
            pGroup->m_nFlags |= CEditorItem::kFlagHidden;
        else
            pGroup->SelectVariant(static_cast<uint32_t>(nSel));
        pGroup->Activate(0);
    }
    for (const tinyxml2::XMLElement* o = pObstacles->FirstChildElement(); o; o = o->NextSiblingElement())
    {
        CItemsGroup* pGroup = item(IntAttribute(o, "id", -1)); // outside the infos: none (logged by the reader)
        if (CEditorItem* pVariant = pGroup ? pGroup->GetSelectedVariant() : nullptr)
            pVariant->ReadXml(o);
    }
}

void ReadGrid(const tinyxml2::XMLElement* pLevel, const char* pPath, const CAssetNameTable& table,
              SLevelDescription& out, SLevelBuild* pBuild)
{
    int32_t side = IntAttribute(pLevel, "size", 0);
    if (side < 0 || side > kMaxGridSide)
    {
        LogPrintf("Level %s: grid side %d refused (0..%d)\n", pPath, side, kMaxGridSide);
        ++out.nSkipped;
        return;
    }
    out.nGridSide = side;
    out.bHasLevel = true;
    CBlockGrid* pGrid = nullptr;
    if (pBuild && side > 0 && pBuild->pSectors->InitGrid(side))
    {
        pBuild->pGrid = std::make_unique<CBlockGrid>(side);
        pBuild->pGrid->BuildEmpty(1.0f);
        pGrid = pBuild->pGrid.get();
    }
    for (const tinyxml2::XMLElement* b = pLevel->FirstChildElement("block"); b; b = b->NextSiblingElement("block"))
    {
        SLevelPlacement place;
        bool bPlaced = false;
        CBlock* pCell = nullptr; // the grid's cell once placed, while building
        for (const tinyxml2::XMLElement* c = b->FirstChildElement(); c; c = c->NextSiblingElement())
        {
            const char* pName = c->Name();
            if (std::strcmp(pName, "mesh") == 0)
            {
                place.nDef = IntAttribute(c, "index", -1);
                if (place.nDef < 0 || place.nDef >= static_cast<int32_t>(out.defs.size()))
                {
                    LogPrintf("Level %s: block definition %d outside the %d read, block skipped\n", pPath, place.nDef,
                              static_cast<int>(out.defs.size()));
                    ++out.nSkipped;
                    place.nDef = -1;
                    break;
                }
            }
            else if (std::strcmp(pName, "position") == 0)
            {
                place.nX = IntAttribute(c, "x", 0);
                place.nY = IntAttribute(c, "y", 0);
                if (place.nX < 0 || place.nX >= side || place.nY < 0 || place.nY >= side || place.nDef < 0)
                {
                    LogPrintf("Level %s: block at (%d, %d) outside the grid or without a definition, skipped\n", pPath,
                              place.nX, place.nY);
                    ++out.nSkipped;
                    bPlaced = false;
                    break;
                }
                bPlaced = true;
                // The cell takes the definition's mesh and items and keeps its own place, turns and scale.
                if (pGrid && (pCell = pGrid->GetCell(place.nX, place.nY)) != nullptr)
                {
                    pCell->ReplaceContent(pBuild->defBlocks[static_cast<size_t>(place.nDef)].get());
                    pBuild->pSectors->SetBlock(place.nX, place.nY, pCell);
                }
            }
            else if (!bPlaced)
            {
                continue; // the rest applies to a placed cell
            }
            else if (std::strcmp(pName, "rotation") == 0)
            {
                place.nRotation = IntAttribute(c, "value", 0) & 3;
                if (pCell)
                    pCell->SetRotation(place.nRotation);
            }
            else if (std::strcmp(pName, "obstacles") == 0)
            {
                const char* pSel = c->Attribute("sel");
                if (!pSel)
                    continue;
                const SLevelBlockDef& def = out.defs[static_cast<size_t>(place.nDef)];
                bool bCut = false;
                place.sel = ParseSel(pSel, def.infos.size(), bCut);
                if (bCut)
                {
                    LogPrintf("Level %s: sel longer than the %d infos of its block, cut\n", pPath,
                              static_cast<int>(def.infos.size()));
                    ++out.nSkipped;
                }
                for (const tinyxml2::XMLElement* o = c->FirstChildElement(); o; o = o->NextSiblingElement())
                {
                    const int32_t id = IntAttribute(o, "id", -1);
                    if (id < 0 || id >= static_cast<int32_t>(def.infos.size()))
                    {
                        LogPrintf("Level %s: obstacle id %d outside the cell's %d items, skipped\n", pPath, id,
                                  static_cast<int>(def.infos.size()));
                        ++out.nSkipped;
                        continue;
                    }
                    place.obstacleIds.push_back(id);
                    place.obstacleElements.push_back(PrintElement(o));
                }
                if (pCell)
                    ApplyObstacles(*pCell, *pBuild, place.nDef, place, c);
            }
            else if (std::strcmp(pName, "assets") == 0)
            {
                for (const tinyxml2::XMLElement* a = c->FirstChildElement(); a; a = a->NextSiblingElement())
                {
                    const char* pAsset = a->Attribute("name");
                    if (!pAsset || table.Find(pAsset) < 0)
                    {
                        MessageBoxPrintf("The asset '%s' is not loaded in the assets.xml file, it will be ignored",
                                         pAsset ? pAsset : "");
                        ++out.nSkipped;
                        continue;
                    }
                    place.assets.push_back(pAsset);
                    place.assetElements.push_back(PrintElement(a));
                    // A copy of the asset's group on the cell, placed by the element.
                    if (const CItemsGroup* pAssetGroup = pCell ? table.GetGroup(table.Find(pAsset)) : nullptr)
                    {
                        std::unique_ptr<CEditorItem> pCopy = pAssetGroup->Clone();
                        pCopy->ReadXml(a);
                        pCell->AddChild(std::move(pCopy));
                    }
                }
            }
        }
        if (bPlaced)
            out.placements.push_back(std::move(place));
    }
}
} // namespace

uint32_t HashAssetName(const char* pName)
{
    uint32_t h = 5381;
    const char* p = pName ? pName : "";
    for (;;)
    {
        const int32_t c = static_cast<signed char>(*p);
        h = (h * 33u) ^ static_cast<uint32_t>(c);
        if (*p == '\0')
            break;
        ++p;
    }
    return h;
}

int32_t CAssetNameTable::Find(const char* pName) const
{
    const uint32_t h = HashAssetName(pName);
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].nHash == h)
            return static_cast<int32_t>(i);
    return -1;
}

CAssetNameTable::CAssetNameTable(bool bLoadGroups) : m_bLoadGroups(bLoadGroups) {}
CAssetNameTable::~CAssetNameTable() = default;

int32_t CAssetNameTable::Add(const char* pName, const char* pFile)
{
    if (GetCount() >= kCapacity)
        return -1;
    std::unique_ptr<CItemsGroup> pGroup;
    if (m_bLoadGroups)
    {
        pGroup = std::make_unique<CItemsGroup>();
        pGroup->LoadGroupFile(pFile); // a file that does not load: a group without variants (logged)
    }
    m_Entries.push_back(SEntry{HashAssetName(pName), pFile ? pFile : "", std::move(pGroup)});
    return GetCount() - 1;
}

const CItemsGroup* CAssetNameTable::GetGroup(int32_t nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return m_Entries[static_cast<size_t>(nIndex)].pGroup.get();
}

std::vector<int32_t> MatchInfosWithItems(const std::vector<std::unique_ptr<CItemsGroup>>& infos,
                                         const CEditorItem& mesh)
{
    const int32_t nItems = mesh.GetChildCount();
    std::vector<int32_t> map(infos.size(), -1);
    std::vector<bool> used(static_cast<size_t>(nItems), false);
    const auto matches = [&](size_t nInfo, int32_t nItem) {
        const auto* pItem = dynamic_cast<const CItemsGroup*>(mesh.GetChild(nItem));
        return pItem && infos[nInfo] && infos[nInfo]->Matches(*pItem);
    };
    bool bInOrder = true;
    for (size_t m = 0; m < infos.size(); ++m)
    {
        if (bInOrder && static_cast<int64_t>(m) < nItems && matches(m, static_cast<int32_t>(m)))
        {
            map[m] = static_cast<int32_t>(m);
            used[m] = true;
            continue;
        }
        bInOrder = false;
        for (int32_t n = 0; n < nItems; ++n)
            if (!used[static_cast<size_t>(n)] && matches(m, n))
            {
                map[m] = n;
                used[static_cast<size_t>(n)] = true;
                break;
            }
    }
    return map;
}

bool MakeRaidInfoPath(char* pDest, size_t nSize, const char* pLevelPath)
{
    return MakeRaidFilePath(pDest, nSize, pLevelPath);
}

bool MakeLevelSidePath(char* pDest, size_t nSize, const char* pLevelPath, const char* pExtension)
{
    if (!pDest || nSize == 0 || !pLevelPath)
        return false;
    const char* pXml = std::strstr(pLevelPath, ".xml");
    if (!pXml)
        return false;
    const size_t head = static_cast<size_t>(pXml - pLevelPath);
    if (head + 1 >= nSize)
        return false;
    std::memcpy(pDest, pLevelPath, head);
    pDest[head] = '\0';
    return StringAppendBounded(pDest, nSize, pExtension) && StringAppendBounded(pDest, nSize, pXml + 4);
}

void MakeLevelFolder(char* pDest, size_t nSize, const char* pLevelPath)
{
    if (!pDest || nSize == 0)
        return;
    StringCopyBounded(pDest, nSize, pLevelPath ? pLevelPath : "");
    char* pLast = std::strrchr(pDest, '/');
    char* pBackslash = std::strrchr(pDest, '\\');
    if (pBackslash && (!pLast || pBackslash > pLast))
        pLast = pBackslash;
    if (pLast)
        pLast[1] = '\0';
    else
        pDest[0] = '\0';
}

void CutLevelExtension(char* pPath)
{
    if (!pPath)
        return;
    char* pDot = std::strrchr(pPath, '.');
    if (pDot && std::strlen(pDot) <= 5 && !std::strchr(pDot, '/') && !std::strchr(pDot, '\\'))
        *pDot = '\0';
}

namespace
{
// The description of a parsed level file: see ParseLevelXml.
void ReadLevelDocument(const tinyxml2::XMLDocument& doc, const char* pPath, LevelMeshCheck pfnMesh,
                       SLevelDescription& out, SLevelBuild* pBuild)
{
    out = SLevelDescription{};
    const tinyxml2::XMLElement* e = doc.FirstChildElement();
    for (const tinyxml2::XMLElement* f = e; f; f = f->NextSiblingElement())
    {
        if (std::strcmp(f->Name(), "blocksfile") == 0 && f->Attribute("file") && out.sBlocksFile.empty())
            out.sBlocksFile = f->Attribute("file");
        else if (std::strcmp(f->Name(), "assetsfile") == 0 && f->Attribute("file") && out.sAssetsFile.empty())
            out.sAssetsFile = f->Attribute("file");
        else if (std::strcmp(f->Name(), "heatmaps") == 0 && out.sHeatMapsXml.empty())
            out.sHeatMapsXml = PrintElement(f);
    }
    while (e && std::strcmp(e->Name(), "blocks") != 0)
        e = e->NextSiblingElement();
    if (!e)
        return; // no blocks: an empty level
    CAssetNameTable table(pBuild != nullptr);
    ReadBlockDefs(e, pPath, pfnMesh, table, out, pBuild);
    for (const tinyxml2::XMLElement* f = e->NextSiblingElement(); f; f = f->NextSiblingElement())
    {
        if (std::strcmp(f->Name(), "assets") == 0)
        {
            if (IntAttribute(f, "size", 0) == 0)
                continue;
            for (const tinyxml2::XMLElement* a = f->FirstChildElement(); a; a = a->NextSiblingElement())
            {
                const char* pName = a->Attribute("name");
                const char* pFile = a->Attribute("file");
                if (!pName || !pFile || table.Find(pName) >= 0)
                    continue;
                if (table.Add(pName, pFile) < 0)
                {
                    LogPrintf("Level %s: more than %d assets, '%s' skipped\n", pPath, CAssetNameTable::kCapacity, pName);
                    ++out.nSkipped;
                    continue;
                }
                out.assets.emplace_back(pName, pFile);
            }
        }
        else if (std::strcmp(f->Name(), "level") == 0)
        {
            ReadGrid(f, pPath, table, out, pBuild);
        }
    }
}
} // namespace

bool ParseLevelXml(const char* pText, size_t nSize, const char* pPath, LevelMeshCheck pfnMesh, SLevelDescription& out)
{
    out = SLevelDescription{};
    if (!pPath)
        pPath = "";
    tinyxml2::XMLDocument doc;
    if (!pText || doc.Parse(pText, nSize) != tinyxml2::XML_SUCCESS)
    {
        LogPrintf("Level %s is not readable XML (%s)\n", pPath, pText ? doc.ErrorStr() : "no text");
        return false;
    }
    ReadLevelDocument(doc, pPath, pfnMesh, out, nullptr);
    return true;
}

std::string WriteLevelXml(const SLevelDescription& level, const CHeatMaps* pHeatMaps)
{
    tinyxml2::XMLDocument doc;
    auto add = [&doc](const char* pName) {
        tinyxml2::XMLElement* e = doc.NewElement(pName);
        doc.InsertEndChild(e);
        return e;
    };
    if (!level.sAssetsFile.empty())
        add("assetsfile")->SetAttribute("file", level.sAssetsFile.c_str());
    if (!level.sBlocksFile.empty())
        add("blocksfile")->SetAttribute("file", level.sBlocksFile.c_str());
    if (pHeatMaps)
        doc.InsertEndChild(pHeatMaps->WriteXml(&doc));
    else if (!level.sHeatMapsXml.empty())
    {
        tinyxml2::XMLDocument piece;
        if (piece.Parse(level.sHeatMapsXml.c_str(), level.sHeatMapsXml.size()) == tinyxml2::XML_SUCCESS &&
            piece.FirstChildElement())
            doc.InsertEndChild(piece.FirstChildElement()->DeepClone(&doc));
        else
            LogPrintf("Level writer: the heat maps element does not parse, not written\n");
    }
    tinyxml2::XMLElement* pBlocks = add("blocks");
    pBlocks->SetAttribute("size", static_cast<int>(level.defs.size()));
    char buf[512];
    int index = 0;
    for (const SLevelBlockDef& def : level.defs)
    {
        tinyxml2::XMLElement* m = pBlocks->InsertNewChildElement("mesh");
        if (def.sMeshFile.empty())
        {
            ++index;
            continue;
        }
        m->SetAttribute("file", def.sMeshFile.c_str());
        if (!def.sName.empty())
            m->SetAttribute("name", def.sName.c_str());
        m->SetAttribute("index", index++);
        tinyxml2::XMLElement* items = m->InsertNewChildElement("obstacles");
        items->SetAttribute("count", static_cast<int>(def.infos.size()));
        for (const SLevelInfo& info : def.infos)
        {
            tinyxml2::XMLElement* in = items->InsertNewChildElement("info");
            in->SetAttribute("file", info.sFile.c_str());
            std::snprintf(buf, sizeof(buf), "%f %f %f", info.aPos[0], info.aPos[1], info.aPos[2]);
            in->SetAttribute("pos", buf);
            std::snprintf(buf, sizeof(buf), "%f %f %f %f %f %f %f %f %f", info.aRot[0], info.aRot[1], info.aRot[2],
                          info.aRot[3], info.aRot[4], info.aRot[5], info.aRot[6], info.aRot[7], info.aRot[8]);
            in->SetAttribute("rot", buf);
        }
    }
    tinyxml2::XMLElement* pAssets = add("assets");
    pAssets->SetAttribute("size", static_cast<int>(level.assets.size()));
    for (const auto& a : level.assets)
    {
        tinyxml2::XMLElement* e = pAssets->InsertNewChildElement("xml");
        e->SetAttribute("file", a.second.c_str());
        e->SetAttribute("name", a.first.c_str());
    }
    tinyxml2::XMLElement* pLevel = add("level");
    pLevel->SetAttribute("size", level.nGridSide);
    for (const SLevelPlacement& p : level.placements)
    {
        tinyxml2::XMLElement* b = pLevel->InsertNewChildElement("block");
        b->InsertNewChildElement("mesh")->SetAttribute("index", p.nDef);
        tinyxml2::XMLElement* pos = b->InsertNewChildElement("position");
        pos->SetAttribute("x", p.nX);
        pos->SetAttribute("y", p.nY);
        b->InsertNewChildElement("rotation")->SetAttribute("value", p.nRotation);
        if (!p.sel.empty() || !p.obstacleIds.empty())
        {
            std::string sel;
            for (int32_t v : p.sel)
                sel += std::to_string(v) + " ";
            tinyxml2::XMLElement* o = b->InsertNewChildElement("obstacles");
            o->SetAttribute("sel", sel.c_str());
            for (size_t k = 0; k < p.obstacleIds.size(); ++k)
                if (k >= p.obstacleElements.size() || !AppendElementText(o, p.obstacleElements[k]))
                    o->InsertNewChildElement("item")->SetAttribute("id", p.obstacleIds[k]);
        }
        if (!p.assets.empty())
        {
            tinyxml2::XMLElement* a = b->InsertNewChildElement("assets");
            a->SetAttribute("size", static_cast<int>(p.assets.size()));
            for (size_t k = 0; k < p.assets.size(); ++k)
                if (k >= p.assetElements.size() || !AppendElementText(a, p.assetElements[k]))
                    a->InsertNewChildElement("asset")->SetAttribute("name", p.assets[k].c_str());
        }
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

bool LoadModelsFiles(const char* pLevelPath, const char* pDataFolder, SLevelPathBlock& block)
{
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pLevelPath, doc) != e_CipheredXmlLoaded)
    {
        LogPrintf("Level %s: no blocks or assets file names, it cannot be read\n", pLevelPath ? pLevelPath : "");
        return false;
    }
    const auto copy = [&](const char* pElement, char* pField) {
        const tinyxml2::XMLElement* e = doc.FirstChildElement(pElement);
        const char* pFile = e ? e->Attribute("file") : nullptr;
        if (!pFile)
            return;
        StringCopyBounded(pField, SLevelPathBlock::kPathBytes, pDataFolder ? pDataFolder : "");
        StringAppendBounded(pField, SLevelPathBlock::kPathBytes, pFile);
    };
    copy("blocksfile", block.sBlocksFile);
    copy("assetsfile", block.sAssetsFile);
    return true;
}

CLevelContent::CLevelContent() = default;
CLevelContent::~CLevelContent() = default;

bool CGameLevel::LoadLevelFile(const char* pLevelPath, CLevelContent& content, LevelMeshCheck pfnMesh)
{
    SLevelDescription& level = content.m_Level;
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(pLevelPath, doc) != e_CipheredXmlLoaded)
    {
        MessageBoxPrintf("XML File can't be found : %s\n\nThe level can't be loaded.", pLevelPath ? pLevelPath : "");
        return false;
    }
    LogLoadingTime("LoadLevelFile : end read XML");
    // The grid: every cell a block in its place; the sectors list the cells the file placed, each with
    // its definition's mesh and items. The definitions, their item maps and the asset name table go
    // when the file has been read.
    Clear();
    {
        SLevelBuild build;
        build.pSectors = this;
        ReadLevelDocument(doc, pLevelPath, pfnMesh, level, &build);
        if (build.pGrid)
            SetBlockGrid(std::move(build.pGrid));
    }
    // The groups' saved table slots, when the level was saved with them.
    CItemsGroup::RestoreSlots(pLevelPath);
    // The navigation mesh and the level map beside the level file.
    LogLoadingTime("LoadLevelFile : nav mesh");
    char side[1024];
    if (MakeLevelSidePath(side, sizeof(side), pLevelPath, ".nvm"))
    {
        // A level without a navigation file (the menu level) has no navigation: logged, not shown.
        if (CBlockGrid* pGrid = GetBlockGrid())
        {
            if (CZorvFile::Exists(side, nullptr))
                pGrid->LoadNavMesh(side);
            else
                LogPrintf("Navigation mesh %s cannot be opened\n", side);
        }
    }
    // The level map: the "GameMap" picture of the level's folder, the bounds and the fog grid.
    char folder[1024];
    MakeLevelFolder(folder, sizeof(folder), pLevelPath);
    if (!GetGameMap().Init(folder, GetBlockGrid()))
        MessageBoxPrintf("Map loading error : %sGameMap", folder);
    LoadLevelPathfindingGraph(pLevelPath);
    return true;
}

void CLevelContent::LoadHeatMapsAndRaid(CGameLevel& sectors, const char* pLevelPath)
{
    // The heat maps of the grid, read from the level path.
    LogLoadingTime("heatmaps");
    auto pMaps = std::make_unique<CHeatMaps>(sectors.GetSide());
    pMaps->LoadXml(pLevelPath);
    sectors.AdoptHeatMaps(std::move(pMaps));
    // The raid: the description beside the level file when none is current, else the current one's. The
    // level's default sound environment comes from its assets list first; the raid file may name another.
    LogLoadingTime("load raid xml");
    sectors.SetDefaultSoundEnvironment(GetRaidLoaderServices().ChooseDefaultSoundEnvironment(m_Level.sAssetsFile.c_str()));
    CRaidInfo& raid = CRaidInfo::Get();
    if (raid.GetCurrentRaidId() == CRaidInfo::kNoRaid)
    {
        char path[1024];
        if (MakeRaidInfoPath(path, sizeof(path), pLevelPath))
        {
            raid.Load(path, sectors.GetMap(), &sectors);
            // A level loaded without a current raid plays as the camp.
            raid.SetCurrentRaidId(raid.GetBaseRaidId());
        }
        else
            LogPrintf("No raid description path for %s\n", pLevelPath ? pLevelPath : "");
    }
    else
        raid.LoadCurrentRaid(sectors.GetMap(), &sectors);
    LogLoadingTime("load raid xml end");
}

void CLevelContent::EnsurePlayerSpawn(CGameLevel& sectors)
{
    if (sectors.GetPlayerSpawnCount() > 0)
        return;
    LogPrintf("The level has no player spawn: one is placed at (1000, 0, 1000)\n");
    m_pDefaultSpawn = std::make_unique<CPlayerSpawn>();
    m_pDefaultSpawn->m_vLocalPosition = SVec3{1000.0f, 0.0f, 1000.0f};
    sectors.AddPlayerSpawn(m_pDefaultSpawn.get());
}

std::unique_ptr<CKelvarWorld> LoadLevelWorld(CLevelContent& content, const char* pLevelPath, bool bCreate,
                                             int32_t nLevelKind)
{
    char world[1024];
    StringCopyBounded(world, sizeof(world), pLevelPath ? pLevelPath : "");
    CutLevelExtension(world);
    std::unique_ptr<CKelvarWorld> pWorld;
    if (g_pKelvarWorld)
    {
        // A world that exists lasts across levels: only its file changes; its instance table, count and
        // instances stay (the instances are relinked). The level's own tables below are made all the same,
        // since the close released them.
        g_pKelvarWorld->Load(world);
        LogPrintf("Level world %s.gel reloaded: %d polygons, %d cells\n", world, g_pKelvarWorld->GetPolygonCount(),
                  g_pKelvarWorld->GetCellCount());
    }
    else
    {
        pWorld = std::make_unique<CKelvarWorld>(world, bCreate);
        LogPrintf("Level world %s.gel: %d polygons, %d cells\n", world, pWorld->GetPolygonCount(),
                  pWorld->GetCellCount());
        pWorld->InitInstanceTable(kLevelInstances);
        pWorld->SetInstanceCount(0);
    }
    ReserveRenderInstances(kRenderInstances);
    if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable()) // made at the load's start
        pTable->Reserve(kEngineInstanceSlots);
    LogLoadingTime("create dynamicInstances");
    if (CGameSession* pSession = CGameSession::Get())
        pSession->CreateEntityPools(nLevelKind == 0);
    // The game database, loaded once, with its quests' references resolved against the new pools.
    LogLoadingTime("CGameDataXML::ResetData");
    if (CGameDataXML* pGameData = CGameDataXML::Get())
    {
        pGameData->ResetData();
        if (CDynamicPhysicInstances* pPools = CDynamicPhysicInstances::Get())
            pPools->AddItemTypes(*pGameData);
    }
    LogLoadingTime("CGameDataXML::ResetData end");
    return pWorld;
}

bool TakeCurrentRaidLevelPath()
{
    CRaidInfo& raids = CRaidInfo::Get();
    const int32_t raid = raids.GetCurrentRaidId();
    if (raid == CRaidInfo::kNoRaid) // raid ids are hashes: any value but -1 names a raid
        return false;
    SLevelPathBlock& block = CreateLevelPathBlock();
    char path[SLevelPathBlock::kPathBytes];
    if (raids.GetRaidLevelPath(path, sizeof(path), raid))
        StringCopyBounded(block.sLevelFile, sizeof(block.sLevelFile), path);
    else
    {
        const SRaidRecord* pRaid = raids.FindRaid(raid);
        MessageBoxPrintf("Level path '%s' is incorrect.", pRaid ? pRaid->sRaidId.c_str() : "");
    }
    return true;
}

bool CurrentRaidNamesLevel(int32_t nLevelKind)
{
    const CRaidInfo& raids = CRaidInfo::Get();
    const int32_t nRaid = raids.GetCurrentRaidId();
    if (nRaid == CRaidInfo::kNoRaid)
        return false;
    // The menu level's raid names the menu level only: the local game leaves the menu level for the camp
    // with that raid still current.
    return nLevelKind == e_LevelKind_Menu || nRaid != raids.GetMenuRaidId();
}

bool LevelLoadNamesNoLevel(int32_t nLevelKind, bool bLevelEditor)
{
    // The menu level's load makes the level path block before it reads it: it never asks.
    if (nLevelKind == e_LevelKind_Menu)
        return false;
    const SLevelPathBlock* pBlock = GetLevelPathBlock();
    // The level editor reads the current raid's level, else the block's, whatever the level kind.
    if (bLevelEditor)
        return CRaidInfo::Get().GetCurrentRaidId() == CRaidInfo::kNoRaid && !pBlock;
    if (CurrentRaidNamesLevel(nLevelKind))
        return false;
    // The camp and the raids have their own level; the editor's level is the one the block names.
    return nLevelKind == e_LevelKind_Editor && !(pBlock && pBlock->sLevelFile[0]);
}

namespace
{
// The level file of the load. With a raid current that names the level (CurrentRaidNamesLevel), the raid's
// own level is read whatever the level kind, and the level path block takes it; a raid whose path is not
// valid says so and the load goes on with the next choice. Then the load's own path (the camp's and the
// raids' table entry, the editor's level that the block names), then the block's level. Nothing here asks:
// a level that nothing names was asked for before the load started (LevelLoadNamesNoLevel). Empty when a
// block that names no level is all there is: the default world.
void ChooseLevelPath(const char* pLoadPath, int32_t nLevelKind, char* pOut, size_t nSize)
{
    if (CurrentRaidNamesLevel(nLevelKind))
    {
        const CRaidInfo& raids = CRaidInfo::Get();
        char raidPath[SLevelPathBlock::kPathBytes];
        const bool bRaidPath = raids.GetRaidLevelPath(raidPath, sizeof(raidPath), raids.GetCurrentRaidId());
        TakeCurrentRaidLevelPath();
        if (bRaidPath)
        {
            StringCopyBounded(pOut, nSize, raidPath);
            return;
        }
    }
    if (pLoadPath && pLoadPath[0])
    {
        StringCopyBounded(pOut, nSize, pLoadPath);
        return;
    }
    const SLevelPathBlock* pBlock = GetLevelPathBlock();
    StringCopyBounded(pOut, nSize, pBlock ? pBlock->sLevelFile : "");
}
} // namespace

bool CGameLevel::Load(CLevelContent& content, const SLevelLoadRequest& request)
{
    LogPrintf("GameLevel Load()\n");
    // 1: the level's random numbers follow the session host's seed, the same on every peer; without a
    // session the load's own seed serves.
    {
        std::lock_guard<std::mutex> network(GetNetworkStepLock()); // the loading screen steps the network
        const Network::SHostRecord* pHost = Network::CNetworkSessions::Get().GetHostRecord();
        m_nSeed = pHost ? pHost->nRandomSeed : request.nSeed;
    }
    LogPrintf("---\nRandom Seed %u\n---\n", m_nSeed);
    SeedLevelRandom(m_nSeed);
    m_nLevelKind = request.nLevelKind;
    RandomSeed(m_nSeed);
    // 2-3: the level path and the world.
    char levelFile[SLevelPathBlock::kPathBytes];
    ChooseLevelPath(request.pLevelPath, request.nLevelKind, levelFile, sizeof(levelFile));
    m_sLevelFile = levelFile;
    LogLoadingTime("level LoadModelsFiles");
    if (levelFile[0])
    {
        char dataFolder[SLevelPathBlock::kPathBytes];
        CGameConfig::GetDataFolder(dataFolder, sizeof(dataFolder));
        LoadModelsFiles(levelFile, dataFolder, CreateLevelPathBlock());
    }
    // 4: the world beside the level file (a load without one takes the default world).
    LogLoadingTime("level createWorld");
    m_pBuiltWorld = LoadLevelWorld(content, levelFile[0] ? levelFile : request.pDefaultWorld, true, request.nLevelKind);
    // 5-7: the level file.
    if (levelFile[0])
    {
        LogLoadingTime("level LoadLevelFile");
        if (!LoadLevelFile(levelFile, content, request.pfnMesh))
            return false; // no grid: the heat maps and the raid description need one
        content.LoadHeatMapsAndRaid(*this, levelFile);
    }
    content.EnsurePlayerSpawn(*this);
    return true;
}
