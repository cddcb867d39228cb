// The blocks list: the block models of the level's blocks-list file, grouped into pages of thumbnails that
// the user picks the model to paint from.
#include "game/levels/editor/EditorGrid.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "platform/dialog/MessageBox.h"

#include <tinyxml2.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kBlack = 0x000000;
// The fixed tilt (Euler angles) of the blocks' thumbnails before the camera's rotation.
constexpr float kBlockThumbnailTilt[3] = {0.0f, -1.8849558f, -0.62831855f};

// The steady clock does not jump when the system time is changed, so differences between two calls
// are usable as durations. The value alone has no meaning as a time of day.
double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Gives an empty string for null and counts bytes, not characters. AddModel uses it to keep paths
// and names within their limits.
std::string Cut(const char* pText, size_t nChars)
{
    std::string s = pText ? pText : "";
    if (s.size() > nChars)
        s.resize(nChars);
    return s;
}

// "%f %f ..." into n floats; false when fewer are there.
bool ReadFloats(const char* pText, float* pOut, int n)
{
    if (!pText)
        return false;
    const char* p = pText;
    for (int i = 0; i < n; ++i)
    {
        char* pEnd = nullptr;
        // strtof skips leading white space, so each number may follow the last one after blanks.
        // An unmoved end pointer means no number was there: "1 2" read for three floats stores two
        // and then returns false, with those two left in pOut.
        pOut[i] = std::strtof(p, &pEnd);
        if (pEnd == p)
            return false;
        p = pEnd;
    }
    return true;
}

// A count attribute within 0..kMaxSize, or the default when missing; -1 when refused (shown).
int32_t CountAttribute(const tinyxml2::XMLElement* e, const char* pName, int32_t nDefault, const char* pPath)
{
    const char* pValue = e->Attribute(pName);
    if (!pValue)
        return nDefault;
    // Text that is not a number also comes back as -1, so it is refused in the same way as a
    // negative count.
    const int64_t n = e->Int64Attribute(pName, -1);
    if (n < 0 || n > CBlockList::kMaxSize)
    {
        MessageBoxPrintf("Blocks list %s : the %s \"%s\" of \"%s\" is refused (0 to %d)", pPath, pName, pValue,
                         e->Name(), CBlockList::kMaxSize);
        return -1;
    }
    return int32_t(n);
}
} // namespace

// ---- SBlockGroup

SBlockGroup::SBlockGroup(const CBlockList& owner, uint32_t nCapacity) : m_Owner(owner)
{
    m_Blocks.reserve(nCapacity);
}

void SBlockGroup::AddBlock(int32_t nSlot)
{
    // Grows the room in steps of five once the capacity reserved by the constructor is used up.
    if (m_Blocks.size() == m_Blocks.capacity())
        m_Blocks.reserve(m_Blocks.size() + 5);
    m_Blocks.push_back(nSlot);
    // Draw keeps one cached place per block, so a new block needs the places to be worked out
    // again.
    m_bLayout = 1;
}

// Turns a column and a row on the screen into a model slot. The blocks run in pairs, left then
// right: with two rows scrolled off, the right column of row 1 is index 1 + 4 + 2 = 7. A negative
// row or an index past the end gives -1 and keeps the earlier selection.
int32_t SBlockGroup::Pick(bool bRightColumn, int32_t nRow)
{
    const int64_t nIndex = int64_t(bRightColumn ? 1 : 0) + 2 * int64_t(m_nFirstVisible) + 2 * int64_t(nRow);
    if (nRow < 0 || nIndex >= int64_t(m_Blocks.size()))
        return -1;
    m_nSelected = m_Blocks[size_t(nIndex)];
    return m_nSelected;
}

// Moves by one row of two blocks, and the last row may become the top one. Seven blocks give a
// limit of 2.5, so the first row goes up to 3, the row with the single block; six blocks stop at
// 2.
void SBlockGroup::Scroll(bool bUp)
{
    if (bUp)
    {
        if (m_nFirstVisible > 0)
            --m_nFirstVisible;
    }
    else if (float(m_nFirstVisible) < float(m_Blocks.size()) * 0.5f - 1.0f)
        ++m_nFirstVisible;
    m_bLayout = 1;
}

