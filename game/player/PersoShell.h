#pragma once
// What the player character asks of the layers above it (the HUD, the menus, the online services): the
// interface installs its implementation at start-up; without one every request is dropped and every
// question answered as a game without screens would. Main thread only.
#include <cstdint>

class CPersonnage;

class IPersoShell
{
public:
    virtual ~IPersoShell() = default;
    // A HUD notification with its icon: the text, then (when not null) a second text after a blank.
    virtual void PostNotification(int32_t /*nIcon*/, uint32_t /*nTextId*/, const char* /*pExtra*/) {}
    // A notification of a text built here (chat lines).
    virtual void PostTextNotification(const char* /*pText*/) {}
    // The player's message line: the text, a blank and the item name's text.
    virtual void ShowMessageLine(CPersonnage* /*pPlayer*/, uint32_t /*nTextId*/, uint32_t /*nNameTextId*/) {}
    // A byte handed to a screen of the menu list (11, 17).
    virtual void HandToScreen(int32_t /*nScreen*/, uint8_t /*nValue*/) {}
    // An equipment slot redrawn on the character screens, and the character screen refreshed when open.
    virtual void RefreshEquipmentSlot(CPersonnage* /*pPlayer*/, int32_t /*nSlot*/) {}
    virtual void RefreshCharacterScreen() {}
    // The multi-chest manager's record and value messages.
    virtual void MultiChestReceive(const uint8_t* /*pData*/, int32_t /*nLength*/) {}
    virtual void MultiChestValue(int16_t /*nValue*/, uint8_t /*nByte*/) {}
    // The name of a camp building (by its index), null when unknown.
    virtual const char* GetBuildingName(int32_t /*nBuilding*/) const { return nullptr; }
    // The name of the peer that owns a player, null when unknown.
    virtual const char* GetPeerName(uint8_t /*nPeer*/) const { return nullptr; }
    // Whether the peer is in the table of players to come, and whether the session has a host record.
    virtual bool IsFuturePlayer(uint8_t /*nPeer*/) const { return false; }
    virtual bool HasHostRecord() const { return false; }
    // The text of a chat message id, null when unknown.
    virtual const char* GetChatText(int32_t /*nTextId*/) const { return nullptr; }
    // The third value of the reward-scaling row the session's scaling index chooses (points rewards).
    virtual float GetPointsScale() const { return 1.0f; }
    // The weather state to a player's entity (the state sync of a newly activated player).
    virtual void SendWeatherState(int32_t /*nNetworkId*/) {}
    // The four values of the day/night clock's packet; false without a clock. ReadClockPacket takes them.
    virtual bool WriteClockPacket(float* /*pOut4*/) const { return false; }
    virtual void ReadClockPacket(const float* /*p4*/) {}
    // The platform statistic of that id grows by one; the maximum-level achievement check.
    virtual void AddOneToStatistic(int32_t /*nStatId*/) {}
    virtual void CheckMaxLevelAchievement(CPersonnage* /*pPlayer*/) {}
    // The current difficulty's row of the game database.
    virtual int32_t GetDifficulty() const { return 0; }
    // The menu stack cleared and the main game back in play.
    virtual void ReturnToPlay() {}
    // The camera blend of both cameras over the time with the curve.
    virtual void BlendCameras(float /*fSeconds*/, int32_t /*nCurve*/) {}
};

// Installs the implementation (null: the defaults); returns the previous one.
IPersoShell* SetPersoShell(IPersoShell* pShell);
IPersoShell& GetPersoShell();
