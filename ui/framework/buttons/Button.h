#pragma once
// CEIHM_Button: the widget every button derives from. It lives in one cell of a button matrix, carries the
// code it hands to its screen's SelectMenu when activated (a click delay after its press), has five states
// with a caption and icons each, follows the mouse and the pads' pointers, can be dragged onto another
// button, and may own a partner pop-up that fades in beside it while it is lit. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/text/GlyphText.h"
#include "engine/foundation/resources/FontIds.h"

class CEIHM_ButtonMatrix;
class CEIHM_ButtonPopUp;
class CEIHM_Menu;

enum EEIHM_ButtonState : int32_t
{
    e_ButtonState_Default = 0,
    e_ButtonState_Normal = 1,
    e_ButtonState_Highlighted = 2,
    e_ButtonState_Pressed = 3,
    e_ButtonState_Disabled = 4,
    e_ButtonState_All = 5, // per-state setters: every state
};

class CEIHM_Button
{
public:
    static constexpr int32_t kStates = 5;
    static constexpr float kClickDelay = 0.1f;
    static constexpr int32_t kInputDelayFrames = 3;

    struct SCaption
    {
        const GlyphCode* pText = nullptr; // not owned; outlives the button
        uint32_t nColour = 0xFFFFFFFFu;
        float fX = 0.0f, fY = 0.0f;
        int32_t nFont = -1; // negative: state 0's caption
        float fSize = 50.0f;
        float fMaxWidth = 300.0f;
        int32_t nAlignment = 1; // 0 top-left, 1 centred across, 2 right, 3 centred, 4 centred down, 5 right and down
    };
    struct SIcon
    {
        int32_t nSprite = -1; // a sprite-table index or a packed sprite id
        uint32_t nColour = 0xFF808080u;
        float fX = 0.0f, fY = 0.0f;
        float fScaleX = 1.0f, fScaleY = 1.0f;
        int32_t nCentred = 1;
        uint8_t nFlag = 0;
        bool bFromTable = true;
    };
    struct SRect
    {
        float fX = -1.0f, fY = -1.0f, fWidth = 0.0f, fHeight = 0.0f;
    };

    CEIHM_Button();
    CEIHM_Button(float x, float y, int32_t nFont, const GlyphCode* pText, int32_t nPlacement, float fWidth,
                 float fHeight);
    virtual ~CEIHM_Button();
    CEIHM_Button(const CEIHM_Button&) = delete;
    CEIHM_Button& operator=(const CEIHM_Button&) = delete;

    virtual void Draw();
    virtual void DrawDragged();
    virtual void Update(float dt);
    virtual void UpdatePointers();
    virtual void ResetWithDelay(float fClickDelay);
    virtual void Reset();
    virtual bool OnPointer(float x, float y, bool bValidA, bool bValidB, int32_t nId, bool bPressed, bool bIsMouse,
                           bool bReleased);
    virtual bool HitTest(float x, float y) const;
    virtual void Activate();
    virtual int32_t GetDeviceMask() const;
    virtual void UpdateClip();
    virtual void SetVisible(bool b) { m_bVisible = b; }
    virtual void SetStateFromMatrix(int32_t eState);
    virtual void MoveTo(float x, float y);
    virtual void SetState(int32_t eState);
    virtual void SetOwner(CEIHM_ButtonMatrix* pOwner) { m_pOwner = pOwner; }
    virtual void PlayClickSound(float) {}
    virtual void PlayHighlightSound(float) {}
    virtual void OnDragStart() {}
    virtual void OnDragEnd() {}
    virtual SRect GetRect() const { return m_Rect; }
    virtual CEIHM_ButtonPopUp* GetPopUp() const { return m_pPartner.get(); }

    void SetCaption(int32_t nState, const SCaption& caption);
    const SCaption& GetCaption(int32_t nState) const { return m_aCaptions[nState >= 0 && nState < kStates ? nState : 0]; }
    void AddIcon(int32_t nState, const SIcon& icon);
    std::vector<SIcon>& GetIcons(int32_t nState) { return m_aIcons[nState >= 0 && nState < kStates ? nState : 0]; }
    void FitText(bool bByCaption, bool bByIcon);
    void Place(const SRect& rect, int32_t nPlacement);
    void LinkPartner(CEIHM_ButtonPopUp* pPopUp);
    // The partner handed back to the caller (hidden, no longer this button's); null without one.
    std::unique_ptr<CEIHM_ButtonPopUp> ReleasePartner();
    CEIHM_ButtonPopUp* GetPartner() const { return m_pPartner.get(); }
    float GetStateBlend(float fDuration) const;
    CEIHM_Menu* GetMenu() const;
    CEIHM_ButtonMatrix* GetOwner() const { return m_pOwner; }

