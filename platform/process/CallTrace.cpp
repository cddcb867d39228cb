#include "platform/process/CallTrace.h"

#include <atomic>

namespace
{
// The sink and its user pointer are set together by the test's thread before traced calls run;
// the sink pointer is atomic so a reader never sees a torn value.
std::atomic<CallTraceSink> s_pSink{nullptr};
std::atomic<void*> s_pUser{nullptr};
} // namespace

void SetCallTraceSink(CallTraceSink pSink, void* pUser)
{
    s_pUser.store(pUser);
    s_pSink.store(pSink);
}

void TraceCall(const char* pOperation)
{
    if (CallTraceSink sink = s_pSink.load())
        sink(pOperation, s_pUser.load());
}