void SBlockGroup::SetRect(float fLeft, float fTop, float fRight, float fBottom)
{
    // Measured against the old corner, so it has to come before the base class call.
    const float dx = fLeft - m_fLeft, dy = fTop - m_fTop;
    if (dx * dx + dy * dy > 0.001f || fRight * fRight + fBottom * fBottom > 0.001f)
        m_bLayout = 1;
    CDisplayListElement::SetRect(fLeft, fTop, fRight, fBottom);
}

void SBlockGroup::Draw()
{
    const float w = m_fRight - m_fLeft;
    // The page's width in virtual units. The page has two columns, so a cell is half of this in
    // both directions.
    const float fCell = w * kPanelVirtualWidth;
    const float fScale = fCell * 0.3f / 2000.0f / GetPanelFovDegrees() * 8.004f;
    const float r = fScale * 1000.0f;
    // The places are kept between frames and redone just when something has set the flag, such as
    // scrolling, a new block or a new rectangle.
    if (m_bLayout)
    {
        m_Places.resize(m_Blocks.size());
        for (size_t i = 0; i < m_Blocks.size(); ++i)
        {
            // Blocks 0 and 1 share row 0, blocks 2 and 3 row 1, and so on, less the rows scrolled
            // away. Rows above the first visible one go to row -100, far above the page, instead
            // of being left out, so that m_Places keeps the same indices as m_Blocks.
            const int32_t nRow = int32_t(i / 2) - m_nFirstVisible;
            const float fRow = nRow < 0 ? -100.0f : float(nRow);
            // The cell centres lie at 0.25 and 0.75 of the page width, and successive rows are
            // half a width apart.
            const float x = m_fLeft * kPanelVirtualWidth + fCell * (float(i % 2) * 0.5f + 0.25f);
            const float y = m_fTop * kPanelVirtualHeight + fCell * (fRow * 0.5f + 0.25f);
            m_Places[i] = PanelPointToWorld(x, y, 120.0f);
        }
    }
    float afView[9];
    GetPanelViewRotation(afView);
    // The thumbnail circles lie in the view's plane.
    const float afFrame[9] = {afView[0], afView[1], afView[2], afView[6], afView[7], afView[8],
                              afView[3], afView[4], afView[5]};
    float afTilt[9];
    GetThumbnailRotation(kBlockThumbnailTilt[0], kBlockThumbnailTilt[1], kBlockThumbnailTilt[2], afTilt);
    for (size_t i = 0; i < m_Blocks.size() && i < m_Places.size(); ++i)
    {
        const SVec3& p = m_Places[i];
        const CBlockList::SModel* pModel = m_Owner.GetModel(m_Blocks[i]);
        // Slot 0 is the empty model, which has no mesh: it is drawn as a circle with a cross.
        if (m_Blocks[i] == 0)
        {
            DrawDebugCircle(p, r, kBlack, afFrame, true);
            const SVec3 right{afView[0], afView[1], afView[2]}, up{afView[3], afView[4], afView[5]};
            // Each arm runs 0.7 r along both axes, which is about 0.99 r along the diagonal, so
            // the cross ends just inside the circle.
            const float c = 0.7f * r;
            DrawDebugLine(p - (right + up) * c, p + (right + up) * c, kBlack, kBlack, true);
            DrawDebugLine(p - (right - up) * c, p + (right - up) * c, kBlack, kBlack, true);
        }
        else if (CBlock* pThumbnail = m_Owner.GetThumbnailBlock(m_Blocks[i]); pThumbnail && pThumbnail->m_pMeshInstance)
        {
            // The block itself, small and turned with the view, where its cell stands in front of the eye.
            pThumbnail->SetPosition(p);
            // A model has one thumbnail block, shared by the pages that list it, so its place,
            // rotation and scale are set again before each drawing.
            pThumbnail->SetRotation(afTilt);
            pThumbnail->SetScale(SVec3(fScale, fScale, fScale));
            DrawThumbnailItem(*pThumbnail);
        }
        else if (pModel)
        {
            // Nothing can draw the model (no engine instance table, or its mesh does not load): its name
            // stands where its preview would.
            const float x = m_fLeft + w * (float(i % 2) * 0.5f + 0.25f);
            // The text is placed in panel coordinates, not from m_Places, so its row is worked out
            // again here and names scrolled off the top are left out.
            const int32_t nRow = int32_t(i / 2) - m_nFirstVisible;
            if (nRow >= 0)
                DrawDebugTextCentred(x, m_fTop + w * (kPanelVirtualWidth / kPanelVirtualHeight) * (float(nRow) * 0.5f + 0.25f),
                                     6.0f, kPanelWhite, "%s", pModel->sName.c_str());
        }
        // Compares model slots, not positions in the page. The small shift in y keeps the white
        // ring from coinciding with the black circle of the empty model.
        if (m_Blocks[i] == m_nSelected)
            DrawDebugCircle(SVec3{p.x, p.y + 0.1f, p.z}, r, kPanelWhite, afFrame, true);
    }
    m_bLayout = 0;
}

