// The assets list: the asset groups of the level's assets-list file as pages of items groups, and the
// ".lod" page of the groups the blocks' LOD files place.
#include "game/levels/editor/EditorGrid.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/editor/EditorItemsGroup.h"
#include "platform/dialog/MessageBox.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

CAssetsList::CAssetsList() : CDisplayListPage(10)
{
    SetMode(e_ModeWrap);
}

// Repeated calls with one name share one page: the name is looked up first, and a page is made
// only when no match turns up. An element that has the name but is not a CElementsList is passed
// over.
CElementsList* CAssetsList::FindOrCreateList(const char* pName)
{
    for (uint32_t i = 1; i < CDisplayList::GetCount(); ++i)
        if (std::strcmp(GetElement(i)->GetName(), pName) == 0)
            if (auto* pList = dynamic_cast<CElementsList*>(GetElement(i)))
                return pList;
    auto* pList = new CElementsList(10);
    pList->SetName(pName);
    AddElement(pList, true);
    return pList;
}

bool CAssetsList::LoadAssetsList(const char* pPath)
{
    // A null path becomes an empty string, so the load and both messages below have text to work
    // with.
    m_sPath = pPath ? pPath : "";
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(m_sPath.c_str(), doc) != e_CipheredXmlLoaded)
    {
        LogPrintf("Assets list file not found : %s\n", m_sPath.c_str());
        MessageBoxPrintf("Assets list file not found : %s", m_sPath.c_str());
        return false;
    }
    // Made before the file's groups are read, so the LOD page exists even when no mesh brings a
    // LOD group.
    FindOrCreateList(kLodList);
    int32_t nPosition = 0;
    // Each top-level element is taken as a group whatever its tag. nPosition advances with each of
    // them, so an unnamed third element becomes "Assets 2".
    for (const tinyxml2::XMLElement* g = doc.FirstChildElement(); g; g = g->NextSiblingElement(), ++nPosition)
    {
        // A missing or non-numeric count gives the default without a message; a number out of
        // range is shown and then replaced by the default. The count only goes to the page's
        // constructor and is not compared with the number of meshes.
        int64_t nCount = g->Int64Attribute("count", kDefaultGroupSize);
        if (nCount < 0 || nCount > kMaxGroupSize)
        {
            MessageBoxPrintf("Assets list %s : the count \"%s\" of the asset group %d is refused (0 to %d)", m_sPath.c_str(),
                             g->Attribute("count"), nPosition, kMaxGroupSize);
            nCount = kDefaultGroupSize;
        }
        auto* pList = new CElementsList(uint32_t(nCount));
        char name[64];
        std::snprintf(name, sizeof(name), "Assets %d", nPosition);
        pList->SetName(g->Attribute("name") ? g->Attribute("name") : name);
        for (const tinyxml2::XMLElement* m = g->FirstChildElement("mesh"); m; m = m->NextSiblingElement("mesh"))
        {
            const char* pFile = m->Attribute("file");
            if (!pFile)
                continue;
            // The pointer owns the group until its file has loaded, so the early continue below
            // frees a group that failed.
            auto pGroup = std::make_unique<CEditorItemsGroup>();
            if (!pGroup->LoadGroupFile(pFile))
            {
                MessageBoxPrintf("Cannot load the asset file '%s'", pFile);
                continue;
            }
            pGroup->m_bHideable = true;
            pGroup->m_bEditable = 1;
            pGroup->m_bMovable = 1;
            Add(pGroup->GetElementName(), pGroup->GetFilePath());
            // Ownership leaves the unique_ptr here. The raw pointer is kept because the group's
            // children are still walked after the page has received it.
            CEditorItemsGroup* pShown = pGroup.release();
            pList->AddElement(pShown, true);
            AddLodGroups(*FindOrCreateList(kLodList), *pShown);
        }
        AddElement(pList, true);
    }
    return true;
}

// Walks the children of the item depth first and puts each kind 1 group whose name is not yet
// listed on the page. Children of another kind are skipped with everything below them. The result
// counts the additions of all levels.
int32_t CAssetsList::AddLodGroups(CElementsList& list, const CEditorItem& item)
{
    int32_t nAdded = 0;
    for (int32_t i = 0; i < item.GetChildCount(); ++i)
    {
        const auto* pChild = dynamic_cast<const CEditorItemsGroup*>(item.GetChild(i));
        if (!pChild || pChild->GetKind() != 1)
            continue;
        // The walk goes on in the child itself when its name is already listed, otherwise in the
        // new clone. Either way the groups nested below it are still reached.
        const CEditorItem* pNext = pChild;
        if (!list.SelectByName(pChild->GetElementName()))
        {
            auto* pClone = new CEditorItemsGroup(*pChild);
            // The clone starts with the child's placement inside its asset. Unit scale, no parent,
            // zero position and identity rotation strip that placement, so the page holds the
            // plain group.
            pClone->SetScale(SVec3{1.0f, 1.0f, 1.0f});
            pClone->m_bHideable = true;
            pClone->m_bEditable = 1;
            pClone->m_bMovable = 1;
            pClone->SetParent(nullptr);
            pClone->SetPosition(SVec3{});
            static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            pClone->SetRotation(kIdentity);
            list.AddElement(pClone, true);
            ++nAdded;
            pNext = pClone;
        }
        nAdded += AddLodGroups(list, *pNext);
    }
    return nAdded;
}

