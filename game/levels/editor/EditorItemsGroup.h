#pragma once
// Items groups as the editor shows them: a group that is also a panel element (CEditorItemsGroup), drawn as
// its variants' cells plus a "hidden" and a "random" cell that a click chooses among, and the elements list
// (CElementsList), a page of such groups. Main thread only.
#include <cstdint>
#include <memory>

#include "game/levels/items/ItemsGroup.h"
#include "game/levels/instances/MeshInstance.h"
#include "game/levels/editor/DisplayList.h"

class CEditorItemsGroup : public CItemsGroup, public CDisplayListElement
{
public:
    static constexpr int32_t kPathChars = 127;

    // No variant, named "Elements Group"; hideable and editable, not movable.
    CEditorItemsGroup();
    // A copy of the group, its flags, file and element name; a random copy draws its own variant.
    CEditorItemsGroup(const CEditorItemsGroup& other);
    CEditorItemsGroup& operator=(const CEditorItemsGroup&) = delete;
    std::unique_ptr<CEditorItem> Clone() const override;

    // The group file (data-relative, enciphered): its variants, its file path ("\" turned into "/", 127
    // characters), the element name (the file's name without its last four characters; a shorter name is
    // kept whole) and the "editable" and "hideable" flags ("true" sets, any other text clears, a missing
    // attribute leaves). False when the file cannot be read.
    bool LoadGroupFile(const char* pPath);
    // An "info" element: "name", "sel" (-1 random, -2 hidden, else the variant), "pos", "rot", "scale";
    // the shown variant writes itself inside it. True.
    bool WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent) const override;
    void DrawInfo(float x, float* pY) const override;

    // The element: the variants' cells in two columns, then "hidden" and "random".
    void Draw() override;
    // 8 / 9 scroll a row; 4 chooses the cell under the pointer (a variant, random, or hidden when the group
    // may hide); 5 does the same on an editable group. -1 when not pressed or not handled.
    int32_t OnInput(int32_t nInput, bool bPressed) override;

    // The question-mark placeholder every random choice shows (the thumbnails' "random" cell, a random
    // group in the grid's blocks): one item, made with the first editor group (or at its first use), kept
    // until ReleasePlaceholder (the editor's close). Main thread.
    static CRandomMesh& GetPlaceholder();
    static void ReleasePlaceholder();

    const char* GetFilePath() const { return m_sPath; }
    const char* GetElementName() const { return CDisplayListElement::GetName(); }
    bool IsHiddenGroup() const { return (m_nFlags & kFlagHidden) != 0; }
    int32_t m_nFirstVisible = 0;

private:
    char m_sPath[kPathChars + 1] = {};
};

class CElementsList : public CDisplayListPage
{
public:
    explicit CElementsList(uint32_t nCapacity);
    // Separator, name and small arrows, then the shown element.
    void Draw() override;
    // 4 and 5 in the content go to the shown element (or choose an entry); the arrow row cycles and the
    // title row shows the entries (not in fixed mode); 8 and 9 scroll the entries or go to the element.
    int32_t OnInput(int32_t nInput, bool bPressed) override;
};
