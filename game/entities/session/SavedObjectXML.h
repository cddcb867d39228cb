#pragma once
// CSavedObjectXML: the base of every object that writes itself into the level's XML save, registered in
// the level's table of 4096 (the 4097th is not registered and not saved). ResetSavedObjects empties the
// table at a level close, before the level's objects are destroyed. Main thread only.
#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
}

class CSavedObjectXML
{
public:
    static constexpr int32_t kMaxObjects = 4096;

    CSavedObjectXML();
    // Leaves the table: the last object moves into this one's place.
    virtual ~CSavedObjectXML();
    CSavedObjectXML(const CSavedObjectXML&) = delete;
    CSavedObjectXML& operator=(const CSavedObjectXML&) = delete;

    // Whether the save may be written now (the save manager asks again later when not).
    virtual bool IsSaved() { return true; }
    // Writes the object's top-level element into the save document, and reads it back.
    virtual void SaveXML(tinyxml2::XMLDocument& /*doc*/) {}
    virtual void LoadXML(tinyxml2::XMLDocument& /*doc*/) {}

    int32_t GetSavedIndex() const { return m_nSavedIndex; }
    static CSavedObjectXML* GetSavedObject(int32_t nIndex);
    static int32_t GetSavedObjectCount();

private:
    int32_t m_nSavedIndex = -1;
};

void ResetSavedObjects();

// The level-event table: 256 records {event number, state: 0 pending, 1 current, 2 fired}.
struct SLevelEvent
{
    uint8_t nEvent = 0;
    int32_t nState = 0;
};
void InitLevelEvents();
// Records 0..min(nFired, 255) fired; then record nCurrent (when 255 or less) current.
void SetProgress(int32_t nFired, int32_t nCurrent);
// Null when the index is outside 0..255.
SLevelEvent* GetLevelEvent(int32_t nIndex);
// The value after the table: -1, which nothing changes.
int32_t GetLevelEventsTrailer();
