#pragma once
// CButtonMaterial: one ingredient or product slot of the crafting screen's rows: the item's icon 70 units
// wide, tinted orange while the player holds fewer than the quantity, with what the player holds outside
// the chests and in them and the quantity needed (an ingredient) or made (a product). An ingredient's
// partner is CPopUpMaterial, the item's name in gold (and the quest it was found in); a product's is the
// item tooltip. The counts' texts are formatted when they are set. Main thread only.
#include <cstdint>

#include "ui/framework/buttons/GameButtons.h"

class CPopUpObject;

class CPopUpMaterial : public CEIHM_ButtonPopUp
{
public:
    static constexpr int32_t kDefaultNameText = 0x1020000;
    static constexpr int32_t kSourceQuestText = 0x1023C7B;
    static constexpr int32_t kDefaultQuestText = 0x10200DE;
    static constexpr uint32_t kNameColour = 0xF2CF39u;
    static constexpr float kTextSize = 20.0f;

    explicit CPopUpMaterial(CEIHM_Button* pOwner);

    // The setters ask for a new layout when the value changes.
    void SetNameText(int32_t nTextId)
    {
        m_bLaidOut = m_bLaidOut && nTextId == m_nNameText;
        m_nNameText = nTextId;
    }
    int32_t GetNameText() const { return m_nNameText; }
    // The quest the item was found in (-1 none): a second line names it.
    void SetSourceQuest(int32_t nQuestId)
    {
        m_bLaidOut = m_bLaidOut && nQuestId == m_nSourceQuest;
        m_nSourceQuest = nQuestId;
    }
    bool IsLaidOut() const { return m_bLaidOut; }
    int32_t GetSourceQuest() const { return m_nSourceQuest; }

    void Layout() override;
    void Draw() override;

private:
    // The second line's texts: the label and the quest's name (the default quest's text when the quest has
    // no name of its own); false when no quest is set or a text is missing.
    bool QuestLine(const GlyphCode** ppLabel, const GlyphCode** ppName) const;

    int32_t m_nNameText = kDefaultNameText;
    int32_t m_nSourceQuest = -1;
};

class CButtonMaterial final : public CGameButton
{
public:
    static constexpr float kIconSize = 70.0f;
    static constexpr int32_t kMaxShown = 999;
    static constexpr int32_t kTextCapacity = 16;
    static constexpr uint32_t kShortTint = 0xEA4400u;
    static constexpr int32_t kOwnIcon = 0x103F6;   // packed sprite: items on the player
    static constexpr int32_t kChestIcon = 0x103F7; // packed sprite: items in the chests
    static constexpr float kTextSize = 20.0f;

    // A slot at (x, y), its icon's top-left corner; a product slot partners the item tooltip, an ingredient
    // slot the name pop-up. Starts hidden.
    CButtonMaterial(float x, float y, bool bProduct);

    // Counts shown with "%d", clamped to 0..999. Each setter formats only a changed value.
    void SetOwnCount(int64_t nCount);
    void SetChestCount(int64_t nCount);
    // The quantity needed (" / %d") or made ("x%i").
    void SetQuantity(int32_t nQuantity);
    // The icon (a packed sprite id), scaled to 70 units wide.
    void SetIcon(int32_t nSprite);
    // The name pop-up's text (an ingredient; laid out again). A product's tooltip is filled by its screen.
    void SetNameText(int32_t nTextId);
    void SetShowChestCount(bool b) { m_bShowChestCount = b; }
    void SetActive(bool b) { m_bActive = b; }

    // The partner: an ingredient's name pop-up, a product's item tooltip (null for the other kind).
    CPopUpMaterial* GetNamePopUp() const { return m_pNamePopUp; }
    CPopUpObject* GetTooltip() const { return m_pTooltip; }
    bool IsProduct() const { return m_bProduct; }
    bool IsActive() const { return m_bActive; }
    bool IsShort() const { return m_bActive && int64_t(m_nOwn) + m_nChest < m_nQuantity; }
    int32_t GetOwnCount() const { return m_nOwn; }
    int32_t GetChestCount() const { return m_nChest; }
    int32_t GetQuantity() const { return m_nQuantity; }
    int32_t GetIcon() const { return m_nSprite; }
    bool ShowsChestCount() const { return m_bShowChestCount; }
    const char* GetOwnText() const { return m_szOwn; }
    const char* GetChestText() const { return m_szChest; }
    const char* GetQuantityText() const { return m_szQuantity; }
    const char* GetProductText() const { return m_szProduct; }

    void Reset() override;
    void Draw() override;

private:
    bool m_bProduct;
    CPopUpMaterial* m_pNamePopUp = nullptr; // owned as the partner
    CPopUpObject* m_pTooltip = nullptr;     // owned as the partner
    bool m_bActive = false;
    bool m_bShowChestCount = true;
    int32_t m_nOwn = 0;
    int32_t m_nChest = 0;
    int32_t m_nQuantity = 0;
    int32_t m_nSprite = -1;
    float m_fIconScale = 1.0f;
    char m_szOwn[kTextCapacity] = "0";
    char m_szChest[kTextCapacity] = "0";
    char m_szQuantity[kTextCapacity] = " / 0"; // formatted for products too, though not drawn
    char m_szProduct[kTextCapacity] = "x0";
};
