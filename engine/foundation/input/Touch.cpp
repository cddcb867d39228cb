// Touch surfaces.
//
// [SECTION] registry and queries
// [SECTION] touch states, pair distances, motion samples
// [SECTION] movements and gestures
// [SECTION] PC surface: touches from the mouse and the keyboard
#include "engine/foundation/input/Touch.h"

#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/debug/Log.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace
{
// Registered surfaces (main thread).
CSurface* ms_ppCurrent[e_MaxSurface] = {};
// Slots 0 to count-1 hold live surfaces and the slots after them are null. The count is also the
// number the next surface will get, so the destructor has to close gaps.
int ms_nCurrentNumberOfSurface = 0;

// Top of the touch range on both axes. Queries divide by it: 32767.5 * 1000 / 65535 gives 500.
constexpr float kCoordMax = 65535.0f;

// Type 0 (e_Movement_None) passes here, unlike in GetMovementTable. No gesture below starts a
// movement of type 0.
bool IsValidType(int eType)
{
    return eType >= 0 && eType < e_Movement_Type_Number;
}
} // namespace

STouch::STouch()
{
    // Both cursors get the touch range as maxima, because positions and start points are stored as
    // 0..65535 and later cast to uint16_t.
    for (CCursor* c : {&m_Position, &m_StartClamp})
    {
        c->m_fMaxX = c->m_fMaxY = kCoordMax;
        c->m_fX = c->m_fY = c->m_fPrevX = c->m_fPrevY = 0.0f;
    }
}

// [SECTION] registry and queries
CSurface* CSurface::Create()
{
    // Tested before construction, since the constructor cannot return null and would leave a
    // surplus surface alive but unregistered.
    if (ms_nCurrentNumberOfSurface >= e_MaxSurface)
    {
        MessageBoxPrintf("CSurface :: Create() - ms_nCurrentNumberOfSurface>=e_MaxSurface");
        return nullptr;
    }
    // The base constructor registers the object. The registry keeps the pointer too, and
    // DestroyAllSurfaces deletes through it, so a caller must not delete the surface again after
    // that.
    return new CSurfacePC();
}

CSurface::CSurface()
{
    m_eType = e_Type_Surface;
    m_nInstance = ms_nCurrentNumberOfSurface;
    // -1 marks an order slot that has no touch yet. UpdatePairDistances and ProcessPinch skip a
    // pair with such a slot.
    std::fill(std::begin(m_anTouchOrder), std::end(m_anTouchOrder), -1);
    // CSurfacePC has a public constructor, so the limit can be reached without passing through
    // Create.
    if (ms_nCurrentNumberOfSurface >= e_MaxSurface)
    {
        MessageBoxPrintf("CSurface :: Create() - ms_nCurrentNumberOfSurface>=e_MaxSurface");
        m_nInstance = -1; // stays unregistered
        return;
    }
    if (ms_ppCurrent[ms_nCurrentNumberOfSurface] != nullptr)
        MessageBoxPrintf("CSurface :: CSurface() - ms_ppCurrent[ms_nCurrentNumberOfSurface] != NULL");
    ms_ppCurrent[ms_nCurrentNumberOfSurface++] = this;
}

// Removes the surface from the registry and moves the later ones down a slot. With A, B, C
// registered, deleting B leaves A, C and a count of 2, so C answers to number 1 from then on. An
// unregistered surface matches no slot and changes nothing.
CSurface::~CSurface()
{
    for (int i = 0; i < ms_nCurrentNumberOfSurface; ++i)
    {
        if (ms_ppCurrent[i] != this)
            continue;
        for (int j = i; j + 1 < ms_nCurrentNumberOfSurface; ++j)
            ms_ppCurrent[j] = ms_ppCurrent[j + 1];
        ms_ppCurrent[--ms_nCurrentNumberOfSurface] = nullptr;
        break;
    }
}

CSurface* CSurface::GetCurrent(int nSurface)
{
    // A number in range but past the count reads a null slot, so it ends in the same message as a
    // number out of range.
    CSurface* p = nSurface >= 0 && nSurface < e_MaxSurface ? ms_ppCurrent[nSurface] : nullptr;
    if (!p)
        MessageBoxPrintf("CSurface :: GetCurrent() - Surface is NULL");
    return p;
}

