// The paddle manager.
//
// [SECTION] construction, devices
// [SECTION] paddles, goals and links
// [SECTION] players
// [SECTION] queries
// [SECTION] frame update
#include "engine/foundation/input/PaddleManager.h"

#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/Pad.h"
#include "engine/foundation/input/Touch.h"

#include <algorithm>
#include <iterator>

namespace
{
// Set by the constructor, so the manager built last is the one Get returns; its destructor clears
// it.
CPaddleManager* s_pManager = nullptr; // the process-wide manager (main thread)

// Strength of a button state for a goal: 0 < released < released this frame < pressed this frame < held.
int ButtonStrength(int eState)
{
    // Ranks the states when several buttons share a goal. With one key held and a second just
    // pressed, the goal stays held (4 beats 3), so the second key gives no new press edge; letting
    // one of them go gives no release edge either.
    switch (eState)
    {
    case e_ButtonReleased: return 1;
    case e_ButtonJustReleased: return 2;
    case e_ButtonJustPressed: return 3;
    case e_ButtonHeld: return 4;
    default: return 0;
    }
}

void FreePaddle(CPaddleManager::SPaddle& paddle)
{
    // Empties the entry but leaves m_nNumberOfPaddles to the caller. The type and button arrays
    // have no initial values in their struct, so this is also what first fills them.
    paddle.m_nId = -1;
    paddle.m_nNumberOfTasks = 0;
    for (auto& goal : paddle.m_aGoals)
    {
        goal.m_nGoalId = -1;
        goal.m_nButtonCount = 0;
        std::fill(std::begin(goal.m_aeType), std::end(goal.m_aeType), 0);
        std::fill(std::begin(goal.m_anButton), std::end(goal.m_anButton), -1);
    }
}
} // namespace

// [SECTION] construction, devices
CPaddleManager::CPaddleManager()
{
    for (SPaddle& p : m_aPaddles)
        FreePaddle(p);
    for (SPlayer& p : m_aPlayers)
        ClearPlayer(p);
    s_pManager = this;
}

CPaddleManager::~CPaddleManager()
{
    // Devices are destroyed class by class (a pad only destroys itself); the other entries of a class
    // destroyed through one of its devices are forgotten with it.
    for (int i = 0; i < m_nNumberOfDevices; ++i)
    {
        if (!m_apDevices[i])
            continue;
        // Taken from the manager's own table, which stays readable after the device objects are
        // gone. With mice at entries 0 and 3, destroying through entry 0 takes both, and entry 3
        // must be nulled before the loop reaches it or DestroyAll would run on a dead object.
        const int eType = m_aeDeviceTypes[i];
        m_apDevices[i]->DestroyAll();
        m_apDevices[i] = nullptr;
        if (eType != CDevice::e_Type_Pad)
            for (int j = i + 1; j < m_nNumberOfDevices; ++j)
                if (m_aeDeviceTypes[j] == eType)
                    m_apDevices[j] = nullptr;
    }
    // A manager built later may have taken the pointer over; it must not lose it when an older one
    // dies.
    if (s_pManager == this)
        s_pManager = nullptr;
}

CPaddleManager* CPaddleManager::Get()
{
    return s_pManager;
}

CDevice* CPaddleManager::GetDevice(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_nNumberOfDevices ? m_apDevices[nIndex] : nullptr;
}

CDevice* CPaddleManager::CreateDevice(int eType)
{
    // Two kinds of refusal come out of here. A Create function may give null, as the pad's does
    // when its table is full, while the classes made with new always give an object;
    // CreatePeripheral therefore tests both for null and for the type.
    switch (eType)
    {
    case CDevice::e_Type_Mouse: return CMouseZozUre::Create();
    case CDevice::e_Type_Keyboard: return CKeyboardZozUre::Create();
    case CDevice::e_Type_Surface: return CSurface::Create();
    case CDevice::e_Type_Pad: return CPCPaddle::Create();
    case CDevice::e_Type_VirtualPadOnSurface: return new CVirtualPaddleOnSurface();
    case CDevice::e_Type_Cyberbike: return new CCyberbikePaddle();
    default:
        MessageBoxPrintf("CPaddleManager :: CreatePeripheral() - A device get a type not referenced in Cdevice enum "
                         "EType");
        return nullptr;
    }
}

