/*
 * Runs HTTP requests on a fixed set of reusable slots, each transfer on a thread of its own
 * through libcurl. Send copies a request into a free slot and starts it; the curl callbacks fill
 * the slot's buffers, and Update later marks the finished transfer as delivered and calls its
 * callback on the updating thread. The worker and the owner share the slot's fields, so response
 * data is to be read only after delivery. A slot is free again when it is both released and
 * delivered, which means Update must keep running for slots to be recycled.
 */
#include "online/http/HttpClient.h"

#include "engine/foundation/debug/Log.h"
#include "platform/process/CallTrace.h"
#include "platform/process/ThreadName.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>

CHttpClient* g_pStatsHttpClient = nullptr;
CHttpClient* g_pSaveHttpClient = nullptr;
CHttpClient* g_pTwitchHttpClient = nullptr;

namespace
{

// The number of initialised clients: libcurl's global state lives while it is above 0.
std::mutex s_GlobalLock;
// The first Init raises it to 1 and sets libcurl up; the Shutdown that brings it back to 0 cleans
// up.
int32_t s_nInitialisedClients = 0; // under s_GlobalLock

// Indexed by the request's method number, so the order must follow that enumeration; Setup checks
// the range first.
const char* const kMethodNames[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // True only when both strings ended together, so a mere prefix does not match.
    return *a == *b;
}

// Always terminates, so the capacity must be at least 1: "abcdef" into 4 bytes gives "abc". A null
// source gives an empty string.
void CopyBounded(char* pDest, size_t nCapacity, const char* pSource)
{
    size_t n = 0;
    while (pSource && n + 1 < nCapacity && pSource[n])
    {
        pDest[n] = pSource[n];
        ++n;
    }
    pDest[n] = '\0';
}
} // namespace

// [SECTION] handle

class CHttpClient::CHandle final : public IHttpClient::IHandle
{
public:
    struct SStoredHeader
    {
        char sName[kHeaderNameCapacity];
        char sValue[kHeaderValueCapacity];
        uint64_t nNameLength;
        uint64_t nValueLength;
    };

    // The buffers are allocated once and reused by each transfer of the slot. A new slot is
    // unreleased by nobody and counts as delivered, so it is free.
    CHandle() : m_pData(new char[kDataCapacity]), m_pHeaders(new SStoredHeader[kHeaderCapacity]) {}
    ~CHandle() override { Reset(); }

    // Only raises a flag. The curl callbacks see it and make the transfer fail, so the handle
    // still completes, with code 0 and no data.
    void Cancel() override { m_bCancel = true; }
    // Waits for the worker thread, not for delivery: IsCompleted can still be false afterwards.
    // Returns at once when nothing was started.
    void Wait() override
    {
        if (m_Result.valid())
            m_Result.wait();
    }
    // Turns true in Update, not when the worker ends. Before that the data buffer may still hold
    // the request body.
    bool IsCompleted() const override { return m_bDelivered; }
    // Does not stop a running transfer. The slot stays taken until delivery, and the callback
    // still runs.
    void Release() override { m_bInUse = false; }
    int32_t GetResponseCode() const override { return m_nResponseCode; }
    const char* GetResponseData() const override { return m_pData.get(); }
    uint64_t GetResponseSize() const override { return m_nDataLength; }
    // Gives the first header of that name. The value keeps its line end, so compare with "42\r\n"
    // rather than "42". The pointer is into the slot and holds until the slot is used again.
    const char* GetHeader(const char* pName) const override
    {
        if (!pName)
            return nullptr;
        for (uint64_t i = 0; i < m_nHeadersStored; ++i)
            if (EqualsIgnoringCase(m_pHeaders[i].sName, pName))
                return m_pHeaders[i].sValue;
        return nullptr;
    }
    const char* GetName() const override { return m_sName; }
    float GetElapsed() const override { return m_fElapsed; }