int CSurface::GetCount()
{
    return ms_nCurrentNumberOfSurface;
}

// The destructor lowers the count, which is what ends this loop. Deleting from the last slot means
// no entries have to be shifted. Registered surfaces must therefore have been made with new.
void CSurface::DestroyAllSurfaces()
{
    while (ms_nCurrentNumberOfSurface > 0)
        delete ms_ppCurrent[ms_nCurrentNumberOfSurface - 1];
}

float CSurface::GetPressure(int)
{
    MessageBoxPrintf("CSurface :: GetPressure() - impossible to get any pressure on a movement type");
    return 0.0f;
}

const SMovementTable* CSurface::GetMovementTable(int eType) const
{
    return eType > 0 && eType < e_Movement_Type_Number ? &m_psCurrentMovement[eType] : nullptr;
}

int CSurface::GetMovementCount(int nSurface, int eType)
{
    // The surface is looked up first, so a missing one is reported, while a bad type gives 0
    // silently. The count still includes a record that became free in the latest update;
    // AdvanceMovements drops it in the next one.
    CSurface* p = GetCurrent(nSurface);
    if (!p || !IsValidType(eType))
        return 0;
    return p->m_psCurrentMovement[eType].m_nMovementNumber;
}

int CSurface::GetMovementIdActivated(int eType, int nPosition) const
{
    if (!IsValidType(eType))
    {
        MessageBoxPrintf("CSurface :: GetMovementIdActivated() - p_eMovType >= e_Movement_Type_Number");
        return -1;
    }
    if (nPosition < 0 || nPosition >= e_Movement_MaxMovement)
    {
        MessageBoxPrintf("CSurface :: GetMovementIdActivated() - p_nPositionInTable >= e_Movement_MaxMovement");
        return -1;
    }
    // The position is checked against the table size and not against the number in use. Entries at
    // or past GetMovementCount are leftovers, so callers should stay below that count.
    return m_psCurrentMovement[eType].m_anInUse[nPosition];
}

// Shared lookup for the static queries. The caller passes its own messages so that a failure is
// reported under the name of the query. nIdMov is a record number, as returned by
// GetMovementIdActivated, not a position in the list. The pointer refers into the surface's own
// table and must not outlive the surface.
const SMovement* CSurface::FindMovement(int nSurface, int eType, int nIdMov, const char* pTypeMsg,
                                        const char* pIdMsg)
{
    if (!IsValidType(eType))
    {
        MessageBoxPrintf("%s", pTypeMsg);
        return nullptr;
    }
    if (nIdMov < 0 || nIdMov >= e_Movement_MaxMovement)
    {
        MessageBoxPrintf("%s", pIdMsg);
        return nullptr;
    }
    CSurface* p = GetCurrent(nSurface);
    return p ? &p->m_psCurrentMovement[eType].m_aMovements[nIdMov] : nullptr;
}

int CSurface::GetMovementStateAccordingToTouchAndMovement(int nSurface, int eType, int nIdMov)
{
    const SMovement* m = FindMovement(
        nSurface, eType, nIdMov,
        "CSurface :: GetMovementStateAccordingToTouchAndMovement() - p_eMov >= e_Movement_Type_Number",
        "CSurface :: GetMovementStateAccordingToTouchAndMovement() - p_nIdMov >= e_Movement_MaxMovement");
    // 6 is not an EMovementState value, so a failed lookup can be told from a free record.
    return m ? m->m_eState : 6;
}