void CPaddleManager::CreatePeripheral(int eType, int nCount)
{
    DebugPrintf("Create Peripheral %d", eType);
    if (eType == CDevice::e_Type_None)
        return;
    // nCount is the total wanted, not the number to add: holding 1 pad and asking for 3 makes 2
    // more, and asking for 1 makes none.
    int held = 0;
    for (int i = 0; i < m_nNumberOfDevices; ++i)
        if (m_aeDeviceTypes[i] == eType)
            ++held;
    while (held < nCount)
    {
        // Devices made earlier in the same call stay when the table fills up or a class refuses.
        if (m_nNumberOfDevices >= e_MaxDevice)
        {
            MessageBoxPrintf("CPaddleManager :: CreatePeripheral() - too Much peripherals");
            return;
        }
        CDevice* pDevice = CreateDevice(eType);
        if (!pDevice)
            return; // its class refused it
        if (pDevice->GetType() != eType)
        {
            delete pDevice; // a second single-instance device, left unregistered by its class
            return;
        }
        m_apDevices[m_nNumberOfDevices] = pDevice;
        m_aeDeviceTypes[m_nNumberOfDevices] = eType;
        // The three device arrays share one index, so FindDevice can take the device and its
        // surface from the same entry. Non-surface types get null here.
        m_apSurfaces[m_nNumberOfDevices] =
            CDevice::IsSurfaceTypeDevice(eType) ? static_cast<CSurface*>(pDevice) : nullptr;
        ++m_nNumberOfDevices;
        ++held;
    }
}

void CPaddleManager::FindDevice(int eType, int nDeviceIndex, CDevice*& pDevice, CSurface*& pSurface)
{
    pDevice = nullptr;
    pSurface = nullptr;
    if (eType == CDevice::e_Type_None)
        return;
    // An unbound player (device index -1) uses the first device of the type rather than making new ones.
    const int nWanted = nDeviceIndex < 0 ? 0 : nDeviceIndex;
    // Counts the devices of this type passed on the way, which is the number held if no instance
    // matches.
    int found = 0;
    for (int i = 0; i < m_nNumberOfDevices; ++i)
    {
        if (m_aeDeviceTypes[i] != eType || !m_apDevices[i])
            continue;
        ++found;
        // Matches the instance number the device gives itself, not its position in the manager's
        // table, where all types are mixed.
        if (m_apDevices[i]->GetInstanceNumber() == nWanted)
        {
            pDevice = m_apDevices[i];
            pSurface = m_apSurfaces[i];
            return;
        }
    }
    const int before = m_nNumberOfDevices;
    // Asks for one more than are held, so a single call adds at most one device. Linking a button
    // can thus create a device as a side effect. If nothing was added, both results stay null and
    // the button falls back on its fixed pressure.
    CreatePeripheral(eType, found + 1);
    if (m_nNumberOfDevices > before)
    {
        pDevice = m_apDevices[m_nNumberOfDevices - 1];
        pSurface = m_apSurfaces[m_nNumberOfDevices - 1];
    }
}

// [SECTION] paddles, goals and links
CPaddleManager::SPaddle* CPaddleManager::FindPaddleMutable(int nPaddleId)
{
    // Used paddles are packed at the front of the table, so the search stops at the count.
    for (int i = 0; i < m_nNumberOfPaddles; ++i)
        if (m_aPaddles[i].m_nId == nPaddleId)
            return &m_aPaddles[i];
    return nullptr;
}

const CPaddleManager::SPaddle* CPaddleManager::FindPaddle(int nPaddleId) const
{
    // The cast only shares the search; FindPaddleMutable changes nothing itself, and the result is
    // const again.
    return const_cast<CPaddleManager*>(this)->FindPaddleMutable(nPaddleId);
}

CPaddleManager::SPaddle* CPaddleManager::FindOrCreatePaddle(int nPaddleId, const char* pFullMessage)
{
    // The caller supplies the message for a full table, so that the report names the function that
    // was called.
    if (SPaddle* p = FindPaddleMutable(nPaddleId))
        return p;
    if (m_nNumberOfPaddles >= e_MaxPad)
    {
        MessageBoxPrintf("%s", pFullMessage);
        return nullptr;
    }
    SPaddle& p = m_aPaddles[m_nNumberOfPaddles++];
    FreePaddle(p);
    p.m_nId = nPaddleId;
    return &p;
}

