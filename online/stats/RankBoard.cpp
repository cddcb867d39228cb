/*
 * Drives the Steam leaderboards through asynchronous requests. Each board stores the call number
 * of a find, upload or download; the manager's static callback hands an answer to the board owning
 * that number, and the board then moves its state on. A find has to succeed before any download or
 * upload, because those need the handle it stores. Downloaded rows wait for their user names, so
 * Poll, run on every board by Update, makes the last step to the downloaded state. The manager
 * reports the state of one current board, the last one validly selected by a request.
 */
#include "online/stats/RankBoard.h"

#include "engine/foundation/debug/Log.h"
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamUserStats.h"

#include <cstdio>

namespace
{
// Not an owner: the constructor sets it and the destructor clears it, so it is null while no
// manager exists.
CRankBoardManagerSteam* s_pManager = nullptr; // main thread

// Fills the index layout 0-9 solo challenges, 10-19 multi challenges, 20 and 21 total ranks, 22-29
// deaths per island, 30 tower defense. Find looks boards up by these texts, so spelling and zero
// padding matter: i = 0 in the last loop gives "Deaths - Island 01" at index 22.
const char* const* BuildBoardNames()
{
    static std::string s_Names[CRankBoardManagerSteam::kBoardCount];
    static const char* s_apNames[CRankBoardManagerSteam::kBoardCount];
    char aName[64];
    for (int32_t i = 0; i < 10; ++i)
    {
        std::snprintf(aName, sizeof(aName), "Solo - Challenge %d", i + 1);
        s_Names[i] = aName;
        std::snprintf(aName, sizeof(aName), "Multi - Challenge %d", i + 1);
        s_Names[10 + i] = aName;
    }
    s_Names[20] = "Solo - Total Rank";
    s_Names[21] = "Multi - Total Rank";
    for (int32_t i = 0; i < 8; ++i)
    {
        std::snprintf(aName, sizeof(aName), "Deaths - Island %02d", i + 1);
        s_Names[22 + i] = aName;
    }
    s_Names[30] = "Tower Defense";
    // The pointers are taken after the last assignment, since assigning to a string may move its
    // characters.
    for (int32_t i = 0; i < CRankBoardManagerSteam::kBoardCount; ++i)
        s_apNames[i] = s_Names[i].c_str();
    return s_apNames;
}

// The user's persona name as glyph text; false while the platform still fetches it.
bool TakeUserName(uint64_t nUser, GlyphCode* pOut)
{
    pOut[0] = kGlyphEnd;
    // True means Steam has to fetch the user first; the name stays empty and the persona change
    // callback tries again later.
    if (SteamRequestUserInformation(nUser))
        return false;
    char aName[512];
    SteamGetFriendPersonaName(nUser, aName, sizeof(aName));
    Utf8TextToGlyphs(pOut, aName, SRankRow::kNameGlyphs);
    return true;
}
} // namespace

// ---- one board ----

CRankBoardSteam::CRankBoardSteam() = default;

// Dropping the rows goes together with zeroing m_nRowsWritten: FillRows trusts that rows past that
// count are empty.
void CRankBoardSteam::Setup(const char* pName, int32_t nIndex, int32_t nCapacity)
{
    m_sName = pName ? pName : "";
    m_nCapacity = nCapacity > 0 ? nCapacity : 0;
    m_Rows.clear();
    m_Rows.shrink_to_fit();
    m_nRowsWritten = 0;
    m_nFilled = 0;
    m_nIndex = nIndex;
    m_nTotal = 0;
    m_nState = e_RankBoardIdle;
}

void CRankBoardSteam::Find(bool bPlatform)
{
    if (!bPlatform)
    {
        m_nState = e_RankBoardReady;
        return;
    }
    m_nFindCall = SteamFindLeaderboard(m_sName.c_str());
    m_nState = m_nFindCall ? e_RankBoardPending : e_RankBoardIdle;
}

