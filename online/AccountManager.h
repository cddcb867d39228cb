#pragma once
// The account manager: the accounts of the local players, updated once per main-loop turn (by the frame,
// or by the loading-screen thread while a level loads), and its per-player record block that each level
// load resets and, without a direct connection, tells the level kind. Talking to the account service comes
// with the online services; this keeps the steps and counts them.
//
// Threads: the main thread and the "LoadResource" thread both step it (the level load's reset runs while
// the loader ticks the update), so every member goes through m_Lock.
#include <cstdint>
#include <mutex>

class CAccountManager
{
public:
    static CAccountManager& Get();

    // One step of the account state.
    void Update();
    // The per-player record block at a level load: its level reset, then the level kind (-1: not told,
    // the direct-connection case).
    void LevelReset();
    void SetLevelKind(int32_t nLevelKind);

    int32_t GetUpdateCount() const;
    int32_t GetLevelResetCount() const;
    int32_t GetLevelKind() const;

private:
    mutable std::mutex m_Lock;
    int32_t m_nUpdates = 0;
    int32_t m_nLevelResets = 0;
    int32_t m_nLevelKind = -1;
};
