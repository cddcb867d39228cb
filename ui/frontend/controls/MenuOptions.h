#pragma once
// The options screen (menu index 37): the three volumes, the map transparency, the interface size and the
// luminosity on six sliders, and two switches (damage numbers, double controls). A slider takes effect at
// once; validate writes the options file, cancel puts back the values in force when the screen opened, and
// default restores the defaults. Backing out with changes asks first. Once its closing transition has
// ended the screen returns to the pause menu while a game level runs, else to the start screen. The rows
// are the framework's widgets in three matrices (the captions, the sliders and check boxes, the bottom
// buttons), which draw them; the screen leads their highlight and reads the pad and the mouse through the
// menus' input status once it is open (the matrices take no input of their own). The options record and what the screen asks of the application shell come through what the shell
// installs. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"

#include "ui/framework/buttons/ButtonQuantitySelection.h"
#include "game/entities/session/MenuIds.h"
#include "ui/framework/menus/MenuCodes.h"

class CButtonCheckBox;
class CButtonMenu;
class CGameButton;

// The player options as the options screen edits them; the shell installs the player options' own.
class IOptionsScreenRecord
{
public:
    virtual ~IOptionsScreenRecord() = default;
    virtual int32_t GetMusicVolume() const = 0; // 0..100
    virtual int32_t GetSoundVolume() const = 0;
    virtual int32_t GetVoiceVolume() const = 0;
    virtual float GetMapTransparency() const = 0; // 0..1
    virtual float GetInterfaceScale() const = 0;  // 0..1
    virtual float GetLuminosity() const = 0;      // -60..+60
    virtual bool GetShowDamage() const = 0;
    virtual bool GetDoubleControls() const = 0;
    // Each setter stores and applies as the options do.
    virtual void SetMusicVolume(int32_t nVolume) = 0;
    virtual void SetSoundVolume(int32_t nVolume) = 0;
    virtual void SetVoiceVolume(int32_t nVolume) = 0;
    virtual void SetMapTransparency(float f) = 0;
    virtual void SetInterfaceScale(float f) = 0;
    virtual void SetLuminosity(float f) = 0;
    virtual void SetShowDamage(bool bOn) = 0;
    virtual void SetDoubleControls(bool bOn) = 0;
    // The defaults (without the backup copy), then applied with the controls.
    virtual void SetDefaults() = 0;
    // The options copied into their backup; the backup put back and applied with the controls.
    virtual void CopyToBackup() = 0;
    virtual void RestoreBackup() = 0;
    // Writes the options file; false when it could not be written.
    virtual bool SaveOptions() = 0;
};