// Call number 0 means no request was started, so no answer would come and the board fails at once.
// A newer number replaces the older one, whose late answer then finds no owner.
void CRankBoardSteam::StartDownload(uint32_t nCall)
{
    m_nDownloadCall = nCall;
    m_nState = nCall ? e_RankBoardPending : e_RankBoardFailed;
}

void CRankBoardSteam::DownloadUser()
{
    if (m_nHandle == 0)
    {
        m_nState = e_RankBoardFailed;
        return;
    }
    // In this mode the total becomes the number of entries received instead of the size of the
    // whole board.
    m_bUserMode = true;
    m_nFilled = 0;
    m_bRowsReady = false;
    m_nStart = 0;
    StartDownload(SteamDownloadLeaderboardEntries(m_nHandle, e_SteamBoardUser, 0, 0));
}

void CRankBoardSteam::DownloadGlobal(int32_t nStart)
{
    if (m_nHandle == 0)
    {
        m_nState = e_RankBoardFailed;
        return;
    }
    m_nFilled = 0;
    m_bRowsReady = false;
    // The request itself already begins at nStart, so FillRows must skip nothing: the first entry
    // received goes to row 0.
    m_nStart = 0;
    m_bUserMode = false;
    StartDownload(SteamDownloadLeaderboardEntries(m_nHandle, e_SteamBoardGlobal, nStart, nStart + m_nCapacity));
}

void CRankBoardSteam::DownloadFriends(int32_t nFirst)
{
    if (m_nHandle == 0)
    {
        m_nState = e_RankBoardFailed;
        return;
    }
    m_bUserMode = true;
    // nFirst counts from 1, and zero or less is taken as 1. With nFirst 21 the start is 20: of 35
    // friends' entries, FillRows keeps the last 15 in rows 0-14 and the total is 35.
    m_nStart = nFirst - 1 > 0 ? nFirst - 1 : 0;
    m_nFilled = 0;
    m_bRowsReady = false;
    StartDownload(SteamDownloadLeaderboardEntries(m_nHandle, e_SteamBoardFriends, 0, 0));
}

void CRankBoardSteam::Upload(const SRankRow& row, int32_t nMethod)
{
    if (m_nHandle == 0)
    {
        m_nState = e_RankBoardFailed;
        return;
    }
    const int32_t anDetails[2] = {row.GetFirstDetail(), row.GetSecondDetail()};
    m_nUploadCall = SteamUploadLeaderboardScore(m_nHandle, nMethod == 1, row.nScore, anDetails, 2);
    m_nState = m_nUploadCall ? e_RankBoardPending : e_RankBoardFailed;
}

int32_t CRankBoardSteam::Poll()
{
    if (!m_bRowsReady)
        return m_nState;
    // A download without entries passes this loop at once and so still completes.
    for (int32_t i = 0; i < m_nFilled; ++i)
        if (!m_Rows[size_t(i)].bNameKnown)
            return m_nState;
    m_nState = e_RankBoardDownloaded;
    // Cleared so that the downloaded state is set once per download and later polls do not
    // overwrite a newer state.
    m_bRowsReady = false;
    return m_nState;
}

void CRankBoardSteam::MakeRows() const
{
    if (m_Rows.size() != size_t(m_nCapacity))
        m_Rows.assign(size_t(m_nCapacity), SRankRow{});
}

// The pointer holds until Setup drops the rows, but the next download rewrites what it points to.
const SRankRow* CRankBoardSteam::GetRows() const
{
    MakeRows();
    return m_Rows.data();
}

