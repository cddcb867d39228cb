// The script tick step of the game update and its port over the script machine.
#include "app/frame/ScriptTickSync.h"

#include "app/frame/WorldEventDispatch.h"
#include "engine/foundation/debug/Log.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptMessageStack.h"
#include "net/object/NetworkObject.h"

namespace
{
constexpr uint8_t kPaused = 0x08;
constexpr uint8_t kStallPause = 0x40;
constexpr uint8_t kStall = 0x80;
int32_t s_nStallCount = 0; // main thread
} // namespace

int32_t GetScriptStallCount()
{
    return s_nStallCount;
}

void ResetScriptStallCount()
{
    s_nStallCount = 0;
}

int32_t ScriptTickSync(IScriptTickPort& port, SScriptTickState& state, float fRenderFrameTime)
{
    // 1: the target keeps the local peer five ticks behind its own messages.
    const uint16_t local = port.GetLocalTick();
    uint16_t executed = port.GetExecutedTick();
    uint16_t target = static_cast<uint16_t>(local - kScriptTickLead);
    uint8_t& flags = state.nFrameFlags;

    // 2-3: a plain pause stops the script; a waiting machine holds it with the stall pause.
    if ((flags & kPaused) && !(flags & kStallPause))
        return 0;
    if (port.IsWaiting())
    {
        flags |= kStallPause;
        return 0;
    }
    // 4: a stall is kept only while a network session runs.
    if (!port.IsSessionRunning())
        flags &= static_cast<uint8_t>(~kStall);

    // 5: the lag of the executed tick behind the local one.
    const int32_t d = static_cast<int16_t>(static_cast<uint16_t>(local - executed));
    if (d < 0)
    {
        // The executed tick ahead of the local one: nothing to catch up (never run 65,000 ticks on a wrap).
        target = executed;
    }
    if (d >= 0 && d <= kScriptTickLead - 1)
        target = executed;
    if ((flags & kStall) && d > kScriptTickLead)
        target = executed;

    // 6: render time accumulates towards the next sent tick, at most one second of it.
    if (!((flags & kStallPause) && d >= kScriptTickLead))
    {
        state.fAccumulator += fRenderFrameTime > 0.0f ? fRenderFrameTime : 0.0f;
        if (state.fAccumulator > 1.0f)
            state.fAccumulator = 1.0f;
    }

    // 7: a stall ends once every peer holds at least five ticks of messages.
    if (flags & kStall)
    {
        int32_t lag = 0;
        if (!port.GetSmallestPeerLag(lag) || lag < kScriptTickLead)
            target = executed;
        else
            flags &= static_cast<uint8_t>(~kStall);
    }
    // 8: a stalled script holds the script pause.
    if (flags & kStall)
        flags |= kStallPause;
    else
        flags &= static_cast<uint8_t>(~kStallPause);

    // 9: execute ticks up to the target.
    int32_t ran = 0;
    int32_t retries = 0;
    while (executed != target)
    {
        const uint16_t before = executed;
        const int32_t result = port.ExecuteTick();
        if (result == 2)
        {
            ++s_nStallCount;
            flags |= kStall | kStallPause;
            break;
        }
        port.PostTick();
        if (result == 0)
        {
            ++ran;
            state.fScriptTime = static_cast<float>(before) * kScriptTickPeriod;
            port.OnTickRan(before);
            executed = port.GetExecutedTick();
            if (executed == before)
            {
                LogPrintf("Script tick %u ran without advancing: the tick loop stops for this frame\n", before);
                break;
            }
            continue;
        }
        // 1: the tick stopped between the halves of an Enter and Leave pair (or a peer's messages are only
        // partly there): the machine ticks on the first half, the rest of the network tick is applied by the
        // next call; tried again, then given way until the next frame.
        port.OnTickPartial();
        if (++retries >= kScriptTickRetriesPerFrame)
        {
            DebugPrintf("Script tick %u still partial after %d tries: next frame", before, retries);
            break;
        }
    }

    // 10-13: a stall's end lifts the pause, the queued events run and a due local tick is sent.
    if (port.GetStallEndValue() > 0)
        flags &= static_cast<uint8_t>(~kStallPause);
    port.ProcessQueuedEvents();
    if (state.fAccumulator > kScriptTickPeriod)
    {
        port.SendLocalTick();
        state.fAccumulator -= kScriptTickPeriod;
    }
    port.SetInStep(!(flags & kStallPause));
    return ran;
}

// ---- the port over the script machine ----

uint16_t CScriptMachineTickPort::GetLocalTick()
{
    return ScriptNetGetTickCurrent();
}

uint16_t CScriptMachineTickPort::GetExecutedTick()
{
    return ScriptNetGetTickProcessed();
}

bool CScriptMachineTickPort::IsWaiting()
{
    return ScriptNetIsFrozen();
}

bool CScriptMachineTickPort::IsSessionRunning()
{
    return GetLocalPeerId() != Network::kPeerNone;
}

bool CScriptMachineTickPort::GetSmallestPeerLag(int32_t& nLag)
{
    bool bAny = false;
    for (int32_t slot = 0; slot < ScriptNetGetStackCount(); ++slot)
    {
        if (!ScriptNetIsSlotActive(slot))
            continue;
        const int32_t held = ScriptNetGetEndOfTickCount(slot);
        if (!bAny || held < nLag)
            nLag = held;
        bAny = true;
    }
    return bAny;
}

int32_t CScriptMachineTickPort::ExecuteTick()
{
    return ScriptNetProcessTick();
}

void CScriptMachineTickPort::PostTick()
{
    ClearWorldEventBufferCounts();
}

void CScriptMachineTickPort::OnTickRan(uint16_t nTickBefore)
{
    ProcessPendingWorldEvents(GetLevelPendingWorldEvents());
    // The machine's clock in hundredths of a second: the start of the tick.
    ScriptSetTime(static_cast<uint32_t>(nTickBefore) * 20u);
    ScriptTick();
    for (uint32_t i = 0; i < ScriptGetEventCount(); ++i)
        if (const SWorldEvent* pEvent = ScriptGetEvent(i))
            if (m_pHandler)
                m_pHandler(pEvent);
    ScriptClearEvents();
}

void CScriptMachineTickPort::OnTickPartial()
{
    ScriptTick();
}

void CScriptMachineTickPort::ProcessQueuedEvents()
{
    ProcessQueuedWorldEvents();
}

void CScriptMachineTickPort::SendLocalTick()
{
    ScriptNetEndTick();
}
