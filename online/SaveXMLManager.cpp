#include "online/SaveXMLManager.h"

#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

CSaveXMLManagerPC& CSaveXMLManagerPC::Create()
{
    static CSaveXMLManagerPC s_Manager; // main thread
    return s_Manager;
}

void CSaveXMLManagerPC::RequestSaveBase()
{
    TraceCall("CSaveXMLManagerPC::RequestSaveBase");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nBaseSaveRequests;
}

bool CSaveXMLManagerPC::RequestSaveCharacter(int32_t nCharacter)
{
    if (nCharacter < -1 || nCharacter > 3)
    {
        LogPrintf("Save of character %d refused\n", nCharacter);
        return false;
    }
    TraceCall("CSaveXMLManagerPC::RequestSaveCharacter");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nCharacterSaveRequests;
    return true;
}

void CSaveXMLManagerPC::LevelStep()
{
    TraceCall("CSaveXMLManagerPC::LevelStep");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nLevelSteps;
}

void CSaveXMLManagerPC::CloseStep()
{
    TraceCall("CSaveXMLManagerPC::CloseStep");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nCloseSteps;
}

void CSaveXMLManagerPC::LoadStep()
{
    TraceCall("CSaveXMLManagerPC::LoadStep");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nLoadSteps;
}

void CSaveXMLManagerPC::FrameStep()
{
    TraceCall("CSaveXMLManagerPC::FrameStep");
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_nFrameSteps;
}