    // Cancel, wait, release, free the library's handles, clear the state, delivered, no callback.
    void Reset()
    {
        // The worker uses the header list and the curl handle, so it must have ended before either
        // is freed below.
        m_bCancel = true;
        Wait();
        m_Result = {};
        Release();
        if (m_pHeaderList)
            curl_slist_free_all(m_pHeaderList);
        m_pHeaderList = nullptr;
        if (m_pCurl)
            curl_easy_cleanup(m_pCurl);
        m_pCurl = nullptr;
        m_bCancel = false;
        m_bDone = false;
        m_nResponseCode = 0;
        m_nDataLength = 0;
        m_nHeadersStored = 0;
        m_nHeaderLines = 0;
        // Delivered without a call: a callback still pending at a reset is dropped.
        m_bDelivered = true;
        m_Callback = nullptr;
        m_fSinceDelivery = 0.0f;
    }

    // Both parts are needed: a released slot whose transfer is still running has a worker writing
    // into its buffers.
    bool IsFree() const { return !m_bInUse && m_bDelivered; }
    bool Setup(const IRequest& request, const char* pCertificateFile);
    void Start();
    bool Transfer();
    void Deliver();
    void Tick(float fSeconds, uint32_t* pCounters);

    static size_t OnRead(char* pBuffer, size_t nSize, size_t nItems, void* pUser);
    static size_t OnWrite(char* pBuffer, size_t nSize, size_t nItems, void* pUser);
    static size_t OnHeader(char* pBuffer, size_t nSize, size_t nItems, void* pUser);
    static int OnProgress(void* pUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

private:
    std::atomic<bool> m_bCancel{false};
    // The worker sets it after the plain result fields, so an owner that sees it true also sees
    // those fields.
    std::atomic<bool> m_bDone{false};
    uint64_t m_nReceived = 0; // write context
    uint64_t m_nSent = 0;     // read context
    uint64_t m_nBodyLength = 0;
    uint64_t m_nHeadersStored = 0;
    uint64_t m_nHeaderLines = 0;
    int32_t m_nResponseCode = 0;
    std::unique_ptr<char[]> m_pData; // the request body before the transfer, the response body after it
    uint64_t m_nDataLength = 0;
    bool m_bInUse = false;
    std::unique_ptr<SStoredHeader[]> m_pHeaders;
    bool m_bDelivered = true;
    Callback m_Callback;
    int32_t m_nMethod = e_Get;
    char m_sUrl[1024] = {};
    char m_sName[1024] = {};
    float m_fElapsed = 0.0f; // seconds; 0 when a transfer starts and when it ends
    std::shared_future<bool> m_Result;
    CURL* m_pCurl = nullptr;
    curl_slist* m_pHeaderList = nullptr;
    float m_fSinceDelivery = 0.0f; // seconds
};

// Copies everything the transfer needs, so the request may be destroyed once Send returns. On
// failure neither the in-use nor the delivered flag has changed, so the slot remains free.
bool CHttpClient::CHandle::Setup(const IRequest& request, const char* pCertificateFile)
{
    // Every transfer gets a library handle of its own: nothing the library kept of an earlier answer (its
    // header list, the header a folded line continues) outlives that transfer on a reused slot.
    if (m_pCurl)
        curl_easy_cleanup(m_pCurl);
    m_pCurl = curl_easy_init();
    if (!m_pCurl)
        return false;
    const int32_t nMethod = request.GetMethod();
    if (nMethod < 0 || nMethod > kMaxMethod)
        return false;
    CURL* c = m_pCurl;
    bool ok = true;
    // Verification stays on: the given bundle, or the system's store when none is given.
    ok &= curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (pCertificateFile && pCertificateFile[0])
        ok &= curl_easy_setopt(c, CURLOPT_CAINFO, pCertificateFile) == CURLE_OK;
    else
        curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    // Signals act on the whole process, and transfers run on several threads, so libcurl is told
    // not to use them.
    ok &= curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    m_nMethod = nMethod;
    // This sets only the verb. Whether a body is sent is decided by the upload option further
    // down.
    ok &= curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, kMethodNames[nMethod]) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_NOBODY, 0L) == CURLE_OK;
    // CopyBounded cuts at 1023 characters, so callers must keep the address within that.
    CopyBounded(m_sUrl, sizeof(m_sUrl), request.GetUrl());
    ok &= curl_easy_setopt(c, CURLOPT_URL, m_sUrl) == CURLE_OK;
    if (!ok)
        return false;

    if (m_pHeaderList)
        curl_slist_free_all(m_pHeaderList);
    m_pHeaderList = nullptr;
    const SHeader* pHeaders = request.GetHeaders();
    for (uint32_t i = 0; i < request.GetHeaderCount(); ++i)
    {
        char line[1024];
        std::snprintf(line, sizeof(line), "%s: %s", pHeaders[i].pName ? pHeaders[i].pName : "",
                      pHeaders[i].pValue ? pHeaders[i].pValue : "");
        // libcurl copies the line, so the buffer can be reused in each round. On failure it
        // returns null and leaves the old list intact, still owned by m_pHeaderList.
        curl_slist* pList = curl_slist_append(m_pHeaderList, line);
        if (!pList)
            return false;
        m_pHeaderList = pList;
    }
    // A reused easy handle must not keep the previous transfer's (freed) list.
    if (curl_easy_setopt(c, CURLOPT_HTTPHEADER, m_pHeaderList) != CURLE_OK)
        return false;

    const uint64_t nBody = request.GetBodySize();
    if (nBody > kDataCapacity)
        return false;
    const void* pBody = request.GetBody();
    // A size without a body pointer counts as no body.
    m_nDataLength = pBody ? nBody : 0;
    if (pBody)
    {
        // An empty body has to be passed as a null pointer.
        if (nBody == 0)
            return false;
        std::memcpy(m_pData.get(), pBody, nBody);
    }
    const bool bUpload = pBody && nBody > 0;
    ok &= curl_easy_setopt(c, CURLOPT_UPLOAD, bUpload ? 1L : 0L) == CURLE_OK;
    if (bUpload) // sent with its size declared (no chunked upload)
        ok &= curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(nBody)) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_READFUNCTION, &CHandle::OnRead) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_READDATA, this) == CURLE_OK;
    m_nSent = 0;
    m_nBodyLength = m_nDataLength;
    ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CHandle::OnWrite) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_WRITEDATA, this) == CURLE_OK;
    m_nReceived = 0;
    ok &= curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &CHandle::OnHeader) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_HEADERDATA, this) == CURLE_OK;
    // Lets a cancel end a transfer that waits on the network.
    ok &= curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CHandle::OnProgress) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_XFERINFODATA, this) == CURLE_OK;
    ok &= curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok)
        return false;

    const Callback* pCallback = nullptr;
    const char* pName = request.GetNameAndCallback(&pCallback);
    // Copied, because the request and its callback may be gone before the transfer ends.
    m_Callback = pCallback ? *pCallback : Callback();
    CopyBounded(m_sName, sizeof(m_sName), pName);
    m_fElapsed = 0.0f;
    return true;
}

