#pragma once
// What the save manager asks of the game above it: the saved objects' documents (the camp's and the
// characters'), the few facts about the session a save depends on, and the data-file cipher. The game's
// shell installs one implementation at start-up (CSaveXMLManagerPC::SetContent); without one, nothing is
// saved or loaded and each refusal is logged. Main thread, or the loading-screen thread while a level loads.
#include <cstddef>
#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
}

class ISaveGameContent
{
public:
    virtual ~ISaveGameContent() = default;

    // Every registered saved object, in registration order. IsValid: false at the first object whose state
    // may not be saved now (the manager asks again later).
    virtual bool IsValid() = 0;
    virtual void SaveBase(tinyxml2::XMLDocument& document) = 0;
    virtual void LoadBase(tinyxml2::XMLDocument& document) = 0;
    // The local players of the manager's current slot write and read their character elements; a player
    // that wrote one tells the manager (CSaveXMLManagerPC::CountCharacterSaved).
    virtual void SaveCharacter(tinyxml2::XMLDocument& document) = 0;
    virtual void LoadCharacter(tinyxml2::XMLDocument& document) = 0;

    // A level close is pending; the level in play is a camp level; the play mode is the local game.
    virtual bool IsLevelClosing() const = 0;
    virtual bool IsCampLevel() const = 0;
    virtual bool IsLocalGame() const = 0;
    // The local players of the game session whose save slot is nSlot (0-3).
    virtual int32_t CountLocalPlayersInSlot(int32_t nSlot) const = 0;
    // The connect-session screen is on top of the menu stack.
    virtual bool IsConnectScreenOnTop() const = 0;
    // The start menu's error box with that text id (the player sees why a save was refused).
    virtual void ShowStartMenuError(uint32_t nTextId) = 0;

    // The slot file's logical name: the character base name ("<name>.sav") made "<name>_slot<n>.sav" for
    // slot number n (1-4), in place, bounded by nSize; false when it does not fit.
    virtual bool MakeSlotName(char* pName, size_t nSize, int32_t nSlotNumber) const = 0;
    // The data-file cipher keyed by the stored path's base name: out = in XOR keystream, in place; the same
    // call enciphers and deciphers.
    virtual void CipherBytes(void* pBytes, size_t nLength, const char* pStoredPath) = 0;
};
