/*
 * Connects the options and controls screens to the process-wide player options and controls
 * through two static adapter objects and sets of function hooks. InstallOptionsScreens hands them
 * to the screens and UninstallOptionsScreens takes them back. Edits go straight to the shared
 * objects: option changes pass through the options' own setters, while key changes are written
 * into the live keyboard map and need Apply to reach the input devices. Each record can also set a
 * copy of the current state aside and put it back, and saving is a separate call.
 */
#include "app/session/OptionsScreenShell.h"

#include "app/MainGame.h"
#include "app/session/ControlsDefaults.h"
#include "app/session/PlayerControls.h"
#include "app/session/PlayerOptions.h"
#include "game/levels/level/GameSounds.h"
#include "game/player/character/Personnage.h"
#include "online/account/SaveXMLManager.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/frontend/controls/MenuChooseController.h"
#include "ui/frontend/controls/MenuChooseControls.h"
#include "ui/frontend/controls/MenuControlsKeyboardConfig.h"
#include "ui/frontend/controls/MenuControlsXOne.h"
#include "ui/frontend/controls/MenuOptions.h"

namespace
{
// The options screen edits the process-wide player options.
class COptionsScreenRecord final : public IOptionsScreenRecord
{
public:
    int32_t GetMusicVolume() const override { return GetPlayerOptions().m_nMusicVolume; }
    int32_t GetSoundVolume() const override { return GetPlayerOptions().m_nSoundVolume; }
    int32_t GetVoiceVolume() const override { return GetPlayerOptions().m_nVoiceVolume; }
    float GetMapTransparency() const override { return GetPlayerOptions().m_fMapTransparency; }
    float GetInterfaceScale() const override { return GetPlayerOptions().GetInterfaceScale(); }
    float GetLuminosity() const override { return GetPlayerOptions().m_fBrightness; }
    bool GetShowDamage() const override { return GetPlayerOptions().m_nShowDamage != 0; }
    bool GetDoubleControls() const override { return GetPlayerOptions().m_nDoubleControls != 0; }
    void SetMusicVolume(int32_t n) override { GetPlayerOptions().SetMusicVolume(n); }
    void SetSoundVolume(int32_t n) override { GetPlayerOptions().SetSoundVolume(n); }
    void SetVoiceVolume(int32_t n) override { GetPlayerOptions().SetVoiceVolume(n); }
    void SetMapTransparency(float f) override { GetPlayerOptions().SetMapTransparency(f); }
    void SetInterfaceScale(float f) override { GetPlayerOptions().SetInterfaceScale(f); }
    void SetLuminosity(float f) override { GetPlayerOptions().SetBrightness(f); }
    void SetShowDamage(bool b) override { GetPlayerOptions().SetShowDamage(b); }
    void SetDoubleControls(bool b) override { GetPlayerOptions().SetDoubleControls(b); }
    void SetDefaults() override
    {
        // The order matters: the defaults go into the options object first, and Apply then works
        // from the values just set. RestoreBackup pairs its two calls the same way.
        GetPlayerOptions().SetDefaults(false);
        GetPlayerOptions().Apply(true);
    }
    void CopyToBackup() override { GetPlayerOptions().CopyToSavedBlock(); }
    // Relies on an earlier CopyToBackup, since it puts back the block that call saved.
    void RestoreBackup() override
    {
        GetPlayerOptions().RestoreSavedBlock();
        GetPlayerOptions().Apply(true);
    }
    bool SaveOptions() override { return CSaveXMLManagerPC::Get().SaveOptions(); }
};
COptionsScreenRecord s_OptionsRecord; // main thread

// The controls screens change the process-wide controls.
class CControlsScreenRecord final : public IControlsScreenRecord
{
public:
    int32_t GetPlayerController(int32_t nPlayer) const override { return GetControls().GetPlayerController(nPlayer); }
    void SetPlayerController(int32_t nPlayer, int32_t nController) override
    {
        GetControls().SetPlayerController(nPlayer, nController);
    }
    SKeyBinding GetKeyBinding(int32_t nGoal) const override
    {
        // A goal outside the map yields a value-initialised binding instead of a read past the
        // arrays.
        if (nGoal < 0 || nGoal >= kControlsGoals)
            return {};
        const SKeyboardMap& map = GetControls().m_Live.m_Keyboard;
        return {map.m_anValue[nGoal], map.m_anType[nGoal]};
    }
    void ClearKeyBindings() override { CControls::ClearKeyboardMap(GetControls().m_Live.m_Keyboard); }
    void SetKeyBinding(int32_t nGoal, const SKeyBinding& binding) override
    {
        if (nGoal < 0 || nGoal >= kControlsGoals)
            return;
        // Only the live map changes here; the paddle manager keeps its old links until Apply runs,
        // so a screen can set several keys and apply them once.
        SKeyboardMap& map = GetControls().m_Live.m_Keyboard;
        map.m_anValue[nGoal] = binding.nKey;
        map.m_anType[nGoal] = binding.nType;
    }
    void ResetPadLayout() override { FillDefaultPadLayout(GetControls().m_Live.m_Pad); }
    void SetLayoutFlag(int32_t nFlag) override { GetControls().m_nCustomised = nFlag; }
    // Copies the whole controls object, player controllers and binding sets included, into a
    // single slot; a second KeepCopy replaces the first.
    void KeepCopy() override { m_Aside = GetControls(); }
    // Puts the stored object back without linking anything; Apply has to follow before the devices
    // use it.
    void RestoreCopy() override { GetControls() = m_Aside; }
    void Apply() override { GetControls().Apply(true); }
    bool Save() override { return GetControls().Save(); }

private:
    CControls m_Aside; // the controls as the keyboard screen found them
};
CControlsScreenRecord s_ControlsRecord; // main thread

void PlayOptionsScreenSound(int32_t nSound)
{
    PlaySoundWithVolume(nSound, 1.0f, 0.0f, 1.0f);
}

int32_t OptionsScreensLevelKind()
{
    const CMainGame* pGame = GetMainGame();
    // Before the main game exists the level kind reads as 0.
    return pGame ? pGame->GetLevelKind() : 0;
}
// The menus' player (the first local one) plays with keyboard and mouse.
bool OptionsScreensKeyboardMouse()
{
    const CPersonnage* pFirst = CPersonnage::GetFirstLocalPlayer();
    // Having no local player counts as not using keyboard and mouse.
    return pFirst && pFirst->IsKeyboardMouseMode();
}
} // namespace