class CMenuOptions final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuOptions>(); }
    // The registered screen, null without a registry or while the slot holds another screen.
    static CMenuOptions* Get();
    static constexpr int32_t kMenuIndex = kMenuOptions;

    // Rows (codes 0..7) and the bottom buttons' codes.
    enum ERow : int32_t
    {
        e_Row_Music = 0,
        e_Row_Sound = 1,
        e_Row_Voice = 2,
        e_Row_MapTransparency = 3,
        e_Row_InterfaceScale = 4,
        e_Row_Luminosity = 5,
        e_Row_ShowDamage = 6,
        e_Row_DoubleControls = 7,
        e_Row_Count = 8,
    };
    static constexpr int32_t kSliderCount = 6;
    static constexpr int32_t kCodeDefault = 9;
    static constexpr int32_t kCodeValidate = 10;
    static constexpr int32_t kCodeCancel = 11;

    static constexpr float kLuminosityRange = 60.0f;
    // The row captions' text ids, the question asked before discarding changes.
    static constexpr int32_t kRowTexts[e_Row_Count] = {0x10200D3, 0x10200D4, 0x10200D5, 0x1023146,
                                                       0x1023147, 0x1024DE0, 0x1023145, 0x1023174};
    static constexpr int32_t kTextDiscardChanges = 0x1023199;
    // The pad's slider step (slider values 0..100).
    static constexpr int32_t kPadSliderStep = 5;

    // Layout in the 1920 x 1080 design space: the rows at y = 272 + 70 row, the controls' column from
    // x 1267.2 (420.8 wide sliders, 60 x 60 check boxes), the bottom buttons (200 x 60) at y 882.
    static constexpr float kRowY = 272.0f;
    static constexpr float kRowStep = 70.0f;
    static constexpr float kRowHeight = 60.0f;
    static constexpr float kControlX = 1267.2f;
    static constexpr float kSliderWidth = 420.8f;
    static constexpr float kCheckBoxSize = 60.0f;
    static constexpr float kButtonY = 882.0f;
    static constexpr float kButtonWidth = 200.0f;
    static constexpr float kButtonHeight = 60.0f;
    static constexpr float kDefaultButtonX = 212.0f;
    static constexpr float kCancelButtonX = 1288.0f;
    static constexpr float kValidateButtonX = 1508.0f;

    // The screen's view of the shell; a null hook is skipped.
    struct SShellHooks
    {
        int32_t (*pfnGetLevelKind)() = nullptr;
        // Shows the confirmation pop-up; its answer comes to the function once it has closed.
        void (*pfnAskConfirmation)(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer)) = nullptr;
        void (*pfnPlaySound)(int32_t nSound) = nullptr;
        // The menus' active player plays with keyboard and mouse (no pad hint drawn).
        bool (*pfnIsKeyboardMouse)() = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);
    // The options the screen edits (null: none; the screen then opens on defaults and changes nothing);
    // returns the previous record.
    static IOptionsScreenRecord* SetRecord(IOptionsScreenRecord* pRecord);

    // The screen was pushed: nothing changed yet, the pointer centred, the controls set from the options
    // and the options copied into their backup.
    void Open() override;
    // The transitions; while the screen is open and on top: the pad moves the highlight over the rows and
    // the bottom buttons, steps a slider (left, right), switches a check box or presses a button (confirm)
    // and backs out; the mouse sets a slider where it clicks and presses the rest.
    void Update(float dt) override;
    // A slider (row 0..5) moved to a fraction of its width, or a check box (row 6, 7) set, then the row's
    // code selected.
    void SetSliderFraction(int32_t nRow, float fFraction);
    void SetCheckBox(int32_t nRow, bool bOn);
    // A row's code applies it; default, validate and cancel act and (but default) start the closing; back
    // without changes closes, with changes asks first. Nothing while the screen is not on the stack or
    // closes.
    void SelectMenu(int32_t nCode) override;
    // Off the stack, then the screen below opens (the pause menu inside a game level, else the start
    // screen).
    void OnClosed() override;
    // The confirmation's answer to a back with changes: confirmed cancels, anything else stays. The static
    // form reaches the registered screen (the pop-up's completion function).
    void AnswerConfirmation(int32_t nAnswer);
    static void OnConfirmAnswer(int32_t nAnswer);

    float GetSliderFraction(int32_t nRow) const;
    bool GetCheckBox(int32_t nRow) const;
    bool HasChanged() const { return m_bChanged; }
    // The highlighted row (0..7) or button code (9..11).
    int32_t GetHighlight() const { return m_nHighlight; }
    // The row or button code of the widget holding the design point (the widgets' own hit test); -1 when
    // none.
    int32_t ControlAt(float fX, float fY) const;

    // The panel, its title and the pad hint, then the matrices: each row's caption, its slider (panel,
    // track, the filled part and the value label) or check box, the bottom buttons.
    void DrawMain() override;
    // The panel in the design space and the rows' captions.
    static constexpr float kPanelX = 192.0f;
    static constexpr float kPanelY = 162.0f;
    static constexpr float kPanelWidth = 1536.0f;
    static constexpr float kPanelHeight = 800.0f;
    static constexpr float kInnerHeight = 700.0f;
    static constexpr float kCaptionX = 212.0f;
    static constexpr float kCaptionWidth = 0.7f * kPanelWidth - 40.0f; // 1035.2
    static constexpr float kSliderBarHeight = 20.0f;
    static constexpr float kCaptionSize = 30.0f;
    static constexpr int32_t kTextTitle = 0x10200D2;
    static constexpr int32_t kTextDefault = 0x1023144;
    static constexpr int32_t kTextCancel = 0x1023143;
    static constexpr int32_t kTextValidate = 0x1023142;
    static constexpr float kSliderLabelSize = 20.0f;
    static constexpr float kTransitionTime = 0.1f;
    // Matrix 0 (the captions) draws inside this zone.
    static constexpr float kClipLeft = 212.0f, kClipTop = 262.0f, kClipRight = 1708.0f, kClipBottom = 882.0f;

    CMenuOptions();
    ~CMenuOptions() override;
    // The widgets (tests and the frame read what they show).
    const CButtonQuantitySelection* GetSlider(int32_t nRow) const;
    const CButtonCheckBox* GetCheckBoxButton(int32_t nRow) const;
    const CGameButton* GetCaptionButton(int32_t nRow) const;

    // Slider fraction and option conversions.
    static int32_t VolumeFromFraction(float f);
    static float LuminosityFromFraction(float f);
    static float FractionFromLuminosity(float fLuminosity);

private:
    void RefreshControls();
    void ApplySliderRow(int32_t nRow);
    // A pressed bottom button (the cancel button clicks with its own sound) or a switched check box.
    void PressControl(int32_t nCode);
    // The closing with the code; a back plays the closing sound.
    void Close(int32_t nCode);
    // Each widget lit when its code is the highlight, else normal.
    void SyncHighlight();
    // The pad and the mouse while the screen is open and on top.
    void UpdateInput();

    CGameButton* m_apLabels[e_Row_Count] = {};
    CButtonQuantitySelection* m_apSliders[kSliderCount] = {};
    CButtonCheckBox* m_apCheckBoxes[2] = {};
    CButtonMenu* m_apBottom[3] = {}; // default, validate, cancel
    bool m_bChanged = false;
    bool m_bAsking = false; // a back with changes waits for the confirmation's answer
    int32_t m_nHighlight = 0;
    int32_t m_nChoice = kMenuCodeNone;
};
