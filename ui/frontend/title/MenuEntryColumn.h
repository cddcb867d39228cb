#pragma once
// A screen's column of entries: boxes with a code and a caption, each shown or hidden, enabled or not.
// The menus' controller moves the highlight up and down over the shown, enabled entries and confirms it;
// the mouse highlights the entry under the pointer and clicks it. A new highlight plays the buttons' highlight
// sound (through their shared clock) and a chosen entry its click sound. The owning screen reads the chosen
// code and draws the entries with its transition alpha; an entry's icon sits at the box's left, beside the
// caption, never over it. A column of start buttons draws each entry as a window of the panel texture
// (picked at random once per entry, the lit texture while highlighted) with its caption in black in the
// title font. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CMenuEntryColumn
{
public:
    static constexpr int32_t kMaxEntries = 8;
    static constexpr int32_t kNone = -100;
    static constexpr int32_t kCaptionCapacity = 64;
    static constexpr float kIconSize = 80.0f; // the icon's height, drawn this far left of the box
    static constexpr uint32_t kStartWindowTexture = 0x1042Fu;    // a start button's window
    static constexpr uint32_t kStartWindowLitTexture = 0x10434u; // the same window while highlighted
    static constexpr float kStartCaptionSize = 50.0f;
    static constexpr uint32_t kStartCaptionColour = 0xFF000000u;

    // How an entry is drawn (see SetLook).
    enum ELook : uint8_t
    {
        e_Look_Box,
        e_Look_Start,
        e_Look_Slot,
        e_Look_Bare, // nothing of its own: the screen draws the entry (a sprite button)
    };

    struct SEntry
    {
        float x = 0.0f, y = 0.0f, fWidth = 0.0f, fHeight = 0.0f;
        int32_t nCode = 0;
        int32_t nIcon = -1;          // sprite-table entry drawn at the box's left, -1 none
        int32_t nIconLit = -1;       // the same while highlighted
        int32_t nClickSound = -1;    // played when the entry is chosen, -1 none (the screen plays its own)
        bool bShown = true;
        bool bEnabled = true;
        GlyphCode aCaption[kCaptionCapacity] = {};
        ELook eLook = e_Look_Box;
        SSpriteRecord window;         // the start or slot button's window of the panel texture (once picked)
        bool bWindowPicked = false;
    };

    // Appends an entry; false (nothing added) when the column is full.
    bool Add(float x, float y, float fWidth, float fHeight, int32_t nCode, int32_t nIcon = -1, int32_t nIconLit = -1);
    int32_t GetCount() const { return m_nCount; }
    SEntry* Find(int32_t nCode);
    const SEntry* Find(int32_t nCode) const;
    SEntry& At(int32_t n) { return m_aEntries[n]; }
    const SEntry& At(int32_t n) const { return m_aEntries[n]; }
    void SetCaption(int32_t nCode, const GlyphCode* pText);
    void SetShown(int32_t nCode, bool bShown);
    void SetEnabled(int32_t nCode, bool bEnabled);
    void SetClickSound(int32_t nCode, int32_t nSound);
    // How an entry is drawn: a menu box with its caption centred; a start button (a panel window, its
    // caption centred in black in the column's font at size 50); a slot button (a panel window, the dim
    // texture while disabled, its caption in black at size 30 in the interface font from 115 right of
    // its left edge).
    static constexpr uint32_t kSlotWindowDimTexture = 0x10433u; // a disabled slot button's window
    static constexpr float kSlotCaptionX = 115.0f;
    static constexpr float kSlotCaptionSize = 30.0f;
    // The entries are drawn as start buttons (panel windows, black captions) instead of menu boxes.
    void SetStartButtons(bool bStart)
    {
        for (int32_t n = 0; n < m_nCount; ++n)
            m_aEntries[n].eLook = bStart ? e_Look_Start : e_Look_Box;
        m_bStartButtons = bStart;
    }
    bool HasStartButtons() const { return m_bStartButtons; }
    void SetLook(int32_t nCode, ELook eLook);
    // The window an entry shows, its texture the lit one while highlighted; false until it was picked
    // (the panel texture loaded).
    bool GetWindow(int32_t nCode, SSpriteRecord* pWindow) const;
    bool IsSelectable(int32_t nCode) const;

    // The highlighted entry's code (kNone when none); set to the first selectable entry, or to a code.
    int32_t GetHighlight() const { return m_nHighlight; }
    void HighlightFirst();
    void SetHighlight(int32_t nCode) { m_nHighlight = nCode; }
    // The selectable entry whose box holds the design point; kNone when none.
    int32_t EntryAt(float fX, float fY) const;
    // This frame's input: the pad's moves and confirm, the mouse's move and click. Returns the chosen code,
    // kMenuCodeBack for back, or kNone.
    int32_t ReadInput();
    // The shown entries as menu buttons in the font (the highlighted one lit), their icons, faded.
    void Draw(uint32_t nFont, float fAlpha) const;

private:
    int32_t Step(int32_t nFrom, int32_t nStep) const;
    void DrawWindowButton(SEntry& e, bool bLit, uint32_t nFont, float fAlpha) const;

    mutable SEntry m_aEntries[kMaxEntries]; // the windows are picked at the first draw that can
    bool m_bStartButtons = false;
    int32_t m_nCount = 0;
    int32_t m_nHighlight = kNone;
    CGameButton m_Voice; // plays the highlight sound through the buttons' shared clock
};