// Returns how many groups were new to the page. A null path or a failed read gives 0 before the
// page is looked up, so neither creates it.
int32_t CAssetsList::AddLodFileGroups(const char* pMeshPath)
{
    std::vector<SLodGroupPlacement> placements;
    if (!pMeshPath || ReadLodPlacements(pMeshPath, placements) < 0)
        return 0;
    CElementsList& list = *FindOrCreateList(kLodList);
    int32_t nAdded = 0;
    for (const SLodGroupPlacement& placement : placements)
    {
        // The file has to be loaded before the duplicate test, because the name compared is the
        // one the loaded group reports, not the file name in the placement.
        auto pGroup = std::make_unique<CEditorItemsGroup>();
        if (!pGroup->LoadGroupFile(placement.sGroupFile.c_str()))
            continue; // the LOD reader reported it
        bool bListed = false;
        for (uint32_t e = 1; e < list.GetCount() && !bListed; ++e)
            bListed = std::strcmp(list.GetElement(e)->GetName(), pGroup->GetElementName()) == 0;
        // A group dropped here is freed by its unique_ptr. Groups added earlier in this loop count
        // as listed too, so two placements with one element name give one entry.
        if (bListed)
            continue;
        pGroup->m_bHideable = true;
        pGroup->m_bEditable = 1;
        pGroup->m_bMovable = 1;
        Add(pGroup->GetElementName(), pGroup->GetFilePath());
        list.AddElement(pGroup.release(), true);
        ++nAdded;
    }
    return nAdded;
}

// Null clears the selection on this list and on its pages. Otherwise the first element with the
// group's name is selected, together with its page, and takes over the group's settings. When no
// name matches, the selection stays as it was and the result is false.
bool CAssetsList::SelectItem(const CEditorItemsGroup* pGroup)
{
    if (!pGroup)
    {
        m_nCurrent = 0;
        for (uint32_t i = 1; i < CDisplayList::GetCount(); ++i)
            if (auto* pList = dynamic_cast<CDisplayList*>(GetElement(i)))
                pList->SetCurrent(0);
        return true;
    }
    const char* pName = pGroup->GetElementName();
    for (uint32_t i = 1; i < CDisplayList::GetCount(); ++i)
    {
        auto* pList = dynamic_cast<CElementsList*>(GetElement(i));
        if (!pList)
            continue;
        for (uint32_t e = 1; e < pList->GetCount(); ++e)
        {
            const CDisplayListElement* pElement = pList->GetElement(e);
            if (pElement->GetNameLength() != pGroup->GetNameLength() || std::strcmp(pElement->GetName(), pName) != 0)
                continue;
            pList->SetCurrent(int32_t(e));
            m_nCurrent = int32_t(i);
            // An element that is not an items group is still selected and still returns true; just
            // the copying of settings is left out.
            if (auto* pShown = dynamic_cast<CEditorItemsGroup*>(pList->GetElement(e)))
            {
                pShown->m_bHideable = pGroup->m_bHideable;
                pShown->m_bMovable = pGroup->m_bMovable;
                pShown->m_bEditable = pGroup->m_bEditable;
                pShown->SelectVariant(pGroup->GetSelected());
                pShown->SetRandom(pGroup->IsRandom());
                if (pGroup->IsHiddenGroup())
                    pShown->m_nFlags |= CEditorItem::kFlagHidden;
            }
            return true;
        }
    }
    return false;
}

// Returns the first items group with this name, in page order. Unlike SelectItem, a same-named
// element of another type does not end the search, and the selection is not touched.
const CEditorItemsGroup* CAssetsList::FindAssetGroup(const char* pName) const
{
    if (!pName)
        return nullptr;
    const size_t nLength = std::strlen(pName);
    for (uint32_t i = 1; i < CDisplayList::GetCount(); ++i)
        if (const auto* pList = dynamic_cast<const CElementsList*>(GetElement(i)))
            for (uint32_t e = 1; e < pList->GetCount(); ++e)
            {
                const CDisplayListElement* pElement = pList->GetElement(e);
                if (pElement && size_t(pElement->GetNameLength()) == nLength && std::strcmp(pElement->GetName(), pName) == 0)
                    if (const auto* pGroup = dynamic_cast<const CEditorItemsGroup*>(pElement))
                        return pGroup;
            }
    return nullptr;
}

// Resolves two levels: this list's current number picks the page, and the page's own current
// number picks the element. With 2 here and 3 on that page, the result is element 3 of page 2.
// Zero or less at either level means nothing is selected, the state SelectItem leaves for null.
CEditorItemsGroup* CAssetsList::GetSelectedAsset() const
{
    if (CDisplayList::GetCount() == 0 || GetCurrent() <= 0)
        return nullptr;
    const auto* pList = dynamic_cast<const CElementsList*>(GetElement(uint32_t(GetCurrent())));
    if (!pList || pList->GetCount() == 0 || pList->GetCurrent() <= 0)
        return nullptr;
    return dynamic_cast<CEditorItemsGroup*>(pList->GetElement(uint32_t(pList->GetCurrent())));
}

// Writes what LoadAssetsList reads: groups side by side at the top level, without a root element.
// An empty name is left out, so the reader makes up its "Assets n" name.
std::string WriteAssetsListXml(const std::vector<SAssetGroupDef>& groups)
{
    tinyxml2::XMLDocument doc;
    for (const SAssetGroupDef& group : groups)
    {
        tinyxml2::XMLElement* pGroup = doc.NewElement("group");
        doc.InsertEndChild(pGroup);
        if (!group.sName.empty())
            pGroup->SetAttribute("name", group.sName.c_str());
        pGroup->SetAttribute("count", int(group.files.size()));
        for (const std::string& sFile : group.files)
            pGroup->InsertNewChildElement("mesh")->SetAttribute("file", sFile.c_str());
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating zero, which must not become part of the string.
    return std::string(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}
