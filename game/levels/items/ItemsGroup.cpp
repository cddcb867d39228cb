// Items groups: variant choice, placement from a level file, matching, the group file and the LOD file.
#include "game/levels/items/ItemsGroup.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/Crc32.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/io/ZorvFile.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/DataFolders.h"
#include "game/levels/items/ItemPrototypes.h"
#include "game/levels/level/LevelRandom.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr size_t kGroupPathChars = 255;   // of the path hashed into the file id
constexpr size_t kLodPathChars = 1023;
// Must agree with the "%511s" in ReadLodPlacements, whose path buffer is this long plus the
// terminator.
constexpr size_t kLodLineChars = 511;
constexpr uint32_t kMaxLodBytes = 16u << 20; // a LOD file larger than this is refused

float Distance2(const float* a, const float* b)
{
    // The result stays squared, so limits compared with it are squared too: kMatchDistance2 of 0.1
    // is a distance of about 0.316.
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

namespace
{
// The live groups: a slot per group, null when free; grows by 1,024 slots. Main thread.
std::vector<CItemsGroup*> s_LiveGroups;
// The lowest free slot, or the table's size when the table is full. No slot below it is null;
// TakeSlot, FreeSlot and MoveToSlot each restore this before they return.
uint32_t s_nFirstFree = 0;
} // namespace

CItemsGroup::CItemsGroup()
{
    m_nCategory = 1;
    TakeSlot();
}

CItemsGroup::CItemsGroup(const CItemsGroup& other)
    : CEditorItem(other), m_nSelected(other.m_nSelected), m_nFileId(other.m_nFileId), m_bRandom(other.m_bRandom),
      m_nConditions(other.m_nConditions)
{
    for (int32_t i = 0; i < kMaxConditions; ++i)
        m_aConditions[i] = other.m_aConditions[i];
    TakeSlot();
}

CItemsGroup::~CItemsGroup()
{
    FreeSlot();
}

std::unique_ptr<CEditorItem> CItemsGroup::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CItemsGroup(*this));
}

void CItemsGroup::TakeSlot()
{
    // With 1,024 slots all taken the index is 1,024, so the table grows to 2,048 and slot 1,024 is
    // the one taken.
    if (s_nFirstFree >= s_LiveGroups.size())
        s_LiveGroups.resize(s_LiveGroups.size() + kTableGrowth, nullptr);
    uint32_t nSlot = s_nFirstFree;
    while (s_LiveGroups[nSlot])
        ++nSlot; // the first-free index always names a null slot or the end, which was grown above
    s_LiveGroups[nSlot] = this;
    m_nTableSlot = nSlot;
    s_nFirstFree = nSlot + 1;
    // Finds the next free slot now, stopping at the table's end when there is none; the next
    // TakeSlot then grows the table.
    while (s_nFirstFree < s_LiveGroups.size() && s_LiveGroups[s_nFirstFree])
        ++s_nFirstFree;
}

void CItemsGroup::FreeSlot()
{
    // The slot is cleared only while it still names this group, so a stale slot number cannot
    // evict another group.
    if (m_nTableSlot < s_LiveGroups.size() && s_LiveGroups[m_nTableSlot] == this)
    {
        s_LiveGroups[m_nTableSlot] = nullptr;
        // A freed slot below the index becomes the next one handed out: freeing slot 3 while the
        // index is 10 sets it to 3.
        s_nFirstFree = std::min(s_nFirstFree, m_nTableSlot);
    }
}

