/*
 * Keeps the hosted camp in step with its copy on the cloud server, through a state machine that
 * Step moves on. Callers leave a job (Download, Upload) or a wish to end (Stop) in one shared
 * state object; StepIdle picks the next work and starts at most one request, and a later Step
 * reads the answer and returns to an idle state. Begin comes first, StartHosting opens the save
 * traffic, and after Stop the lock is offered to the new host. Camp text travels as a VCDIFF delta
 * against a reference save.
 */
#include "online/http/SaveHttp.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/File.h"
#include "net/session/NetworkCampParams.h"
#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"
#include "net/session/NetworkSessions.h"
#include "net/connection/WDM2Connection.h"
#include "engine/foundation/core/FrameClock.h"
#include "net/lobby/SteamAuthenticate.h"
#include "online/account/SaveGameContent.h"
#include "online/account/SaveXMLManager.h"
#include "online/http/Vcdiff.h"
#include "platform/process/CallTrace.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

int SaveHTTP::s_nUpdateCalls = 0;
int SaveHTTP::s_nResetCalls = 0;
int SaveHTTP::s_nStopCalls = 0;
std::string SaveHTTP::s_sLastUpload;
uint32_t SaveHTTP::s_nLastUploadId = 0;

namespace
{
enum ETicketStatus
{
    e_TicketWaiting,
    e_TicketReady,
    e_TicketFailed,
};

// The process's one object (see the header for its threads).
struct SSaveHttpState
{
    int32_t state = SaveHTTP::e_State_None;
    // One slot: a Download or Upload replaces a job that has not been started yet.
    int32_t pendingJob = SaveHTTP::e_JobNone;
    const uint8_t* pUploadSource = nullptr;
    uint64_t uploadLength = 0;
    uint32_t uploadIncrement = 0;
    SaveHTTP::SRetry retry;
    double timeWithoutLock = 0.0;
    // Set by Begin and Stop; it refuses new jobs and makes the idle step give up the lock.
    bool stopped = false;
    uint64_t ownPlatformId = 0;
    SCloudToken token;
    SCloudLock lock;
    SCloudSaveMeta meta;
    SCloudSaveData saveData;
    IHttpClient::IHandle* pHandle = nullptr;
    // The index is the version carried by the save data; Uncompress picks its reference by it.
    SCloudSaveInfo reference[2];
    SCloudSaveInfo delta;
    // The camp text last downloaded or handed to the encoder; an equal upload is skipped.
    SCloudSaveInfo campText;
    double requestPause = 0.0;
    double lockRefreshPoint = 0.0;
    double tokenRefreshPoint = 0.0;
    double metaTimer = 0.0;
    double infoTimer = 0.0;
    std::string uploadCopy; // the text handed over by Upload, kept until it is compressed
    bool emptyDownload = false; // the last download held no camp
};

SSaveHttpState& S()
{
    static SSaveHttpState* s_pState = new SSaveHttpState(); // lives for the process (large buffers)
    return *s_pState;
}

SaveHTTP::SHooks s_Hooks;
std::string s_sReferenceFolder; // main thread

void LogThreeWays(const char* pFormat, ...) KELVAR_PRINTF(1, 2);
void LogThreeWays(const char* pFormat, ...)
{
    char line[512];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(line, sizeof(line), pFormat, args);
    va_end(args);
    DebugPrintf("%s\n", line);
    GetDebugMenu().ConsolePrint(line);
    LogPrintf("%s\n", line);
}

double NetTime()
{
    return static_cast<double>(GetNetworkTime());
}

bool IsCampLevel();

// The game's side of the save manager answers what the shell did not install.
ISaveGameContent* Content()
{
    return CSaveXMLManagerPC::Get().GetContent();
}

void ShowError(int32_t nTextId)
{
    LogThreeWays("%.3f - SaveHTTP: start-menu error 0x%X", NetTime(), static_cast<unsigned>(nTextId));
    if (s_Hooks.showStartMenuError)
        s_Hooks.showStartMenuError(nTextId);
    else if (ISaveGameContent* pContent = Content())
        pContent->ShowStartMenuError(static_cast<uint32_t>(nTextId));
}

bool IsLevelChanging()
{
    if (s_Hooks.isLevelChanging)
        return s_Hooks.isLevelChanging();
    ISaveGameContent* pContent = Content();
    return pContent && pContent->IsLevelClosing();
}

bool HasLevel()
{
    if (s_Hooks.hasEntityManager)
        return s_Hooks.hasEntityManager();
    return Content() && IsCampLevel() && !IsLevelChanging();
}

uint32_t OwnerCount()
{
    if (s_Hooks.getOwnerCount)
        return s_Hooks.getOwnerCount();
    const Network::CWDM2Connection* pLive = Network::CWDM2Connection::GetLive();
    return pLive && pLive->GetOwnerCount() > 0 ? pLive->GetOwnerCount() : 1;
}

void SetMaxPlayers(uint32_t nPlayers)
{
    if (s_Hooks.setMaxPlayers)
        s_Hooks.setMaxPlayers(nPlayers);
    else if (Network::CWDM2Connection* pLive = Network::CWDM2Connection::GetLive())
        pLive->SetMaxPlayers(nPlayers);
}

int32_t WebIdOf(uint8_t nOwner)
{
    if (s_Hooks.getWebId)
        return s_Hooks.getWebId(nOwner);
    const Network::CWDM2Connection::SPlayerInfo* pInfo = Network::CWDM2Connection::GetPlayerInfo(nOwner);
    return pInfo ? pInfo->nWebId : -1;
}

bool IsCampLevel()
{
    if (s_Hooks.isCampLevel)
        return s_Hooks.isCampLevel();
    ISaveGameContent* pContent = Content();
    return pContent && pContent->IsCampLevel();
}

// Making count equal to handled is what tells Step that no retry is waiting.
void ResetRetry()
{
    SaveHTTP::SRetry& r = S().retry;
    r.count = 0;
    r.handled = 0;
    r.timer = 0.0;
    r.textId = SaveHTTP::kTextRetryReset;
}

// Raising count above handled arms the retry: Step then waits out the pause and enters nState. The
// count keeps growing over repeated failures until ResetRetry, and at kMaxRetries Step shows
// nTextId instead.
void ScheduleRetry(int32_t nState, int32_t nTextId)
{
    SaveHTTP::SRetry& r = S().retry;
    ++r.count;
    r.timer = SaveHTTP::kRetryPause;
    r.target = nState;
    r.textId = nTextId;
    DebugPrintf("CSaveHTTP :: SRetry %d %f %s\n", r.count, SaveHTTP::kRetryPause, SaveHTTP::GetStateName(nState));
}

void CountDown(double& value, double dt)
{
    if (value > 0.0)
        value -= dt;
}

void CountDown(float& value, double dt)
{
    if (value > 0.0f)
        value = static_cast<float>(value - dt);
}

// A request that could not be started has no handle and reads as status 0, so it takes the same
// failure path as a refused one.
int32_t HandleStatus()
{
    return S().pHandle ? S().pHandle->GetResponseCode() : 0;
}

bool IsLocalHost()
{
    return s_Hooks.isLocalHost ? s_Hooks.isLocalHost()
                               : Network::CNetworkSessions::Get().LocalPlayerHasRole(Network::CNetworkSessions::e_RoleHost);
}

void StartAuthentication()
{
    if (Network::INetworkAuthentication* pAuth = HTTPHelper::GetTicketProvider())
    {
        pAuth->Clear();
        if (!pAuth->RequestTicket())
            LogThreeWays("%.3f - SaveHTTP: no session ticket can be asked for", NetTime());
    }
}

ETicketStatus TicketStatus()
{
    const Network::INetworkAuthentication* pAuth = HTTPHelper::GetTicketProvider();
    if (!pAuth)
        return e_TicketFailed;
    if (!pAuth->IsReceived())
        return e_TicketWaiting;
    return pAuth->GetTicketTextLength() > 0 ? e_TicketReady : e_TicketFailed;
}

bool RequestToken()
{
    const Network::INetworkAuthentication* pAuth = HTTPHelper::GetTicketProvider();
    if (!pAuth)
        return false;
    S().pHandle = HTTPHelper::GetToken(pAuth->GetTicketText(), pAuth->GetTicketTextLength(), S().ownPlatformId);
    return S().pHandle != nullptr;
}

bool SameAsCampText(const uint8_t* p, uint64_t n)
{
    const SCloudSaveInfo& text = S().campText;
    return n == text.length && (n == 0 || std::memcmp(p, text.data, n) == 0);
}

// Turns the pending upload text into the delta that e_State_Compressing sends. The encoding is
// finished within this call; false means that there was no upload job or that it was dropped, and
// StepIdle goes on to its next choice.
bool Compress()
{
    SSaveHttpState& s = S();
    if (s.pendingJob != SaveHTTP::e_JobUpload)
        return false;
    LogThreeWays("%.3f - SaveHTTP::Compress (request back to none).", NetTime());
    s.pendingJob = SaveHTTP::e_JobNone;
    // The size test protects the copy below. The comparison repeats the one in Upload, because a
    // download finished in between may have replaced campText.
    if (s.uploadLength > kCloudSaveBytes || SameAsCampText(s.pUploadSource, s.uploadLength))
        return false;
    std::memcpy(s.campText.data, s.pUploadSource, s.uploadLength);
    s.campText.length = s.uploadLength;
    SVcdiffOutput out{s.delta.data, kCloudSaveBytes, 0};
    const SCloudSaveInfo& ref = s.reference[SaveHTTP::kReferenceVersion];
    if (!VcdiffEncode({ref.data, ref.length}, {s.campText.data, s.campText.length}, out) || out.nLength == 0)
        return false;
    s.delta.length = out.nLength;
    std::memcpy(s.saveData.data, s.delta.data, out.nLength);
    s.saveData.length = out.nLength;
    s.saveData.increment = s.uploadIncrement;
    // Names the reference the delta was made against; it must agree with the one passed to the
    // encoder above, or decoding would start from the wrong text.
    s.saveData.version = SaveHTTP::kReferenceVersion;
    return true;
}

// Reverse of Compress: decodes saveData against the reference it names. The version is checked
// first because it indexes a table of two. The length of campText stays 0 until the decode
// succeeds, so a half-written text is not taken for a camp.
bool Uncompress()
{
    SSaveHttpState& s = S();
    if (s.saveData.version >= 2 || s.saveData.length > kCloudSaveBytes)
        return false;
    std::memcpy(s.delta.data, s.saveData.data, s.saveData.length);
    s.delta.length = s.saveData.length;
    s.campText.length = 0;
    if (s.saveData.length == 0)
        return true; // an empty camp
    const SCloudSaveInfo& ref = s.reference[s.saveData.version];
    SVcdiffOutput out{s.campText.data, kCloudSaveBytes, 0};
    if (!VcdiffDecode({ref.data, ref.length}, {s.saveData.data, s.saveData.length}, out))
        return false;
    s.campText.length = out.nLength;
    return true;
}

bool UploadMetaData()
{
    SSaveHttpState& s = S();
    const Network::SCampParams& params = Network::CNetworkCampParams::GetParams();
    const uint32_t nOwners = OwnerCount();
    // Sent when the period has run out or a compared setting differs. The camp level and client
    // version are not compared, so a change in them goes out with the next sending.
    const bool bChanged = s.metaTimer <= 0.0 || s.meta.NbPlayers != nOwners ||
                          s.meta.NbMaxPlayers != static_cast<uint32_t>(params.nMaxPlayers) ||
                          s.meta.FriendlyFire != static_cast<uint32_t>(params.nFriendlyFirePercent) ||
                          s.meta.Public != ((params.nPublic & 0xFF) != 0);
    if (!bChanged)
        return false;
    s.metaTimer = SaveHTTP::kMetaDataPeriod;
    s.meta.NbPlayers = nOwners;
    s.meta.ClientVersion = kCloudClientVersion;
    s.meta.CampLVL = s_Hooks.getCampLevel ? s_Hooks.getCampLevel() : 0;
    s.meta.NbMaxPlayers = static_cast<uint32_t>(params.nMaxPlayers);
    s.meta.FriendlyFire = static_cast<uint32_t>(params.nFriendlyFirePercent);
    s.meta.Public = (params.nPublic & 0xFF) != 0;
    s.pHandle = HTTPHelper::PutMetaData(s.token, s.meta);
    return s.pHandle != nullptr;
}

// Offers the lock to the peer that now hosts, by its web id. True means that a request is running
// and the caller must enter e_State_GivingUpLock; false leaves no request behind.
bool GiveLockToNewHost()
{
    SSaveHttpState& s = S();
    const int32_t nHost = s_Hooks.getHostOwner
                              ? s_Hooks.getHostOwner()
                              : Network::CNetworkSessions::Get().GetRoleOwner(Network::CNetworkSessions::e_RoleHost);
    // The id is taken as a signed byte, so 255 reads as -1, no host.
    if (static_cast<int8_t>(nHost) < 0)
    {
        LogThreeWays("%.3f - SaveHTTP: GiveUpLock test failed newHostOwnerId < 0", NetTime());
        return false;
    }
    const int32_t nLocal = s_Hooks.getLocalOwner ? s_Hooks.getLocalOwner() : GetLocalPeerId();
    if (nHost == nLocal)
    {
        LogThreeWays("%.3f - SaveHTTP: GiveUpLock test failed newHostOwnerId == currentOwner", NetTime());
        return false;
    }
    const int32_t nWebId = WebIdOf(static_cast<uint8_t>(nHost));
    if (nWebId < 0)
    {
        LogThreeWays("%.3f - SaveHTTP: GiveUpLock test failed newHostInfo.m_WebId < 0", NetTime());
        return false;
    }
    s.pHandle = HTTPHelper::PutLock(s.token, s.saveData.saveId, static_cast<uint32_t>(nWebId));
    if (!s.pHandle)
    {
        LogThreeWays("%.3f - SaveHTTP: GiveUpLock test failed m_pHandle == nullptr", NetTime());
        return false;
    }
    return true;
}

// Allows up to kNoLockLimit seconds in which this peer is not both host and holder of the lock.
// Time counts when the idle step runs, and a good check sets it back to zero. True means that
// hosting was stopped and StepIdle must do nothing more in this step.
bool CheckCanHost(double dt)
{
    SSaveHttpState& s = S();
    const bool bHost = IsLocalHost();
    if (bHost && s.lock.PlatformId == s.ownPlatformId)
    {
        s.timeWithoutLock = 0.0;
        return false;
    }
    s.timeWithoutLock += dt;
    if (s.timeWithoutLock <= SaveHTTP::kNoLockLimit)
        return false;
    LogThreeWays("[SaveHTTP] Cannot host noLockTime(%f) isHost(%d)", s.timeWithoutLock, bHost ? 1 : 0);
    // Stop also clears the time, so the error is not repeated at the next step, which gives up the
    // lock.
    SaveHTTP::Stop();
    ShowError(SaveHTTP::kTextLockLost);
    return true;
}

void SetState(int32_t nState)
{
    SSaveHttpState& s = S();
    if (s.state != nState)
        LogThreeWays("%.3f - SaveHTTP: %s -> %s", NetTime(), SaveHTTP::GetStateName(s.state),
                     SaveHTTP::GetStateName(nState));
    s.state = nState;
}

// Chooses work in a fixed order: ending, the host check, lock renewal, token renewal, download,
// upload, camp info. Jobs wait while the lock belongs to someone else. When GetLock or GetSave
// answers null the state stays idle and the same choice is met again at the next step.
void StepIdle(double dt)
{
    SSaveHttpState& s = S();
    SaveHTTP::ReleaseRequest();
    if (s.stopped && s.pendingJob == SaveHTTP::e_JobNone)
    {
        // Cleared so that the lock is offered once; the short state entered below then keeps
        // refusing jobs.
        s.stopped = false;
        LogThreeWays("%.3f - SaveHTTP: GiveUpLock test", NetTime());
        if (GiveLockToNewHost())
        {
            SetState(SaveHTTP::e_State_GivingUpLock);
            LogThreeWays("%.3f - SaveHTTP: state = e_State_GivingUpLock done", NetTime());
        }
        else
        {
            SetState(SaveHTTP::e_State_IdleShort);
            LogThreeWays("%.3f - SaveHTTP: GiveLockToNewHost failed", NetTime());
        }
        return;
    }
    if (CheckCanHost(dt))
        return;
    if (s.requestPause > 0.0)
        return;
    const int32_t nBefore = s.state;
    const bool bLevel = HasLevel();
    // LockExpiration is the remaining time, counted down by Step. A lock held by another peer runs
    // down as well, so this also asks again later for a lock that was not granted.
    if (s.lock.LockExpiration <= s.lockRefreshPoint)
    {
        s.pHandle = HTTPHelper::GetLock(s.token, s.saveData.saveId);
        if (s.pHandle)
            SetState(SaveHTTP::e_State_WaitingLock);
    }
    else if (s.token.Expires <= s.tokenRefreshPoint)
    {
        StartAuthentication();
        SetState(SaveHTTP::e_State_WaitingAuthenticate);
    }
    else if (s.lock.PlatformId != s.ownPlatformId)
        return; // waits for the lock
    else if (s.pendingJob == SaveHTTP::e_JobDownload)
    {
        s.pHandle = HTTPHelper::GetSave(s.token, s.saveData.saveId);
        if (s.pHandle)
        {
            SetState(SaveHTTP::e_State_Downloading);
            // Taken off after the request has started; a null handle leaves the job for the next
            // step.
            s.pendingJob = SaveHTTP::e_JobNone;
        }
    }
    else if (Compress())
        SetState(SaveHTTP::e_State_Compressing);
    else if (s.infoTimer <= 0.0 && bLevel)
    {
        s.infoTimer = SaveHTTP::kInfoPeriod;
        s.pHandle = HTTPHelper::GetMetaData(s.token, s.meta.Id);
        if (s.pHandle)
            SetState(SaveHTTP::e_State_DownloadingInfo);
    }
    else if (bLevel && UploadMetaData())
        SetState(SaveHTTP::e_State_UploadingInfo);
    if (s.state != nBefore)
        s.requestPause = SaveHTTP::kRequestPause;
}

// Polls the ticket once per step and sends it for a token when it is there. The three state
// arguments let the hosting and the short loop share this code. A token request that cannot start
// is retried with the same ticket; a failed ticket goes back to the idle state, whose token check
// asks for a new one.
void StepAuthenticate(int32_t nSent, int32_t nRetryState, int32_t nOnFailure)
{
    switch (TicketStatus())
    {
    case e_TicketWaiting: return;
    case e_TicketFailed:
        LogThreeWays("%.3f - SaveHTTP: no session ticket", NetTime());
        SetState(nOnFailure);
        return;
    case e_TicketReady:
        if (RequestToken())
            SetState(nSent);
        else
            ScheduleRetry(nRetryState, SaveHTTP::kTextTokenFailed);
        return;
    }
}

// After an answer other than 200 the token and its refresh point stand, so the idle state that
// follows still finds the renewal due and begins again with a new ticket.
void ReadTokenAnswer(int32_t nNext)
{
    SSaveHttpState& s = S();
    if (HandleStatus() == 200 && HTTPHelper::ReadToken(s.pHandle, s.token))
        s.tokenRefreshPoint = SaveHTTP::kRefreshShare * s.token.Expires;
    else
        LogThreeWays("%.3f - SaveHTTP: the token request failed (status %d)", NetTime(), HandleStatus());
    SaveHTTP::ReleaseRequest();
    SetState(nNext);
}
} // namespace

