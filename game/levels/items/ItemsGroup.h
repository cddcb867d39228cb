#pragma once
// Items groups: a level item holding alternative children, its variants, of which at most one is shown.
// A group comes from a group file (XML: the root element names the variants' kind in "type", whether the
// variant is drawn at random in "random", and holds one child element per variant), is placed by a level
// file or by the LOD file beside a block's mesh (LoadLodFile), and is copied by cloning. Variants are
// drawn from the level's random numbers (LevelRandom.h). Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/quests/Conditions.h"
#include "game/levels/items/LevelItems.h"

class CItemsGroup : public CEditorItem
{
public:
    static constexpr float kMatchDistance2 = 0.1f; // squared distance within which two groups match

    static constexpr int32_t kMaxConditions = 5;
    static constexpr uint32_t kTableGrowth = 1024;

    // Selected 0, not random, no conditions, item category 1; takes a slot of the live-group table.
    CItemsGroup();
    // Frees its slot of the table.
    ~CItemsGroup() override;
    // A copy with the same variants (cloned), selection, random flag, file id and conditions, in a slot of
    // its own.
    std::unique_ptr<CEditorItem> Clone() const override;

    // The shown variant's update, only while its flag word is 0.
    void Update() override;
    // The shown variant's box; without one a box of the half size's first component (25 without a half
    // size) about the group's world position + (25, 25, -25).
    bool GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const override;
    // Forwarded to the shown variant when there are variants.
    void Deactivate(int32_t nPositionInParent) override;
    // The shown variant is disabled (flag bit 1) while one of the conditions fails and enabled while they
    // all hold (or there are none); then its own conditions are re-evaluated. Nothing when the selection
    // lies past the variants.
    void UpdateConditions(int32_t nVisibleOnly) override;

    // A group file: false (logged) when the file cannot be read or is not XML; the group then has no
    // variants. The file id is the name hash of the path as given ("\" turned into "/", 255 characters).
    bool LoadGroupFile(const char* pPath);

    // Shows variant nIndex and hides the previously shown one; false (nothing changed) for an index past
    // the variants. Clears the group's own hidden bit and the random flag.
    bool SelectVariant(uint32_t nIndex);
    // Draws a variant from the level's random numbers, or, for a hideable group, possibly none (the whole
    // group hidden); the group becomes random.
    void ChooseRandomVariant();
    // An editable group shows its next variant (after the last, the first); the chosen index. A group that
    // is not editable, or has no variant, keeps its choice.
    uint32_t CycleVariant();
    // The editor's selected draw of a group: the chosen variant, lent the group's movable, hideable and
    // editable flags and hidden state (a random group counts as shown), draws its selection boxes (half size
    // kSelectionBoxSize along its axes, coloured by those flags: CEditorItem::DrawSelectionBounds) with its
    // children's; the variant then gets its own flags back. Nothing when the choice lies past the variants.
    void DrawSelected(int32_t nFlag) const override;
    // With bRecurse the chosen variant draws its highlight box in the colour, with its children's.
    void HighlightChosen(uint32_t nColour, float fSize, bool bRecurse) const;
    static constexpr float kSelectionBoxSize = 30.0f;
    // The random flag alone (the shown variant stays).
    void SetRandom(bool bRandom) { m_bRandom = bRandom; }
    // The same number of variants and file id, positions within a squared distance of 0.1 and each of the
    // three rotation rows likewise: the same group in the same place.
    bool Matches(const CItemsGroup& other) const;

    // A level file's placement: "pos" (then "rot", "scale" when present and "sel": -1 or absent a random
    // variant, -2 the group hidden, n variant n), then Activate(0), then the shown variant reads the
    // element's first child element. True.
    bool ReadXml(const tinyxml2::XMLElement* pElement) override;
    // Forwarded to the shown variant while the group's flag word is 0 and it has variants.
    void Activate(int32_t nArg) override;

    // Moves the group to that slot of the live-group table when it is free (its old slot freed); false
    // (nothing changed) when it is taken or the group is already there.
    bool MoveToSlot(uint32_t nSlot);
    uint32_t GetTableSlot() const { return m_nTableSlot; }
    // Destroys every live group (one held by a parent item leaves it first), frees the table and resets it
    // (the level close).
    static void DestroyAll();
    // The live group in a slot; null for a free slot or one past the table.
    static CItemsGroup* GetLiveGroup(uint32_t nSlot);
    static uint32_t GetTableCapacity();

