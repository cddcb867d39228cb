#pragma once
// CButtonListInventory: one row of an item list (inventories, stacks, quest rewards, modules, combos): the
// item's icon on the left, its name with an optional second line, an optional tag at the right end. Rows
// are draggable: while dragged the row stays in place, faded, and only its icon follows the pointer.
// Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonListInventory : public CGameButton
{
public:
    static constexpr int32_t kNameCapacity = 128;     // glyphs of the name, the terminator included
    static constexpr int32_t kSecondLineCapacity = 32; // glyphs of the second line, the terminator included
    static constexpr float kTextSize = 25.0f;
    static constexpr uint32_t kPanelColour = 0xFF808080u;
    static constexpr int32_t kPanelFrame = 171;
    static constexpr int32_t kTagSprite = 210;          // sprite-table entry
    static constexpr uint32_t kPanelSpriteA = 0x1042Fu; // draggable rows
    static constexpr uint32_t kPanelSpriteB = 0x10433u;
    static constexpr float kIconOffsetX = 10.0f;
    static constexpr float kDraggedAlpha = 47.0f; // of 255, the row left in place while dragged
    static constexpr float kSecondLineDrop = 30.0f;
    static constexpr int32_t kDragSounds[2] = {505, 506};

    // A row at (x, y), fWidth wide and fRowHeight high; the item icon (a packed sprite id, -1 none) and the
    // name (copied; null: no caption yet).
    CButtonListInventory(float x, float y, float fWidth, float fRowHeight, int32_t nItemIcon, const GlyphCode* pName);

    void Draw() override;
    void DrawDragged() override;
    void OnDragStart() override;

    // The icon (a packed sprite id); -1 draws none and keeps the previous scales.
    void SetItemIndex(int32_t nSprite);
    // The name (at most 127 glyphs, longer ones cut) in the colour, near the top of the row, on states
    // 0 to 3. A null text keeps the previous name.
    void SetItemText(const GlyphCode* pText, uint32_t nColour);
    // The line below the name (at most 31 glyphs, longer ones cut); a null text keeps the previous one.
    void SetSecondLine(const GlyphCode* pText);
    // The background texture of a draggable or alternate-panel row (0x1042F unless told).
    void SetPanelTexture(uint32_t nTexture) { m_PanelA.m_nResourceId = int32_t(nTexture); }
    uint32_t GetPanelTexture() const { return uint32_t(m_PanelA.m_nResourceId); }

    int32_t GetItemIcon() const { return m_nItemIcon; }
    const GlyphCode* GetName() const { return m_aName; }
    const GlyphCode* GetSecondLine() const { return m_aSecondLine; }
    float GetIconScaleX() const { return m_fIconScaleX; }
    float GetIconScaleY() const { return m_fIconScaleY; }

    // The panel of draggable rows (and of the others with m_bAlternatePanel): a packed texture id.
    void SetPanelSprite(int32_t nTexture) { m_PanelA.m_nResourceId = nTexture; }
    int32_t GetPanelSprite() const { return m_PanelA.m_nResourceId; }

    bool m_bShowTag = false;
    bool m_bAlternatePanel = false;

private:
    void PlaceName(uint32_t nColour, float fTopFactor, bool bCentred);
    // The panel's random piece of its texture, picked once per texture (nPickedTexture keeps which).
    void PickPanelRegion(SSpriteRecord& panel, int32_t& nPickedTexture) const;
    int32_t m_nPanelPickedA = -1, m_nPanelPickedB = -1;
    int32_t m_nItemIcon = -1;
    float m_fIconMargin;
    float m_fIconFill;
    float m_fIconScaleX;
    float m_fIconScaleY;
    float m_fIconBox;
    GlyphCode m_aName[kNameCapacity] = {};
    GlyphCode m_aSecondLine[kSecondLineCapacity] = {};
    SSpriteRecord m_PanelA;
    SSpriteRecord m_PanelB;
};