// Call only after a successful Setup, which leaves the curl handle, the body and the counters
// ready.
void CHttpClient::CHandle::Start()
{
    m_nResponseCode = 0;
    m_bCancel = false;
    m_nHeadersStored = 0;
    m_nHeaderLines = 0;
    for (uint32_t i = 0; i < kHeaderCapacity; ++i)
    {
        m_pHeaders[i].nNameLength = 0;
        m_pHeaders[i].nValueLength = 0;
    }
    // Both flags are set before the launch: a quick worker could finish before Start returns, and
    // clearing m_bDone afterwards would lose the completion.
    m_bDone = false;
    m_bDelivered = false;
    m_fSinceDelivery = 0.0f;
    // The future must be kept: one from std::async blocks in its destructor, so dropping it would
    // make Start wait for the whole transfer.
    m_Result = std::async(std::launch::async, [this] { return Transfer(); }).share();
    m_bInUse = true;
}

// Runs on the worker thread. The read, write, header and progress callbacks are all called from
// inside curl_easy_perform.
bool CHttpClient::CHandle::Transfer()
{
    NameCurrentThread("HttpTransfer");
    const CURLcode result = curl_easy_perform(m_pCurl);
    m_fElapsed = 0.0f;
    // The curl handle outlives this transfer, so it must let go of the list before the list is
    // freed.
    curl_easy_setopt(m_pCurl, CURLOPT_HTTPHEADER, nullptr);
    if (m_pHeaderList)
        curl_slist_free_all(m_pHeaderList);
    m_pHeaderList = nullptr;
    if (result != CURLE_OK)
    {
        // Hides a partial answer and the request body. The response code is still 0 from Start,
        // which tells a failed transfer from an HTTP error such as 404, where the transfer itself
        // succeeds.
        m_nDataLength = 0;
        m_bDone = true;
        return false;
    }
    // libcurl writes a long here, so the 32-bit member cannot be passed directly.
    long nCode = 0;
    curl_easy_getinfo(m_pCurl, CURLINFO_RESPONSE_CODE, &nCode);
    m_nResponseCode = static_cast<int32_t>(nCode);
    m_nDataLength = m_nReceived;
    // Has to come after the code and the length, since Deliver takes it as the sign that both are
    // final.
    m_bDone = true;
    return true;
}