bool CItemsGroup::MoveToSlot(uint32_t nSlot)
{
    if (nSlot == m_nTableSlot && nSlot < s_LiveGroups.size() && s_LiveGroups[nSlot] == this)
        return false;
    if (nSlot >= s_LiveGroups.size())
    {
        // Room up to the slot, in whole steps of the table's growth.
        const size_t nWanted = (size_t(nSlot) / kTableGrowth + 1) * kTableGrowth;
        // Slot 2,500 asks for (2 + 1) * 1,024 = 3,072 slots. The limit is 16,777,216 slots, so a
        // damaged slot number cannot make the table take huge amounts of memory.
        if (nWanted > size_t(1) << 24)
        {
            LogPrintf("Items group: slot %u refused (beyond the table's limit)\n", nSlot);
            return false;
        }
        s_LiveGroups.resize(nWanted, nullptr);
    }
    if (s_LiveGroups[nSlot])
        return false;
    // Freeing the old slot may lower the first-free index to it. The loop below then advances the
    // index only if it names a taken slot, as when the group moved into the lowest free one.
    FreeSlot();
    s_LiveGroups[nSlot] = this;
    m_nTableSlot = nSlot;
    while (s_nFirstFree < s_LiveGroups.size() && s_LiveGroups[s_nFirstFree])
        ++s_nFirstFree;
    return true;
}

void CItemsGroup::DestroyAll()
{
    // Deleting a group deletes the groups below it, which free their own slots: each slot is read again.
    for (size_t i = 0; i < s_LiveGroups.size(); ++i)
    {
        CItemsGroup* pGroup = s_LiveGroups[i];
        if (!pGroup)
            continue;
        // A group held by a parent comes back as an owning pointer and dies at the end of this
        // pass; one without a parent gives null and is deleted directly. Doing both would delete
        // it twice.
        std::unique_ptr<CEditorItem> pOwned = pGroup->RemoveFromParent();
        if (!pOwned)
            delete pGroup;
    }
    // Swapping with an empty vector also gives back the memory, which clear() would keep. This
    // must follow the loop, since the destructors still look up their slots.
    std::vector<CItemsGroup*>().swap(s_LiveGroups);
    s_nFirstFree = 0;
}

CItemsGroup* CItemsGroup::GetLiveGroup(uint32_t nSlot)
{
    return nSlot < s_LiveGroups.size() ? s_LiveGroups[nSlot] : nullptr;
}

uint32_t CItemsGroup::GetTableCapacity()
{
    return static_cast<uint32_t>(s_LiveGroups.size());
}

void CItemsGroup::Update()
{
    if (CEditorItem* pVariant = GetSelectedVariant(); pVariant && pVariant->m_nFlags == 0)
        pVariant->Update();
}

bool CItemsGroup::GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const
{
    if (const CEditorItem* pVariant = GetSelectedVariant())
        if (pVariant->GetOrientedBox(pCentre, pHalfAxes3, pHalfSizes))
            return true;
    // Only the x component of the half size is used, for all three axes. The centre's offset stays
    // at 25 whatever the half size is.
    const float fSide = pHalfSizes ? pHalfSizes->x : 25.0f;
    if (pCentre)
        *pCentre = GetWorldPosition() + SVec3(25.0f, 25.0f, -25.0f);
    if (pHalfAxes3)
    {
        pHalfAxes3[0] = SVec3(fSide, 0.0f, 0.0f);
        pHalfAxes3[1] = SVec3(0.0f, fSide, 0.0f);
        pHalfAxes3[2] = SVec3(0.0f, 0.0f, fSide);
    }
    return true;
}

void CItemsGroup::Deactivate(int32_t)
{
    // The variant gets its own index among the children, not the argument, which concerns the
    // group.
    if (CEditorItem* pVariant = GetSelectedVariant())
        pVariant->Deactivate(static_cast<int32_t>(m_nSelected));
}

void CItemsGroup::UpdateConditions(int32_t nVisibleOnly)
{
    CEditorItem* pVariant = GetSelectedVariant();
    if (!pVariant)
        return;
    // The conditions are joined by "and": the first that fails ends the loop, and the later ones
    // are not evaluated.
    bool bHold = true;
    for (int32_t i = 0; i < m_nConditions && bHold; ++i)
        bHold = m_aConditions[i].Evaluate(nullptr);
    if (bHold)
        pVariant->m_nFlags &= static_cast<uint16_t>(~kFlagDisabled);
    else
        pVariant->m_nFlags |= kFlagDisabled;
    pVariant->UpdateConditions(nVisibleOnly);
}

