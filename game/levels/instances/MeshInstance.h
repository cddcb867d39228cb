#pragma once
// Placed meshes ("mesh"): a static mesh shared through the mesh cache, or, with an animation count, an
// animated mesh with an engine instance of its own that loops one of its animations from a start offset.
// A mesh item also brings the items groups of its LOD file and stores their variant state in the level
// file's "info" element. Beside it: the editor's placeholder of a random element, and effect sources
// ("fx") that place an editable effect (the fire barrel). Main thread only.
#include <cstdint>
#include <memory>

#include "game/levels/level/LevelEffects.h"
#include "game/levels/items/LevelItems.h"

class CMeshInstance : public CEditorItem
{
public:
    static constexpr int32_t kPathChars = 255;
    static constexpr int32_t kListedAnimations = 9;
    static constexpr int32_t kOffsetSteps = 8; // start offsets 0/8 .. 8/8

    CMeshInstance() = default;
    std::unique_ptr<CEditorItem> Clone() const override;
    // "mesh": the mesh ("file", "animCount", "hole") and its LOD file's groups; "info": the animation
    // ("anim", "animOffset") and the groups' variants ("sel", then each child element with "id" read by
    // that group's shown variant). False for any other element.
    bool ReadXml(const tinyxml2::XMLElement* pElement) override;
    // An "info" element under the parent with the groups' "sel" and their variants' own elements, and the
    // animation of an animated mesh; false (nothing written) for a static mesh without groups.
    bool WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent) const override;
    void DrawInfo(float x, float* pY) const override;
    // An animated mesh's animations (at most 9 listed) and start offsets; a click on a row picks it, a click
    // past the listed rows is ignored.
    void DrawOptions(float x0, float y0, float x1, float y1) override;
    void ClickOptions(float x0, float y0, float x1, float y1) override;
    // The click of ClickOptions at (mx, my) in screen fractions.
    void ClickOptionsAt(float x0, float y0, float x1, float y1, float mx, float my);

    float m_fAnimOffset = 0.0f; // fraction of the animation's length, in eighths
    int32_t m_nAnimIndex = 0;
    int32_t m_nAnimCount = 0;   // 0 or less: a static mesh from the cache
    char m_sMeshPath[kPathChars + 1] = {};

protected:
    CMeshInstance(const CMeshInstance& other);
    void LoadAnimated();
    int32_t ListedAnimations() const;
};

// The editor's stand-in for a random element: on its first update it shows the question-mark mesh at the
// origin of its parent.
class CRandomMesh : public CMeshInstance
{
public:
    static constexpr const char* kPlaceholderMesh = "Environment/Town/Assets/Question/Question.cmh";
    CRandomMesh() = default;
    std::unique_ptr<CEditorItem> Clone() const override;
    void Update() override;
    // The first update's step alone: the question-mark mesh loaded, the item at its parent's origin
    // unturned (once). Whether the item has a mesh to show.
    bool Place();
    bool IsPlaced() const { return m_bPlaced; }

private:
    CRandomMesh(const CRandomMesh& other) = default;
    bool m_bPlaced = false;
};

class CFxSource : public CEditorItem
{
public:
    CFxSource() = default;
    std::unique_ptr<CEditorItem> Clone() const override;
    // "id" "barrel_fire" makes the fire barrel (true); any other or no id leaves no effect (false). The
    // children do not read the element.
    bool ReadXml(const tinyxml2::XMLElement* pElement) override;
    // The effect stands on the item and updates (not while the editor draws thumbnails).
    void Update() override;
    const CFX_BaseEditor* GetEffect() const { return m_pEffect.get(); }

private:
    CFxSource(const CFxSource& other);
    std::unique_ptr<CFX_BaseEditor> m_pEffect;
};
