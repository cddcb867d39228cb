#pragma once
// What the player character asks of the layers above it (the HUD, the menus, the online services): the
// interface installs its implementation at start-up; without one every request is dropped and every
// question answered as a game without screens would. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"

class CPersonnage;

class IPersoShell
{
public:
    virtual ~IPersoShell() = default;
    // A HUD notification with its icon: the text, then (when not null) a second text after a blank.
    virtual void PostNotification(int32_t nIcon, uint32_t nTextId, const char* pExtra) = 0;
    // The same with a second text already in glyphs (a name read from the game's texts).
    virtual void PostNamedNotification(int32_t nIcon, uint32_t nTextId, const GlyphCode* pName) = 0;
    // A notification of a text built here (chat lines).
    virtual void PostTextNotification(const char* pText) = 0;
    // The player's message line: the text, a blank and the item name's text.
    virtual void ShowMessageLine(CPersonnage* pPlayer, uint32_t nTextId, uint32_t nNameTextId) = 0;
    // A byte handed to a screen of the menu list (11, 17).
    virtual void HandToScreen(int32_t nScreen, uint8_t nValue) = 0;
    // An equipment slot redrawn on the character screens, and the character screen refreshed when open.
    virtual void RefreshEquipmentSlot(CPersonnage* pPlayer, int32_t nSlot) = 0;
    virtual void RefreshCharacterScreen() = 0;
    // The name of a building of the game data (by its index in the buildings table, as a building's
    // alert names it), null when the index names no building or the building has no name text. The text
    // stays valid until the next call.
    virtual const GlyphCode* GetBuildingName(int32_t nBuilding) const = 0;
    // The name of the peer that owns a player, null when unknown.
    virtual const char* GetPeerName(uint8_t nPeer) const = 0;
    // The menus' pointer of the pad: parked off the screen while its player plays with the keyboard and the
    // mouse (left where it is while a screen other than the players' HUDs is open), reset when the player
    // takes the keyboard and the mouse up again; the pad of a player who took up his pad drives the menus.
    virtual void ParkMenuCursor(int32_t nPad) = 0;
    virtual void ResetMenuCursor(int32_t nPad) = 0;
    // The pad's menu pointer takes the position of the menu controller's pointer.
    virtual void CopyMenuCursor(int32_t nPad) = 0;
    virtual void SetMenuController(int32_t nPad) = 0;
    // The mouse pointer moved out of the way when the player takes his pad up (unless the settings keep
    // it where it is).
    virtual void MoveMousePointerAway() = 0;

