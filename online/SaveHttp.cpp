#include "online/SaveHttp.h"

#include "platform/CallTrace.h"

int SaveHTTP::s_nUpdateCalls = 0;
int SaveHTTP::s_nResetCalls = 0;
int SaveHTTP::s_nStopCalls = 0;

void SaveHTTP::Update()
{
    TraceCall("SaveHTTP::Update");
    ++s_nUpdateCalls;
}

void SaveHTTP::Reset()
{
    TraceCall("SaveHTTP::Reset");
    ++s_nResetCalls;
}

void SaveHTTP::Stop()
{
    TraceCall("SaveHTTP::Stop");
    ++s_nStopCalls;
}