namespace
{
// Body of both coordinate queries; bX picks the axis and the matching row of messages. It reads
// the touch's present position, so the result follows the finger while the movement lasts.
// Failures give -1, which lies outside 0..1000.
float TouchCoordinate(int nSurface, int eType, int nIdMov, int nTouch, bool bX)
{
    static const char* const kMsg[2][3] = {
        {"CSurface :: GetYAccordingToTouchAndMovement() - p_eMov >= e_Movement_Type_Number",
         "CSurface :: GetYAccordingToTouchAndMovement() - p_nIdMov >= e_Movement_MaxMovement",
         "CSurface :: GetYAccordingToTouchAndMovement() - (int)p_eIdTouch >= "
         "m_pnNumberOfToucheNeedFor[(int)p_eMov]"},
        {"CSurface :: GetXAccordingToTouchAndMovement() - p_eMov >= e_Movement_Type_Number",
         "CSurface :: GetXAccordingToTouchAndMovement() - p_nIdMov >= e_Movement_MaxMovement",
         "CSurface :: GetXAccordingToTouchAndMovement() - (int)p_eIdTouch >= "
         "m_pnNumberOfToucheNeedFor[(int)p_eMov]"}};
    const char* const* msg = kMsg[bX ? 1 : 0];
    if (!IsValidType(eType))
    {
        MessageBoxPrintf("%s", msg[0]);
        return -1.0f;
    }
    if (nIdMov < 0 || nIdMov >= e_Movement_MaxMovement)
    {
        MessageBoxPrintf("%s", msg[1]);
        return -1.0f;
    }
    CSurface* p = CSurface::GetCurrent(nSurface);
    if (!p)
        return -1.0f;
    // A pinch accepts touch 0 or 1, a tap, pan or press accepts touch 0, and type 0 accepts none.
    if (nTouch < 0 || nTouch >= p->m_pnNumberOfToucheNeedFor[eType])
    {
        MessageBoxPrintf("%s", msg[2]);
        return -1.0f;
    }
    const SMovement& m = p->m_psCurrentMovement[eType].m_aMovements[nIdMov];
    const uint16_t t = nTouch == 0 ? m.m_nTouchFirst : m.m_nTouchSecond;
    if (t >= kMaxTouches)
        return -1.0f; // a free record has no touch
    const CCursor& pos = p->m_aTouches[t].m_Position;
    return (bX ? pos.m_fX : pos.m_fY) * 1000.0f / kCoordMax;
}
} // namespace

float CSurface::GetXAccordingToTouchAndMovement(int nSurface, int eType, int nIdMov, int nTouch)
{
    return TouchCoordinate(nSurface, eType, nIdMov, nTouch, true);
}

float CSurface::GetYAccordingToTouchAndMovement(int nSurface, int eType, int nIdMov, int nTouch)
{
    return TouchCoordinate(nSurface, eType, nIdMov, nTouch, false);
}

// [SECTION] touch states, pair distances, motion samples
void CSurface::Update(float dt)
{
    // The order matters. Poll supplies pressures and positions, UpdateTouchStates derives states
    // from them, and the distances and motion samples feed the gestures. Taps run before presses
    // because a press needs m_bInTap, and pans before pinches because a pinch needs m_bInPan on
    // one of its touches.
    BeginPoll();
    Poll();
    UpdateTouchStates(dt);
    UpdatePairDistances();
    SampleMotion(dt);
    // Advancing before the gesture passes leaves a new movement in e_MovementStarted until the
    // next update, so code that looks once per frame can see it start.
    AdvanceMovements();
    ProcessTaps();
    ProcessPress();
    ProcessPan();
    ProcessPinch();
}

