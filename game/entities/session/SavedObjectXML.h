#pragma once
// CSavedObjectXML: the base of every object that writes itself into the save files, registered in the
// level's table of 4096 (the 4097th is not registered and not saved). The save manager asks each one, in
// registration order, whether the camp may be saved now, then lets each write its camp elements or its
// character elements into the document being saved, and read them back from a loaded one.
// ResetSavedObjects empties the table at a level close, before the level's objects are destroyed; an object
// that outlives the levels (made with e_KeptAcrossLevels, such as the camp's building loader) keeps its
// place. Main thread only.
#include <cstdint>

#include "net/session/ProgressTable.h"

namespace tinyxml2
{
class XMLDocument;
}

class CSavedObjectXML
{
public:
    static constexpr int32_t kMaxObjects = 4096;
    enum ELifetime
    {
        e_LevelLived,      // leaves the table at the level close
        e_KeptAcrossLevels // stays registered until destroyed
    };

    explicit CSavedObjectXML(ELifetime eLifetime = e_LevelLived);
    // Leaves the table: the last object moves into this one's place.
    virtual ~CSavedObjectXML();
    CSavedObjectXML(const CSavedObjectXML&) = delete;
    CSavedObjectXML& operator=(const CSavedObjectXML&) = delete;

    // Whether the camp save may be written now (the save manager asks again later when not).
    virtual bool IsValid() { return true; }
    // The object's elements of the camp save and of the character save, written and read back.
    virtual void SaveBase(tinyxml2::XMLDocument& /*doc*/) {}
    virtual void LoadBase(tinyxml2::XMLDocument& /*doc*/) {}
    virtual void SaveCharacter(tinyxml2::XMLDocument& /*doc*/) {}
    virtual void LoadCharacter(tinyxml2::XMLDocument& /*doc*/) {}

    int32_t GetSavedIndex() const { return m_nSavedIndex; }
    static CSavedObjectXML* GetSavedObject(int32_t nIndex);
    static int32_t GetSavedObjectCount();

private:
    friend void ResetSavedObjects();
    int32_t m_nSavedIndex = -1;
    ELifetime m_eLifetime = e_LevelLived;
};

// The level close: every level-lived object leaves the table (its index becomes -1); the objects kept
// across levels stay, in their registration order, at the front.
void ResetSavedObjects();

// The level events are the steps of the process's progress table (net/session/ProgressTable.h): a level object
// shown by two event numbers is gated by those two steps. These are its level-side names.
// Makes the table when there is none and resets it: every step index i, state 0, current stage -1.
void InitLevelEvents();
// The development start: steps 0..min(nFired, 255) done, then step nCurrent (when 0..255) started.
void SetProgress(int32_t nFired, int32_t nCurrent);
// Null when the index is outside 0..255 or there is no table.
SProgressStep* GetLevelEvent(int32_t nIndex);
// The table's current stage (-1, which nothing changes; -1 without a table).
int32_t GetLevelEventsTrailer();
