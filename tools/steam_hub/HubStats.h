#pragma once
// The hub's user statistics, achievements and leaderboards, kept per user for the hub's life.
//
// Statistics: a user asks for its values (every statistic it ever stored, and the achievements: those of
// the schema when one is set, else those it unlocked), stores changed values and unlocked achievements,
// and resets them. Achievements outside a set schema are refused: a store that names one stores nothing
// and answers 8 (some values refused). Leaderboards: found (made on first use) by name, scores uploaded
// keeping the best or forced, rows downloaded by global rank, for the user alone or for its friends (every
// user of the hub counts as a friend). Tests inject the next store's or board request's result.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/io/LittleEndianReader.h"

struct SHubStatValue
{
    uint8_t nKind = 0;
    uint32_t nBits = 0;
};

struct SHubBoardRow
{
    uint64_t nUser = 0;
    int32_t nScore = 0;
    std::vector<int32_t> details;
};

struct SHubStats
{
    std::map<uint64_t, std::map<std::string, SHubStatValue>> stats;
    std::map<uint64_t, std::map<std::string, bool>> achieved;
    std::vector<std::pair<std::string, std::string>> schema; // API name, display name
    bool bSchema = false;
    uint32_t nNextStoreResult = 1;
    uint32_t nNextBoardResult = 1;
    std::vector<std::string> boardNames;             // board handle = index + 1
    std::vector<std::vector<SHubBoardRow>> boards;   // rows sorted by score, best first
    std::map<uint64_t, std::pair<uint32_t, uint32_t>> lastProgress; // the last progress shown per user
};

// A statistics or board frame from the user (the reader after the kind byte). Complete frames to send
// back go to pReplies. False when the frame is malformed.
bool HubHandleStatsFrame(SHubStats& hub, uint64_t nUser, uint8_t nKind, LittleEndian::CReader& reader,
                         std::vector<std::vector<uint8_t>>* pReplies);
