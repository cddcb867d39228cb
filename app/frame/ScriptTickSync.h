#pragma once
// Lock-step of the level script between peers. The script machine runs in ticks of 0.2 s; each peer
// sends its tick messages ahead and executes a tick only when every peer's messages for it are there,
// staying five ticks (one second) behind its own. Main thread only.
#include <cstdint>

constexpr float kScriptTickPeriod = 0.2f;   // seconds
constexpr int32_t kScriptTickLead = 5;      // ticks the local peer keeps behind its own messages
// Partial results (a peer's messages only partly there) retried in one frame before the loop gives way
// until the next frame.
constexpr int32_t kScriptTickRetriesPerFrame = 32;

// What the tick step needs of the script machine, its message stacks and the network.
class IScriptTickPort
{
public:
    virtual ~IScriptTickPort() = default;
    virtual uint16_t GetLocalTick() = 0;     // L: the tick up to which this peer has sent its messages
    virtual uint16_t GetExecutedTick() = 0;  // E
    virtual bool IsWaiting() = 0;            // the machine waits (a state transfer runs)
    virtual bool IsSessionRunning() = 0;     // the local peer id is not 255
    // Smallest count of ticks held over the active peers' stacks; false when there is no active peer.
    virtual bool GetSmallestPeerLag(int32_t& nLag) = 0;
    // 0 the tick ran, 1 a peer's messages are only partly there (call again), 2 a peer's stack is empty.
    virtual int32_t ExecuteTick() = 0;
    // After every result but 2: the world-event buffer counts emptied, the machine's post-tick step.
    virtual void PostTick() = 0;
    // After a tick ran: pending events offered again, the script time set from the tick that ran, the
    // tick's world events handed on.
    virtual void OnTickRan(uint16_t nTickBefore) = 0;
    // After a partial result (1): the machine's tick runs on the messages applied so far (an Enter
    // without its Leave), without the clock or the world events, which wait for the tick's completion.
    virtual void OnTickPartial() = 0;
    virtual int32_t GetStallEndValue() = 0;  // the session's value that ends a stall
    virtual void ProcessQueuedEvents() = 0;  // the world-event double buffer's current half
    virtual void SendLocalTick() = 0;        // a tick message, then L + 1
    virtual void SetInStep(bool bInStep) = 0;
};

// The state the step reads and changes (fields of the main game object).
struct SScriptTickState
{
    uint8_t nFrameFlags = 0;      // 0x08 paused, 0x40 stall pause, 0x80 stall
    float fAccumulator = 0.0f;    // seconds of render time not yet turned into a sent tick, <= 1
    float fScriptTime = 0.0f;     // seconds: start time of the last executed tick
};

// One frame's step. Returns the number of ticks executed.
int32_t ScriptTickSync(IScriptTickPort& port, SScriptTickState& state, float fRenderFrameTime);

// Ticks that could not run because a peer's message stack was empty (process-wide, main thread).
int32_t GetScriptStallCount();
void ResetScriptStallCount();

// The port over the process's script machine and message stacks. World events of an executed tick go to
// the handler (the shell's dispatch); the optional stall-end and in-step hooks reach the session.
class CScriptMachineTickPort : public IScriptTickPort
{
public:
    using EventHandler = void (*)(const struct SWorldEvent* pEvent);
    explicit CScriptMachineTickPort(EventHandler pHandler) : m_pHandler(pHandler) {}
    uint16_t GetLocalTick() override;
    uint16_t GetExecutedTick() override;
    bool IsWaiting() override;
    bool IsSessionRunning() override;
    bool GetSmallestPeerLag(int32_t& nLag) override;
    int32_t ExecuteTick() override;
    void PostTick() override;
    void OnTickRan(uint16_t nTickBefore) override;
    void OnTickPartial() override;
    int32_t GetStallEndValue() override { return 0; }
    void ProcessQueuedEvents() override;
    void SendLocalTick() override;
    void SetInStep(bool bInStep) override { m_bInStep = bInStep; }
    bool IsInStep() const { return m_bInStep; }

private:
    EventHandler m_pHandler;
    bool m_bInStep = true;
};
