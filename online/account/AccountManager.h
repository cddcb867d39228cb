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

// The order in which the ten input devices are given to the local players: position i plays with device
// DeviceAt(i). The press-start screen moves the device that pressed start to the first position.
class IAccountManager
{
public:
    static constexpr int32_t kDevices = 10;
    virtual ~IAccountManager() = default;
    virtual void Update() = 0;
    // Swap (0, device).
    virtual void MoveToFirst(int32_t nDevice) = 0;
    // Exchanges positions i and j; the input configuration is then marked changed, saved and applied.
    virtual void Swap(int32_t i, int32_t j) = 0;
    // The position holding the device; 0 when none does.
    virtual int32_t IndexOf(int32_t nDevice) const = 0;
    // The device at a position (-1 outside 0..9).
    virtual int32_t DeviceAt(int32_t i) const = 0;
};

class CAccountManager final : public IAccountManager
{
public:
    static CAccountManager& Get();

    // One step of the account state.
    void Update() override;

    void MoveToFirst(int32_t nDevice) override { Swap(0, nDevice); }
    // Positions outside 0..9 are refused (logged).
    void Swap(int32_t i, int32_t j) override;
    int32_t IndexOf(int32_t nDevice) const override;
    int32_t DeviceAt(int32_t i) const override;
    // The initial order 0..9.
    void ResetDeviceOrder();
    // What a changed order runs: mark the input configuration changed, save and apply it (installed by the
    // application; none: the order alone changes).
    using FInputConfigChanged = void (*)();
    static FInputConfigChanged SetInputConfigHandler(FInputConfigChanged pfn);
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
    int32_t m_anDevices[kDevices] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
};
