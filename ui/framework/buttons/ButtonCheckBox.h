#pragma once
// CButtonCheckBox: a game button with a tick box at its right end. Pressing it toggles the tick; the
// caption area ends before the box. Two styles of box and tick sprites (menu sprite table 36/35, or
// 38/37 without a highlight sound). Main thread only.
#include "ui/framework/buttons/GameButtons.h"

class CButtonCheckBox : public CGameButton
{
public:
    static constexpr int32_t kBoxSprite = 36, kTickSprite = 35;
    static constexpr int32_t kSecondBoxSprite = 38, kSecondTickSprite = 37;
    static constexpr uint32_t kBoxPanelColour = 0xBF000000u;

    CButtonCheckBox(float x, float y, int32_t nBoxSprite, int32_t nTickSprite, float fWidth, float fHeight);
    CButtonCheckBox(float x, float y, float fWidth, float fHeight, bool bSecondStyle);

    void Draw() override;
    // A request for Pressed toggles the tick first.
    void SetState(int32_t eState) override;
    void SetStateFromMatrix(int32_t eState) override;

    void SetTicked(bool b) { m_bTicked = b; }
    bool IsTicked() const { return m_bTicked; }
    void SetShowBox(bool b) { m_bShowBox = b; }
    // States 0 and 1 get the caption, at the box's corner, kept clear of the tick box.
    void SetLabel(const GlyphCode* pText, float fSize, uint32_t nColour, int32_t nAlignment);

    float GetTickWidth() const { return m_fTickWidth; }

private:
    void Setup(float x, float y, int32_t nBoxSprite, int32_t nTickSprite, float fWidth, float fHeight);

    bool m_bTicked = false;
    bool m_bShowBox = true;
    int32_t m_nBoxSprite = kBoxSprite;
    int32_t m_nTickSprite = kTickSprite;
    SRect m_Box;
    float m_fTickX = 0.0f, m_fTickY = 0.0f;
    float m_fTickScale = 1.0f;
    float m_fTickWidth = 0.0f;
};