// Moves each touch at most one state per update. A source held for two polls gives Down, Held,
// Released, Up. Down and Released last a single update, and a press that returns during Released
// is not taken up before the update after Up.
void CSurface::UpdateTouchStates(float dt)
{
    const float fMove2 = m_fMoveThreshold * m_fMoveThreshold;
    for (STouch& t : m_aTouches)
    {
        // The first unused touch ends the walk, so touches in use must fill the array from index 0
        // without gaps.
        if (t.m_eState == e_TouchUnused)
            break;
        t.m_ePrevState = t.m_eState;
        t.m_fTime += dt;
        const bool bDown = t.m_nPressure >= t.m_nDownThreshold;
        auto noteMoved = [&] {
            // Compares squares to avoid a root. With the default threshold, an offset of (600,
            // 300) gives 450000 against about 429484 and counts as moved, although neither axis
            // alone passes 655.35.
            const float dx = t.m_Position.m_fX - t.m_fStartX;
            const float dy = t.m_Position.m_fY - t.m_fStartY;
            if (dx * dx + dy * dy > fMove2)
                t.m_bMoved = 1;
        };
        switch (t.m_eState)
        {
        case e_TouchUp:
            if (bDown)
            {
                t.m_fTime = 0.0f;
                t.m_eState = e_TouchDown;
                // The start point is read back from m_StartClamp, so the distance test and the
                // sample origin use the same stored values. The casts below need them within
                // 0..65535.
                t.m_StartClamp.SetX(t.m_Position.m_fX);
                t.m_StartClamp.SetY(t.m_Position.m_fY);
                t.m_fStartX = t.m_StartClamp.m_fX;
                t.m_fStartY = t.m_StartClamp.m_fY;
                t.m_nSampleOriginX = static_cast<uint16_t>(t.m_fStartX);
                t.m_nSampleOriginY = static_cast<uint16_t>(t.m_fStartY);
                t.m_fSampleTimer = 0.0f;
            }
            break;
        case e_TouchDown:
            noteMoved();
            // Time restarts on entering Held, so the press delay is counted from there and not
            // from the first contact.
            t.m_fTime = 0.0f;
            t.m_eState = bDown ? e_TouchHeld : e_TouchReleased;
            break;
        case e_TouchHeld:
            noteMoved();
            if (!bDown)
            {
                t.m_fTime = 0.0f;
                t.m_eState = e_TouchReleased;
            }
            break;
        case e_TouchReleased:
            t.m_eState = e_TouchUp;
            // The moved mark survives the Released update, so a pan can still begin in it.
            // Clearing it here keeps the next contact from starting as a pan.
            t.m_bMoved = 0;
            break;
        default: break;
        }
    }
}

void CSurface::UpdatePairDistances()
{
    // With fewer than two touches delivered, the stored distances keep their last values.
    if (m_nTouchesDelivered < 2)
        return;
    for (int k = 0; k < kMaxTouches / 2; ++k)
    {
        // Pair k is made of order slots 2k and 2k+1. CSurfacePC puts touch s in slot s, so pair 0
        // is the two mouse buttons and pair 1 the two keyboard points.
        const int c = m_anTouchOrder[2 * k];
        const int b = m_anTouchOrder[2 * k + 1];
        if (c < 0 || b < 0 || c >= kMaxTouches || b >= kMaxTouches)
            continue;
        const float dx = m_aTouches[c].m_Position.m_fX - m_aTouches[b].m_Position.m_fX;
        const float dy = m_aTouches[c].m_Position.m_fY - m_aTouches[b].m_Position.m_fY;
        // Distances stay squared. The keyboard points at their initial (30000, 30000) and (10000,
        // 10000) give 20000² + 20000² = 800000000.
        m_afPairDistance[k] = dx * dx + dy * dy;
        // The reference distance is taken in the one update in which the touch of the odd slot has
        // just gone down, and then stays fixed for the rest of that contact.
        if (m_aTouches[b].m_eState == e_TouchDown)
            m_afPairInitialDistance[k] = m_afPairDistance[k];
    }
}

// Measures speed and direction over short stretches instead of single frames. Between samples the
// cursor keeps the results of the last one.
void CSurface::SampleMotion(float dt)
{
    for (int i = 0; i < m_nTouchesDelivered; ++i)
    {
        const int n = m_anDeliveredTouches[i];
        if (n < 0 || n >= kMaxTouches)
            continue;
        STouch& t = m_aTouches[n];
        // The origin is a uint16_t, but the subtraction is done in int, so movement to the left or
        // upwards comes out negative.
        const float dx = static_cast<float>(static_cast<int>(t.m_Position.m_fX) - t.m_nSampleOriginX);
        const float dy = static_cast<float>(static_cast<int>(t.m_Position.m_fY) - t.m_nSampleOriginY);
        const float d = std::sqrt(dx * dx + dy * dy);
        t.m_fSampledDistance = d;
        t.m_fSampleTimer += dt;
        // Whichever limit is passed first closes the sample. A touch that goes 300 units right in
        // 0.05 s passes the distance limit and gets speed 6000 units per second and direction (1,
        // 0).
        if (t.m_fSampleTimer > m_fSampleTime || d > m_fSampleDistance)
        {
            // Frames with a zero dt can leave the timer at 0 when the distance limit is passed,
            // hence the guard.
            t.m_Position.m_fSpeed = t.m_fSampleTimer > 0.0f ? d / t.m_fSampleTimer : 0.0f;
            // A sample without movement gives direction (0, 0) rather than a division by zero.
            // ProcessPinch then gets a dot product of 0 and accepts the resting finger.
            t.m_Position.m_fDirX = d > 0.0f ? dx / d : 0.0f;
            t.m_Position.m_fDirY = d > 0.0f ? dy / d : 0.0f;
            t.m_fSampleTimer = 0.0f;
            t.m_nSampleOriginX = static_cast<uint16_t>(t.m_Position.m_fX);
            t.m_nSampleOriginY = static_cast<uint16_t>(t.m_Position.m_fY);
        }
    }
}