// ---- CBlockList

CBlockList::CBlockList() : CDisplayListPage(10)
{
    SetMode(e_ModeWrap);
    // Slot 0 stays for the life of the list. Loading and SetModels shrink the array to one entry,
    // not to none, so real models start at slot 1.
    SModel empty;
    empty.sName = "No Block";
    m_Models.push_back(std::move(empty)); // the empty model
}

// Makes the block on first request and keeps it in m_Thumbnails, which retains ownership. The
// result is null for slot 0, a slot out of range, a model without a file, or when there is no
// instance table. A block whose mesh did not load can still be returned, which is why Draw also
// tests m_pMeshInstance.
CBlock* CBlockList::GetThumbnailBlock(int32_t nSlot) const
{
    const SModel* pModel = nSlot > 0 ? GetModel(nSlot) : nullptr;
    if (!pModel || pModel->sFile.empty() || !CMorvaInstanceTable::GetTable())
        return nullptr;
    // Resizing moves just the owning pointers, so blocks handed out earlier stay where they are.
    if (m_Thumbnails.size() < m_Models.size())
        m_Thumbnails.resize(m_Models.size());
    std::unique_ptr<CBlock>& pBlock = m_Thumbnails[size_t(nSlot)];
    // A slot can hold another model after the list is refilled. Comparing the file name replaces a
    // block left over from the earlier model.
    if (!pBlock || pBlock->m_sMeshFile != pModel->sFile)
    {
        pBlock = std::make_unique<CEditorBlock>();
        pBlock->LoadMeshAndLod(pModel->sFile.c_str());
    }
    return pBlock.get();
}

SBlockGroup* CBlockList::GetPage(int32_t nElement) const
{
    return nElement >= 1 ? dynamic_cast<SBlockGroup*>(GetElement(uint32_t(nElement))) : nullptr;
}

// Builds the "All" page from the models present, makes it current, then adds one page per entry.
// The models must already be in place, because page names are turned into slots here. GetCount
// counts models, slot 0 included, while CDisplayList::GetCount counts the list's elements.
void CBlockList::MakePages(const std::vector<SBlockListPage>& pages)
{
    auto* pAll = new SBlockGroup(*this, uint32_t(m_Models.size()));
    pAll->SetName("All");
    for (int32_t i = 0; i < GetCount(); ++i)
        pAll->AddBlock(i);
    AddElement(pAll, true);
    m_nCurrent = pAll->m_nIndex;
    for (const SBlockListPage& page : pages)
    {
        // One place more than the names, for the empty model that opens each page.
        auto* pPage = new SBlockGroup(*this, uint32_t(page.names.size()) + 1);
        char name[64];
        if (page.sName.empty())
            std::snprintf(name, sizeof(name), "Group %u", CDisplayList::GetCount());
        pPage->SetName(page.sName.empty() ? name : page.sName.c_str());
        pPage->AddBlock(0);
        // Names must match the stored model names exactly. A name without a model adds nothing,
        // and one shared by several models adds them all. The order of the page follows the names,
        // not the slots.
        for (const std::string& sName : page.names)
            for (int32_t i = 1; i < GetCount(); ++i)
                if (m_Models[size_t(i)].sName == sName)
                    pPage->AddBlock(i);
        AddElement(pPage, true);
    }
}

