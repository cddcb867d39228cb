#pragma once
// The program's asynchronous HTTP client over libcurl (TLS through OpenSSL). A caller fills a request on
// its own stack, hands it to IHttpClient::Send and gets a handle (or none). Each transfer runs on a worker
// thread ("HttpTransfer"); its completion callback runs later, inside IHttpClient::Update, on the thread
// that calls it. A delivered handle stays reserved for its caller, who reads the status, body and headers
// and releases it; the client releases it by itself 10 seconds after delivery.
//
// Three clients of ten handles exist for the process: statistics and news, cloud save, Twitch API.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class IHttpClient
{
public:
    enum EMethod : int32_t
    {
        e_Get = 0,
        e_Post = 1,
        e_Put = 2,
        e_Patch = 3,
        e_Delete = 4,
    };
    static constexpr int32_t kMaxMethod = e_Delete;
    static constexpr size_t kDataCapacity = 204800;     // bytes of a request or response body
    static constexpr uint32_t kHeaderCapacity = 40;     // response headers kept per transfer
    static constexpr size_t kHeaderNameCapacity = 2048; // with the terminator
    static constexpr size_t kHeaderValueCapacity = 3072;
    static constexpr float kReleaseAfterDelivery = 10.0f; // seconds
    static constexpr size_t kNameCapacity = 512;

    struct SHeader
    {
        const char* pName;
        const char* pValue;
    };

    class IHandle;
    using Callback = std::function<void(IHandle*)>;

    // A request, filled on the caller's stack; nothing it points to is copied before Send.
    class IRequest
    {
    public:
        virtual ~IRequest() = default;
        virtual void SetMethod(int32_t nMethod) = 0;
        virtual void SetUrl(const char* pUrl) = 0;
        virtual void AddHeaders(const SHeader* pHeaders, uint32_t nCount) = 0;
        // Replaces the value of a header of the same name (case-sensitive); appends when there is room.
        virtual void AddHeader(const SHeader& header) = 0;
        virtual void SetBody(const void* pBody, uint64_t nLength) = 0;
        virtual void SetCallback(const Callback& callback) = 0;
        virtual void SetName(const char* pName) = 0; // cut to 511 characters
        virtual int32_t GetMethod() const = 0;
        virtual const char* GetUrl() const = 0;
        virtual const SHeader* GetHeaders() const = 0;
        virtual uint32_t GetHeaderCount() const = 0;
        virtual const void* GetBody() const = 0;
        virtual uint64_t GetBodySize() const = 0;
        virtual const char* GetNameAndCallback(const Callback** ppCallback) const = 0;
    };

    // A request with room for N headers.
    template <uint32_t N>
    class Request final : public IRequest
    {
    public:
        void SetMethod(int32_t nMethod) override { m_nMethod = nMethod; }
        void SetUrl(const char* pUrl) override { m_pUrl = pUrl; }
        void AddHeaders(const SHeader* pHeaders, uint32_t nCount) override
        {
            for (uint32_t i = 0; pHeaders && i < nCount; ++i)
                AddHeader(pHeaders[i]);
        }
        void AddHeader(const SHeader& header) override
        {
            if (!header.pName)
                return;
            for (uint32_t i = 0; i < m_nHeaderCount; ++i)
                if (std::string_view(m_aHeaders[i].pName) == header.pName)
                {
                    m_aHeaders[i].pValue = header.pValue;
                    return;
                }
            if (m_nHeaderCount < N)
                m_aHeaders[m_nHeaderCount++] = header;
        }
        void SetBody(const void* pBody, uint64_t nLength) override
        {
            m_pBody = pBody;
            m_nBodyLength = nLength;
        }
        void SetCallback(const Callback& callback) override { m_Callback = callback; }
        void SetName(const char* pName) override
        {
            size_t n = 0;
            while (pName && n + 1 < kNameCapacity && pName[n])
            {
                m_sName[n] = pName[n];
                ++n;
            }
            m_sName[n] = '\0';
        }
        int32_t GetMethod() const override { return m_nMethod; }
        const char* GetUrl() const override { return m_pUrl; }
        const SHeader* GetHeaders() const override { return m_aHeaders; }
        uint32_t GetHeaderCount() const override { return m_nHeaderCount; }
        const void* GetBody() const override { return m_pBody; }
        uint64_t GetBodySize() const override { return m_nBodyLength; }
        const char* GetNameAndCallback(const Callback** ppCallback) const override
        {
            if (ppCallback)
                *ppCallback = &m_Callback;
            return m_sName;
        }

    private:
        int32_t m_nMethod = e_Get;
        const char* m_pUrl = nullptr;
        SHeader m_aHeaders[N] = {};
        uint32_t m_nHeaderCount = 0;
        const void* m_pBody = nullptr;
        uint64_t m_nBodyLength = 0;
        char m_sName[kNameCapacity] = {};
        Callback m_Callback;
    };

    // One transfer slot.
    class IHandle
    {
    public:
        virtual ~IHandle() = default;
        virtual void Cancel() = 0;
        // Blocks until the transfer task has finished; returns at once without one.
        virtual void Wait() = 0;
        // The completion has been delivered by IHttpClient::Update.
        virtual bool IsCompleted() const = 0;
        virtual void Release() = 0;
        virtual int32_t GetResponseCode() const = 0; // 0 after a failed transfer
        virtual const char* GetResponseData() const = 0; // the received bytes, no terminator
        virtual uint64_t GetResponseSize() const = 0;
        // The first header whose name equals pName ignoring case; its value keeps the server's line end.
        virtual const char* GetHeader(const char* pName) const = 0;
        virtual const char* GetName() const = 0;
        virtual float GetElapsed() const = 0;
    };

    virtual ~IHttpClient() = default;
    virtual bool Init() = 0;
    virtual const uint32_t* GetCounters() const = 0; // busy handles, delivered busy handles
    virtual void Shutdown() = 0;
    // The CA bundle that verifies HTTPS servers; empty: the system's CA store. Verification stays on.
    virtual void SetCertificateFile(const char* pPath) = 0;
    virtual IHandle* Send(const IRequest& request) = 0;
    virtual void Update(float fSeconds) = 0;
};