void CItemsGroup::DrawSelected(int32_t) const
{
    CEditorItem* pVariant = GetSelectedVariant();
    if (!pVariant)
        return;
    // The variant's four fields are saved because the draw below works from the variant itself.
    // They must be put back on every path, or the variant would keep the group's state after a
    // draw.
    const bool bHideable = pVariant->m_bHideable;
    const uint8_t bEditable = pVariant->m_bEditable, bMovable = pVariant->m_bMovable;
    const uint16_t nFlags = pVariant->m_nFlags;
    pVariant->m_bHideable = m_bHideable;
    pVariant->m_bEditable = m_bEditable;
    pVariant->m_bMovable = m_bMovable;
    // Only the hidden bit is lent; the group's other flag bits do not reach the variant.
    pVariant->m_nFlags = m_bRandom ? uint16_t(0) : uint16_t(m_nFlags & kFlagHidden);
    const SVec3 vHalf(kSelectionBoxSize, kSelectionBoxSize, kSelectionBoxSize);
    pVariant->DrawSelectionBounds(&vHalf, true);
    pVariant->m_bHideable = bHideable;
    pVariant->m_bEditable = bEditable;
    pVariant->m_bMovable = bMovable;
    pVariant->m_nFlags = nFlags;
}

void CItemsGroup::HighlightChosen(uint32_t nColour, float fSize, bool bRecurse) const
{
    if (!bRecurse)
        return;
    if (const CEditorItem* pVariant = GetSelectedVariant())
        pVariant->DrawHighlightBox(nColour, fSize, true);
}

CEditorItem* CItemsGroup::GetSelectedVariant() const
{
    // The selection may lie past the children, for example 0 in a group without variants, so
    // callers must test for null.
    return m_nSelected < static_cast<uint32_t>(GetChildCount()) ? GetChild(static_cast<int32_t>(m_nSelected))
                                                                : nullptr;
}

bool CItemsGroup::SelectVariant(uint32_t nIndex)
{
    // Negative numbers from files arrive here as large unsigned ones: -3 becomes 4,294,967,293 and
    // is refused.
    if (nIndex >= static_cast<uint32_t>(GetChildCount()))
        return false;
    m_nFlags &= static_cast<uint16_t>(~kFlagHidden);
    // The old variant has to be hidden before m_nSelected changes, since the lookup goes by it.
    // Choosing the shown variant again hides it here and shows it again below.
    if (CEditorItem* pOld = GetSelectedVariant())
        pOld->m_nFlags |= kFlagHidden;
    m_nSelected = nIndex;
    m_bRandom = false;
    GetChild(static_cast<int32_t>(nIndex))->m_nFlags &= static_cast<uint16_t>(~kFlagHidden);
    return true;
}

void CItemsGroup::ChooseRandomVariant()
{
    const int32_t n = GetChildCount();
    // The extra outcome n stands for "none". With three variants a hideable group draws from 0 to
    // 3, where 3 hides it, and another group draws from 0 to 2. A hideable group without variants
    // can draw only 0, which equals n and hides it.
    const int32_t nTop = m_bHideable ? n : n - 1;
    // A group without variants that may not hide has nothing to draw from.
    if (nTop >= 0)
    {
        std::uniform_int_distribution<unsigned short> draw(0, static_cast<unsigned short>(nTop));
        const int32_t r = draw(GetLevelRandomEngine());
        if (r == n)
            m_nFlags |= kFlagHidden;
        else
            SelectVariant(static_cast<uint32_t>(r));
    }
    // Set after the choice, because SelectVariant clears the flag.
    m_bRandom = true;
}

uint32_t CItemsGroup::CycleVariant()
{
    const int32_t n = GetChildCount();
    // The remainder wraps the index: of three variants, 2 is followed by 0. SelectVariant also
    // clears the random flag, so a cycled group keeps the choice made by hand.
    if (m_bEditable && n > 0)
        SelectVariant((m_nSelected + 1) % static_cast<uint32_t>(n));
    return m_nSelected;
}

bool CItemsGroup::Matches(const CItemsGroup& other) const
{
    const float aOther[3] = {other.m_vLocalPosition.x, other.m_vLocalPosition.y, other.m_vLocalPosition.z};
    return MatchesPlacement(other.GetChildCount(), other.m_nFileId, aOther, other.m_aRotation);
}

