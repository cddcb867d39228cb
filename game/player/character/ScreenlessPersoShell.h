#pragma once
// The player characters' shell of a game without screens: every request dropped, every question answered
// neutrally. It answers while no shell is installed, and the tests' shells start from it.
#include "game/player/character/PersoShell.h"

class CScreenlessPersoShell : public IPersoShell
{
public:
    void PostNotification(int32_t /*nIcon*/, uint32_t /*nTextId*/, const char* /*pExtra*/) override {}
    void PostNamedNotification(int32_t /*nIcon*/, uint32_t /*nTextId*/, const GlyphCode* /*pName*/) override {}
    void PostTextNotification(const char* /*pText*/) override {}
    void ShowMessageLine(CPersonnage* /*pPlayer*/, uint32_t /*nTextId*/, uint32_t /*nNameTextId*/) override {}
    void HandToScreen(int32_t /*nScreen*/, uint8_t /*nValue*/) override {}
    void RefreshEquipmentSlot(CPersonnage* /*pPlayer*/, int32_t /*nSlot*/) override {}
    void RefreshCharacterScreen() override {}
    const GlyphCode* GetBuildingName(int32_t /*nBuilding*/) const override { return nullptr; }
    const char* GetPeerName(uint8_t /*nPeer*/) const override { return nullptr; }
    void ParkMenuCursor(int32_t /*nPad*/) override {}
    void ResetMenuCursor(int32_t /*nPad*/) override {}
    void CopyMenuCursor(int32_t /*nPad*/) override {}
    void SetMenuController(int32_t /*nPad*/) override {}
    void MoveMousePointerAway() override {}
    void FadeToColor(float /*fSeconds*/, uint32_t /*nColour*/) override {}
    void FadeFromColor(float /*fSeconds*/, uint32_t /*nColour*/) override {}
    void DrawBlackScreen() override {}
    void ResetCameraKillzone() override {}
    void SetSoundEnvironment(int32_t /*nIndex*/) override {}
    void ShowTutorial(CPersonnage* /*pPlayer*/, int32_t /*nTutorial*/) override {}
    void SetTalkCamera(bool /*bOn*/) override {}
    void SetMainGameState(int32_t /*nState*/) override {}
    void CloseScreen(int32_t /*nScreen*/) override {}
    void DrawScreenText(float /*fX*/, float /*fY*/, const char* /*pText*/, uint32_t /*nFont*/, float /*fSize*/,
                        uint32_t /*nColour*/) override
    {
    }
    void DrawScreenSprite(float /*fX*/, float /*fY*/, uint32_t /*nSprite*/, uint32_t /*nColour*/,
                          float /*fScale*/) override
    {
    }
    void DrawPromptLine(float /*fX*/, float /*fY*/, int32_t /*nLine*/, int32_t /*nTextId*/, int32_t /*nSuffixTextId*/,
                        const char* /*pKeyCode*/, uint8_t /*nTextAlpha*/, uint8_t /*nBoxAlpha*/) override
    {
    }
    bool IsFuturePlayer(uint8_t /*nPeer*/) const override { return false; }
    bool HasHostRecord() const override { return false; }
    const char* GetChatText(int32_t /*nTextId*/) const override { return nullptr; }
    float GetPointsScale() const override { return 1.0f; }
    void SendWeatherState(int32_t /*nNetworkId*/) override {}
    bool WriteClockPacket(float* /*pOut4*/) const override { return false; }
    void ReadClockPacket(const float* /*p4*/) override {}
    void AddOneToStatistic(int32_t /*nStatId*/) override {}
    int32_t GetKilledByStatistic(int32_t /*nNpcKind*/) const override { return -1; }
    int32_t GetLevelStatistic() const override { return -1; }
    void TriggerAchievement(int32_t /*nAchievement*/) override {}
    void CheckMaxLevelAchievement(CPersonnage* /*pPlayer*/) override {}
    int32_t GetDifficulty() const override { return 0; }
    void ReturnToPlay() override {}
    void OpenChatMenu(CPersonnage* /*pPlayer*/, int32_t /*nPad*/, bool /*bSecondMode*/) override {}
    int32_t GetChatMenuEntryCount(const CPersonnage* /*pPlayer*/) const override { return 0; }
    void BlendCameras(float /*fSeconds*/, int32_t /*nCurve*/) override {}
    int32_t ShowHoldProgress(CPersonnage* /*pPlayer*/, int32_t /*nDisplay*/, float /*fFill*/) override { return -1; }
    void FreeHoldProgress(int32_t /*nDisplay*/) override {}
    void CameraKick(int32_t /*nCamera*/, float /*fSeconds*/, float /*fStrength*/, float /*fScreenX*/,
                    float /*fScreenY*/) override
    {
    }
    void MuzzleFlash(int32_t /*nWeaponType*/, const float* /*pTransform12*/) override {}
    void DrawAimBeam(const float* /*pStart3*/, const float* /*pDirection3*/, float /*fLength*/, float /*fWidth*/,
                     uint32_t /*nStartColour*/, uint32_t /*nEndColour*/) override
    {
    }
    void DrawReticle(const float* /*pPoint3*/, uint32_t /*nSprite*/, uint32_t /*nColour*/, float /*fSize*/) override {}
    bool GetCursorRay(float* /*pOrigin3*/, float* /*pDirection3*/) const override { return false; }
    bool GetCursorScreenPoint(float* /*pX*/, float* /*pY*/) const override { return false; }
    bool ProjectToScreen(const float* /*pPoint3*/, float* /*pScreen2*/) const override { return false; }
    void OpenCharacterScreens(CPersonnage* /*pPlayer*/) override {}
    void SetHudKeyboardMouse(bool /*bOn*/) override {}
    void OpenCampScreens(CPersonnage* /*pPlayer*/) override {}
    void ShowPlayerOnQuestTracker(int32_t /*nNetworkId*/) override {}
    bool IsGamePaused() const override { return false; }
    bool IsHudActive() const override { return false; }
    bool IsBlockingMenuOpen() const override { return false; }
    void DrawMouseCursor(float /*fScale*/, uint32_t /*nColour*/) override {}
    void ResetCameraRig() override {}
    float GetRainIntensity() const override { return 0.0f; }
};
