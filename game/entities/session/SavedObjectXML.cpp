/*
 * Keeps a dense array of pointers to the registered objects, while each object stores its own
 * slot, so joining and leaving need no search. Constructors append, destructors fill the gap with
 * the last entry, and the level close packs the kept objects at the front. Every change must
 * update both the array and the stored index, because the destructor acts only when the two agree.
 * The level event functions at the end forward to the progress table.
 */
#include "game/entities/session/SavedObjectXML.h"

#include "engine/foundation/debug/Log.h"

#include <algorithm>

namespace
{
// Main thread.
CSavedObjectXML* s_apSaved[CSavedObjectXML::kMaxObjects] = {};
int32_t s_nSavedCount = 0;
} // namespace

CSavedObjectXML::CSavedObjectXML(ELifetime eLifetime) : m_eLifetime(eLifetime)
{
    if (s_nSavedCount >= kMaxObjects)
    {
        LogPrintf("CSavedObjectXML: %d objects registered, this one is not saved\n", kMaxObjects);
        return;
    }
    m_nSavedIndex = s_nSavedCount++;
    s_apSaved[m_nSavedIndex] = this;
}

CSavedObjectXML::~CSavedObjectXML()
{
    // An object refused by the full table, or dropped by the level close, has index -1 and stops
    // here, so it cannot disturb another object's slot.
    if (s_nSavedCount == 0 || m_nSavedIndex < 0 || m_nSavedIndex >= s_nSavedCount || s_apSaved[m_nSavedIndex] != this)
        return;
    const int32_t nLast = s_nSavedCount - 1;
    // With 5 entries, destroying the one at index 1 moves entry 4 into slot 1 and leaves 4
    // entries.
    if (m_nSavedIndex != nLast)
    {
        s_apSaved[m_nSavedIndex] = s_apSaved[nLast];
        s_apSaved[m_nSavedIndex]->m_nSavedIndex = m_nSavedIndex;
    }
    s_apSaved[nLast] = nullptr;
    s_nSavedCount = nLast;
}

CSavedObjectXML* CSavedObjectXML::GetSavedObject(int32_t nIndex)
{
    return nIndex >= 0 && nIndex < s_nSavedCount ? s_apSaved[nIndex] : nullptr;
}

int32_t CSavedObjectXML::GetSavedObjectCount()
{
    return s_nSavedCount;
}

void ResetSavedObjects()
{
    int32_t nKept = 0;
    for (int32_t i = 0; i < s_nSavedCount; ++i)
    {
        CSavedObjectXML* pObject = s_apSaved[i];
        if (pObject->m_eLifetime == CSavedObjectXML::e_KeptAcrossLevels)
        {
            // nKept never passes i, so packing in place overwrites only entries that were already
            // read.
            pObject->m_nSavedIndex = nKept;
            s_apSaved[nKept++] = pObject;
        }
        else
            pObject->m_nSavedIndex = -1;
    }
    std::fill(s_apSaved + nKept, s_apSaved + CSavedObjectXML::kMaxObjects, nullptr);
    s_nSavedCount = nKept;
}

void InitLevelEvents()
{
    CProgressTable::Create().ResetAll();
}

void SetProgress(int32_t nFired, int32_t nCurrent)
{
    CProgressTable::Create().ApplyDevelopmentStart(nFired, nCurrent);
}

SProgressStep* GetLevelEvent(int32_t nIndex)
{
    CProgressTable* pTable = CProgressTable::Get();
    return pTable && nIndex >= 0 && nIndex < CProgressTable::kSteps ? &pTable->GetStep(nIndex) : nullptr;
}

int32_t GetLevelEventsTrailer()
{
    const CProgressTable* pTable = CProgressTable::Get();
    return pTable ? pTable->GetCurrentStage() : -1;
}