    int32_t GetState() const { return m_eState; }
    float GetStateTime() const { return m_fStateTime; }
    bool IsVisible() const { return m_bVisible; }
    bool IsInClip() const { return m_bInClip; }
    uint32_t GetPointerMask() const { return m_nPointerMask; }
    int32_t GetDragPointer() const { return m_nDragPointer; }

    int32_t code = -1;
    int32_t shortcut = -1;       // a paddle goal that presses the button (-1 none)
    int32_t shortcutPlayer = -1; // the player whose goal counts (-1 any admitted)
    bool m_bDraggable = false;
    bool m_bIgnorePress = false;
    bool m_bPointerMagnet = false;
    int32_t m_nClickSound = -1;
    int32_t m_nHighlightSound = -1;

    // Off while a game button draws its own panel instead of the black box.
    static void SetBackgroundSwitch(bool bOn);

protected:
    void DrawCaption(const SCaption& c, float fAlpha, float fOffsetX, float fOffsetY) const;
    void DrawIcons(float fAlpha, float fOffsetX, float fOffsetY, bool bTopLeftFromCorner) const;
    // Where the pointer dragging this button stands, in design units; false unless this button's drag is
    // active in its own menu.
    bool GetDragPointerPosition(float* pX, float* pY) const;

    float m_fStateTime = 0.0f;
    float m_fClickDelay = kClickDelay;
    int32_t m_nPlacement = 0;
    SRect m_Rect;
    uint32_t m_nPointerMask = 0;
    int32_t m_nInputDelayFrames = 0;
    int32_t m_eState = e_ButtonState_Normal;
    int32_t m_ePreviousState = e_ButtonState_Normal;
    std::unique_ptr<CEIHM_ButtonPopUp> m_pPartner;
    SCaption m_aCaptions[kStates];
    std::vector<SIcon> m_aIcons[kStates];
    int32_t m_nDragPointer = -1;
    bool m_bVisible = true;
    bool m_bPointerHover = false;
    bool m_bInClip = true;
    CEIHM_ButtonMatrix* m_pOwner = nullptr;
};

// The pop-up a button owns: texts firstText, firstText + 1, ... fading in beside the lit button.
class CEIHM_ButtonPopUp
{
public:
    enum ESide : int32_t
    {
        e_PopUpSide_Above = 0,
        e_PopUpSide_Below = 1,
        e_PopUpSide_Left = 2,
        e_PopUpSide_Right = 3,
    };
    enum EFade : int32_t
    {
        e_PopUpFade_Hidden = 0,
        e_PopUpFade_FadingIn = 1,
        e_PopUpFade_Shown = 2,
        e_PopUpFade_FadingOut = 3,
    };
    static constexpr float kGap = 25.0f;
    static constexpr float kEdge = 10.0f;

    CEIHM_ButtonPopUp();
    CEIHM_ButtonPopUp(int32_t nFirstText, uint32_t nTextColour, int32_t nFont, float fTextSize, CEIHM_Button* pOwner,
                      uint32_t nBackColour, int32_t nPreferredSide);
    virtual ~CEIHM_ButtonPopUp() = default;

    virtual void Layout();
    virtual void Hide();
    virtual void Draw();
    virtual void Update(float dt, bool bOwnerHighlighted);

    void Place();
    float GetFadeAlpha() const;
    void SetOwner(CEIHM_Button* p) { m_pOwner = p; }
    // The texts' size as Layout measures them, for tests and callers that place the pop-up themselves.
    void SetSize(float fWidth, float fHeight)
    {
        m_fWidth = fWidth;
        m_fHeight = fHeight;
        m_bLaidOut = true;
    }
    int32_t GetSide() const { return m_eSide; }
    int32_t GetFirstText() const { return m_nFirstText; }
    int32_t GetFadeState() const { return m_eFade; }
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }

protected:
    bool m_bLaidOut = false;
    bool m_bDrawBackground = true;
    int32_t m_nFirstText = -1;
    uint32_t m_nTextColour = 0xFFFF1212u;
    uint32_t m_nBackColour = 0xFF000000u;
    int32_t m_nFont = kDefaultFontId;
    float m_fTextSize = 20.0f;
    int32_t m_eSide = e_PopUpSide_Right;
    int32_t m_ePreferredSide = e_PopUpSide_Right;
    float m_fX = 0.0f, m_fY = 0.0f, m_fWidth = 0.0f, m_fHeight = 0.0f;
    int32_t m_eFade = e_PopUpFade_Hidden;
    float m_fFadeTime = 0.0f;
    float m_fFadeInTime = 0.3f;
    float m_fFadeOutTime = 0.3f;
    int32_t m_nLines = 0;
    CEIHM_Button* m_pOwner = nullptr;
};