void CHttpClient::CHandle::Deliver()
{
    if (!m_bDone || m_bDelivered)
        return;
    m_Result.wait(); // the task has set done as its last act
    m_bDelivered = true;
    if (m_Callback)
    {
        // Moved out and cleared before the call: the callback may release this handle and send a
        // new request that lands in the same slot with its own callback, which a later clear would
        // erase.
        Callback callback = std::move(m_Callback);
        m_Callback = nullptr;
        callback(this);
    }
}

// Adds the slot to the counters: [0] counts slots in use, [1] those among them already delivered.
void CHttpClient::CHandle::Tick(float fSeconds, uint32_t* pCounters)
{
    Deliver();
    if (m_bInUse)
    {
        ++pCounters[0];
        if (m_bDelivered)
        {
            ++pCounters[1];
            m_fSinceDelivery += fSeconds;
        }
    }
    else
        m_fSinceDelivery = 0.0f;
    // A delivered handle that nobody releases is taken back after this delay. Holders must read it
    // before then, since the pointer may later serve another request.
    if (m_fSinceDelivery > kReleaseAfterDelivery)
    {
        Release();
        m_fSinceDelivery = 0.0f;
    }
}

size_t CHttpClient::CHandle::OnRead(char* pBuffer, size_t nSize, size_t nItems, void* pUser)
{
    CHandle* self = static_cast<CHandle*>(pUser);
    if (self->m_bCancel)
        return CURL_READFUNC_ABORT;
    // A body of 10000 bytes read through a 4096-byte buffer goes out as 4096, 4096 and 1808; the 0
    // after that tells libcurl the upload is complete.
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(nSize) * nItems, self->m_nBodyLength - self->m_nSent);
    std::memcpy(pBuffer, self->m_pData.get() + self->m_nSent, n);
    self->m_nSent += n;
    return static_cast<size_t>(n);
}

size_t CHttpClient::CHandle::OnWrite(char* pBuffer, size_t nSize, size_t nItems, void* pUser)
{
    CHandle* self = static_cast<CHandle*>(pUser);
    if (self->m_bCancel)
        return 0;
    // A body past the buffer ends the transfer (the library fails it).
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(nSize) * nItems, kDataCapacity - self->m_nReceived);
    // With 100 bytes of room and 300 arriving, 100 are stored and returned, and libcurl treats the
    // short count as an error.
    std::memcpy(self->m_pData.get() + self->m_nReceived, pBuffer, n);
    self->m_nReceived += n;
    return static_cast<size_t>(n);
}