// Reads the models one by one, checks their saved groups against the LOD files, loads their
// thumbnails, and builds the pages last. Only a file that cannot be loaded or has no "blocks"
// element makes it return false; other problems are reported and the loading goes on.
bool CBlockList::LoadBlocksList(const char* pPath)
{
    const double t0 = NowMs();
    m_sPath = pPath ? pPath : "";
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* pRoot = nullptr;
    // Looks for "blocks" among the top-level elements. A failed load leaves pRoot null, so both
    // failures end in the same message.
    if (LoadCipheredXML(m_sPath.c_str(), doc) == e_CipheredXmlLoaded)
        for (pRoot = doc.FirstChildElement(); pRoot && std::strcmp(pRoot->Name(), "blocks") != 0;)
            pRoot = pRoot->NextSiblingElement();
    if (!pRoot)
    {
        LogPrintf("Blocks list file not found : %s\n", m_sPath.c_str());
        MessageBoxPrintf("Blocks list file not found : %s", m_sPath.c_str());
        return false;
    }
    int32_t nSize = CountAttribute(pRoot, "size", kDefaultSize, m_sPath.c_str());
    if (nSize < 0)
        nSize = kDefaultSize;
    // Drops the models of an earlier load but keeps the empty one, which is also why one more than
    // the declared size is reserved.
    m_Models.resize(1);
    m_Models.reserve(size_t(nSize) + 1);
    int32_t nMissing = 0;
    struct STime
    {
        std::string sName;
        double fMs;
    };
    std::vector<STime> times;
    for (const tinyxml2::XMLElement* e = pRoot->FirstChildElement("mesh"); e; e = e->NextSiblingElement("mesh"))
    {
        const char* pFile = e->Attribute("file");
        if (!pFile)
            continue;
        const double tBlock = NowMs();
        // GetCount includes the empty model, so it exceeds the size once the declared number has
        // been loaded. With a size of 2, the third mesh finds 3 models and is the first one
        // counted as extra.
        if (GetCount() > nSize)
            ++nMissing; // beyond the declared size: loaded all the same
        const int32_t nSlot = AddModel(pFile, e->Attribute("name"));
        // Taken after AddModel, whose push_back may move the array. It stays valid for the rest of
        // this turn because no further model is added before the next one.
        SModel& model = m_Models[size_t(nSlot)];
        // The saved groups: the first child element, "count" of them, one "info" each.
        if (const tinyxml2::XMLElement* pGroups = e->FirstChildElement())
        {
            // A missing count gives 0 and a refused one -1; with either, no saved group is read.
            const int32_t nCount = CountAttribute(pGroups, "count", 0, m_sPath.c_str());
            int32_t nChild = 0;
            for (const tinyxml2::XMLElement* c = pGroups->FirstChildElement(); c && nCount > 0; c = c->NextSiblingElement())
            {
                // Counts each child, including those that are not "info". With a count of 2, a
                // third child is logged and ends the reading.
                if (nChild++ >= nCount)
                {
                    LogPrintf("Blocks list %s: block '%s' has more groups than its count %d, the others are ignored\n",
                              m_sPath.c_str(), model.sName.c_str(), nCount);
                    break;
                }
                if (std::strcmp(c->Name(), "info") != 0)
                    continue;
                SLevelInfo info;
                info.sFile = c->Attribute("file") ? c->Attribute("file") : "";
                info.bHasPos = ReadFloats(c->Attribute("pos"), info.aPos, 3);
                info.bHasRot = ReadFloats(c->Attribute("rot"), info.aRot, 9);
                model.groups.push_back(std::move(info));
            }
        }
        // Each saved group's item file must load; one that does not is reported with its block.
        for (const SLevelInfo& info : model.groups)
        {
            // Loaded as a trial and thrown away at the end of the turn. A file that fails is
            // reported, but its entry stays in the model's groups. The number shown is the slot
            // less one, so the first real block is number 0.
            CEditorItemsGroup group;
            if (info.sFile.empty() || group.LoadGroupFile(info.sFile.c_str()))
                continue;
            LogPrintf("Blocks list %s: the group file '%s' of block %d ('%s') cannot be loaded\n", m_sPath.c_str(),
                      info.sFile.c_str(), nSlot - 1, model.sName.c_str());
            MessageBoxPrintf("The element file '%s' cannot be openned for the block n\u00b0%d ('%s')", info.sFile.c_str(),
                             nSlot - 1, model.sName.c_str());
        }
        // Needs the saved groups to be complete, since it compares them as a whole and may replace
        // them.
        CheckAgainstLod(nSlot);
        // The block itself is read now (its mesh and LOD groups), not when its thumbnail first draws.
        GetThumbnailBlock(nSlot);
        // The time covers the whole turn, including any wait for an answer to the LOD question.
        times.push_back({model.sName, NowMs() - tBlock});
    }
    if (nMissing > 0)
        MessageBoxPrintf("The models list size is incorect : %d block(s) missing to the count.\nAll the blocks have been "
                         "loaded but a memory overhead can occur,\nchange the file's count to prevent the overhead "
                         "during the next loadings.",
                         nMissing);
    // The pages: "All", then the "group" elements after the root.
    std::vector<SBlockListPage> pages;
    // Pages are siblings that follow the "blocks" element, not its children.
    for (const tinyxml2::XMLElement* g = pRoot->NextSiblingElement("group"); g; g = g->NextSiblingElement("group"))
    {
        SBlockListPage page;
        page.sName = g->Attribute("name") ? g->Attribute("name") : "";
        // The count is just checked here: a refused one drops the page, and an accepted one does
        // not limit the names read.
        if (CountAttribute(g, "count", kDefaultPageSize, m_sPath.c_str()) < 0)
            continue;
        for (const tinyxml2::XMLElement* c = g->FirstChildElement(); c; c = c->NextSiblingElement())
            if (const char* pName = c->Attribute("name"))
                page.names.push_back(pName);
        pages.push_back(std::move(page));
    }
    // Comes after the last model, because a page can name any model in the file.
    MakePages(pages);
    m_bLoaded = true;
    std::string sLines;
    for (const STime& t : times)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "\t %s : %0.2f ms\n", t.sName.c_str(), t.fMs);
        sLines += line;
    }
    LogPrintf("Blocks loading time : %0.3f ms : \n%s", NowMs() - t0, sLines.c_str());
    return true;
}

