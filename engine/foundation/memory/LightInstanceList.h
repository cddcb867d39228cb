#pragma once
// The light-instance list: objects owned by the list with one value each, cleared (and the objects
// deleted) when a level closes. The entry array lives in the level arena. Main thread only.
#include <cstdint>

namespace MorvaEngine
{
// Base of the objects the list owns.
class ILightInfoObject
{
public:
    virtual ~ILightInfoObject() = default;
};

struct SLightInfoInstance
{
    ILightInfoObject* m_pObject = nullptr;
    int32_t m_nValue = 0;
};
} // namespace MorvaEngine

// Appends the entry (growing the array by 256 entries when full) and returns its index; -1, with a log
// line, when the level arena cannot hold the larger array (the object is then not taken).
int ObjectListAdd(MorvaEngine::ILightInfoObject* pObject, int32_t nValue);
MorvaEngine::ILightInfoObject* ObjectListGet(int nIndex); // null for a bad index
int32_t ObjectListGetValue(int nIndex);
int ObjectListCount();
// Entries added since the last ObjectListResetFrameCount (the end of the last render frame).
int ObjectListFrameCount();
void ObjectListResetFrameCount();
int ObjectListCapacity();
// Deletes every object and empties the list (no entry array afterwards).
void ObjectListClear();
// Changes with every ObjectListClear: an object found in the list stays there while this is unchanged.
uint32_t ObjectListGeneration();