// A client with nHandles transfer slots, or null; the caller then calls Init.
IHttpClient* CreateHttpClient(uint32_t nHandles);

class CHttpClient final : public IHttpClient
{
public:
    class CHandle;

    explicit CHttpClient(uint32_t nHandles);
    ~CHttpClient() override;

    // Makes and initialises *ppClient when it is null (nothing when it exists). Returns the client.
    static CHttpClient* CreateOnce(CHttpClient** ppClient, int32_t nConnections, const char* pRole);
    // Shuts the client down (cancelling its transfers) and deletes it; *ppClient becomes null.
    static void Free(CHttpClient** ppClient);

    bool Init() override;
    const uint32_t* GetCounters() const override { return m_anCounters; }
    void Shutdown() override;
    void SetCertificateFile(const char* pPath) override;
    IHandle* Send(const IRequest& request) override;
    void Update(float fSeconds) override;
    // Cancels every running transfer and waits for it.
    void CancelAll();

    const char* GetCertificateFile() const { return m_sCertificateFile; }
    uint32_t GetHandleCount() const { return m_nHandles; }
    const std::string& GetRole() const { return m_sRole; }

private:
    void ResetHandles();

    CHandle** m_ppHandles = nullptr;
    uint32_t m_nHandles = 0;
    char m_sCertificateFile[1024] = {};
    uint32_t m_anCounters[2] = {}; // busy, delivered busy: recounted by every Update
    bool m_bInitialised = false;
    std::string m_sRole; // "stats", "save", "twitch"
};

// The three clients of the process (main thread; the loading thread polls them during a level load).
extern CHttpClient* g_pStatsHttpClient;
extern CHttpClient* g_pSaveHttpClient;
extern CHttpClient* g_pTwitchHttpClient;

// The cloud-save hosts that select the statistics service's news path.
constexpr const char* kProductionSaveHost = "saves.rookfield.net";
constexpr const char* kDevelopmentSaveHost = "saves-dev.rookfield.net";