// Compares the saved groups with those of the model's LOD file, entry by entry and in order, and
// asks the user which to keep at the first difference. Without a readable LOD file the saved
// groups stand unasked.
void CBlockList::CheckAgainstLod(int32_t nSlot)
{
    SModel& model = m_Models[size_t(nSlot)];
    std::vector<SLodGroupPlacement> placements;
    if (ReadLodPlacements(model.sFile.c_str(), placements) < 0)
        return; // no LOD file beside the model: nothing to compare
    // Flattens the placements to one entry per instance, the form of the saved groups: a file
    // placed twice and another placed once give three entries.
    std::vector<SLevelInfo> lod;
    for (const SLodGroupPlacement& group : placements)
        for (const SLodGroupPlacement::SInstance& in : group.instances)
        {
            SLevelInfo info;
            info.sFile = group.sGroupFile;
            std::memcpy(info.aPos, in.aPosition, sizeof(info.aPos));
            std::memcpy(info.aRot, in.aRotation, sizeof(info.aRot));
            info.bHasPos = info.bHasRot = true;
            lod.push_back(std::move(info));
        }
    const auto same = [](const SLevelInfo& a, const SLevelInfo& b) {
        // Near means a squared distance below 0.1, about 0.32 in length: 0.3 along one axis gives
        // 0.09 and passes, 0.4 gives 0.16 and fails. The rotation is tested as three separate
        // triples.
        const auto near = [](const float* p, const float* q) {
            const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
            return dx * dx + dy * dy + dz * dz < 0.1f;
        };
        // Works on copies, so that a path written with backslashes equals one with slashes while
        // the stored names stay unchanged. Letter case still counts.
        std::string fa = a.sFile, fb = b.sFile;
        for (std::string* f : {&fa, &fb})
            for (char& c : *f)
                if (c == '\\')
                    c = '/';
        return fa == fb && near(a.aPos, b.aPos) && near(a.aRot, b.aRot) && near(a.aRot + 3, b.aRot + 3) &&
               near(a.aRot + 6, b.aRot + 6);
    };
    static const char* const kTail =
        ".\n\nDo you want to ignore the .lod file ?\n\nUsing the changed .lod file could invalidate the navmesh.";
    char text[1024];
    // With different counts, no entries are compared. Otherwise k stops at the first entry that
    // differs, and reaching the end means all agree and nothing is asked.
    if (lod.size() != model.groups.size())
        std::snprintf(text, sizeof(text), "Different groups counts in the save file and .lod file for block %s ( %s )%s",
                      model.sName.c_str(), model.sFile.c_str(), kTail);
    else
    {
        size_t k = 0;
        while (k < lod.size() && same(model.groups[k], lod[k]))
            ++k;
        if (k == lod.size())
            return;
        std::snprintf(text, sizeof(text),
                      "Obstacles groups n\u00b0%d (%s) are different in save file and .lod file for block '%s' ( %s )%s",
                      int(k), model.groups[k].sFile.c_str(), model.sName.c_str(), model.sFile.c_str(), kTail);
    }
    LogPrintf("Blocks list %s: block '%s' differs from its .lod file\n", m_sPath.c_str(), model.sName.c_str());
    // Yes means ignoring the LOD file, so the saved groups stay; any other answer replaces the
    // whole list, not just the entry that differed.
    if (ShowMessageBox("Different .lod file", text, e_MessageBoxYesNo | e_MessageBoxIconWarning) != e_AnswerYes)
        model.groups = std::move(lod); // the LOD file's groups stand
}