// [SECTION] movements and gestures
namespace
{
// Maps a type to the touch flag that stops the same gesture from starting twice. It is null
// outside types 1 to 4; StartMovement dereferences the result directly, so it must be called with
// one of those types.
uint8_t* GestureFlag(STouch& t, int eType)
{
    switch (eType)
    {
    case e_Movement_Pinch: return &t.m_bInPinch;
    case e_Movement_Taps: return &t.m_bInTap;
    case e_Movement_Pan: return &t.m_bInPan;
    case e_Movement_Press: return &t.m_bInPress;
    default: return nullptr;
    }
}
} // namespace

// Applies the ends requested in the previous update. If a tap's touch goes Up in update N, the tap
// is marked there, is Ended in N+1, Free in N+2, and leaves the list in use in N+3. Readers thus
// get a full update to see the end.
void CSurface::AdvanceMovements()
{
    for (int type = 1; type < e_Movement_Type_Number; ++type)
    {
        SMovementTable& table = m_psCurrentMovement[type];
        int kept = 0;
        for (int i = 0; i < table.m_nMovementNumber; ++i)
        {
            const SMovement& m = table.m_aMovements[table.m_anInUse[i]];
            // This pair of states means the record became free in the previous update. The test
            // has to come before the loop below, which overwrites m_ePrevState.
            if (m.m_ePrevState == e_MovementEnded && m.m_eState == e_MovementFree)
                continue;
            // Compacts in place: kept never exceeds i, so no unread entry is overwritten and
            // creation order is preserved.
            table.m_anInUse[kept++] = table.m_anInUse[i];
        }
        table.m_nMovementNumber = static_cast<uint16_t>(kept);
    }
    for (int type = 1; type < e_Movement_Type_Number; ++type)
    {
        for (SMovement& m : m_psCurrentMovement[type].m_aMovements)
        {
            m.m_ePrevState = m.m_eState;
            switch (m.m_eState)
            {
            case e_MovementStarted:
                // Started lasts one update. An end requested meanwhile goes straight to Ended
                // without passing through InProgress.
                m.m_eState = m.m_ePending == e_MovementFree ? e_MovementInProgress : m.m_ePending;
                m.m_ePending = e_MovementFree;
                break;
            case e_MovementInProgress:
                if (m.m_ePending != e_MovementFree)
                {
                    m.m_eState = m.m_ePending;
                    m.m_ePending = e_MovementFree;
                }
                break;
            case e_MovementEnded:
                // The flags are cleared when the record is freed, not when the end is requested,
                // so the touch cannot begin the same gesture while its old record is still Ended.
                // Coordinate queries work up to this point; afterwards the record has no touch and
                // they give -1.
                for (uint16_t t : {m.m_nTouchFirst, m.m_nTouchSecond})
                    if (t < kMaxTouches)
                        if (uint8_t* flag = GestureFlag(m_aTouches[t], type))
                            *flag = 0;
                m.m_nTouchFirst = m.m_nTouchSecond = kNoTouch;
                m.m_eState = e_MovementFree;
                break;
            default: break;
            }
        }
    }
}