// [SECTION] interface

void SaveHTTP::SetHooks(const SHooks& hooks)
{
    s_Hooks = hooks;
}

// The table must follow the order of the state enum, including the two markers at its end, because
// the state is the index. Outside the range the answer is null.
const char* SaveHTTP::GetStateName(int32_t nState)
{
    static const char* const kNames[] = {
        "e_State_None",         "e_State_IdleShort",       "e_State_WaitingTokenShort",
        "e_State_Idle",         "e_State_WaitingToken",    "e_State_WaitingLock",
        "e_State_WaitingAuthenticate", "e_State_WaitingAuthenticateShort", "e_State_Downloading",
        "e_State_Uncompressing", "e_State_Compressing",    "e_State_Uploading",
        "e_State_DownloadingInfo", "e_State_UploadingInfo", "e_State_GivingUpLock",
        "e_State_Nb",           "e_Invalid",
    };
    return nState >= 0 && nState <= e_Invalid ? kNames[nState] : nullptr;
}

// The states in which no save may move: the token can still be renewed, while Download and Upload
// are refused.
bool SaveHTTP::IsShortState(int32_t nState)
{
    return nState == e_State_IdleShort || nState == e_State_WaitingTokenShort ||
           nState == e_State_WaitingAuthenticateShort || nState == e_State_GivingUpLock;
}