    // ---- trips, tutorials, talking and what is drawn over the players ----
    // The main game's full-screen fade to the colour (0: black) or back from it over the seconds, and the
    // black screen drawn this frame.
    virtual void FadeToColor(float fSeconds, uint32_t nColour) = 0;
    virtual void FadeFromColor(float fSeconds, uint32_t nColour) = 0;
    virtual void DrawBlackScreen() = 0;
    // The session camera's killzone is reset (after a trip).
    virtual void ResetCameraKillzone() = 0;
    // The sound environment becomes the database's one of that index (-1: the level's own).
    virtual void SetSoundEnvironment(int32_t nIndex) = 0;
    // The tutorial screen (menu 43) pushed for the tutorial, with the player's controller in charge.
    virtual void ShowTutorial(CPersonnage* pPlayer, int32_t nTutorial) = 0;
    // Talking: the game camera's talk framing on or off, and the main game's state (0 a menu over the
    // running game, 1 play).
    virtual void SetTalkCamera(bool bOn) = 0;
    virtual void SetMainGameState(int32_t nState) = 0;
    // The menu screen is closed when it is open.
    virtual void CloseScreen(int32_t nScreen) = 0;
    // A text centred at the screen point in the font at the size and colour (ARGB).
    virtual void DrawScreenText(float fX, float fY, const char* pText, uint32_t nFont, float fSize,
                                uint32_t nColour) = 0;
    // A sprite of the interface's sprite bank centred at the screen point.
    virtual void DrawScreenSprite(float fX, float fY, uint32_t nSprite, uint32_t nColour, float fScale) = 0;
    // A prompt line over a player, centred at the screen point on a background box: the key code (an
    // inline text code, null for none) and a blank before the text, the suffix text in brackets after it
    // (-1 for none); line n stands n boxes under line 0 (-1 above it). Alphas of the text and of the box,
    // 0..255.
    virtual void DrawPromptLine(float fX, float fY, int32_t nLine, int32_t nTextId,
                                int32_t nSuffixTextId, const char* pKeyCode, uint8_t nTextAlpha,
                                uint8_t nBoxAlpha) = 0;
    // Whether the peer is in the table of players to come, and whether the session has a host record.
    virtual bool IsFuturePlayer(uint8_t nPeer) const = 0;
    virtual bool HasHostRecord() const = 0;
    // The text of a chat message id, null when unknown.
    virtual const char* GetChatText(int32_t nTextId) const = 0;
    // The third value of the reward-scaling row the session's scaling index chooses (points rewards).
    virtual float GetPointsScale() const = 0;
    // The weather state to a player's entity (the state sync of a newly activated player).
    virtual void SendWeatherState(int32_t nNetworkId) = 0;
    // The four values of the day/night clock's packet; false without a clock. ReadClockPacket takes them.
    virtual bool WriteClockPacket(float* pOut4) const = 0;
    virtual void ReadClockPacket(const float* p4) = 0;
    // The platform statistic of that id grows by one; the maximum-level achievement check.
    virtual void AddOneToStatistic(int32_t nStatId) = 0;
    // The statistic of the players' deaths caused by an NPC kind (0..27), and the statistic of the level
    // being played; -1 when none.
    virtual int32_t GetKilledByStatistic(int32_t nNpcKind) const = 0;
    virtual int32_t GetLevelStatistic() const = 0;
    // An achievement unlocked (or advanced, for the ones counted in steps).
    virtual void TriggerAchievement(int32_t nAchievement) = 0;
    virtual void CheckMaxLevelAchievement(CPersonnage* pPlayer) = 0;
    // The current difficulty's row of the game database.
    virtual int32_t GetDifficulty() const = 0;
    // The menu stack cleared and the main game back in play.
    virtual void ReturnToPlay() = 0;
    // The chat menu (menu 29) for the player's controller, in its second mode when asked (a copy already
    // open is closed first); the number of entries the player's chat menu would show.
    virtual void OpenChatMenu(CPersonnage* pPlayer, int32_t nPad, bool bSecondMode) = 0;
    virtual int32_t GetChatMenuEntryCount(const CPersonnage* pPlayer) const = 0;
    // The camera blend of both cameras over the time with the curve.
    virtual void BlendCameras(float fSeconds, int32_t nCurve) = 0;
    // The HUD's hold-progress display at a player, filled to the share (0..1): the display given (-1 for
    // a new one) is kept or replaced; the display shown, -1 without a HUD. Free gives it back.
    virtual int32_t ShowHoldProgress(CPersonnage* pPlayer, int32_t nDisplay, float fFill) = 0;
    virtual void FreeHoldProgress(int32_t nDisplay) = 0;
    // The effects of the aim codes: the camera kick of a shot (camera, seconds, strength, the screen
    // direction of the kick), the muzzle flash of a WeaponType at the muzzle transform (3 axis rows and
    // the position), the aiming beam (start, unit direction, length, width, the colours at both ends) and
    // the accurate-shot reticle (world point, HUD sprite, colour, size).
    virtual void CameraKick(int32_t nCamera, float fSeconds, float fStrength, float fScreenX,
                            float fScreenY) = 0;
    virtual void MuzzleFlash(int32_t nWeaponType, const float* pTransform12) = 0;
    virtual void DrawAimBeam(const float* pStart3, const float* pDirection3, float fLength, float fWidth,
                             uint32_t nStartColour, uint32_t nEndColour) = 0;
    virtual void DrawReticle(const float* pPoint3, uint32_t nSprite, uint32_t nColour, float fSize) = 0;
    // The ray from camera 0 through the mouse cursor (a unit direction); false without a cursor.
    virtual bool GetCursorRay(float* pOrigin3, float* pDirection3) const = 0;
    // The mouse cursor on the 640 x 480 virtual screen the cameras project to; false without a cursor.
    virtual bool GetCursorScreenPoint(float* pX, float* pY) const = 0;
    // The screen point (x, y) of a world point on camera 0; false when it cannot be projected.
    virtual bool ProjectToScreen(const float* pPoint3, float* pScreen2) const = 0;

    // ---- the player's screens and cursor ----
    // The character screens (category screen with its tabs and the player's inventory view) for the player.
    virtual void OpenCharacterScreens(CPersonnage* pPlayer) = 0;
    // The HUD learns whether the first local player plays with keyboard and mouse.
    virtual void SetHudKeyboardMouse(bool bOn) = 0;
    // The camp's category screens for the player.
    virtual void OpenCampScreens(CPersonnage* pPlayer) = 0;
    // The quest tracker shows the player of that entity network id.
    virtual void ShowPlayerOnQuestTracker(int32_t nNetworkId) = 0;
    virtual bool IsGamePaused() const = 0;
    virtual bool IsHudActive() const = 0;
    virtual bool IsBlockingMenuOpen() const = 0;
    // The cursor sprite at the mouse position.
    virtual void DrawMouseCursor(float fScale, uint32_t nColour) = 0;
    // The main game's camera rig starts over (a player placed by a peer).
    virtual void ResetCameraRig() = 0;
    // The weather's rain, 0..1.
    virtual float GetRainIntensity() const = 0;
};

// Installs the implementation (null: the defaults); returns the previous one.
IPersoShell* SetPersoShell(IPersoShell* pShell);
IPersoShell& GetPersoShell();