// Fills the list from the given definitions instead of a file. Their groups are taken over as they
// are, without the loading trial or the LOD comparison of LoadBlocksList.
void CBlockList::SetModels(const std::vector<SLevelBlockDef>& defs)
{
    m_Models.resize(1);
    // An existing "All" page is emptied first and given slot 0 again, because AddModel appends
    // each new slot to it.
    if (SBlockGroup* pAll = GetPage(1))
    {
        pAll->ClearBlocks();
        pAll->AddBlock(0);
    }
    for (const SLevelBlockDef& def : defs)
    {
        const int32_t n = AddModel(def.sMeshFile.c_str(), def.sName.empty() ? nullptr : def.sName.c_str());
        m_Models[size_t(n)].groups = def.infos;
    }
    // Without a page so far, AddModel had nowhere to list the slots, so "All" is built now from
    // the finished models.
    if (CDisplayList::GetCount() <= 1)
        MakePages({});
    m_bLoaded = true;
}

// Appends a model and returns its slot. The slot also goes on the "All" page if there is one;
// during a first load there is none yet, and MakePages lists the models later.
int32_t CBlockList::AddModel(const char* pFile, const char* pName)
{
    SModel model;
    model.sFile = Cut(pFile, kPathChars);
    // Declared outside the branch because pName may point into it until the name has been copied.
    char noName[32];
    if (!pName)
    {
        // The count before the append equals the slot about to be used, so an unnamed model right
        // after the empty one is called "NoName 1".
        std::snprintf(noName, sizeof(noName), "NoName %d", GetCount());
        pName = noName;
    }
    model.sName = Cut(pName, kNameChars);
    // The hash comes from the shortened name, so a search with FindByHash needs the hash of that
    // same shortened text.
    model.nHash = HashModelName(model.sName.c_str());
    m_Models.push_back(std::move(model));
    const int32_t nSlot = GetCount() - 1;
    if (SBlockGroup* pAll = GetPage(1))
        pAll->AddBlock(nSlot);
    return nSlot;
}

// Skips the empty model and returns the lowest slot when several models share a hash, or -1 when
// none has it.
int32_t CBlockList::FindByHash(uint32_t nHash) const
{
    for (int32_t i = 1; i < GetCount(); ++i)
        if (m_Models[size_t(i)].nHash == nHash)
            return i;
    return -1;
}

// Null outside the range. The pointer goes into the model array, so it must not be kept across
// AddModel, SetModels or a new load.
CBlockList::SModel* CBlockList::GetModel(int32_t nPosition)
{
    return nPosition >= 0 && nPosition < GetCount() ? &m_Models[size_t(nPosition)] : nullptr;
}

const CBlockList::SModel* CBlockList::GetModel(int32_t nPosition) const
{
    return nPosition >= 0 && nPosition < GetCount() ? &m_Models[size_t(nPosition)] : nullptr;
}

void CBlockList::Draw()
{
    // The shown page highlights the block picked last.
    if (SBlockGroup* pPage = GetPage(m_nCurrent))
        pPage->m_nSelected = m_nPaintModel;
    DrawEmbedded();
}