int32_t SaveHTTP::GetState() { return S().state; }
bool SaveHTTP::IsRequestPending() { return S().pHandle && !S().pHandle->IsCompleted(); }
void SaveHTTP::SetReferenceFolder(const char* pFolder) { s_sReferenceFolder = pFolder ? pFolder : ""; }
const SaveHTTP::SRetry& SaveHTTP::GetRetry() { return S().retry; }
const SCloudToken& SaveHTTP::GetToken() { return S().token; }
const SCloudLock& SaveHTTP::GetLock() { return S().lock; }
const SCloudSaveMeta& SaveHTTP::GetMeta() { return S().meta; }
const SCloudSaveData& SaveHTTP::GetSaveData() { return S().saveData; }
bool SaveHTTP::IsStopped() { return S().stopped; }

void SaveHTTP::SetReference(int nIndex, const uint8_t* pData, size_t nLength)
{
    if (nIndex < 0 || nIndex > 1)
        return;
    SCloudSaveInfo& ref = S().reference[nIndex];
    ref.length = pData && nLength <= kCloudSaveBytes ? nLength : 0;
    if (ref.length)
        std::memcpy(ref.data, pData, ref.length);
}

// Reads both files even when the first one fails; false means that at least one reference stays
// empty.
bool SaveHTTP::LoadReferences(const char* pFolder)
{
    bool ok = true;
    const char* const names[2] = {kSaveReferenceName0, kSaveReferenceName1};
    for (int i = 0; i < 2; ++i)
    {
        SCloudSaveInfo& ref = S().reference[i];
        ref.length = 0;
        char path[1024];
        const char* pBase = pFolder && *pFolder ? pFolder : ".";
        const size_t nBase = std::strlen(pBase);
        const bool bSlash = pBase[nBase - 1] == '/' || pBase[nBase - 1] == '\\';
        std::snprintf(path, sizeof(path), "%s%s%s", pBase, bSlash ? "" : "/", names[i]);
        MorvaEngine::CFile file;
        if (!file.Open(path, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        {
            LogPrintf("SaveHTTP: the reference save %s cannot be read; deltas are made against nothing\n", path);
            ok = false;
            continue;
        }
        const uint32_t n = file.Read(ref.data, static_cast<uint32_t>(kCloudSaveBytes));
        // The first read stops at the size of the buffer; one more byte is what shows that the
        // file is longer.
        uint8_t extra = 0;
        const bool bTooLong = file.Read(&extra, 1) > 0;
        file.Close();
        if (bTooLong)
        {
            LogPrintf("SaveHTTP: the reference save %s is larger than %zu bytes, not used\n", path, kCloudSaveBytes);
            ok = false;
            continue;
        }
        if (s_Hooks.decipher)
            s_Hooks.decipher(ref.data, n, path);
        else if (ISaveGameContent* pContent = Content())
            pContent->CipherBytes(ref.data, n, path);
        ref.length = n;
    }
    return ok;
}

// Prepares a session without hosting: in e_State_IdleShort the token is renewed and jobs are
// refused until StartHosting. The meta's id becomes the save id of the lock and save requests. If
// a reference folder is set, its files are read again at this point.
void SaveHTTP::Begin(uint64_t nOwnPlatformId, const SCloudToken& token, const SCloudSaveMeta& meta)
{
    SSaveHttpState& s = S();
    if (!s_sReferenceFolder.empty())
        LoadReferences(s_sReferenceFolder.c_str());
    s.ownPlatformId = nOwnPlatformId;
    s.token = token;
    s.meta = meta;
    s.saveData.saveId = meta.Id;
    s.saveData.length = 0;
    s.pendingJob = e_JobNone;
    SetState(e_State_IdleShort);
    s.timeWithoutLock = 0.0;
    s.tokenRefreshPoint = kRefreshShare * token.Expires;
    s.stopped = true;
}

// Needs Begin first, for the token and the save id. It queues nothing and clears the job slot, so
// Download has to be called after it.
void SaveHTTP::StartHosting(const SCloudLock& lock)
{
    SSaveHttpState& s = S();
    s.lock = lock;
    s.saveData.length = 0;
    s.emptyDownload = false;
    s.pendingJob = e_JobNone;
    SetState(e_State_Idle);
    s.timeWithoutLock = 0.0;
    s.stopped = false;
    s.lockRefreshPoint = kRefreshShare * lock.LockExpiration;
    // Below zero, so the camp info is due as soon as a camp level runs.
    s.infoTimer = -1.0;
}

void SaveHTTP::Download()
{
    SSaveHttpState& s = S();
    if (s.state == e_State_None)
        return;
    LogThreeWays("%.3f - SaveHTTP::Download.", NetTime());
    if (!IsShortState(s.state) && !s.stopped)
    {
        s.pendingJob = e_JobDownload;
        s.saveData.increment = 0;
    }
}

// A call made before the pending text is compressed replaces it, so the newest text wins. The text
// is copied, and the caller may free its own. A four-character text passed with length 5 and a
// closing zero is stored as 4 bytes.
void SaveHTTP::Upload(const char* pText, size_t nLength, uint32_t nIncrement)
{
    // The save manager's length counts the terminating zero, which is not part of the camp text.
    if (pText && nLength > 0 && pText[nLength - 1] == '\0')
        --nLength;
    s_sLastUpload.assign(pText ? pText : "", pText ? nLength : 0);
    s_nLastUploadId = nIncrement;
    SSaveHttpState& s = S();
    if (s.state == e_State_None || IsShortState(s.state) || s.stopped || !pText)
        return;
    if (SameAsCampText(reinterpret_cast<const uint8_t*>(pText), nLength))
        return;
    s.uploadCopy.assign(pText, nLength);
    s.pUploadSource = reinterpret_cast<const uint8_t*>(s.uploadCopy.data());
    s.uploadLength = nLength;
    s.uploadIncrement = nIncrement;
    s.pendingJob = e_JobUpload;
    LogThreeWays("%.3f - SaveHTTP::Upload.", NetTime());
}

// Does not cancel a running request: its answer is handled first, and the idle step that follows
// tries to hand over the lock.
void SaveHTTP::Stop()
{
    TraceCall("SaveHTTP::Stop");
    ++s_nStopCalls;
    SSaveHttpState& s = S();
    s.stopped = true;
    s.pendingJob = e_JobNone;
    s.timeWithoutLock = 0.0;
}

// Relies on the numeric order of the states: those up to e_State_Idle count as resting, which by
// the name table includes e_State_WaitingTokenShort.
bool SaveHTTP::IsIdle()
{
    return S().state <= e_State_Idle && S().pendingJob == e_JobNone;
}

// Blocks the caller and drives the requests itself, about ten times a second. During a level
// change it just sleeps and does not advance previous, so the first step afterwards receives that
// whole time.
void SaveHTTP::WaitIdle()
{
    using Clock = std::chrono::steady_clock;
    auto previous = Clock::now();
    while (!IsIdle())
    {
        if (!IsLevelChanging())
        {
            const auto now = Clock::now();
            const float dt =
                static_cast<float>(std::chrono::duration_cast<std::chrono::milliseconds>(now - previous).count()) /
                1000.0f;
            previous = now;
            HTTPHelper::Update(dt);
            Step(dt);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool SaveHTTP::IsHostedCampNew()
{
    const SSaveHttpState& s = S();
    // The length is tested too, because a later upload fills campText while emptyDownload stays
    // set.
    return s.emptyDownload && s.campText.length == 0 && !s.stopped && !IsShortState(s.state) &&
           s.state != e_State_None;
}

std::string SaveHTTP::GetCloudSaveData()
{
    const SCloudSaveInfo& text = S().campText;
    return std::string(reinterpret_cast<const char*>(text.data), static_cast<size_t>(text.length));
}

void SaveHTTP::ReleaseRequest()
{
    SSaveHttpState& s = S();
    if (!s.pHandle)
        return;
    // Wait blocks until the request has ended. Step gets here with completed requests, but Reset
    // may have to wait.
    s.pHandle->Wait();
    s.pHandle->Release();
    s.pHandle = nullptr;
}

// Buffers keep their bytes; a length of 0 is what marks them empty. The references go as well and
// must be loaded again, while the meta and the save data stay as they are.
void SaveHTTP::Reset()
{
    TraceCall("SaveHTTP::Reset");
    ++s_nResetCalls;
    ReleaseRequest();
    SSaveHttpState& s = S();
    s.state = e_State_None;
    s.pendingJob = e_JobNone;
    s.ownPlatformId = 0;
    s.requestPause = s.lockRefreshPoint = s.tokenRefreshPoint = s.metaTimer = s.infoTimer = 0.0;
    s.timeWithoutLock = 0.0;
    s.stopped = false;
    s.reference[0].length = s.reference[1].length = 0;
    s.delta.length = 0;
    s.campText.length = 0;
    s.emptyDownload = false;
    s.pUploadSource = nullptr;
    s.uploadLength = 0;
    s.uploadCopy.clear();
    s.token = SCloudToken();
    s.lock = SCloudLock();
    ResetRetry();
}

void SaveHTTP::Update()
{
    TraceCall("SaveHTTP::Update");
    ++s_nUpdateCalls;
    Step(s_Hooks.getFrameSeconds ? s_Hooks.getFrameSeconds() : static_cast<float>(GetFrameDeltaSeconds()));
}

// Handles the timers, then the running request, then a waiting retry, then the current state. The
// order matters: expiry times run on during a request, while the code below the completion test
// reads answers and must not be reached before they are there.
void SaveHTTP::Step(float fSeconds)
{
    SSaveHttpState& s = S();
    if (s.state == e_State_None)
        return;
    const double dt = fSeconds;
    CountDown(s.token.Expires, dt);
    CountDown(s.lock.LockExpiration, dt);
    CountDown(s.metaTimer, dt);
    CountDown(s.infoTimer, dt);
    if (s.pHandle && !s.pHandle->IsCompleted())
        return;
    // Counted after the test above, so the pause runs from the answer, not from the request.
    CountDown(s.requestPause, dt);
    SRetry& r = s.retry;
    if (r.count != r.handled)
    {
        r.timer -= dt;
        if (r.timer >= 0.0)
            return;
        // The retry is due. Below kMaxRetries the saved state is entered and handled in this same
        // step. Target 0 means giving up: the error is shown, the job is dropped and the matching
        // idle state is entered.
        r.handled = r.count;
        int32_t target = r.count < kMaxRetries ? r.target : 0;
        if (target == 0)
        {
            ShowError(r.textId);
            ResetRetry();
            s.pendingJob = e_JobNone;
            target = IsShortState(s.state) ? e_State_IdleShort : e_State_Idle;
        }
        SetState(target);
    }

    switch (s.state)
    {
    case e_State_IdleShort:
        ReleaseRequest();
        if (s.token.Expires <= s.tokenRefreshPoint)
        {
            StartAuthentication();
            SetState(e_State_WaitingAuthenticateShort);
        }
        break;
    case e_State_WaitingTokenShort: ReadTokenAnswer(e_State_IdleShort); break;
    case e_State_Idle: StepIdle(dt); break;
    case e_State_WaitingToken: ReadTokenAnswer(e_State_Idle); break;
    case e_State_WaitingLock:
        if (HandleStatus() == 200 && HTTPHelper::ReadLock(s.pHandle, s.lock))
            s.lockRefreshPoint = kRefreshShare * s.lock.LockExpiration;
        else
            LogThreeWays("%.3f - SaveHTTP: the lock request failed (status %d)", NetTime(), HandleStatus());
        ReleaseRequest();
        SetState(e_State_Idle);
        break;
    case e_State_WaitingAuthenticate:
        StepAuthenticate(e_State_WaitingToken, e_State_WaitingAuthenticate, e_State_Idle);
        break;
    case e_State_WaitingAuthenticateShort:
        StepAuthenticate(e_State_WaitingTokenShort, e_State_WaitingAuthenticateShort, e_State_IdleShort);
        break;
    case e_State_Downloading:
    {
        const bool ok = HandleStatus() == 200 && HTTPHelper::ReadSave(s.pHandle, s.saveData);
        ReleaseRequest();
        if (ok)
            SetState(e_State_Uncompressing);
        else
        {
            LogThreeWays("%.3f - SaveHTTP: the download failed", NetTime());
            SetState(e_State_Idle);
            // StepIdle took the job off when it sent the request, so it is queued again before the
            // retry returns to idle. After Stop this call does nothing.
            Download();
            ScheduleRetry(e_State_Idle, kTextDownloadFailed);
        }
        break;
    }
    case e_State_Uncompressing:
    {
        const bool ok = Uncompress();
        ResetRetry();
        SetState(e_State_Idle);
        if (!ok)
        {
            s.campText.length = 0;
            s.emptyDownload = false;
            ShowError(kTextDownloadFailed);
            break;
        }
        s.emptyDownload = s.campText.length == 0;
        LogThreeWays("%.3f - SaveHTTP: camp downloaded (%llu bytes)", NetTime(),
                     static_cast<unsigned long long>(s.campText.length));
        // In a camp level the text is loaded at once. Otherwise it stays in campText, where
        // GetCloudSaveData finds it.
        if (IsCampLevel() && !IsLevelChanging())
        {
            if (s_Hooks.loadBase)
                s_Hooks.loadBase();
            else
                CSaveXMLManagerPC::Get().LoadBase();
        }
        break;
    }
    case e_State_Compressing:
        // A null handle is not tested here: the next step finds status 0 and treats it as a failed
        // upload.
        s.pHandle = HTTPHelper::PutSave(s.token, s.saveData);
        SetState(e_State_Uploading);
        break;
    case e_State_Uploading:
    {
        const bool ok = HandleStatus() == 200;
        ReleaseRequest();
        SetState(e_State_Idle);
        if (ok)
            ResetRetry();
        else
        {
            LogThreeWays("%.3f - SaveHTTP: the upload failed", NetTime());
            // Goes back to e_State_Compressing, not to idle, because the delta is still in
            // saveData and can be sent again without encoding it anew.
            ScheduleRetry(e_State_Compressing, kTextUploadFailed);
        }
        break;
    }
    case e_State_DownloadingInfo:
        if (HandleStatus() == 200)
            HTTPHelper::ReadMetaData(s.pHandle, s.meta);
        ReleaseRequest();
        SetMaxPlayers(s.meta.NbMaxPlayers);
        {
            // Starts from a copy of the current parameters so that fields outside the meta
            // survive. UploadMetaData compares these three settings with the meta, so copying them
            // over keeps them from counting as a local change.
            Network::SCampParams params = Network::CNetworkCampParams::GetParams();
            params.nPublic = s.meta.Public ? 1 : 0;
            params.nFriendlyFirePercent = static_cast<int32_t>(s.meta.FriendlyFire);
            params.nMaxPlayers = static_cast<int32_t>(s.meta.NbMaxPlayers);
            Network::CNetworkCampParams::Get().SetParams(params);
        }
        SetState(e_State_Idle);
        break;
    case e_State_UploadingInfo:
        ReleaseRequest();
        SetState(e_State_Idle);
        break;
    // The status is not looked at: hosting ends here whether or not the new host got the lock.
    case e_State_GivingUpLock:
        ReleaseRequest();
        SetState(e_State_IdleShort);
        LogThreeWays("%.3f - SaveHTTP: Lock given up, back to IdleShort", NetTime());
        break;
    default: break;
    }
}