// Called once per header line, including the status line and the blank line at the end, which also
// take up entries. Returning anything but the full length would end the transfer, so ignored lines
// still return it.
size_t CHttpClient::CHandle::OnHeader(char* pBuffer, size_t nSize, size_t nItems, void* pUser)
{
    CHandle* self = static_cast<CHandle*>(pUser);
    const size_t nLength = nSize * nItems;
    if (self->m_bCancel)
        return 0;
    ++self->m_nHeaderLines;
    // A folded line (it starts with a space or a tab) continues the value of the header before it.
    if (nLength > 0 && (pBuffer[0] == ' ' || pBuffer[0] == '\t'))
    {
        if (self->m_nHeadersStored == 0 || self->m_nHeadersStored > kHeaderCapacity)
            return nLength;
        SStoredHeader& last = self->m_pHeaders[self->m_nHeadersStored - 1];
        const char* p = pBuffer;
        const char* pEnd = pBuffer + nLength;
        while (p < pEnd && (*p == ' ' || *p == '\t'))
            ++p;
        // Finds the end of the text before the line end, so a continuation with no text adds no
        // separating space.
        const char* pText = pEnd;
        while (pText > p && (pText[-1] == '\r' || pText[-1] == '\n'))
            --pText;
        // The joined value keeps the line end of its last line, as every stored value does.
        size_t nValue = last.nValueLength;
        while (nValue > 0 && (last.sValue[nValue - 1] == '\r' || last.sValue[nValue - 1] == '\n'))
            --nValue;
        // A stored "a\r\n" followed by "\tb\r\n" becomes "a b\r\n": the old line end is dropped
        // and one space joins the parts.
        if (p < pText && nValue + 1 < kHeaderValueCapacity)
            last.sValue[nValue++] = ' ';
        // One byte is held back for the terminator, and text beyond the capacity is cut.
        const size_t nCopy = std::min<size_t>(static_cast<size_t>(pEnd - p), kHeaderValueCapacity - 1 - nValue);
        std::memcpy(last.sValue + nValue, p, nCopy);
        nValue += nCopy;
        last.sValue[nValue] = '\0';
        last.nValueLength = nValue;
        return nLength;
    }
    if (self->m_nHeadersStored >= kHeaderCapacity)
    {
        DebugPrintf("Cannot retrieve more headers from Server response (nb: %d, max: %d)\n",
                    static_cast<int>(self->m_nHeaderLines), static_cast<int>(kHeaderCapacity));
        return nLength;
    }
    SStoredHeader& header = self->m_pHeaders[self->m_nHeadersStored++];
    // memchr with the length, because libcurl does not terminate the line.
    const char* pColon = static_cast<const char*>(std::memchr(pBuffer, ':', nLength));
    // Splits at the first colon, so a value may contain more of them. "Content-Length: 42\r\n"
    // gives a 14-character name and the value "42\r\n" of length 4. A line without a colon becomes
    // a name with an empty value.
    const size_t nName = std::min<size_t>(pColon ? static_cast<size_t>(pColon - pBuffer) : nLength,
                                          kHeaderNameCapacity - 1);
    std::memcpy(header.sName, pBuffer, nName);
    header.sName[nName] = '\0';
    header.nNameLength = nName;
    size_t nValue = 0;
    if (pColon)
    {
        const char* p = pColon + 1;
        const char* pEnd = pBuffer + nLength;
        while (p < pEnd && *p == ' ')
            ++p;
        nValue = std::min<size_t>(static_cast<size_t>(pEnd - p), kHeaderValueCapacity - 1);
        std::memcpy(header.sValue, p, nValue);
    }
    header.sValue[nValue] = '\0';
    header.nValueLength = nValue;
    return nLength;
}

int CHttpClient::CHandle::OnProgress(void* pUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero result makes libcurl abort, even while no data is moving.
    return static_cast<CHandle*>(pUser)->m_bCancel ? 1 : 0;
}

// [SECTION] client

IHttpClient* CreateHttpClient(uint32_t nHandles)
{
    return new CHttpClient(nHandles);
}

// The number of slots is fixed here and limits how many transfers can run at once.
CHttpClient::CHttpClient(uint32_t nHandles) : m_nHandles(nHandles)
{
    m_ppHandles = new CHandle*[nHandles];
    for (uint32_t i = 0; i < nHandles; ++i)
        m_ppHandles[i] = new CHandle();
}

