/*
 * Answers the statistics, achievement and leaderboard frames of one user at a time against the
 * SHubStats the caller holds. HubHandleStatsFrame switches on the kind, reads the body, works on
 * the hub and appends finished reply frames; sending them is left to the caller. Replies start
 * with the call number of the request, so the client can match them. Results injected by a control
 * frame wait in the hub, serve one store or board request and then fall back to OK.
 */
#include "HubStats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/foundation/io/LittleEndianWriter.h"
#include "platform/steam/SteamPC.h"
#include "platform/steam/SteamUserStats.h"

namespace
{
// Longest text accepted, without its closing 0.
constexpr size_t kNameMax = 255;
constexpr uint32_t kMaxRowsSent = 5000;

// Takes a text ended by 0. The search stays within the bytes left, so a missing terminator gives
// false instead of a read past the frame; on false the reader has not moved.
bool ReadText(LittleEndian::CReader& reader, std::string* pOut)
{
    const void* pEnd = std::memchr(reader.Here(), 0, reader.Left());
    if (!pEnd)
        return false;
    const size_t n = size_t(static_cast<const uint8_t*>(pEnd) - reader.Here());
    if (n > kNameMax)
        return false;
    pOut->assign(reinterpret_cast<const char*>(reader.Here()), n);
    // Looking at Here() does not advance the reader, so the text and its 0 are read once more into
    // a throwaway buffer: 6 bytes for a name of 5 letters.
    std::vector<uint8_t> skip(n + 1);
    return reader.ReadBytes(skip.data(), n + 1);
}

void PutText(std::vector<uint8_t>& out, const std::string& s)
{
    LittleEndian::PutBytes(out, s.data(), s.size());
    out.push_back(0);
}

// Low half first, so the eight bytes come out in little-endian order.
void PutU64(std::vector<uint8_t>& out, uint64_t n)
{
    LittleEndian::PutU32(out, uint32_t(n));
    LittleEndian::PutU32(out, uint32_t(n >> 32));
}

// The length counts the kind byte and the body but not its own four bytes: a body of 8 bytes gives
// length 9 and a frame of 13 bytes.
std::vector<uint8_t> Frame(uint8_t nKind, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> frame;
    LittleEndian::PutU32(frame, uint32_t(1 + body.size()));
    frame.push_back(nKind);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// Without a schema any name passes; with a schema that was set but is empty, none does.
bool InSchema(const SHubStats& hub, const std::string& sName)
{
    if (!hub.bSchema)
        return true;
    for (const auto& entry : hub.schema)
        if (entry.first == sName)
            return true;
    return false;
}

std::vector<uint8_t> ValuesFrame(const SHubStats& hub, uint64_t nUser, uint32_t nCall)
{
    std::vector<uint8_t> body;
    LittleEndian::PutU32(body, nCall);
    LittleEndian::PutU32(body, kSteamResultOK);
    body.push_back(hub.bSchema ? 1 : 0);
    static const std::map<std::string, SHubStatValue> s_None;
    static const std::map<std::string, bool> s_NoAchievements;
    const auto itStats = hub.stats.find(nUser);
    const auto& stats = itStats == hub.stats.end() ? s_None : itStats->second;
    LittleEndian::PutU16(body, uint16_t(stats.size()));
    for (const auto& [sName, value] : stats)
    {
        PutText(body, sName);
        body.push_back(value.nKind);
        LittleEndian::PutU32(body, value.nBits);
    }
    const auto itAchieved = hub.achieved.find(nUser);
    const auto& achieved = itAchieved == hub.achieved.end() ? s_NoAchievements : itAchieved->second;
    if (hub.bSchema)
    {
        // With a schema its whole list goes out in its own order, and an achievement the user has
        // no entry for counts as locked.
        LittleEndian::PutU16(body, uint16_t(hub.schema.size()));
        for (const auto& [sName, sDisplay] : hub.schema)
        {
            PutText(body, sName);
            PutText(body, sDisplay);
            const auto it = achieved.find(sName);
            body.push_back(it != achieved.end() && it->second ? 1 : 0);
        }
    }
    else
    {
        LittleEndian::PutU16(body, uint16_t(achieved.size()));
        for (const auto& [sName, bAchieved] : achieved)
        {
            PutText(body, sName);
            // No display name is known without a schema, so the API name is sent twice and the
            // layout stays the same for the client.
            PutText(body, sName);
            body.push_back(bAchieved ? 1 : 0);
        }
    }
    return Frame(e_HubStatsValues, body);
}

// One layout for all three board requests; find and upload pass no rows. The row pointers lead
// into the hub's boards, so the frame must be built before a board changes.
std::vector<uint8_t> BoardFrame(uint32_t nCall, uint32_t nResult, uint64_t nBoard, int32_t nEntries, bool bChanged,
                                const std::vector<std::pair<int32_t, const SHubBoardRow*>>& rows)
{
    std::vector<uint8_t> body;
    LittleEndian::PutU32(body, nCall);
    LittleEndian::PutU32(body, nResult);
    PutU64(body, nBoard);
    LittleEndian::PutU32(body, uint32_t(nEntries));
    body.push_back(bChanged ? 1 : 0);
    LittleEndian::PutU32(body, uint32_t(rows.size()));
    for (const auto& [nRank, pRow] : rows)
    {
        PutU64(body, pRow->nUser);
        LittleEndian::PutU32(body, uint32_t(nRank));
        LittleEndian::PutU32(body, uint32_t(pRow->nScore));
        body.push_back(uint8_t(pRow->details.size()));
        for (int32_t nDetail : pRow->details)
            LittleEndian::PutU32(body, uint32_t(nDetail));
    }
    return Frame(e_HubBoardResult, body);
}

// The injected result of the next board request, once.
uint32_t TakeBoardResult(SHubStats& hub)
{
    // Callers take the result only after the body has been read in full, so a malformed frame does
    // not use it up.
    const uint32_t nResult = hub.nNextBoardResult;
    hub.nNextBoardResult = kSteamResultOK;
    return nResult;
}
} // namespace

bool HubHandleStatsFrame(SHubStats& hub, uint64_t nUser, uint8_t nKind, LittleEndian::CReader& reader,
                         std::vector<std::vector<uint8_t>>* pReplies)
{
    // User 0 is a connection that has not said hello; there is nobody to keep values for.
    if (nUser == 0)
        return false;
    switch (nKind)
    {
    case e_HubStatsRequest:
    {
        uint32_t nCall = 0;
        if (!reader.ReadU32(nCall) || reader.Left() != 0)
            return false;
        pReplies->push_back(ValuesFrame(hub, nUser, nCall));
        return true;
    }
    case e_HubStatsStore:
    {
        uint32_t nCall = 0;
        uint16_t nStats = 0, nUnlocked = 0;
        if (!reader.ReadU32(nCall) || !reader.ReadU16(nStats))
            return false;
        // Values and names are gathered first and applied further down, so a frame that breaks off
        // halfway stores nothing.
        std::vector<std::pair<std::string, SHubStatValue>> values;
        for (uint16_t i = 0; i < nStats; ++i)
        {
            std::pair<std::string, SHubStatValue> value;
            if (!ReadText(reader, &value.first) || !reader.ReadU8(value.second.nKind) || !reader.ReadU32(value.second.nBits))
                return false;
            values.push_back(value);
        }
        std::vector<std::string> unlocked;
        if (!reader.ReadU16(nUnlocked))
            return false;
        for (uint16_t i = 0; i < nUnlocked; ++i)
        {
            std::string sName;
            if (!ReadText(reader, &sName))
                return false;
            unlocked.push_back(sName);
        }
        if (reader.Left() != 0)
            return false;
        uint32_t nResult = hub.nNextStoreResult;
        hub.nNextStoreResult = kSteamResultOK;
        // A single unknown achievement fails the whole store, statistics included, and replaces an
        // injected result, which is used up all the same. Names of statistics are not checked
        // against the schema.
        for (const std::string& sName : unlocked)
            if (!InSchema(hub, sName))
                nResult = kSteamResultInvalidParam;
        if (nResult == kSteamResultOK)
        {
            // Merges into what the user has: statistics not named in the frame keep their values,
            // and a first store creates the user's entry.
            for (const auto& [sName, value] : values)
                hub.stats[nUser][sName] = value;
            for (const std::string& sName : unlocked)
                hub.achieved[nUser][sName] = true;
        }
        std::vector<uint8_t> body;
        LittleEndian::PutU32(body, nCall);
        LittleEndian::PutU32(body, nResult);
        pReplies->push_back(Frame(e_HubStatsStored, body));
        return true;
    }
    case e_HubStatsReset:
    {
        uint8_t nAchievementsToo = 0;
        if (!reader.ReadU8(nAchievementsToo) || reader.Left() != 0)
            return false;
        // Names and kinds stay, so a later request still lists each statistic, now with zero bits.
        // No reply is sent for a reset.
        for (auto& [sName, value] : hub.stats[nUser])
            value.nBits = 0;
        if (nAchievementsToo)
            hub.achieved[nUser].clear();
        return true;
    }
    case e_HubStatsControl:
    {
        uint8_t nWhat = 0;
        if (!reader.ReadU8(nWhat))
            return false;
        if (nWhat == 0)
        {
            uint16_t nCount = 0;
            if (!reader.ReadU16(nCount))
                return false;
            // Filled aside, so a list cut short leaves the previous schema in force.
            std::vector<std::pair<std::string, std::string>> schema;
            for (uint16_t i = 0; i < nCount; ++i)
            {
                std::pair<std::string, std::string> entry;
                if (!ReadText(reader, &entry.first) || !ReadText(reader, &entry.second))
                    return false;
                schema.push_back(entry);
            }
            hub.schema = schema;
            hub.bSchema = true;
        }
        else if (nWhat == 1 && reader.ReadU32(hub.nNextStoreResult))
        {
        }
        else if (nWhat == 2 && reader.ReadU32(hub.nNextBoardResult))
        {
        }
        else
            return false;
        return reader.Left() == 0;
    }
    case e_HubAchievementProgress:
    {
        uint32_t nCurrent = 0, nTarget = 0;
        std::string sName;
        if (!reader.ReadU32(nCurrent) || !reader.ReadU32(nTarget) || !ReadText(reader, &sName) || reader.Left() != 0)
            return false;
        // Showing progress unlocks nothing. One pair is kept per user, without the achievement's
        // name, and the next one overwrites it.
        hub.lastProgress[nUser] = {nCurrent, nTarget};
        std::printf("steam_hub: user %llu, achievement %s at %u of %u\n", static_cast<unsigned long long>(nUser),
                    sName.c_str(), nCurrent, nTarget);
        // Flushed so that a program reading the output through a pipe sees the line at once.
        std::fflush(stdout);
        return true;
    }
    case e_HubBoardFind:
    {
        uint32_t nCall = 0;
        std::string sName;
        if (!reader.ReadU32(nCall) || !ReadText(reader, &sName) || reader.Left() != 0)
            return false;
        const uint32_t nResult = TakeBoardResult(hub);
        auto it = std::find(hub.boardNames.begin(), hub.boardNames.end(), sName);
        // A board is made only when the result is OK, so an injected failure leaves no trace of
        // the name. Names and rows grow together because one index serves both, and the iterator
        // is taken anew since push_back may have moved the names.
        if (it == hub.boardNames.end() && nResult == kSteamResultOK)
        {
            hub.boardNames.push_back(sName);
            hub.boards.emplace_back();
            it = hub.boardNames.end() - 1;
        }
        // 0 means no board, so the first one gets handle 1. Nothing here removes a board, which
        // keeps handed-out handles valid.
        const uint64_t nBoard = nResult == kSteamResultOK ? uint64_t(it - hub.boardNames.begin()) + 1 : 0;
        const int32_t nEntries = nBoard ? int32_t(hub.boards[nBoard - 1].size()) : 0;
        pReplies->push_back(BoardFrame(nCall, nResult, nBoard, nEntries, false, {}));
        return true;
    }
    case e_HubBoardUpload:
    {
        uint32_t nCall = 0;
        uint64_t nBoard = 0;
        uint8_t nForce = 0, nDetails = 0;
        int32_t nScore = 0;
        if (!reader.ReadU32(nCall) || !reader.ReadU64(nBoard) || !reader.ReadU8(nForce) || !reader.ReadI32(nScore) ||
            !reader.ReadU8(nDetails) || nDetails > kSteamBoardMaxDetails)
            return false;
        std::vector<int32_t> details(nDetails);
        for (int32_t& nDetail : details)
            if (!reader.ReadI32(nDetail))
                return false;
        if (reader.Left() != 0)
            return false;
        uint32_t nResult = TakeBoardResult(hub);
        // Checked before the handle is used as an index; an unknown one answers with a failure
        // even where another result was injected.
        if (nBoard == 0 || nBoard > hub.boards.size())
            nResult = kSteamResultFail;
        bool bChanged = false;
        int32_t nEntries = 0;
        if (nResult == kSteamResultOK)
        {
            std::vector<SHubBoardRow>& rows = hub.boards[nBoard - 1];
            auto it = std::find_if(rows.begin(), rows.end(), [&](const SHubBoardRow& r) { return r.nUser == nUser; });
            // One row per user. With 50 stored, an upload of 40 or 50 leaves the row and its
            // details alone, 60 replaces them, and a forced 40 replaces them too.
            if (it == rows.end() || nForce || nScore > it->nScore)
            {
                bChanged = it == rows.end() || it->nScore != nScore || nForce;
                if (it == rows.end())
                    rows.push_back(SHubBoardRow{nUser, nScore, details});
                else
                    *it = SHubBoardRow{nUser, nScore, details};
                // Ranks are read off the row order, so it is restored after each change. The sort
                // is stable: a new row goes behind those with the same score. The iterator found
                // above must not be used after this.
                std::stable_sort(rows.begin(), rows.end(),
                                 [](const SHubBoardRow& a, const SHubBoardRow& b) { return a.nScore > b.nScore; });
            }
            nEntries = int32_t(rows.size());
        }
        pReplies->push_back(BoardFrame(nCall, nResult, nBoard, nEntries, bChanged, {}));
        return true;
    }
    case e_HubBoardDownload:
    {
        uint32_t nCall = 0;
        uint64_t nBoard = 0;
        uint8_t nMode = 0;
        int32_t nFirst = 0, nLast = 0;
        if (!reader.ReadU32(nCall) || !reader.ReadU64(nBoard) || !reader.ReadU8(nMode) || !reader.ReadI32(nFirst) ||
            !reader.ReadI32(nLast) || reader.Left() != 0)
            return false;
        uint32_t nResult = TakeBoardResult(hub);
        if (nBoard == 0 || nBoard > hub.boards.size())
            nResult = kSteamResultFail;
        std::vector<std::pair<int32_t, const SHubBoardRow*>> sent;
        int32_t nEntries = 0;
        if (nResult == kSteamResultOK)
        {
            const std::vector<SHubBoardRow>& rows = hub.boards[nBoard - 1];
            // The size of the whole board, not the number of rows sent, so the client learns the
            // total even from a short range.
            nEntries = int32_t(rows.size());
            for (size_t i = 0; i < rows.size() && sent.size() < kMaxRowsSent; ++i)
            {
                // Rank is the position counted from 1, so equal scores still get different ranks.
                const int32_t nRank = int32_t(i) + 1;
                // The range counts in global mode only and includes both ends: 1 to 10 gives the
                // top ten, and -4 to 3 gives ranks 1 to 3. The other modes ignore it.
                const bool bTake = nMode == e_SteamBoardGlobal ? (nRank >= nFirst && nRank <= nLast)
                                   : nMode == e_SteamBoardUser ? rows[i].nUser == nUser
                                                               : true;
                if (bTake)
                    sent.emplace_back(nRank, &rows[i]);
            }
        }
        pReplies->push_back(BoardFrame(nCall, nResult, nBoard, nEntries, false, sent));
        return true;
    }
    default:
        return false;
    }
}