bool CItemsGroup::MatchesPlacement(int32_t nVariants, uint32_t nFileId, const float* pPos3, const float* pRot9) const
{
    if (GetChildCount() != nVariants || m_nFileId != nFileId || !pPos3 || !pRot9)
        return false;
    const float aPos[3] = {m_vLocalPosition.x, m_vLocalPosition.y, m_vLocalPosition.z};
    // The test is a negated "<=" so that a NaN coordinate counts as no match. An offset of 0.3
    // along one axis matches (0.09), one of 0.32 does not (0.1024).
    if (!(Distance2(aPos, pPos3) <= kMatchDistance2))
        return false;
    // Each row is compared on its own, so a large difference in one is not evened out by the other
    // two.
    for (int row = 0; row < 3; ++row)
        if (!(Distance2(m_aRotation + 3 * row, pRot9 + 3 * row) <= kMatchDistance2))
            return false;
    return true;
}

bool CItemsGroup::ReadXml(const tinyxml2::XMLElement* pElement)
{
    if (!pElement)
        return false;
    float aPos[3];
    // Everything up to the variant choice depends on "pos": without it "rot", "scale" and "sel"
    // are not read and no random number is drawn.
    if (ReadXmlFloats(pElement, "pos", aPos, 3))
    {
        SetPosition(SVec3{aPos[0], aPos[1], aPos[2]});
        float aRot[9];
        if (ReadXmlFloats(pElement, "rot", aRot, 9))
            SetRotation(aRot);
        float aScale[3];
        if (ReadXmlFloats(pElement, "scale", aScale, 3))
            SetScale(SVec3{aScale[0], aScale[1], aScale[2]});
        const int32_t nSel = pElement->IntAttribute("sel", -1);
        // Numbers below -2 or past the variants go to SelectVariant, which refuses them and leaves
        // the current choice.
        if (nSel == -1)
            ChooseRandomVariant();
        else if (nSel == -2)
            m_nFlags |= kFlagHidden;
        else
            SelectVariant(static_cast<uint32_t>(nSel));
        // Set after the choice, so the draw above still goes by the earlier flag, while later
        // draws may hide the group.
        m_bHideable = true;
    }
    // Does nothing for a group hidden by "sel" -2, whose flag word is no longer 0. The variant
    // below still reads its element in that case.
    Activate(0);
    if (const tinyxml2::XMLElement* pChild = pElement->FirstChildElement())
        if (CEditorItem* pVariant = GetSelectedVariant())
            pVariant->ReadXml(pChild);
    return true;
}

void CItemsGroup::Activate(int32_t nArg)
{
    if (m_nFlags != 0 || GetChildCount() == 0)
        return;
    if (CEditorItem* pVariant = GetSelectedVariant())
        pVariant->Activate(nArg);
}

bool CItemsGroup::LoadGroupFile(const char* pPath)
{
    if (!pPath)
        return false;
    char dataPath[512];
    MakeDataPath(dataPath, sizeof(dataPath), pPath);
    tinyxml2::XMLDocument doc;
    const int nResult = LoadCipheredXML(dataPath, doc);
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement();
    // The load is refused before any member of the group changes.
    if (nResult != e_CipheredXmlLoaded || !pRoot)
    {
        LogPrintf("Items group file %s can't be loaded (%s)\n", dataPath,
                  nResult == e_CipheredXmlMissing ? "missing" : "not XML");
        return false;
    }
    // The file id: the path as given, cut to 255 characters, with '/' for every '\'.
    std::string sId(pPath, std::min(std::strlen(pPath), kGroupPathChars));
    for (char& c : sId)
        if (c == '\\')
            c = '/';
    // The hash covers the path as given, not dataPath, so the id does not depend on where the data
    // folder lies.
    m_nFileId = HashName(sId.data(), static_cast<int32_t>(sId.size()));
    // A missing or unreadable "random" keeps the flag the group already has. The flag must be
    // settled before CreateVariants, which uses it to decide between a draw and the stored
    // selection.
    bool bRandom = m_bRandom;
    if (pRoot->QueryBoolAttribute("random", &bRandom) == tinyxml2::XML_SUCCESS)
        m_bRandom = bRandom;
    CreateVariants(pRoot, pRoot->Attribute("type"), dataPath);
    // The conditions: the children of the root's next sibling "conditions", at most five; one that does
    // not parse is skipped.
    m_nConditions = 0;
    if (const tinyxml2::XMLElement* pConditions = pRoot->NextSiblingElement("conditions"))
        for (const tinyxml2::XMLElement* c = pConditions->FirstChildElement(); c && m_nConditions < kMaxConditions;
             c = c->NextSiblingElement())
        {
            // A condition that fails to parse takes up none of the five places: of six conditions
            // with a bad second one, the other five are kept.
            CCondition condition;
            if (condition.Parse(c))
                m_aConditions[m_nConditions++] = condition;
            else
                LogPrintf("Items group file %s: condition <%s> not understood, skipped\n", dataPath, c->Name());
        }
    return true;
}

