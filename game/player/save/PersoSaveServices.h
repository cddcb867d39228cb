#pragma once
// What the character save asks of the save manager and the achievement progress (both above the game
// layer): the save manager installs its implementation at start-up. Without one, the current save slot is
// the process-wide value kept here (0 until set), the save counter is written as "saveId" and read back,
// the success flag and the count of characters saved are kept here, no save request goes anywhere and no
// achievement list is written or read. Main thread only.
#include <cstdint>

class CPersonnage;
namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

class ICharacterSaveServices
{
public:
    static constexpr const char* kSaveIdElement = "saveId";

    virtual ~ICharacterSaveServices() = default;
    // The save slot of the local player whose character is being saved or loaded.
    virtual int32_t GetCurrentSaveSlot() const;
    virtual void SetCurrentSaveSlot(int32_t nSlot);
    // "saveId" with "value" appended to the character element; read back, 0 when absent, malformed or
    // negative, the counter's restart value when above its maximum (both logged).
    virtual void WriteSaveId(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement& character, int32_t nCounter);
    virtual int32_t ReadSaveId(const tinyxml2::XMLElement& character) const;
    // The success flag of the save in progress: a save that clears it is discarded by the manager.
    virtual void SetSaveSucceeded(bool bSucceeded) { m_bSucceeded = bSucceeded; }
    virtual bool HasSaveSucceeded() const { return m_bSucceeded; }
    virtual void CountCharacterSaved() { ++m_nCharactersSaved; }
    virtual int32_t GetCharactersSaved() const { return m_nCharactersSaved; }
    // A save of that local player slot is asked for.
    virtual void RequestSaveCharacter(int32_t /*nSlot*/) {}
    // The character save document of the slot, read by the manager; false when there is none yet.
    virtual bool ReadCharacterDocument(int32_t /*nSlot*/, tinyxml2::XMLDocument& /*doc*/) { return false; }
    // The achievement progress: cleared, then the lists read from "achievementStats" (null: none saved),
    // then the quest-based entries re-derived from the player's quest map; and its lists written into the
    // element.
    virtual void LoadAchievementStats(const tinyxml2::XMLElement* /*pStats*/, const CPersonnage& /*player*/) {}
    virtual void SaveAchievementStats(tinyxml2::XMLDocument& /*doc*/, tinyxml2::XMLElement& /*stats*/) {}

private:
    int32_t m_nCurrentSlot = 0;
    bool m_bSucceeded = true;
    int32_t m_nCharactersSaved = 0;
};

// Installs the implementation (null: the defaults); returns the previous one.
ICharacterSaveServices* SetCharacterSaveServices(ICharacterSaveServices* pServices);
ICharacterSaveServices& GetCharacterSaveServices();
