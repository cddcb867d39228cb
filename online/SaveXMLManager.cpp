#include "online/SaveXMLManager.h"

#include "engine/foundation/Log.h"
#include "platform/CallTrace.h"

CSaveXMLManagerPC& CSaveXMLManagerPC::Create()
{
    static CSaveXMLManagerPC s_Manager; // main thread
    return s_Manager;
}

void CSaveXMLManagerPC::RequestSaveBase()
{
    TraceCall("CSaveXMLManagerPC::RequestSaveBase");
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
    ++m_nCharacterSaveRequests;
    return true;
}

void CSaveXMLManagerPC::LevelStep()
{
    TraceCall("CSaveXMLManagerPC::LevelStep");
    ++m_nLevelSteps;
}

void CSaveXMLManagerPC::CloseStep()
{
    TraceCall("CSaveXMLManagerPC::CloseStep");
    ++m_nCloseSteps;
}

void CSaveXMLManagerPC::LoadStep()
{
    TraceCall("CSaveXMLManagerPC::LoadStep");
    ++m_nLoadSteps;
}