CPaddleManager::SPaddleGoal* CPaddleManager::CreateGoal(int nPaddleId, int nGoalId)
{
    // Players bound to the paddle are not touched here; their own goal tables are filled by
    // SetLink and SetPlayerPaddle. The pointer handed out leads into the manager's fixed storage:
    // do not delete it, and expect ResetAllPaddles to empty what it points to.
    SPaddle* p = FindOrCreatePaddle(nPaddleId, "CPaddleManager :: CreateGoal() - m_nNumberOfPaddles >= e_MaxPad");
    if (!p)
        return nullptr;
    for (int g = 0; g < p->m_nNumberOfTasks; ++g)
        if (p->m_aGoals[g].m_nGoalId == nGoalId)
            return &p->m_aGoals[g];
    if (p->m_nNumberOfTasks >= e_Goal_MaxNumber)
    {
        MessageBoxPrintf("CPaddleManager :: SetLink() - psPad->m_nNumberOfTasks >= e_Goal_MaxNumber.");
        return nullptr;
    }
    SPaddleGoal& goal = p->m_aGoals[p->m_nNumberOfTasks++];
    goal.m_nGoalId = nGoalId;
    goal.m_nButtonCount = 0;
    return &goal;
}

void CPaddleManager::FillLinkedButton(SPlayer& player, int nGoal, int nSlot, const SPaddleGoal& goal)
{
    CPaddleButton& button = player.m_aGoals[nGoal].m_aLinked[nSlot];
    CDevice* pDevice = nullptr;
    CSurface* pSurface = nullptr;
    // The player's one device index serves for every type, so index 1 asks for instance 1 of the
    // keyboard as well as of the pad.
    FindDevice(goal.m_aeType[nSlot], player.m_nDeviceIndex, pDevice, pSurface);
    // Clears state, time and pressure left by an earlier binding of this slot. The push threshold
    // is not among them: the slot keeps the one it had, 500 unless SetMinPressureForPush changed
    // it.
    button.Reset();
    button.m_sData.m_nButton = goal.m_anButton[nSlot];
    button.m_sData.m_eButtonType = goal.m_aeType[nSlot];
    button.m_sData.m_fPressureMax = kMaxPressure;
    button.m_sData.m_pDevice = pDevice;
    button.m_sData.m_pSurfaceUsed = CDevice::IsSurfaceTypeDevice(goal.m_aeType[nSlot]) ? pSurface : nullptr;
}

bool CPaddleManager::SetLink(int nPaddleId, int nGoalId, int nButton, int eType)
{
    SPaddle* p = FindOrCreatePaddle(nPaddleId, "CPaddleManager :: SetLink() - Too much Paddle.");
    if (!p)
        return false;
    // Ends on the goal's index or, for a new goal, on the first unused entry. The same index is
    // used below in each bound player's goal table.
    int g = 0;
    while (g < p->m_nNumberOfTasks && p->m_aGoals[g].m_nGoalId != nGoalId)
        ++g;
    if (g == p->m_nNumberOfTasks)
    {
        if (p->m_nNumberOfTasks >= e_Goal_MaxNumber)
        {
            MessageBoxPrintf("CPaddleManager :: SetLink() - psPad->m_nNumberOfTasks >= e_Goal_MaxNumber.");
            return false;
        }
        p->m_aGoals[g].m_nGoalId = nGoalId;
        p->m_aGoals[g].m_nButtonCount = 0;
        ++p->m_nNumberOfTasks;
    }
    SPaddleGoal& goal = p->m_aGoals[g];
    if (goal.m_nButtonCount >= e_MaxButton_For_One_Goal)
    {
        MessageBoxPrintf("CPaddleManager :: SetLink() - nButtonNumber >= e_MaxButton_For_One_Goal.");
        return false;
    }
    // A duplicate is only reported. The link is still added and uses up one of the 8 slots.
    for (int b = 0; b < goal.m_nButtonCount; ++b)
        if (goal.m_aeType[b] == eType && goal.m_anButton[b] == nButton)
            MessageBoxPrintf("CPaddleManager :: SetLink() - This paddle also get a Button linked to this Goal.");
    const int slot = goal.m_nButtonCount++;
    goal.m_aeType[slot] = eType;
    goal.m_anButton[slot] = nButton;

    // Players hold their own copies of the links, so each one bound to this paddle is brought up
    // to date. Only the new slot is filled, which lets the goal's other buttons keep their present
    // states.
    for (int i = 0; i < m_nNumberOfPlayers; ++i)
    {
        SPlayer& player = m_aPlayers[i];
        if (player.m_nPaddleId != nPaddleId)
            continue;
        SPlayerGoal& pg = player.m_aGoals[g];
        // The goal is new to this player, so leftovers of an earlier binding are cleared. For a
        // goal the player already has, a forced state and the own button carry on unchanged.
        if (g >= player.m_nGoalCount)
        {
            pg.m_Own.Reset();
            pg.m_eForcedState = e_ButtonNoForcedState;
        }
        FillLinkedButton(player, g, slot, goal);
        pg.m_nGoalId = goal.m_nGoalId;
        pg.m_nLinked = goal.m_nButtonCount;
        pg.m_bLinked = goal.m_nButtonCount != 0;
        // Must come after the test above, which needs the old count to recognise a new goal.
        player.m_nGoalCount = p->m_nNumberOfTasks;
    }
    return true;
}