void InstallOptionsScreens()
{
    // The menus' sounds at full volume.
    CGameMenu::SetSoundPlayer(&PlayOptionsScreenSound);
    CMenuOptions::SetRecord(&s_OptionsRecord);
    CMenuOptions::SShellHooks options;
    options.pfnGetLevelKind = &OptionsScreensLevelKind;
    // The lambda captures nothing, so it converts to the plain function pointer the hook holds.
    // Without a main game no page is opened and pfnAnswer is not called from here.
    options.pfnAskConfirmation = [](int32_t nTextId, void (*pfnAnswer)(int32_t)) {
        if (CMainGame* pGame = GetMainGame())
            pGame->ShowStartMenuPage(nTextId, pfnAnswer);
    };
    options.pfnPlaySound = &PlayOptionsScreenSound;
    options.pfnIsKeyboardMouse = &OptionsScreensKeyboardMouse;
    CMenuOptions::SetShellHooks(options);

    CMenuChooseControls::SetRecord(&s_ControlsRecord);
    CMenuChooseControls::SShellHooks controls;
    controls.pfnGetLevelKind = &OptionsScreensLevelKind;
    CMenuChooseControls::SetShellHooks(controls);
    CMenuControls_KeyboardConfig::SShellHooks keyboard;
    // The keyboard screen asks through the same confirmation function as the options screen, so
    // both depend on the main game in the same way.
    keyboard.pfnAskConfirmation = options.pfnAskConfirmation;
    keyboard.pfnIsKeyboardMouse = &OptionsScreensKeyboardMouse;
    CMenuControls_KeyboardConfig::SetShellHooks(keyboard);
    CMenuControls_KeyboardConfig::InstallKeyPrompts();
}

void UninstallOptionsScreens()
{
    // Largely the reverse of the installation: each screen gets its default hooks back before its
    // record is taken away.
    CGameMenu::SetSoundPlayer(nullptr);
    CMenuControls_KeyboardConfig::RemoveKeyPrompts();
    CMenuControls_KeyboardConfig::SetShellHooks({});
    CMenuChooseControls::SetShellHooks({});
    CMenuChooseControls::SetRecord(nullptr);
    CMenuOptions::SetShellHooks({});
    CMenuOptions::SetRecord(nullptr);
}