    // The saved slot numbers of a level (ItemsGroupSlots.cpp): its groups' table slots, kept beside the
    // level file as "<level>.slots.xml" (kSlotsExtension in place of the level's ".xml"), enciphered like
    // the level file ("<level>.slots.ynm"): a root "groupSlots" with one "g" per live group, attributes "slot", "file" (the file id),
    // "n" (the variant count), "pos" (three floats) and "rot" (nine floats, row-major). The level save writes
    // it; the level loaders restore it: each live group that matches a record (as Matches compares two
    // groups) moves to the record's slot. A missing file restores nothing; records that are malformed, name
    // a slot taken by a group matching no record, or match no group are skipped with a log line. SaveSlots
    // is false (logged) when the file cannot be written; RestoreSlots gives the number of groups moved.
    static constexpr const char* kSlotsExtension = ".slots.xml";
    static bool SaveSlots(const char* pLevelPath);
    static int32_t RestoreSlots(const char* pLevelPath);
    // Matches against a group's recorded placement: variant count, file id, position and rotation rows.
    bool MatchesPlacement(int32_t nVariants, uint32_t nFileId, const float* pPos3, const float* pRot9) const;

    int32_t GetConditionCount() const { return m_nConditions; }
    const CCondition* GetConditions() const { return m_aConditions; }

    uint32_t GetSelected() const { return m_nSelected; }
    bool IsRandom() const { return m_bRandom; }
    uint32_t GetFileId() const { return m_nFileId; }
    // The shown variant; null when the selection lies past the variants.
    CEditorItem* GetSelectedVariant() const;

protected:
    CItemsGroup(const CItemsGroup& other);

private:
    void CreateVariants(const tinyxml2::XMLElement* pRoot, const char* pType, const char* pDataPath);
    void TakeSlot();
    void FreeSlot();

    uint32_t m_nSelected = 0; // index of the shown variant among the children
    uint32_t m_nFileId = 0;   // HashName of the group file's path
    bool m_bRandom = false;
    CCondition m_aConditions[kMaxConditions];
    int32_t m_nConditions = 0;
    uint32_t m_nTableSlot = 0;
};

// The LOD file beside a mesh (the mesh path with ".lod" from its last "."): replaces the owner's children
// by the groups it places. A text file: the number of entries, one line skipped, then per entry a line
// "count group-path", count lines of a 3 x 3 rotation (three rows), a position and a variant index, and one
// line skipped. Each entry's group file is read once; its further instances are clones. A file that does
// not open leaves the owner as it was; a group file that does not load places nothing of its entry
// ("LOD : XML file can't be found : %s"); a malformed line ends the read (logged). Returns the number of
// groups placed, -1 when the file did not open.
int32_t LoadLodFile(CEditorItem& owner, const char* pMeshPath);

// A group file (enciphered, as LoadGroupFile reads it): the root "group" with the variants' kind, the random
// flag and one element per variant named as given (without attributes). False (logged) when it cannot be
// written.
bool WriteGroupFile(const char* pPath, const char* pType, bool bRandom, const std::vector<std::string>& variants);

// One group line of a LOD file and its instances: rotation rows (scaled by the instance's scale), position
// and variant index.
struct SLodGroupPlacement
{
    std::string sGroupFile;
    struct SInstance
    {
        float aRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        float aPosition[3] = {};
        int32_t nVariant = 0;
    };
    std::vector<SInstance> instances;
};
// The groups and instances of the LOD file beside a (data-relative) mesh, as LoadLodFile reads them: their
// number, -1 when the file does not open.
int32_t ReadLodPlacements(const char* pMeshPath, std::vector<SLodGroupPlacement>& out);
// The LOD file beside a mesh (what LoadLodFile reads; the path as given, not data-relative). False when it
// cannot be written.
bool WriteLodFile(const char* pMeshPath, const std::vector<SLodGroupPlacement>& groups);