// [SECTION] players
void CPaddleManager::ClearPlayer(SPlayer& player)
{
    // Unlinks the buttons without resetting their state; FillLinkedButton does that when a slot is
    // used again. Goal ids also stay behind, hidden because the goal count becomes 0. m_bEnabled
    // is not changed, so a disabled player stays disabled when bound anew.
    for (SPlayerGoal& goal : player.m_aGoals)
    {
        for (CPaddleButton& b : goal.m_aLinked)
        {
            b.m_sData.m_eButtonType = CDevice::e_Type_None;
            b.m_sData.m_nButton = -1;
            b.m_sData.m_pDevice = nullptr;
            b.m_sData.m_pSurfaceUsed = nullptr;
        }
        goal.m_Own.Reset();
        goal.m_bLinked = 1;
        goal.m_eForcedState = e_ButtonNoForcedState;
        goal.m_nLinked = 0;
    }
    player.m_nPaddleId = -1;
    player.m_nDeviceIndex = -1;
    player.m_nBusyGoals = 0;
    player.m_nGoalCount = 0;
}

void CPaddleManager::ResetPlayer(int nPlayer)
{
    // Lets through the index just past the last player: with 2 players, 2 is accepted and 3 is
    // reported. The test against e_MaxPlayer keeps that index inside the table when all 8 are in
    // use.
    if (nPlayer < 0 || nPlayer > m_nNumberOfPlayers || nPlayer >= e_MaxPlayer)
    {
        MessageBoxPrintf("CPaddleManager :: ResetPlayer() - p_nPlayer<0 || p_nPlayer > m_nNumberOfPlayers");
        return;
    }
    ClearPlayer(m_aPlayers[nPlayer]);
}

void CPaddleManager::ResetAllPlayers()
{
    // m_nNumberOfPlayers is kept, so cleared players are still visited by Update and the queries,
    // but with no goals.
    for (int i = 0; i < m_nNumberOfPlayers; ++i)
        ClearPlayer(m_aPlayers[i]);
}

void CPaddleManager::ResetAllPaddles()
{
    // Players are left alone. Their goals hold copies of the buttons and device pointers, so they
    // go on working until they are reset or bound again.
    for (SPaddle& p : m_aPaddles)
        FreePaddle(p);
    m_nNumberOfPaddles = 0;
}