// Claims a free record, marks its touches and appends the record number to the list in use.
// nSecond is -1 for gestures of one touch. On false no flag has been set, so the gesture pass
// tries again in a later update if its conditions still hold.
bool CSurface::StartMovement(int eType, int nFirst, int nSecond, const char* pFullMessage)
{
    SMovementTable& table = m_psCurrentMovement[eType];
    // Tested first so that the append below stays inside m_anInUse.
    if (table.m_nMovementNumber >= e_Movement_MaxMovement)
    {
        MessageBoxPrintf("%s", pFullMessage);
        return false;
    }
    // A record freed this frame stays on the list in use until the next advance: it is not free yet.
    for (int r = 0; r < e_Movement_MaxMovement; ++r)
    {
        SMovement& m = table.m_aMovements[r];
        if (m.m_eState != e_MovementFree || m.m_ePrevState == e_MovementEnded)
            continue;
        m.m_nTouchFirst = static_cast<uint16_t>(nFirst);
        m.m_nTouchSecond = nSecond >= 0 ? static_cast<uint16_t>(nSecond) : kNoTouch;
        m.m_eState = e_MovementStarted;
        m.m_ePending = e_MovementFree;
        *GestureFlag(m_aTouches[nFirst], eType) = 1;
        if (nSecond >= 0)
            *GestureFlag(m_aTouches[nSecond], eType) = 1;
        table.m_anInUse[table.m_nMovementNumber++] = r;
        return true;
    }
    MessageBoxPrintf("%s", pFullMessage);
    return false;
}

// Requests the end; the state changes in the next AdvanceMovements. The search looks at the first
// touch alone, which suits taps, presses and pans. One match is enough, because the gesture flag
// prevents a second record for the same touch.
void CSurface::EndMovementOfTouch(int eType, int nTouch, const char* pMissingMessage)
{
    SMovementTable& table = m_psCurrentMovement[eType];
    for (SMovement& m : table.m_aMovements)
    {
        if (m.m_eState != e_MovementFree && m.m_nTouchFirst == nTouch)
        {
            m.m_ePending = e_MovementEnded;
            return;
        }
    }
    MessageBoxPrintf("%s", pMissingMessage);
}

namespace
{
// True for a single update, the one after Released, because m_ePrevState is rewritten every time
// the states are updated.
bool JustWentUp(const STouch& t)
{
    return t.m_ePrevState == e_TouchReleased && t.m_eState == e_TouchUp;
}
} // namespace

void CSurface::ProcessTaps()
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        STouch& t = m_aTouches[i];
        // A tap begins as soon as the touch is down and lasts until it is up again, whatever its
        // duration. Presses and pans run beside it and do not replace it.
        if (!t.m_bInTap && t.m_eState != e_TouchUp && t.m_eState != e_TouchUnused)
            StartMovement(e_Movement_Taps, i, -1,
                          "CSurface :: ProcessTaps() - m_psCurrentMovement[(int)e_Movement_Taps].m_nMovementNumber "
                          ">= e_Movement_MaxMovement");
        else if (t.m_bInTap && JustWentUp(t))
            EndMovementOfTouch(e_Movement_Taps, i, "");
    }
}

void CSurface::ProcessPress()
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        STouch& t = m_aTouches[i];
        // The comparison is strict. With a delay of 1 s and frames of 0.25 s, the time is 0 on
        // entering Held and exactly 1.0 four updates later, so the press starts in the fifth.
        if (t.m_bInTap && !t.m_bInPress && t.m_fTime > t.m_fPressDelay)
            StartMovement(e_Movement_Press, i, -1,
                          "CSurface :: ProcessPress() - m_psCurrentMovement[(int)e_Movement_Press].m_nMovementNumber "
                          ">= e_Movement_MaxMovement");
        else if (t.m_bInPress && JustWentUp(t))
            EndMovementOfTouch(e_Movement_Press, i,
                               "CSurface :: ProcessPress() - This movement type 'e_Movement_Press' doesnt get any "
                               "movement using touch 'e_Key_Touch_First'");
    }
}

void CSurface::ProcessPan()
{
    for (int i = 0; i < kMaxTouches; ++i)
    {
        STouch& t = m_aTouches[i];
        // m_bMoved stays set for the rest of the contact, so returning to the start point does not
        // end the pan.
        if (t.m_bMoved && !t.m_bInPan)
            StartMovement(e_Movement_Pan, i, -1,
                          "CSurface :: ProcessPan() - m_psCurrentMovement[(int)e_Movement_Pan].m_nMovementNumber >= "
                          "e_Movement_MaxMovement");
        else if (t.m_bInPan && JustWentUp(t))
            EndMovementOfTouch(e_Movement_Pan, i,
                               "CSurface :: ProcessPan() - This movement type 'e_Movement_Pan' doesn't get any "
                               "movement using the touch 'i' as 'e_Key_Touch_First'");
    }
}