void CRankBoardSteam::FillRows(const SSteamBoardResult& result)
{
    // Only the rows a download filled are ever written: emptying those empties the board.
    MakeRows();
    // m_nFilled cannot serve here: starting a download has already set it to 0, while the old rows
    // are still in place.
    for (int32_t i = 0; i < m_nRowsWritten; ++i)
        m_Rows[size_t(i)] = SRankRow{};
    m_nFilled = 0;
    int32_t nDownloaded = 0;
    SSteamBoardEntry entry;
    // Reads on to the last entry even when the rows are full, because nDownloaded may become the
    // total.
    for (int32_t k = 0; SteamGetBoardEntry(result.nCall, k, &entry); ++k)
    {
        nDownloaded = k + 1;
        if (k < m_nStart || k - m_nStart >= m_nCapacity)
            continue; // read, not kept
        SRankRow& row = m_Rows[size_t(k - m_nStart)];
        row.nBoard = m_nIndex;
        row.nGlobalRank = row.nGlobalRankCopy = entry.nRank;
        row.nScore = entry.nScore;
        row.SetDetails(entry.nDetails > 0 ? entry.anDetails[0] : 0, entry.nDetails > 1 ? entry.anDetails[1] : 0);
        row.nUserId = entry.nUser;
        // When the name is still missing, this false flag is what holds Poll back.
        row.bNameKnown = TakeUserName(entry.nUser, row.szName);
        ++m_nFilled;
    }
    m_nRowsWritten = m_nFilled;
    m_bRowsReady = true;
    m_nTotal = m_bUserMode ? nDownloaded : result.nEntryCount;
}

// Each branch matches both kind and call number, then zeroes the number so that the same answer is
// not taken twice. A failed find goes back to idle, whereas a failed download or upload goes to
// failed.
void CRankBoardSteam::OnResult(const SSteamBoardResult& result)
{
    if (result.nKind == e_SteamBoardFound && result.nCall == m_nFindCall)
    {
        m_nFindCall = 0;
        if (result.nResult != kSteamResultOK || result.nBoard == 0)
        {
            LogPrintf("Leaderboard \"%s\": not found\n", m_sName.c_str());
            m_nState = e_RankBoardIdle;
            return;
        }
        m_nHandle = result.nBoard;
        m_nTotal = result.nEntryCount;
        m_nState = e_RankBoardReady;
    }
    else if (result.nKind == e_SteamBoardDownloaded && result.nCall == m_nDownloadCall)
    {
        m_nDownloadCall = 0;
        if (result.nResult != kSteamResultOK)
        {
            m_nState = e_RankBoardFailed;
            return;
        }
        FillRows(result); // the state stays pending until every name is known (Poll)
    }
    else if (result.nKind == e_SteamBoardUploaded && result.nCall == m_nUploadCall)
    {
        m_nUploadCall = 0;
        // An upload that Steam accepted but that left the stored score unchanged, such as a lower
        // score when the best is kept, also ends as failed.
        if (result.nResult != kSteamResultOK || !result.bChanged)
        {
            m_nState = e_RankBoardFailed;
            return;
        }
        m_nTotal = result.nEntryCount;
        m_nState = e_RankBoardUploaded;
    }
}

void CRankBoardSteam::OnPersonaChange(uint64_t nUser)
{
    for (int32_t i = 0; i < m_nFilled; ++i)
        if (m_Rows[size_t(i)].nUserId == nUser)
            m_Rows[size_t(i)].bNameKnown = TakeUserName(nUser, m_Rows[size_t(i)].szName);
}

// ---- the manager ----

CRankBoardManagerSteam::CRankBoardManagerSteam(const char* const* ppNames, int32_t nCount, int32_t nCapacity)
{
    s_pManager = this;
    m_nCurrent = 0;
    for (int32_t i = 0; i < nCount; ++i)
    {
        m_Boards.push_back(std::make_unique<CRankBoardSteam>());
        m_Boards.back()->Setup(ppNames ? ppNames[i] : "", i, nCapacity);
    }
    // Registered after the boards exist, since the callbacks walk m_Boards; the destructor
    // unregisters before the boards are destroyed.
    SteamRegisterBoardResults(&OnResultThunk, this);
    SteamRegisterPersonaChange(&OnPersonaThunk, this);
}

CRankBoardManagerSteam::~CRankBoardManagerSteam()
{
    SteamRegisterBoardResults(nullptr, nullptr);
    SteamRegisterPersonaChange(nullptr, nullptr);
    if (s_pManager == this)
        s_pManager = nullptr;
}

CRankBoardManagerSteam* CRankBoardManagerSteam::Get()
{
    return s_pManager;
}

