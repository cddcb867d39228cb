#pragma once
// The platform leaderboards: CRankBoardManager (the abstract manager) and CRankBoardManagerSteam over the
// platform's boards, each a CRankBoard implemented by CRankBoardSteam. The main game object creates the
// manager with the 31 board names and 1000 rows a board and looks every board up; the frame polls them.
// A board's rows are made when first asked for or downloaded, not at start-up.
//
// Board states: 0 idle (or not found), 1 request pending, 2 found and ready, 3 rows downloaded with every
// user's name known, 4 score uploaded, 5 failed. A download fills at most `capacity` rows; the rows past it
// are read but not kept, and the board's total still counts them. A row's user name arrives later when the
// platform still has to fetch it: the board stays pending until the last one has come.
//
// Main thread; the platform's answers come inside the frame's callback pass.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/text/GlyphText.h"

struct SSteamBoardResult;

struct SRankRow
{
    static constexpr int32_t kNameGlyphs = 256;
    int32_t nScore = 0;
    uint64_t nDetails = 0; // high half the first detail, low half the second
    uint64_t nUserId = 0;
    int32_t nGlobalRank = 0;
    int32_t nGlobalRankCopy = 0;
    GlyphCode szName[kNameGlyphs] = {}; // empty until the platform has the name
    int32_t nBoard = 0;
    // The platform had the name (a name may have no glyph of the fonts and still be known).
    bool bNameKnown = false;

    int32_t GetFirstDetail() const { return int32_t(uint32_t(nDetails >> 32)); }
    int32_t GetSecondDetail() const { return int32_t(uint32_t(nDetails)); }
    void SetDetails(int32_t nFirst, int32_t nSecond) { nDetails = (uint64_t(uint32_t(nFirst)) << 32) | uint32_t(nSecond); }
};

enum ERankBoardState : int32_t
{
    e_RankBoardIdle = 0,
    e_RankBoardPending = 1,
    e_RankBoardReady = 2,
    e_RankBoardDownloaded = 3,
    e_RankBoardUploaded = 4,
    e_RankBoardFailed = 5,
};

class CRankBoard
{
public:
    virtual ~CRankBoard() = default;
    virtual void ResetState() = 0;
    virtual int32_t Poll() = 0;
    virtual void DownloadUser() = 0;
    virtual void DownloadGlobal(int32_t nStart) = 0;
    virtual void DownloadFriends(int32_t nFirst) = 0;
    // Method 1 forces the score; any other keeps the user's best.
    virtual void Upload(const SRankRow& row, int32_t nMethod) = 0;
};

class CRankBoardSteam final : public CRankBoard
{
public:
    CRankBoardSteam();
    void Setup(const char* pName, int32_t nIndex, int32_t nCapacity);

    void ResetState() override { m_nState = e_RankBoardReady; }
    int32_t Poll() override;
    void DownloadUser() override;
    void DownloadGlobal(int32_t nStart) override;
    void DownloadFriends(int32_t nFirst) override;
    void Upload(const SRankRow& row, int32_t nMethod) override;
    // The platform is asked for the board by name (state 1); without the platform, state 2 and no handle.
    void Find(bool bPlatform);

    // The platform's answers.
    void OnResult(const SSteamBoardResult& result);
    void OnPersonaChange(uint64_t nUser);
    // The request calls this board waits for.
    bool OwnsCall(uint32_t nCall) const { return nCall != 0 && (nCall == m_nFindCall || nCall == m_nUploadCall || nCall == m_nDownloadCall); }

    int32_t GetState() const { return m_nState; }
    // The board's rows (its capacity, those past the filled ones empty), made the first time they are asked
    // for or filled: the boards a player never opens cost no memory.
    const SRankRow* GetRows() const;
    bool AreRowsMade() const { return !m_Rows.empty(); }
    int32_t GetFilled() const { return m_nFilled; }
    int32_t GetTotal() const { return m_nTotal; }
    uint64_t GetHandle() const { return m_nHandle; }
    const std::string& GetName() const { return m_sName; }

private:
    void StartDownload(uint32_t nCall);
    void FillRows(const SSteamBoardResult& result);
    void MakeRows() const;

    int32_t m_nCapacity = 0;
    mutable std::vector<SRankRow> m_Rows; // empty until made (MakeRows), then m_nCapacity rows
    int32_t m_nRowsWritten = 0;           // rows a download wrote since the rows were made (the others are empty)
    int32_t m_nTotal = 0;
    int32_t m_nIndex = 0;
    std::string m_sName;
    uint64_t m_nHandle = 0; // 0 until found
    int32_t m_nFilled = 0;
    bool m_bRowsReady = false;
    int32_t m_nStart = 0;
    bool m_bUserMode = false;
    int32_t m_nState = e_RankBoardIdle;
    uint32_t m_nFindCall = 0, m_nUploadCall = 0, m_nDownloadCall = 0;
};

class CRankBoardManager
{
public:
    virtual ~CRankBoardManager() = default;
    virtual void ResetState() = 0;
    virtual int32_t GetState() const = 0;
    virtual int32_t Update(float fSeconds) = 0;
    virtual const SRankRow* GetRows(int32_t nBoard) const = 0;
    virtual int32_t GetTotal(int32_t nBoard) const = 0;
    virtual void DownloadUser(int32_t nBoard) = 0;
    virtual void DownloadGlobal(int32_t nBoard, int32_t nStart) = 0;
    virtual void DownloadFriends(int32_t nBoard, int32_t nFirst) = 0;
    virtual void Upload(int32_t nBoard, const SRankRow& row, int32_t nMethod) = 0;
    virtual void FindAll() = 0;
    virtual bool IsAvailable() const = 0;
};

class CRankBoardManagerSteam final : public CRankBoardManager
{
public:
    static constexpr int32_t kBoardCount = 31;
    static constexpr int32_t kCapacity = 1000;

    // The boards of those names, each of nCapacity rows; the process-wide pointer is this manager.
    CRankBoardManagerSteam(const char* const* ppNames, int32_t nCount, int32_t nCapacity);
    ~CRankBoardManagerSteam() override;
    CRankBoardManagerSteam(const CRankBoardManagerSteam&) = delete;
    CRankBoardManagerSteam& operator=(const CRankBoardManagerSteam&) = delete;
    static CRankBoardManagerSteam* Get();
    // The game's 31 board names in index order.
    static const char* const* GetBoardNames();

    void ResetState() override;
    int32_t GetState() const override;
    int32_t Update(float fSeconds) override;
    const SRankRow* GetRows(int32_t nBoard) const override;
    int32_t GetTotal(int32_t nBoard) const override;
    void DownloadUser(int32_t nBoard) override;
    void DownloadGlobal(int32_t nBoard, int32_t nStart) override;
    void DownloadFriends(int32_t nBoard, int32_t nFirst) override;
    void Upload(int32_t nBoard, const SRankRow& row, int32_t nMethod) override;
    void FindAll() override;
    bool IsAvailable() const override;

    CRankBoardSteam* GetBoard(int32_t nBoard);
    int32_t GetCurrent() const { return m_nCurrent; }

private:
    static void OnResultThunk(void* pContext, const SSteamBoardResult& result);
    static void OnPersonaThunk(void* pContext, uint64_t nUser);
    bool Select(int32_t nBoard);

    std::vector<std::unique_ptr<CRankBoardSteam>> m_Boards;
    int32_t m_nCurrent = 0;
};