void CPaddleManager::SetPlayerPaddle(int nPlayer, int nPaddleId, int nDeviceIndex)
{
    if (nPlayer >= e_MaxPlayer)
    {
        MessageBoxPrintf("CPaddleManager :: SetPlayerPaddle() - too many players");
        return;
    }
    if (nPlayer < 0)
    {
        MessageBoxPrintf("CPaddleManager :: SetPlayerPaddle() - negative nb of players");
        return;
    }
    SPlayer& player = m_aPlayers[nPlayer];
    // Goals of the previous paddle must go first, since the new one may have fewer goals or fewer
    // buttons per goal.
    ClearPlayer(player);
    player.m_nPaddleId = nPaddleId;
    player.m_nDeviceIndex = nDeviceIndex;
    // The count is the highest index bound so far plus one and does not shrink. Binding player 3
    // first makes it 4, with players 0 to 2 counted but without goals.
    m_nNumberOfPlayers = std::max(m_nNumberOfPlayers, nPlayer + 1);
    const SPaddle* p = FindPaddleMutable(nPaddleId);
    // The player is already bound to the id at this point. If the paddle is made later, SetLink
    // finds the player by that id and fills in its goals.
    if (!p)
    {
        MessageBoxPrintf("CPaddleManager :: SetPlayerPaddle() - psPad == NULL");
        return;
    }
    // Goals and buttons are copied at the same indices as in the paddle; SetLink relies on this
    // when it updates a bound player.
    for (int g = 0; g < p->m_nNumberOfTasks; ++g)
    {
        const SPaddleGoal& goal = p->m_aGoals[g];
        for (int b = 0; b < goal.m_nButtonCount; ++b)
            FillLinkedButton(player, g, b, goal);
        SPlayerGoal& pg = player.m_aGoals[g];
        pg.m_nGoalId = goal.m_nGoalId;
        pg.m_nLinked = goal.m_nButtonCount;
        pg.m_bLinked = goal.m_nButtonCount != 0;
    }
    player.m_nGoalCount = p->m_nNumberOfTasks;
}

CPaddleManager::SPlayer* CPaddleManager::GetPlayer(int nPlayer)
{
    // Checks the table size, not the number of players, so a slot that has not been bound yet can
    // be reached too.
    return nPlayer >= 0 && nPlayer < e_MaxPlayer ? &m_aPlayers[nPlayer] : nullptr;
}

int CPaddleManager::GetPlayerDeviceIndex(int nPlayer) const
{
    return nPlayer >= 0 && nPlayer < e_MaxPlayer ? m_aPlayers[nPlayer].m_nDeviceIndex : -1;
}

// [SECTION] queries
const CPaddleManager::SPlayerGoal* CPaddleManager::FindPlayerGoal(int nPlayer, int nGoalId) const
{
    if (nPlayer < 0 || nPlayer >= e_MaxPlayer)
        return nullptr;
    const SPlayer& player = m_aPlayers[nPlayer];
    // A player without a binding has a goal count of 0 and so finds nothing, whatever ids its
    // entries still hold.
    for (int g = 0; g < player.m_nGoalCount; ++g)
        if (player.m_aGoals[g].m_nGoalId == nGoalId)
            return &player.m_aGoals[g];
    return nullptr;
}

CPaddleManager::SPlayerGoal* CPaddleManager::FindPlayerGoal(int nPlayer, int nGoalId)
{
    // Casting const away is allowed because this overload runs on a non-const manager.
    return const_cast<SPlayerGoal*>(static_cast<const CPaddleManager*>(this)->FindPlayerGoal(nPlayer, nGoalId));
}

bool CPaddleManager::HasGoal(int nPlayer, int nGoalId) const
{
    // Asks without a message, while GetState and GetPressure report a missing goal. Use it first
    // when the goal may be absent.
    return FindPlayerGoal(nPlayer, nGoalId) != nullptr;
}

bool CPaddleManager::CheckPlayer(int nPlayer, const char* pMessage) const
{
    // Has the same bounds as ResetPlayer, one past the last player included. A null message leaves
    // the report to the caller.
    if (nPlayer < 0 || nPlayer > m_nNumberOfPlayers || nPlayer >= e_MaxPlayer)
    {
        if (pMessage)
            MessageBoxPrintf("%s", pMessage);
        return false;
    }
    return true;
}