const char* const* CRankBoardManagerSteam::GetBoardNames()
{
    // Built once, on the first call; later calls return the same array, so managers may keep using
    // its pointers.
    static const char* const* s_ppNames = BuildBoardNames();
    return s_ppNames;
}

// An answer whose call number no board waits for is dropped.
void CRankBoardManagerSteam::OnResultThunk(void* pContext, const SSteamBoardResult& result)
{
    for (auto& pBoard : static_cast<CRankBoardManagerSteam*>(pContext)->m_Boards)
        if (pBoard->OwnsCall(result.nCall))
        {
            pBoard->OnResult(result);
            return;
        }
}

void CRankBoardManagerSteam::OnPersonaThunk(void* pContext, uint64_t nUser)
{
    for (auto& pBoard : static_cast<CRankBoardManagerSteam*>(pContext)->m_Boards)
        pBoard->OnPersonaChange(nUser);
}

// A refused index leaves the current board as it was, so GetState goes on reporting the earlier
// one.
bool CRankBoardManagerSteam::Select(int32_t nBoard)
{
    if (nBoard < 0 || nBoard >= int32_t(m_Boards.size()))
    {
        LogPrintf("Leaderboards: board %d out of 0-%d, request ignored\n", nBoard, int32_t(m_Boards.size()) - 1);
        return false;
    }
    m_nCurrent = nBoard;
    return true;
}

CRankBoardSteam* CRankBoardManagerSteam::GetBoard(int32_t nBoard)
{
    return nBoard >= 0 && nBoard < int32_t(m_Boards.size()) ? m_Boards[size_t(nBoard)].get() : nullptr;
}

void CRankBoardManagerSteam::ResetState()
{
    if (CRankBoardSteam* pBoard = GetBoard(m_nCurrent))
        pBoard->ResetState();
}

int32_t CRankBoardManagerSteam::GetState() const
{
    return m_nCurrent < int32_t(m_Boards.size()) ? m_Boards[size_t(m_nCurrent)]->GetState() : e_RankBoardIdle;
}

// Polls every board, so downloads on boards other than the current one complete too, though only
// the current state is returned.
int32_t CRankBoardManagerSteam::Update(float)
{
    for (auto& pBoard : m_Boards)
        pBoard->Poll();
    return GetState();
}

const SRankRow* CRankBoardManagerSteam::GetRows(int32_t nBoard) const
{
    return nBoard >= 0 && nBoard < int32_t(m_Boards.size()) ? m_Boards[size_t(nBoard)]->GetRows() : nullptr;
}

int32_t CRankBoardManagerSteam::GetTotal(int32_t nBoard) const
{
    return nBoard >= 0 && nBoard < int32_t(m_Boards.size()) ? m_Boards[size_t(nBoard)]->GetTotal() : 0;
}

void CRankBoardManagerSteam::DownloadUser(int32_t nBoard)
{
    if (Select(nBoard))
        m_Boards[size_t(nBoard)]->DownloadUser();
}

void CRankBoardManagerSteam::DownloadGlobal(int32_t nBoard, int32_t nStart)
{
    if (Select(nBoard))
        m_Boards[size_t(nBoard)]->DownloadGlobal(nStart);
}

void CRankBoardManagerSteam::DownloadFriends(int32_t nBoard, int32_t nFirst)
{
    if (Select(nBoard))
        m_Boards[size_t(nBoard)]->DownloadFriends(nFirst);
}

void CRankBoardManagerSteam::Upload(int32_t nBoard, const SRankRow& row, int32_t nMethod)
{
    if (Select(nBoard))
        m_Boards[size_t(nBoard)]->Upload(row, nMethod);
}

// Without Steam the boards become ready but get no handle from this, so a board never found fails
// its later requests.
void CRankBoardManagerSteam::FindAll()
{
    const bool bPlatform = IsAvailable();
    for (auto& pBoard : m_Boards)
        pBoard->Find(bPlatform);
}

bool CRankBoardManagerSteam::IsAvailable() const
{
    return SteamApiIsRunning();
}