void CItemsGroup::CreateVariants(const tinyxml2::XMLElement* pRoot, const char* pType, const char* pDataPath)
{
    // The old variants go first, so loading again replaces them, even when the new root has no
    // child elements.
    DeleteChildren();
    if (!pRoot->FirstChildElement())
        return;
    int32_t nKind = e_ItemKindMesh;
    const CEditorItem& prototype = FindItemPrototype(pType, &nKind);
    std::vector<std::unique_ptr<CEditorItem>> variants;
    // Player and navigation-mesh spawns get one default variant, and the child elements of the
    // root are not read for them.
    if (nKind == e_ItemKindPlayerSpawn || nKind == e_ItemKindNavMeshSpawn)
        variants.push_back(prototype.Clone());
    else if (nKind == e_ItemKindDoor || nKind == e_ItemKindMovable)
    {
        // For doors and movable objects the whole root describes one spawn point, so it reads the
        // root itself and not each child. It also keeps the resolved file path.
        auto pSpawn = std::make_unique<CSpawnPoint>();
        pSpawn->ReadXml(pRoot);
        pSpawn->SetFilePath(pDataPath);
        variants.push_back(std::move(pSpawn));
    }
    else
        for (const tinyxml2::XMLElement* e = pRoot->FirstChildElement(); e; e = e->NextSiblingElement())
        {
            variants.push_back(prototype.Clone());
            variants.back()->ReadXml(e);
        }
    for (auto& pVariant : variants)
    {
        // Every variant starts hidden; the choice below uncovers one. That is how at most one is
        // shown.
        pVariant->m_nFlags |= kFlagHidden;
        AddChild(std::move(pVariant));
    }
    // The selection survives a reload. If it was 4 and the new file has three variants,
    // SelectVariant refuses it, all of them stay hidden and GetSelectedVariant gives null.
    if (m_bRandom)
        ChooseRandomVariant();
    else
        SelectVariant(m_nSelected);
}