int CPaddleManager::GetState(int nPlayer, int nGoalId) const
{
    // A bad player is reported; the query then goes on only within the player table.
    CheckPlayer(nPlayer, "CPaddleManager :: GetState() - p_nPlayer<0 || p_nPlayer > m_nNumberOfPlayers");
    const SPlayerGoal* pGoal = FindPlayerGoal(nPlayer, nGoalId);
    if (!pGoal)
    {
        MessageBoxPrintf("CPaddleManager :: GetState(,) - The goal is not found on the paddle used by player");
        return e_ButtonNone;
    }
    // Order of precedence: a forced state, then the goal's own button while its pressure is not 0,
    // then the linked buttons. The all-off switch makes the own pressure read 0 but does not
    // affect a forced state.
    if (pGoal->m_bLinked && pGoal->m_eForcedState == e_ButtonNoForcedState && pGoal->m_Own.GetRawPressure(true) == 0.0f)
    {
        int eBest = e_ButtonNone;
        for (int b = 0; b < pGoal->m_nLinked && b < e_MaxButton_For_One_Goal; ++b)
        {
            const int eState = pGoal->m_aLinked[b].m_sData.m_eState;
            // One released and one held button give held (4 beats 1). A goal with no linked
            // buttons keeps e_ButtonNone.
            if (ButtonStrength(eState) > ButtonStrength(eBest))
                eBest = eState;
        }
        return eBest;
    }
    return pGoal->m_eForcedState != e_ButtonNoForcedState ? pGoal->m_eForcedState : pGoal->m_Own.m_sData.m_eState;
}

int CPaddleManager::GetState(int nPlayer, int nGoalId, int nMovement) const
{
    if (!CheckPlayer(nPlayer, nullptr))
        DebugPrintf("CPaddleManager :: GetState(,,) - bad player %d", nPlayer);
    const SPlayerGoal* pGoal = FindPlayerGoal(nPlayer, nGoalId);
    if (!pGoal)
    {
        MessageBoxPrintf("CPaddleManager :: GetState(,,) - The goal is not found on the paddle used by player");
        // Here a missing goal gives 6, where the overload without a movement gives 0. Neither
        // value equals a pressed or released state, so the IsJust tests answer false.
        return e_ButtonNoForcedState;
    }
    if (pGoal->m_bLinked && pGoal->m_eForcedState == e_ButtonNoForcedState && pGoal->m_Own.GetRawPressure(true) == 0.0f)
    {
        for (int b = 0; b < pGoal->m_nLinked && b < e_MaxButton_For_One_Goal; ++b)
        {
            const CPaddleButton::SData& d = pGoal->m_aLinked[b].m_sData;
            // The first surface button of the goal decides the answer; keys and pad buttons are
            // passed over, and later surface buttons are not reached.
            if (!CDevice::IsSurfaceTypeDevice(d.m_eButtonType))
                continue;
            const SMovementTable* pTable = d.m_pSurfaceUsed ? d.m_pSurfaceUsed->GetMovementTable(d.m_nButton) : nullptr;
            if (!pTable || nMovement < 0 || nMovement >= e_Movement_MaxMovement)
                return e_ButtonNone;
            return pTable->m_aMovements[nMovement].m_eState;
        }
        MessageBoxPrintf("CPaddleManager :: GetState() - this Pad doesn't get this surface movement");
        return e_ButtonNone;
    }
    return pGoal->m_eForcedState != e_ButtonNoForcedState ? pGoal->m_eForcedState : pGoal->m_Own.m_sData.m_eState;
}

bool CPaddleManager::IsJustPressed(int nPlayer, int nGoalId) const
{
    // The test for a negative player comes first so that GetState does not put up its message for
    // it.
    return nPlayer >= 0 && GetState(nPlayer, nGoalId) == e_ButtonJustPressed;
}

bool CPaddleManager::IsJustPressed(int nPlayer, int nGoalId, int nMovement) const
{
    return GetState(nPlayer, nGoalId, nMovement) == e_ButtonJustPressed;
}

bool CPaddleManager::IsPressed(int nPlayer, int nGoalId) const
{
    if (nPlayer < 0)
        return false;
    const int eState = GetState(nPlayer, nGoalId);
    // Includes the first frame of a press, so it is true from the press edge until the release
    // edge.
    return eState == e_ButtonJustPressed || eState == e_ButtonHeld;
}

bool CPaddleManager::IsJustReleased(int nPlayer, int nGoalId) const
{
    return nPlayer >= 0 && GetState(nPlayer, nGoalId) == e_ButtonJustReleased;
}

bool CPaddleManager::IsJustReleased(int nPlayer, int nGoalId, int nMovement) const
{
    return GetState(nPlayer, nGoalId, nMovement) == e_ButtonJustReleased;
}

