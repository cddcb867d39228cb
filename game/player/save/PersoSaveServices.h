#pragma once
// What the character save asks of the save manager and the achievement progress (both above the game
// layer): the save manager installs its implementation at start-up. Without one (before start-up, after
// shutdown, the tools), CUnmanagedCharacterSaves answers. The save counter is written as "saveId" and read
// back by the interface itself, whoever answers the rest. Main thread only.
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
    virtual int32_t GetCurrentSaveSlot() const = 0;
    virtual void SetCurrentSaveSlot(int32_t nSlot) = 0;
    // "saveId" with "value" appended to the character element; read back, 0 when absent, malformed or
    // negative, the counter's restart value when above its maximum (both logged).
    void WriteSaveId(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement& character, int32_t nCounter);
    int32_t ReadSaveId(const tinyxml2::XMLElement& character) const;
    // The success flag of the save in progress: a save that clears it is discarded by the manager.
    virtual void SetSaveSucceeded(bool bSucceeded) = 0;
    virtual bool HasSaveSucceeded() const = 0;
    virtual void CountCharacterSaved() = 0;
    virtual int32_t GetCharactersSaved() const = 0;
    // A save of that local player slot is asked for.
    virtual void RequestSaveCharacter(int32_t nSlot) = 0;
    // The character save document of the slot, read by the manager; false when there is none yet.
    virtual bool ReadCharacterDocument(int32_t nSlot, tinyxml2::XMLDocument& doc) = 0;
    // The achievement progress: cleared, then the lists read from "achievementStats" (null: none saved),
    // then the quest-based entries re-derived from the player's quest map; and its lists written into the
    // element.
    virtual void LoadAchievementStats(const tinyxml2::XMLElement* pStats, const CPersonnage& player) = 0;
    virtual void SaveAchievementStats(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement& stats) = 0;
};

// The character saves without a save manager: the current save slot (0 until set), the success flag and
// the count of characters saved are kept here; a save request has no manager to go to, no document was
// ever written to read, and no achievement progress exists to load or write.
class CUnmanagedCharacterSaves : public ICharacterSaveServices
{
public:
    int32_t GetCurrentSaveSlot() const override { return m_nCurrentSlot; }
    void SetCurrentSaveSlot(int32_t nSlot) override { m_nCurrentSlot = nSlot; }
    void SetSaveSucceeded(bool bSucceeded) override { m_bSucceeded = bSucceeded; }
    bool HasSaveSucceeded() const override { return m_bSucceeded; }
    void CountCharacterSaved() override { ++m_nCharactersSaved; }
    int32_t GetCharactersSaved() const override { return m_nCharactersSaved; }
    void RequestSaveCharacter(int32_t) override {}
    bool ReadCharacterDocument(int32_t, tinyxml2::XMLDocument&) override { return false; }
    void LoadAchievementStats(const tinyxml2::XMLElement*, const CPersonnage&) override {}
    void SaveAchievementStats(tinyxml2::XMLDocument&, tinyxml2::XMLElement&) override {}

private:
    int32_t m_nCurrentSlot = 0;
    bool m_bSucceeded = true;
    int32_t m_nCharactersSaved = 0;
};

// Installs the implementation (null: the defaults); returns the previous one.
ICharacterSaveServices* SetCharacterSaveServices(ICharacterSaveServices* pServices);
ICharacterSaveServices& GetCharacterSaveServices();