void CSurface::ProcessPinch()
{
    SMovementTable& table = m_psCurrentMovement[e_Movement_Pinch];
    // Released is left out, so a pair with a finger just lifted cannot start a pinch.
    auto active = [](const STouch& t) { return t.m_eState == e_TouchDown || t.m_eState == e_TouchHeld; };
    for (int k = 0; k < kMaxTouches / 2; ++k)
    {
        const int c = m_anTouchOrder[2 * k];
        const int b = m_anTouchOrder[2 * k + 1];
        if (c < 0 || b < 0 || c >= kMaxTouches || b >= kMaxTouches)
            continue;
        const STouch& tc = m_aTouches[c];
        const STouch& tb = m_aTouches[b];
        if (!active(tc) || !active(tb) || !(tc.m_bInPan || tb.m_bInPan))
            continue;
        if (std::fabs(m_afPairDistance[k] - m_afPairInitialDistance[k]) <= m_fPinchThreshold)
            continue;
        bool bTaken = false;
        // A record that is Ended but not yet free still blocks its touches, which keeps one pair
        // from holding two pinch records.
        for (const SMovement& m : table.m_aMovements)
            if (m.m_eState != e_MovementFree && (m.m_nTouchFirst == c || m.m_nTouchSecond == b))
                bTaken = true;
        if (bTaken)
            continue;
        // For unit directions the sign tells whether the fingers move the same way. (1, 0) with
        // (-1, 0) gives -1 and may pinch; (1, 0) with (0.6, 0.8) gives 0.6 and is passed over as a
        // common drag.
        const float dot = tc.m_Position.m_fDirX * tb.m_Position.m_fDirX + tc.m_Position.m_fDirY * tb.m_Position.m_fDirY;
        if (dot > 0.0f)
            continue;
        // StartMovement appends at this position, so the old count finds the new record
        // afterwards.
        const int before = table.m_nMovementNumber;
        if (StartMovement(e_Movement_Pinch, c, b,
                          "CSurface :: ProcessPinch() - m_psCurrentMovement[(int)e_Movement_Pinch].m_nMovementNumber "
                          ">= e_Movement_MaxMovement"))
        {
            SMovement& m = table.m_aMovements[table.m_anInUse[before]];
            m.m_fValue = m_afPairDistance[k];
            m.m_fInitValue = m_afPairInitialDistance[k];
        }
    }
    for (int r = 0; r < table.m_nMovementNumber; ++r)
    {
        SMovement& m = table.m_aMovements[r];
        if (m.m_eState != e_MovementStarted && m.m_eState != e_MovementInProgress)
            continue;
        const bool bFirstUp = m.m_nTouchFirst < kMaxTouches && m_aTouches[m.m_nTouchFirst].m_eState == e_TouchReleased;
        const bool bSecondUp =
            m.m_nTouchSecond < kMaxTouches && m_aTouches[m.m_nTouchSecond].m_eState == e_TouchReleased;
        if (bFirstUp || bSecondUp)
            m.m_ePending = e_MovementEnded;
    }
}

// [SECTION] PC surface: touches from the mouse and the keyboard
CSurfacePC::CSurfacePC()
{
    // A negative entry ends the poll list, so the first poll starts with no earlier touches.
    std::fill(std::begin(m_anPollList), std::end(m_anPollList), -1);
}

// Appends to both lists, which have room for kMaxTouches entries. m_abHandled lets a source
// through once per poll, so four sources add at most four entries.
void CSurfacePC::Deliver(int s)
{
    m_anPollList[m_nTouchesDelivered] = s;
    m_anDeliveredTouches[m_nTouchesDelivered] = s;
    ++m_nTouchesDelivered;
}