CHttpClient::~CHttpClient()
{
    if (m_bInitialised)
        Shutdown();
    for (uint32_t i = 0; i < m_nHandles; ++i)
        delete m_ppHandles[i];
    delete[] m_ppHandles;
}

bool CHttpClient::Init()
{
    {
        std::lock_guard<std::mutex> lock(s_GlobalLock);
        // Only the first client initialises libcurl, and a failure takes the count back. Each
        // successful Init must be matched by one Shutdown, or the count never returns to 0.
        if (++s_nInitialisedClients == 1 && curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        {
            --s_nInitialisedClients;
            LogPrintf("CHttpClient::Init -- the HTTP library could not be initialised\n");
            return false;
        }
    }
    m_bInitialised = true;
    ResetHandles();
    return true;
}

void CHttpClient::ResetHandles()
{
    for (uint32_t i = 0; i < m_nHandles; ++i)
        m_ppHandles[i]->Reset();
}

void CHttpClient::Shutdown()
{
    // The slots' curl handles have to be freed before the global cleanup. This cancels running
    // transfers and waits for them; callbacks not yet made are dropped.
    ResetHandles();
    // A repeated call stops here, so the shared count is lowered once per Init.
    if (!m_bInitialised)
        return;
    m_bInitialised = false;
    std::lock_guard<std::mutex> lock(s_GlobalLock);
    if (--s_nInitialisedClients == 0)
        curl_global_cleanup();
}

// Applies to requests sent afterwards. Null or an empty path selects the system's certificate
// store.
void CHttpClient::SetCertificateFile(const char* pPath)
{
    CopyBounded(m_sCertificateFile, sizeof(m_sCertificateFile), pPath);
}

// Uses the first free slot and does not queue: null when the client is not initialised, all slots
// are taken or the setup fails. The slots' in-use flags have no lock, so Send and Update belong on
// the same thread.
IHttpClient::IHandle* CHttpClient::Send(const IRequest& request)
{
    if (!m_bInitialised)
        return nullptr;
    for (uint32_t i = 0; i < m_nHandles; ++i)
    {
        CHandle* pHandle = m_ppHandles[i];
        if (!pHandle->IsFree())
            continue;
        if (!pHandle->Setup(request, m_sCertificateFile))
            return nullptr;
        pHandle->Start();
        return pHandle;
    }
    return nullptr;
}

// Callbacks run inside this call, and the counters are rebuilt from zero each time.
void CHttpClient::Update(float fSeconds)
{
    m_anCounters[0] = 0;
    m_anCounters[1] = 0;
    for (uint32_t i = 0; i < m_nHandles; ++i)
        m_ppHandles[i]->Tick(fSeconds, m_anCounters);
}

// Stops the transfers but delivers nothing; the handles complete at the next Update.
void CHttpClient::CancelAll()
{
    for (uint32_t i = 0; i < m_nHandles; ++i)
    {
        m_ppHandles[i]->Cancel();
        m_ppHandles[i]->Wait();
    }
}

// An existing client is returned as it is, whatever count or role is passed. A client whose Init
// failed is stored too, and its Send returns null.
CHttpClient* CHttpClient::CreateOnce(CHttpClient** ppClient, int32_t nConnections, const char* pRole)
{
    if (!ppClient)
        return nullptr;
    if (!*ppClient)
    {
        TraceCall("CHttpClient::Create");
        CHttpClient* pClient = new CHttpClient(static_cast<uint32_t>(std::max(nConnections, 0)));
        pClient->m_sRole = pRole ? pRole : "";
        if (!pClient->Init())
            LogPrintf("CHttpClient::Create -- the %s client cannot send requests\n", pClient->m_sRole.c_str());
        *ppClient = pClient;
    }
    return *ppClient;
}

// Blocks until running transfers have ended. Handles obtained from the client are deleted with it
// and must not be used afterwards.
void CHttpClient::Free(CHttpClient** ppClient)
{
    if (!ppClient || !*ppClient)
        return;
    TraceCall("CHttpClient::Free");
    (*ppClient)->CancelAll();
    (*ppClient)->Shutdown();
    delete *ppClient;
    *ppClient = nullptr;
}
