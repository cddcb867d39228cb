#pragma once
// The warnings the warning manager shows over everything else, one class per kind, each with its own fade
// machine, and the factory that makes one of each at start-up. Kinds by index: 0 storage full, 1 save in
// progress, 2 home button disabled, 3 a text of the caller's, 4 auto power-down, 5-6 pad disconnection,
// 7-8 pad battery, 9 corrupted save, 10 deleted save, 11 load in progress, 12 voice chat. Only the text
// (3), the load (11) and, on the loading screen, the save warning's swaying icon (1) draw; the others are
// complete objects that show and fade without a picture. The text warning's line sits on a dark box, the
// box alone on the loading screen; the load warning's line stands alone over the frame and on a box on
// the loading screen.
#include "engine/foundation/text/GlyphText.h"
#include "game/fx/screen/FxScreenEffects.h"
#include "ui/framework/popups/FadeCommandStateMachine.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ErrorViewer
{

enum EWarningKind : int32_t
{
    e_WarningStorageFull = 0,
    e_WarningSaveInProgress = 1,
    e_WarningHomeButtonDisabled = 2,
    e_WarningCustom = 3,
    e_WarningAutoPowerDown = 4,
    e_WarningPlayerOneDisconnection = 5,
    e_WarningPlayerTwoDisconnection = 6,
    e_WarningPlayerOneNoBattery = 7,
    e_WarningPlayerTwoNoBattery = 8,
    e_WarningCorruptedSave = 9,
    e_WarningDeleteSave = 10,
    e_WarningLoadInProgress = 11,
    e_WarningAudioChat = 12,
    e_WarningKindCount = 13,
};

constexpr float kWarningFontSize = 20.0f;
constexpr uint32_t kWarningTextColour = 0x7D5A00u;     // RGB; the alpha is the opacity
constexpr uint32_t kLoadInProgressText = 0x1020000u;
constexpr float kWarningTop = 30.0f;                  // design units: the box's centre line
constexpr float kLoaderCentreX = 860.0f;              // the loading screen's centre for the warnings
constexpr int32_t kWarningTextCapacity = 512;         // glyphs, the terminator included

// The busy flag the save and load warnings hold while they are shown (the main game object's flag 2).
constexpr uint32_t kWarningBusyFlag = 2u;
// Installed by the shell: sets (true) or clears (false) a busy flag of the main game object.
using WarningBusyHook = std::function<void(uint32_t nFlag, bool bSet)>;

class CBaseWarning
{
public:
    virtual ~CBaseWarning() = default;
    virtual bool Show() { m_bShown = true; return true; }
    virtual void Retrigger() {}
    virtual void Hide() { m_bShown = false; }
    // 1 when the warning has finished.
    virtual int32_t Update(float fDt) { (void)fDt; return 1; }
    virtual void Draw() {}
    bool IsShown() const { return m_bShown; }

    // The drawing mode of the current update: true through the menus' draw interface (the frame), false
    // through the 2D sprite batch (the loading screen).
    static void SetMenuMode(bool bMenuMode) { s_bMenuMode = bMenuMode; }
    static bool IsMenuMode() { return s_bMenuMode; }
    static void SetBusyHook(WarningBusyHook hook);

protected:
    static void SetBusy(bool bSet);
    bool m_bShown = false;
    static thread_local bool s_bMenuMode;
};

// A warning with a command machine (1, 3, 1 seconds unless told): it stays shown until released.
class CCommandWarning : public CBaseWarning, public CFadeCommandStateMachine
{
public:
    explicit CCommandWarning(float fIn = 1.0f, float fShown = 3.0f, float fOut = 1.0f)
        : CFadeCommandStateMachine(fIn, fShown, fOut)
    {
    }
    bool Show() override;
    int32_t Update(float fDt) override;
    void Retrigger() override {}
};

class CWarningStorageFull final : public CCommandWarning {};
class CWarningAutoPowerDown final : public CCommandWarning {};
class CWarningPlayerOneDisconnection final : public CCommandWarning {};
class CWarningPlayerNoBattery final : public CCommandWarning {};
class CWarningCorruptedSave final : public CCommandWarning {};
class CWarningDeleteSave final : public CCommandWarning {};

class CWarningSaveInProgress final : public CCommandWarning
{
public:
    // The swaying icon: the plain texture at (860, 450), half size, alpha blended.
    static constexpr float kIconX = 860.0f, kIconY = 450.0f;
    static constexpr float kIconScale = 0.5f;
    static constexpr int32_t kIconTexture = 0x10000;
    static constexpr int32_t kIconBlend = 5;
    CWarningSaveInProgress();
    bool Show() override;
    void Hide() override;
    void Retrigger() override { CFadeCommandStateMachine::Retrigger(); }
    // Draw, the icon's sway, then the fade machine.
    int32_t Update(float fDt) override;
    // The icon, in loader mode only, while the warning's opacity is above 0.
    void Draw() override;
    const SSwayIcon& GetIcon() const { return m_Icon; }

private:
    SSwayIcon m_Icon;
};

class CWarningHomeButtonDisabled final : public CBaseWarning, public CFadeAutoStateMachine
{
public:
    CWarningHomeButtonDisabled() : CFadeAutoStateMachine(1.0f, 3.0f, 1.0f) {}
    bool Show() override;
    int32_t Update(float fDt) override;
};

class CWarningCustom final : public CCommandWarning
{
public:
    void Retrigger() override { CFadeCommandStateMachine::Retrigger(); }
    void Draw() override;
    // Copies the text (cut at kWarningTextCapacity - 1 glyphs) and shows it; null shows nothing.
    void SetText(const GlyphCode* pText);
    const GlyphCode* GetText() const { return m_pText; }

private:
    GlyphCode m_aText[kWarningTextCapacity] = {};
    const GlyphCode* m_pText = nullptr;
};

class CWarningLoadInProgress final : public CCommandWarning
{
public:
    bool Show() override;
    void Hide() override;
    void Retrigger() override { CFadeCommandStateMachine::Retrigger(); }
    void Draw() override;
};

class CWarningAudioChat final : public CCommandWarning
{
public:
    static constexpr float kPulsePeriod = 0.3f; // seconds
    CWarningAudioChat() : CCommandWarning(0.2f, 0.0f, 0.2f) {}
    void Retrigger() override { CFadeCommandStateMachine::Retrigger(); }
    int32_t Update(float fDt) override;
    void Draw() override;
    void SetText(const GlyphCode* pText);
    int32_t GetPulseCount() const { return m_nPulseCount; }

private:
    GlyphCode m_aText[kWarningTextCapacity] = {};
    float m_fPulseTime = 0.0f;
    int32_t m_nPulseCount = 0;
};

// One warning of each kind, by index.
class CWarningFactory
{
public:
    virtual ~CWarningFactory() = default;
    // Makes the thirteen warnings (again: the old ones go).
    virtual void Create();
    CBaseWarning* Get(int32_t nKind) const;

private:
    std::unique_ptr<CBaseWarning> m_apWarnings[e_WarningKindCount];
};

// The warning's box and text colours at an opacity.
uint32_t WarningTextColour(float fOpacity);
uint32_t WarningBoxColour(float fOpacity);

} // namespace ErrorViewer