// Returns a model slot for a pick, 0 for input that was used without a pick, and -1 when nothing
// was hit or used. Slot 0, the empty model, also comes back as 0.
int32_t CBlockList::OnInput(int32_t nInput, bool)
{
    const float x = GetPanelPointerX(), y = GetPanelPointerY();
    const float w = m_fRight - m_fLeft, h = m_fBottom - m_fTop;
    // The top tenth of the height is the header. With a top of 0.1 and a height of 0.8, the
    // content begins at 0.18 and the header's lower strip at 0.14.
    const bool bContent = y >= m_fTop + 0.1f * h;
    SBlockGroup* pPage = GetPage(m_nCurrent);
    const auto pick = [&]() {
        // A row is half the page width high, and the virtual size ratio turns that width into a
        // share of the panel's height. A negative row must be caught before the conversion to int,
        // which would turn -0.5 into row 0. The caller has to make sure that pPage is set.
        const float fRow = (y - m_fTop - 0.1f * h) / (0.5f * w * kPanelVirtualWidth / kPanelVirtualHeight);
        return pPage->Pick(x > m_fLeft + 0.5f * w, fRow >= 0.0f ? int32_t(fRow) : -1);
    };
    if (nInput == e_PanelInputLeft)
    {
        if (bContent)
        {
            if (pPage)
            {
                // The pick is kept on the list, not just on the page, so Draw can mark the same
                // model after a change of page.
                m_nPaintModel = pick();
                return m_nPaintModel;
            }
            if (m_nCurrent == 0)
                ChooseEntry();
            return 0;
        }
        // The lower strip of the header steps through the pages, its left and right halves giving
        // the two directions; the strip above it goes back to element 0.
        if (y >= m_fTop + 0.05f * h)
        {
            Cycle(x < m_fLeft + 0.5f * w);
            // Looked up again because pPage still points to the page shown before the step.
            if (SBlockGroup* pShown = GetPage(m_nCurrent))
                pShown->m_bLayout = 1;
        }
        else
            m_nCurrent = 0;
        return 0;
    }
    // Returns the model under the pointer without making it the paint model. The page's mark goes
    // back to the paint model at the next Draw.
    if (nInput == e_PanelInputRight)
        return bContent && pPage ? pick() : -1;
    if (nInput == e_PanelInputWheelForward || nInput == e_PanelInputWheelBack)
    {
        // The wheel scrolls the shown page, or the selection list when no page is shown and that
        // list has entries.
        const bool bUp = nInput == e_PanelInputWheelForward;
        if (pPage)
            pPage->Scroll(bUp);
        else if (m_pSelection->GetCount() > 0)
            m_pSelection->Scroll(bUp);
        else
            return -1;
        return 0;
    }
    return -1;
}

// Writes the layout LoadBlocksList expects: the "blocks" element first, then the pages as "group"
// elements beside it.
std::string WriteBlocksListXml(const std::vector<SLevelBlockDef>& defs, const std::vector<SBlockListPage>& pages)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("blocks");
    doc.InsertEndChild(pRoot);
    // Counts the definitions without the empty model, just as the reader compares it.
    pRoot->SetAttribute("size", int(defs.size()));
    char text[256];
    for (const SLevelBlockDef& def : defs)
    {
        tinyxml2::XMLElement* pMesh = pRoot->InsertNewChildElement("mesh");
        pMesh->SetAttribute("file", def.sMeshFile.c_str());
        if (!def.sName.empty())
            pMesh->SetAttribute("name", def.sName.c_str());
        // The reader takes the first child of a mesh as its groups, whatever its tag, so this must
        // stay the first child. Its count must cover the entries below, because reading stops
        // there.
        tinyxml2::XMLElement* pGroups = pMesh->InsertNewChildElement("obstacles");
        pGroups->SetAttribute("count", int(def.infos.size()));
        for (const SLevelInfo& info : def.infos)
        {
            tinyxml2::XMLElement* pInfo = pGroups->InsertNewChildElement("info");
            pInfo->SetAttribute("file", info.sFile.c_str());
            // Six decimals separated by blanks, as ReadFloats takes them: 0.5 becomes "0.500000".
            std::snprintf(text, sizeof(text), "%f %f %f", double(info.aPos[0]), double(info.aPos[1]), double(info.aPos[2]));
            pInfo->SetAttribute("pos", text);
            const float* r = info.aRot;
            std::snprintf(text, sizeof(text), "%f %f %f %f %f %f %f %f %f", double(r[0]), double(r[1]), double(r[2]),
                          double(r[3]), double(r[4]), double(r[5]), double(r[6]), double(r[7]), double(r[8]));
            pInfo->SetAttribute("rot", text);
        }
    }
    for (const SBlockListPage& page : pages)
    {
        tinyxml2::XMLElement* pGroup = doc.NewElement("group");
        doc.InsertEndChild(pGroup);
        // A page without a name gets its "Group n" name when it is read back.
        if (!page.sName.empty())
            pGroup->SetAttribute("name", page.sName.c_str());
        pGroup->SetAttribute("count", int(page.names.size()));
        for (const std::string& sName : page.names)
            pGroup->InsertNewChildElement("mesh")->SetAttribute("name", sName.c_str());
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // The size includes the terminating zero, so one is taken off.
    return std::string(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}
