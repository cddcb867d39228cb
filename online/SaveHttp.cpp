/*
 * Counts the cloud-save steps and keeps the last uploaded text and its id in static members; no
 * request is started, so IsIdle is true at once and WaitIdle has nothing to wait for.
 */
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

std::string SaveHTTP::s_sLastUpload;
uint32_t SaveHTTP::s_nLastUploadId = 0;

bool SaveHTTP::IsIdle()
{
    return true;
}

void SaveHTTP::WaitIdle()
{
}

// "camp" with length 5 is kept as 4 characters. Null text or length 0 gives an empty string, which
// also keeps nLength - 1 from wrapping round.
void SaveHTTP::Upload(const char* pText, size_t nLength, uint32_t nSaveId)
{
    // The length counts the terminating zero.
    s_sLastUpload.assign(pText ? pText : "", pText && nLength > 0 ? nLength - 1 : 0);
    s_nLastUploadId = nSaveId;
}

const std::string& SaveHTTP::GetCloudSaveData()
{
    static const std::string s_None; // no cloud camp downloaded
    return s_None;
}