bool CPaddleManager::IsJustPressedByAnyPlayer(int nGoalId, int* pPlayerOut) const
{
    for (int i = 0; i < m_nNumberOfPlayers; ++i)
    {
        // Players may use paddles without this goal; GetState would report each of them every
        // time. When the result is false, *pPlayerOut keeps its old value.
        if (!HasGoal(i, nGoalId))
            continue;
        if (GetState(i, nGoalId) == e_ButtonJustPressed)
        {
            if (pPlayerOut)
                *pPlayerOut = i;
            return true;
        }
    }
    return false;
}

float CPaddleManager::GetPressure(int nPlayer, int nGoalId) const
{
    // The all-off switch is tested here because GetPressureBetween reads the raw pressure without
    // it. A bad player gives 0 with no message.
    if (m_bAllOff || nPlayer < 0 || nPlayer > m_nNumberOfPlayers || nPlayer >= e_MaxPlayer)
        return 0.0f;
    const SPlayerGoal* pGoal = FindPlayerGoal(nPlayer, nGoalId);
    if (!pGoal)
    {
        MessageBoxPrintf("CPaddleManager :: GetPressure() - The goal is not found on the paddle used by player");
        return 0.0f;
    }
    if (pGoal->m_bLinked && pGoal->m_Own.GetRawPressure(true) == 0.0f)
    {
        float fBest = 0.0f;
        // The strongest button wins and nothing is added up: 0.25 and 0.75 give 0.75. Forced
        // states play no part in pressures.
        for (int b = 0; b < pGoal->m_nLinked && b < e_MaxButton_For_One_Goal; ++b)
            fBest = std::max(fBest, pGoal->m_aLinked[b].GetPressureBetween(0.0f, 1.0f));
        return fBest;
    }
    return pGoal->m_Own.GetPressureBetween(0.0f, 1.0f);
}

void CPaddleManager::SetMinPressureForPush(int nPlayer, int nGoalId, float fFraction)
{
    if (!CheckPlayer(nPlayer, nullptr))
    {
        DebugPrintf("CPaddleManager :: SetMinPressureForPush() - bad player %d", nPlayer);
        return;
    }
    SPlayerGoal* pGoal = FindPlayerGoal(nPlayer, nGoalId);
    if (!pGoal)
    {
        DebugPrintf("CPaddleManager :: SetMinPressureForPush() - goal %d not found for player %d", nGoalId, nPlayer);
        return;
    }
    // A fraction of 0.5 becomes 500, the starting threshold. Only buttons linked now are changed,
    // and the goal's own button keeps its threshold.
    for (int b = 0; b < pGoal->m_nLinked && b < e_MaxButton_For_One_Goal; ++b)
        pGoal->m_aLinked[b].SetMinPressureForPush(fFraction * kMaxPressure);
}

// [SECTION] frame update
void CPaddleManager::Update(float dt)
{
    // Held for the whole update. std::mutex is not recursive, so nothing called from here may take
    // GetLock again on this thread.
    std::lock_guard<std::mutex> lock(m_Lock);
    // Devices go first so that the buttons below work on this frame's pressures rather than the
    // last frame's.
    for (int i = 0; i < m_nNumberOfDevices; ++i)
        if (m_apDevices[i])
            m_apDevices[i]->Update(dt);
    for (int i = 0; i < m_nNumberOfPlayers; ++i)
    {
        SPlayer& player = m_aPlayers[i];
        // Cleared before the enabled test, so a disabled player shows no busy goals. Its buttons
        // are not processed and stay frozen in their last states.
        player.m_nBusyGoals = 0;
        if (!player.m_bEnabled)
            continue;
        for (int g = 0; g < player.m_nGoalCount; ++g)
        {
            SPlayerGoal& goal = player.m_aGoals[g];
            goal.m_Own.Process(dt);
            bool bBusy = false;
            for (int b = 0; b < goal.m_nLinked && b < e_MaxButton_For_One_Goal; ++b)
            {
                CPaddleButton& button = goal.m_aLinked[b];
                button.Process(dt);
                const int s = button.m_sData.m_eState;
                // The release frame still counts as busy, so the goal drops out one frame after
                // the release edge. The count is of goals, not buttons: two held keys on one goal
                // add 1, and the own button adds nothing.
                bBusy |= s == e_ButtonJustPressed || s == e_ButtonHeld || s == e_ButtonJustReleased;
            }
            if (bBusy)
                ++player.m_nBusyGoals;
        }
    }
}