// Source s feeds touch s: 0 and 1 are the mouse buttons, 2 and 3 the keyboard points. The handled
// mark lets Poll go through the previous list and then all sources without delivering one twice.
void CSurfacePC::HandleSource(int s)
{
    if (m_abHandled[s])
        return;
    m_abHandled[s] = 1;
    STouch& touch = m_aTouches[s];
    // The state is still that of the last update. After a release the touch is therefore delivered
    // with pressure 0 until it has reached Up, which keeps its source number and motion sampling
    // going through Released.
    const bool bStillDown = touch.m_eState != e_TouchUp && touch.m_nSourceId == s;
    auto press = [&](float x, float y) {
        touch.m_nPressure = 65535;
        touch.m_Position.SetX(x);
        touch.m_Position.SetY(y);
        touch.m_nSourceId = s;
        m_anTouchOrder[s] = s;
        m_anSourceTouch[s] = s;
        Deliver(s);
    };
    auto release = [&] {
        if (bStillDown)
            Deliver(s);
        else
            m_anSourceTouch[s] = -1;
    };

    if (s < 2)
    {
        CMouseZozUre* pMouse = CMouseZozUre::Get(0);
        // Scales the mouse from a 640 by 480 area to the touch range: (320, 240) becomes (32767.5,
        // 32767.5).
        if (pMouse && pMouse->GetPressure(4 + s) > 0.0f)
            press(pMouse->m_Cursor.m_fX * 65535.0f / 640.0f, pMouse->m_Cursor.m_fY * 65535.0f / 480.0f);
        else
            release();
        return;
    }
    CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Get(0);
    const int nKey = s == 2 ? 43 : 46;
    if (pKeyboard && pKeyboard->IsDown(nKey))
    {
        // The references point at members, so a point keeps its place between contacts and the
        // next hold continues from there.
        uint16_t& x = s == 2 ? m_nPoint1X : m_nPoint2X;
        uint16_t& y = s == 2 ? m_nPoint1Y : m_nPoint2Y;
        // Steps of 10 that stop at the edges rather than wrap.
        auto down = [](uint16_t& v) { v = v >= 10 ? static_cast<uint16_t>(v - 10) : 0; };
        auto up = [](uint16_t& v) { v = v <= 65525 ? static_cast<uint16_t>(v + 10) : 65535; };
        // Both points share these four keys, so holding 43 and 46 together moves both by the same
        // step. The step is per poll and not scaled by time, so the speed follows the frame rate.
        if (pKeyboard->IsDown(17))
            down(y);
        if (pKeyboard->IsDown(31))
            up(y);
        if (pKeyboard->IsDown(30))
            down(x);
        if (pKeyboard->IsDown(32))
            up(x);
        m_bKeyHeld = 1;
        press(x, y);
    }
    else
    {
        release();
    }
}

void CSurfacePC::Poll()
{
    m_nTouchesDelivered = 0;
    // Pressure is rebuilt on each poll; a touch that no source presses below reads as not down in
    // UpdateTouchStates.
    for (STouch& t : m_aTouches)
        t.m_nPressure = 0;
    std::fill(std::begin(m_abHandled), std::end(m_abHandled), 0);
    // Deliver overwrites m_anPollList from the front while the loop below is still reading the old
    // order, hence the copy.
    int32_t previous[kMaxTouches];
    std::copy(std::begin(m_anPollList), std::end(m_anPollList), previous);
    // Touches from the last poll go first so that they keep their relative order. If source 2 was
    // down and source 0 joins, the list becomes 2, 0 and not 0, 2.
    for (int i = 0; i < kMaxTouches && previous[i] >= 0; ++i)
        if (previous[i] < 4)
            HandleSource(previous[i]);
    for (int s = 0; s < 4; ++s)
        HandleSource(s);
    // Clears the tail so that entries of a longer earlier list are not read as touches in the next
    // poll.
    for (int i = m_nTouchesDelivered; i < kMaxTouches; ++i)
        m_anPollList[i] = -1;
    for (int t = 0; t < kMaxTouches; ++t)
    {
        bool bDelivered = false;
        for (int i = 0; i < m_nTouchesDelivered; ++i)
            bDelivered |= m_anDeliveredTouches[i] == t;
        // Without a source number, HandleSource does not take the touch for one that is still
        // down.
        if (!bDelivered)
            m_aTouches[t].m_nSourceId = -1;
    }
}
