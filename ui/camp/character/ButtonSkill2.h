#pragma once
// The rows of the skills screen (CMenuSkills2). CButtonSkill2 is one skill's box: a window of the inner
// panels' texture with the skill's name and level as its caption, the buy icon (grey, white while lit,
// hidden while the row cannot buy), the skill's icon, the description of its next step, the quarters
// bought towards it and the level the step needs or its price. It reads what it shows from its screen each
// frame; a row that cannot buy is disabled and has no width, so no pointer presses it.
// CButtonInvisiblePopup covers the same box, draws nothing and carries the row's CPopUpSkill: the bonuses
// of the finished step and of the next one, beside the row while the pointer is on it. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/buttons/PopUpObject.h"

class CMenuSkills2;

class CButtonSkill2 final : public CGameButton
{
public:
    static constexpr float kWidth = 820.0f, kHeight = 105.0f;
    static constexpr uint32_t kBoxTexture = 0x1042Fu;
    static constexpr int32_t kClickSound = 259;
    static constexpr uint32_t kEnabledCaptionColour = 0xFF808080u;
    static constexpr uint32_t kDisabledCaptionColour = 0x80808080u;
    static constexpr uint32_t kIconRestColour = 0xFF808080u, kIconLitColour = 0xFFFFFFFFu;
    static constexpr float kCaptionSize = 25.0f, kCaptionMaxWidth = 1000.0f;
    static constexpr int32_t kCaptionCapacity = 128;

    CButtonSkill2(CMenuSkills2& screen, int32_t nRow, float x, float y);

    // The skill the row shows (its name and level in the caption); -1 shows nothing.
    void Bind(int32_t nSkill);
    int32_t GetSkill() const { return m_nSkill; }
    // The row can buy now (its width and its look follow).
    bool LooksEnabled() const { return m_bEnabledLook; }
    const GlyphCode* GetCaptionText() const { return m_aCaption; }

    void Update(float dt) override;
    void Draw() override;

private:
    void RefreshCaption();

    CMenuSkills2& m_Screen;
    int32_t m_nRow;
    int32_t m_nSkill = -1;
    int32_t m_nCaptionLevel = -1;
    bool m_bEnabledLook = true;
    GlyphCode m_aCaption[kCaptionCapacity] = {};
    bool m_bWindowPicked = false;
};

// The tooltip of a row: bound to the screen's row, its lines rebuilt each time it is laid out or drawn.
class CPopUpSkill final : public CPopUpObject
{
public:
    static constexpr int32_t kSide = e_PopUpSide_Right;
    CPopUpSkill(CMenuSkills2& screen, int32_t nRow, CEIHM_Button* pOwner);
    void Bind(int32_t nSkill) { m_nSkill = nSkill, m_bLaidOut = false; }
    int32_t GetSkill() const { return m_nSkill; }
    // The lines of the bound skill's finished and next steps, measured and placed beside the button.
    void Layout() override;
    void Draw() override;

private:
    void BuildLines();
    CMenuSkills2& m_Screen;
    int32_t m_nSkill = -1;
};

class CButtonInvisiblePopup final : public CGameButton
{
public:
    CButtonInvisiblePopup(CMenuSkills2& screen, int32_t nRow, float x, float y);
    CPopUpSkill& GetSkillPopUp() const { return *m_pPopUp; }
    void Draw() override {}

private:
    CPopUpSkill* m_pPopUp; // owned as the partner
};