namespace
{
// The lines of a text, each cut to kLodLineChars characters.
std::vector<std::string> SplitLines(const std::vector<char>& text)
{
    std::vector<std::string> lines;
    size_t nStart = 0;
    // The loop runs one step past the last character to close a line without a line break; the
    // size is tested first so that text[i] is not read there.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n')
        {
            // Empty lines inside the text are kept, since the LOD format counts lines, but the end
            // of the text adds no empty one: "a\n\nb" gives three lines, "a\n" gives one.
            if (i > nStart || i < text.size())
                lines.emplace_back(text.data() + nStart, std::min(i - nStart, kLodLineChars));
            nStart = i + 1;
        }
    return lines;
}

// The mesh path (cut to 1,023 characters) with everything from its last "." replaced by ".lod".
std::string LodPath(const char* pMeshPath)
{
    std::string sLod(pMeshPath, std::min(std::strlen(pMeshPath), kLodPathChars));
    const size_t nDot = sLod.rfind('.');
    // "blocks/a.mesh" and "blocks/a" both give "blocks/a.lod".
    return (nDot == std::string::npos ? sLod : sLod.substr(0, nDot)) + ".lod";
}

bool ReadLodText(const char* pPath, std::vector<char>& text)
{
    MorvaEngine::CFile file;
    if (!file.Open(pPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return false;
    const uint32_t nSize = file.GetSize();
    // Checked before the resize, so a huge file is refused without allocating its size.
    if (nSize > kMaxLodBytes)
    {
        LogPrintf("LOD file %s: %u bytes refused (at most %u)\n", pPath, nSize, kMaxLodBytes);
        return false;
    }
    text.resize(nSize);
    // Cuts the buffer to the count Read returned, so a short read leaves no zero bytes at the end
    // to be parsed as text.
    text.resize(nSize ? file.Read(text.data(), nSize) : 0);
    return true;
}
} // namespace

int32_t ReadLodPlacements(const char* pMeshPath, std::vector<SLodGroupPlacement>& out)
{
    // Cleared before the first return, so a caller does not see old placements after a failure.
    out.clear();
    if (!pMeshPath)
        return -1;
    char dataPath[1024];
    MakeDataPath(dataPath, sizeof(dataPath), LodPath(pMeshPath).c_str());
    std::vector<char> text;
    if (!CZorvFile::Exists(dataPath, nullptr) || !ReadLodText(dataPath, text))
        return -1; // a mesh without a LOD file places nothing
    const std::vector<std::string> lines = SplitLines(text);
    int nEntries = 0;
    if (lines.empty() || std::sscanf(lines[0].c_str(), "%d", &nEntries) != 1 || nEntries < 0)
    {
        LogPrintf("LOD file %s: no entry count\n", dataPath);
        nEntries = 0;
    }
    size_t nLine = 2;
    for (int entry = 0; entry < nEntries; ++entry)
    {
        int nInstances = 0;
        char groupPath[kLodLineChars + 1] = {};
        if (nLine >= lines.size() || std::sscanf(lines[nLine].c_str(), "%d %511s", &nInstances, groupPath) != 2 ||
            nInstances < 0 || static_cast<size_t>(nInstances) > lines.size() - nLine - 1)
        {
            LogPrintf("LOD file %s: entry %d malformed or cut short at line %zu, the rest ignored\n", dataPath, entry,
                      nLine + 1);
            break;
        }
        ++nLine;
        SLodGroupPlacement& group = out.emplace_back();
        group.sGroupFile = groupPath;
        for (int instance = 0; instance < nInstances; ++instance, ++nLine)
        {
            SLodGroupPlacement::SInstance in;
            float* m = in.aRotation;
            float* p = in.aPosition;
            // All thirteen values must parse. A bad line is dropped, but the loop still steps past
            // it, so the following entries stay aligned.
            if (std::sscanf(lines[nLine].c_str(), "%f %f %f %f %f %f %f %f %f %f %f %f %d", &m[0], &m[1], &m[2], &m[3],
                            &m[4], &m[5], &m[6], &m[7], &m[8], &p[0], &p[1], &p[2], &in.nVariant) != 13)
            {
                LogPrintf("LOD file %s: instance line %zu malformed, skipped\n", dataPath, nLine + 1);
                continue;
            }
            group.instances.push_back(in);
        }
        ++nLine; // the line after the entry's instances
    }
    return static_cast<int32_t>(out.size());
}

int32_t LoadLodFile(CEditorItem& owner, const char* pMeshPath)
{
    std::vector<SLodGroupPlacement> groups;
    // The file is read before the children are deleted, so an owner whose mesh has no LOD file
    // keeps its children.
    if (ReadLodPlacements(pMeshPath, groups) < 0)
        return -1;
    owner.DeleteChildren();
    int32_t nPlaced = 0;
    for (const SLodGroupPlacement& group : groups)
    {
        // Reset for each entry, so its first instance loads the group file and the later ones
        // clone the instance before them. An entry without instances does not load its file at
        // all.
        const CItemsGroup* pPrevious = nullptr; // the entry's last group, owned by the owner
        for (const SLodGroupPlacement::SInstance& in : group.instances)
        {
            std::unique_ptr<CItemsGroup> pGroup;
            if (!pPrevious)
            {
                pGroup = std::make_unique<CItemsGroup>();
                if (!pGroup->LoadGroupFile(group.sGroupFile.c_str()))
                {
                    MessageBoxPrintf("LOD : XML file can't be found : %s", group.sGroupFile.c_str());
                    // Ends this entry only; the outer loop goes on with the next one.
                    break;
                }
            }
            else
                pGroup.reset(static_cast<CItemsGroup*>(pPrevious->Clone().release()));
            const float* m = in.aRotation;
            pGroup->SetPosition(SVec3{in.aPosition[0], in.aPosition[1], in.aPosition[2]});
            // A random group ignores the file's index, and a clone of one keeps the selection it
            // copied, as nothing here draws again. An index past the variants is refused and also
            // leaves the choice as it was.
            if (!pGroup->IsRandom())
                pGroup->SelectVariant(static_cast<uint32_t>(in.nVariant));
            pGroup->SetRotation(m);
            // The scale of each axis is the length of its rotation row: a row of 0, 2, 0 gives 2.
            pGroup->SetScale(SVec3{std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]),
                                   std::sqrt(m[3] * m[3] + m[4] * m[4] + m[5] * m[5]),
                                   std::sqrt(m[6] * m[6] + m[7] * m[7] + m[8] * m[8])});
            // Taken before the move, which leaves pGroup empty. The pointer stays usable for the
            // next clone because the owner now holds the group.
            pPrevious = pGroup.get();
            owner.AddChild(std::move(pGroup));
            ++nPlaced;
        }
    }
    return nPlaced;
}

bool WriteGroupFile(const char* pPath, const char* pType, bool bRandom, const std::vector<std::string>& variants)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("group");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", pType ? pType : "");
    pRoot->SetAttribute("random", bRandom);
    for (const std::string& sVariant : variants)
        pRoot->InsertNewChildElement(sVariant.c_str());
    // The path is used as given, while LoadGroupFile resolves its own against the data folder. A
    // null path gives false here.
    return pPath && SaveCipheredXML(pPath, doc);
}

bool WriteLodFile(const char* pMeshPath, const std::vector<SLodGroupPlacement>& groups)
{
    if (!pMeshPath)
        return false;
    // The entry count, a line the reader skips, then per group its line, its instances and a skipped line.
    std::string sText = std::to_string(groups.size()) + "\n\n";
    char line[kLodLineChars + 1];
    for (const SLodGroupPlacement& group : groups)
    {
        sText += std::to_string(group.instances.size()) + " " + group.sGroupFile + "\n";
        for (const SLodGroupPlacement::SInstance& in : group.instances)
        {
            const float* r = in.aRotation;
            const float* p = in.aPosition;
            // "%f" writes six decimals, so 0.1234567 comes back as 0.123457. The order, rotation
            // rows then position then variant, must match the sscanf in ReadLodPlacements.
            std::snprintf(line, sizeof(line), "%f %f %f %f %f %f %f %f %f %f %f %f %d\n", r[0], r[1], r[2], r[3], r[4],
                          r[5], r[6], r[7], r[8], p[0], p[1], p[2], in.nVariant);
            sText += line;
        }
        // The reader steps over one line after each entry's instances; without this line it would
        // skip the next entry's own line.
        sText += "\n";
    }
    const std::string sPath = LodPath(pMeshPath);
    MorvaEngine::CFile file;
    if (!file.Open(sPath.c_str(), MorvaEngine::e_FileWrite | MorvaEngine::e_FileBinary, false))
    {
        LogPrintf("LOD file %s cannot be written\n", sPath.c_str());
        return false;
    }
    // A short write counts as a failure, as it would leave a LOD file cut off in the middle.
    const bool bOk = file.Write(sText.data(), static_cast<uint32_t>(sText.size())) == sText.size();
    file.Close();
    if (!bOk)
        LogPrintf("LOD file %s cannot be written\n", sPath.c_str());
    return bOk;
}
