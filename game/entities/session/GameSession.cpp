/*
 * Runs one session on the main thread: it lists the player characters, fills the entity pools and
 * carries the local players from a start request to their spawn. Create makes the single session
 * and runs the installed hooks before the shell's services, and Destroy undoes them in the
 * opposite order. In each Update the start request advances first, and its last step hands over to
 * the start step, which waits for a ready level and places the players. The shell and the player
 * subsystem answer for the rest of the game, each with a default object when none is installed.
 * Hooks, entity makers and the shell are process-wide and outlive a session, so they have to be
 * set before Create or CreateEntityPools reads them.
 */
#include "game/entities/session/GameSession.h"
#include "game/entities/session/NoSessionShell.h"

#include <cstdio>
#include <cmath>
#include <memory>

#include "engine/foundation/debug/Log.h"
#include "engine/render/frame/views/KelvarRasterizer.h"
#include "engine/render/frame/views/Viewports.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/sound/AmbientMusic.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypeTable.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/sound/LoopSounds.h"
#include "game/entities/session/LevelStartState.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/session/SessionPlayers.h"
#include "net/object/NetworkObject.h"
#include "online/account/LevelKinds.h"
#include "platform/process/CallTrace.h"
#include "game/entities/session/MenuIds.h"

namespace
{
// Main thread.
std::unique_ptr<CGameSession> s_pSession;
// The level-start latch the session makes with itself and destroys with itself (one session at a time).
std::unique_ptr<CLevelStartState> s_pLevelStartLatch;
// A service's pair of calls around the session's life. Either may be null and is then skipped; the
// pair is found again by pfnCreate alone.
struct SServiceHooks
{
    CGameSession::FServiceHook pfnCreate;
    CGameSession::FServiceHook pfnDestroy;
};
// Filled from the front without gaps: the pairs in use are 0 to s_nServiceHooks - 1, in the order
// they were added.
SServiceHooks s_aServiceHooks[CGameSession::kMaxServiceHooks] = {};
int32_t s_nServiceHooks = 0;
// Build runs at the end of CreateEntityPools and destroy in the session's destructor, which does
// not check whether build ever ran, so the destroy hook has to cope with tables that were not
// built.
CGameSession::FServiceHook s_pfnBuildDescriptions = nullptr;   // main thread
CGameSession::FServiceHook s_pfnDestroyDescriptions = nullptr;
// The pooled entity types in the order the pools are filled, with their counts and makers. The camp
// buildings of the workshops (type 2010, five per workshop definition) come with the building definitions.
constexpr int32_t kEntitiesPerWorkshop = 5;

// One row is one pool. A null pfnMake leaves the pool empty, whatever nCount says.
struct SPooledType
{
    int32_t nType;
    int32_t nCount; // the workshops' count comes from the building definitions
    bool bTakeAtOnce; // the level's one entity of the type is taken from the pool as soon as it is made
    CGameSession::FEntityFactory pfnMake;
};
SPooledType s_aPooledTypes[] = {
    {kEntityTypePlayer, CGameSession::kMaxPlayers, false, nullptr},
    {kEntityTypeContainer, 30, false, nullptr},
    {kEntityTypeWorldItem, 1000, false, nullptr},
    {kEntityTypeCampBuilding, 0, false, nullptr},
    {kEntityTypeSpecialBuilding, 10, false, nullptr},
    {kEntityTypeCampTrap, 500, false, nullptr},
    {kEntityTypeDoor, 75, false, nullptr},
    {kEntityTypeMovableObject, 25, false, nullptr},
    {kEntityTypeGrenade, 150, false, nullptr},
    {kEntityTypeBait, 150, false, nullptr},
    {kEntityTypeDestructible, 75, false, nullptr},
    {kEntityTypeQuestTracker, 1, false, nullptr},
    {kEntityTypePrivateChest, 25, false, nullptr},
    {kEntityTypeGroundPuddle, 600, false, nullptr},
    {kEntityTypeMine, 200, false, nullptr},
    {kEntityTypeWaveSpawner, 1, true, nullptr},
    {kEntityTypeNpcGroup, 64, false, nullptr}, // the NPC groups of the level, never recycled
}; // main thread

// Hands out the table's own row, so that SetEntityFactory can write the maker through it.
SPooledType* FindPooledType(int32_t nType)
{
    for (SPooledType& row : s_aPooledTypes)
        if (row.nType == nType)
            return &row;
    return nullptr;
}
// The building definitions that make workshops: a collision mesh (the first mesh pair's path) and at
// least one unlocked skill or recipe.
int32_t CountWorkshopDefinitions()
{
    // Without game data there are no workshops, and so the camp-building pool gets no entities.
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return 0;
    int32_t nWorkshops = 0;
    for (int32_t i = 0; i < pData->GetBuildingCount(); ++i)
    {
        const SBuildingRecord* pRecord = pData->GetBuilding(i);
        // The order of the tests matters: the mesh list must be known to hold something before its
        // first pair is read.
        if (pRecord && !pRecord->meshes.empty() && !pRecord->meshes[0].display.sPath.empty() &&
            (!pRecord->unlockedSkills.empty() || !pRecord->recipes.empty()))
            ++nWorkshops;
    }
    return nWorkshops;
}

// Says once per process which pooled types nothing makes yet: their pools stay empty, and whatever
// asks one of them for an entity is refused.
void LogTypesWithoutMaker()
{
    static bool s_bLogged = false; // main thread
    if (s_bLogged)
        return;
    // Set before the list is built, so only the first call reports; makers installed or removed
    // later do not bring a second message.
    s_bLogged = true;
    char szTypes[160] = "";
    size_t nUsed = 0;
    for (const SPooledType& row : s_aPooledTypes)
        if (!row.pfnMake && nUsed < sizeof(szTypes))
        {
            // snprintf returns the length the text would have needed, so after a cut nUsed can
            // pass the buffer's size. The nUsed test in the loop then stops further writes;
            // without it the remaining size would wrap round to a huge unsigned value.
            const int nWritten = std::snprintf(szTypes + nUsed, sizeof(szTypes) - nUsed, "%s%d", nUsed ? ", " : "",
                                               row.nType);
            nUsed += nWritten > 0 ? static_cast<size_t>(nWritten) : 0;
        }
    if (nUsed)
        LogPrintf("Game session: no maker for the pooled entity types %s: their pools stay empty\n", szTypes);
}

// The count a pool is meant to have. Camp buildings are worked out from the definitions each time:
// three workshop definitions give 5 * 3 = 15 entities, while the 0 in their row is not used.
int32_t PooledCount(const SPooledType& row)
{
    return row.nType == kEntityTypeCampBuilding ? kEntitiesPerWorkshop * CountWorkshopDefinitions() : row.nCount;
}

CNoSessionShell s_DefaultShell;
ISessionShell* s_pShell = nullptr;
// No player subsystem: no player, and nothing done to one.
class CNoPlayers : public ISessionPlayers
{
public:
    int32_t GetPlayerCount() const override { return 0; }
    CGameEntity* GetPlayer(int32_t) const override { return nullptr; }
    uint8_t GetPlayerOwner(int32_t) const override { return 255; }
    // With no player subsystem there is no character to ask about or act on: the answers are a bare
    // entity's (local, alive, at the origin, unhurt, no pad, no network id) and the operations do nothing.
    CPersonnage* AsPlayer(CGameEntity*) const override { return nullptr; }
    bool IsLampOn(CGameEntity*) const override { return false; }
    bool IsSprinting(CGameEntity*) const override { return false; }
    void ResetCharacter(CPersonnage*) override {}
    void InitialiseCharacter(CPersonnage*, int32_t) override {}
    void LoadCharacter(CPersonnage*) override {}
    void SaveAndReset(CPersonnage*) override {}
    void ReturnToStart(CPersonnage*) override {}
    SVec3 GetCharacterPosition(const CPersonnage*) const override { return SVec3(); }
    float GetHealthRatio(const CPersonnage*) const override { return 1.0f; }
    void TeleportTo(CPersonnage*, const SVec3&) override {}
    void MarkSpawned(CPersonnage*) override {}
    void SetControl(CPersonnage*, int32_t, int32_t, int32_t) override {}
    int32_t GetPad(const CPersonnage*) const override { return -1; }
    int32_t GetPlayerIndex(const CPersonnage*) const override { return 0; }
    int32_t GetProfile(const CPersonnage*) const override { return -1; }
    bool IsLocalCharacter(const CPersonnage*) const override { return true; }
    bool IsAlive(const CPersonnage*) const override { return true; }
    void SetActionState(CPersonnage*, int32_t) override {}
    void EnterSpawnState(CPersonnage*) override {}
    int32_t GetActionState(const CPersonnage*) const override { return 0; }
    void SetProtection(CPersonnage*, float) override {}
    void SetMultiPlayer(CPersonnage*, bool) override {}
    void ClearMenuInput(CPersonnage*) override {}
    int32_t GetNetworkId(const CPersonnage*) const override { return -1; }
    void Vibrate(CPersonnage*, float, float, float, float) override {}
};
CNoPlayers s_NoPlayers;

// The player subsystem's answers, or none.
ISessionPlayers& Players()
{
    // Asked anew on each call, so a subsystem installed later is picked up. Callers that keep the
    // reference use it only within one function.
    ISessionPlayers* pPlayers = GetSessionPlayers();
    return pPlayers ? *pPlayers : s_NoPlayers;
}

// Pad 0 belongs to the first player, who comes in through the start request; only pads 1 to 3 join
// a running session.
constexpr int32_t kFirstJoinPad = 1;
constexpr int32_t kLastJoinPad = 3;
// Ready frames add up and need not follow one another: an unready frame does not set the count
// back, only step 4 of the start request does.
constexpr int32_t kReadyFrames = 10;
constexpr float kStartProtection = 0.5f;     // seconds
constexpr float kBlackHold = 0.5f;           // seconds
constexpr float kSpawnFadeIn = 0.75f;        // seconds
constexpr float kJoinBlend = 1.5f;           // seconds
constexpr float kSegmentLift = 30.0f;        // world units above the players
// About 30 degrees, so roughly twelve steps make a full turn.
constexpr float kSpinnerStep = 0.5233333f;   // radians
// A flushed amount outside 0 to 6 hours is booked as 0 hours rather than cut to the limit.
constexpr float kMaxStatisticHours = 6.0f;
constexpr float kPlayTimeFlush = 5.0f;       // seconds
constexpr float kSquadCheckDelay = 1.0f;     // seconds
// Entry i of the play-time table books statistic 136 + i, so the order of the conditions in
// UpdatePlayTime must not change.
constexpr int32_t kFirstPlayTimeStat = 136;
} // namespace

CGameSession::CGameSession()
    : m_pPool(std::make_unique<CEntityPool>()), m_pEntityManager(std::make_unique<CGameEntityManager>()),
      m_pDispatcher(std::make_unique<CGameEntity_Dispatcher>()), m_pOwner(std::make_unique<CGameEntity_Owner>()),
      m_pGrid(std::make_unique<CEntityGrid>()),
      m_pTypeTable(std::make_unique<CEntityTypeTable>()), m_pTimedEvents(std::make_unique<CTimedEntityEvents>()),
      m_pMusic(std::make_unique<CAmbientMusic>())
{
    s_pLevelStartLatch = std::make_unique<CLevelStartState>();
    for (int32_t i = 0; i < kPlayTimeStats; ++i)
        m_aPlayTime[i].nStatistic = kFirstPlayTimeStat + i;
}

// CGameSession::Get() already answers null in here, because the owning pointer is cleared before
// the object is deleted. The destroy hook runs while the registry's entities still exist, and the
// pool and the other members go only after this body.
CGameSession::~CGameSession()
{
    s_pLevelStartLatch.reset();
    if (s_pfnDestroyDescriptions)
        s_pfnDestroyDescriptions();
    // The entities belong to the registry; the pool and the tables only point at them.
    CGameEntity::DestroyRegistry();
}

// A pair whose pfnCreate is already listed counts as success, and the first pair's destroy
// function stays. Hooks added while a session runs are not created for it, yet their destroy
// function is called when it ends.
bool CGameSession::AddServiceHooks(FServiceHook pfnCreate, FServiceHook pfnDestroy)
{
    for (int32_t i = 0; i < s_nServiceHooks; ++i)
        if (s_aServiceHooks[i].pfnCreate == pfnCreate)
            return true;
    if (s_nServiceHooks >= kMaxServiceHooks)
    {
        LogPrintf("Game session: %d service hooks are installed, one more is refused\n", kMaxServiceHooks);
        return false;
    }
    s_aServiceHooks[s_nServiceHooks++] = {pfnCreate, pfnDestroy};
    return true;
}

// Replaces both hooks at once; null switches one off.
void CGameSession::SetDescriptionTableHooks(FServiceHook pfnBuild, FServiceHook pfnDestroy)
{
    s_pfnBuildDescriptions = pfnBuild;
    s_pfnDestroyDescriptions = pfnDestroy;
}

bool CGameSession::IsPooledType(int32_t nType)
{
    return FindPooledType(nType) != nullptr;
}

// Returns the maker it replaces, so that a caller can put it back. Null means either that there
// was none or that the type is not pooled. The new maker is used from the next CreateEntityPools
// on; entities already made stay.
CGameSession::FEntityFactory CGameSession::SetEntityFactory(int32_t nType, FEntityFactory pfnMake)
{
    SPooledType* pRow = FindPooledType(nType);
    if (!pRow)
    {
        LogPrintf("Game session: entity type %d is not pooled, its maker is refused\n", nType);
        return nullptr;
    }
    const FEntityFactory pfnPrevious = pRow->pfnMake;
    pRow->pfnMake = pfnMake;
    return pfnPrevious;
}

// The planned size, not the number of entities made: a type without a maker still reports its
// row's count. A type that is not pooled gives 0.
int32_t CGameSession::GetPooledCount(int32_t nType)
{
    const SPooledType* pRow = FindPooledType(nType);
    return pRow ? PooledCount(*pRow) : 0;
}

void CGameSession::RemoveServiceHooks(FServiceHook pfnCreate)
{
    for (int32_t i = 0; i < s_nServiceHooks; ++i)
        if (s_aServiceHooks[i].pfnCreate == pfnCreate)
        {
            // Closes the gap by moving the later pairs down instead of swapping in the last one,
            // since Create runs the pairs forwards and Destroy backwards. The removed pair's
            // destroy function is not called here.
            for (int32_t j = i + 1; j < s_nServiceHooks; ++j)
                s_aServiceHooks[j - 1] = s_aServiceHooks[j];
            s_aServiceHooks[--s_nServiceHooks] = {};
            return;
        }
}

// Null goes back to the default shell, and a null result means that the default was in use. The
// pointer is only kept, not owned, so the shell has to outlive its use here.
ISessionShell* CGameSession::SetShell(ISessionShell* pShell)
{
    ISessionShell* pPrevious = s_pShell;
    s_pShell = pShell;
    return pPrevious;
}

ISessionShell& CGameSession::GetShell()
{
    return s_pShell ? *s_pShell : s_DefaultShell;
}

CGameSession* CGameSession::Get()
{
    return s_pSession.get();
}

// A second call returns the running session and runs no hooks. The pointer is stored before the
// hooks run, so they can reach the session through Get(), which the constructor cannot.
CGameSession* CGameSession::Create()
{
    if (!s_pSession)
    {
        TraceCall("CGameSession::Create");
        s_pSession = std::make_unique<CGameSession>();
        for (int32_t i = 0; i < s_nServiceHooks; ++i)
            if (s_aServiceHooks[i].pfnCreate)
                s_aServiceHooks[i].pfnCreate();
        GetShell().CreateSessionServices();
    }
    return s_pSession.get();
}

void CGameSession::Destroy()
{
    if (!s_pSession)
        return;
    TraceCall("CGameSession::Destroy");
    // The exact reverse of Create: shell services first, then the hooks from last to first, so
    // that a service may rely on those created before it until its own destroy call. The session
    // itself still exists through all of this.
    GetShell().DestroySessionServices();
    for (int32_t i = s_nServiceHooks - 1; i >= 0; --i)
        if (s_aServiceHooks[i].pfnDestroy)
            s_aServiceHooks[i].pfnDestroy();
    s_pSession.reset();
}

// A count outside 0 to kMaxLocalPlayers is refused and the old one stays. The value holds only
// until the next CountLocalPlayers, which every Update ends with.
bool CGameSession::SetLocalPlayerCount(int32_t nCount)
{
    if (nCount < 0 || nCount > kMaxLocalPlayers)
    {
        LogPrintf("Game session: %d local players refused", nCount);
        return false;
    }
    m_nLocalPlayers = nCount;
    return true;
}

// Accepts any of the kMaxLocalPlayers places, even one nobody plays yet; the getter hides a lamp
// until the local player count reaches its place.
bool CGameSession::SetLocalPlayerLamp(int32_t nPlayer, CMorvaInstanceLight* pLamp)
{
    if (nPlayer < 0 || nPlayer >= kMaxLocalPlayers)
        return false;
    m_apLamps[nPlayer] = pLamp;
    return true;
}

CMorvaInstanceLight* CGameSession::GetLocalPlayerLamp(int32_t nPlayer) const
{
    return nPlayer >= 0 && nPlayer < m_nLocalPlayers ? m_apLamps[nPlayer] : nullptr;
}

// ---- players ----

bool CGameSession::AddPlayer(CPersonnage* pPlayer)
{
    if (!pPlayer)
        return false;
    // A second entry for the same character is refused, with the same false as for null or a full
    // list.
    for (int32_t i = 0; i < m_nPlayers; ++i)
        if (m_apPlayers[i] == pPlayer)
            return false;
    if (m_nPlayers >= kMaxPlayers)
    {
        LogPrintf("Game session: %d players are in the session, one more is refused\n", kMaxPlayers);
        return false;
    }
    // Stored before the count goes up, because ResetPlayerSlot reads the slot directly, without
    // looking at the count, and so saves and resets the new character.
    m_apPlayers[m_nPlayers] = pPlayer;
    Players().ResetCharacter(pPlayer);
    ResetPlayerSlot(m_nPlayers);
    ++m_nPlayers;
    return true;
}

void CGameSession::RemovePlayer(CPersonnage* pPlayer)
{
    for (int32_t i = 0; i < m_nPlayers; ++i)
        if (m_apPlayers[i] == pPlayer)
        {
            // A player that leaves plays as player 1 on pad 1 should it come back.
            Players().SetControl(pPlayer, 1, 1, Players().GetProfile(pPlayer));
            // The last player fills the hole, so the order is not kept: taking A out of A, B, C
            // leaves C, B. List indices obtained before the removal are therefore stale.
            m_apPlayers[i] = m_apPlayers[--m_nPlayers];
            m_apPlayers[m_nPlayers] = nullptr;
            // Keeps GetFirstLocalPlayerNetworkId from asking a character that has left; it answers
            // -1 until CountLocalPlayers picks another.
            if (m_pFirstLocal == pPlayer)
                m_pFirstLocal = nullptr;
            return;
        }
}

// Works on the slot, not on the player count: StartLevel calls it for all kMaxPlayers slots, and
// an empty one still gets its timer, its state and the shell's slot services reset.
void CGameSession::ResetPlayerSlot(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= kMaxPlayers)
        return;
    m_afSlotTimers[nIndex] = kSquadCheckDelay;
    m_anSlotStates[nIndex] = 0;
    if (CPersonnage* pPlayer = m_apPlayers[nIndex])
        Players().SaveAndReset(pPlayer);
    GetShell().ResetPlayerSlotServices(nIndex);
}

// Swaps rather than shifts: making C first in A, B, C gives C, B, A. A player already in front, or
// not in the list, changes nothing.
void CGameSession::MakeFirst(CPersonnage* pPlayer)
{
    for (int32_t i = 1; i < m_nPlayers; ++i)
        if (m_apPlayers[i] == pPlayer)
        {
            m_apPlayers[i] = m_apPlayers[0];
            m_apPlayers[0] = pPlayer;
            return;
        }
}

CPersonnage* CGameSession::GetPlayer(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nPlayers ? m_apPlayers[nIndex] : nullptr;
}

// Also picks the first local player anew, in list order. The result is the full number found,
// while the stored m_nLocalPlayers is capped at kMaxLocalPlayers, as it bounds the lamp array.
int32_t CGameSession::CountLocalPlayers()
{
    int32_t nLocal = 0;
    m_pFirstLocal = nullptr;
    for (int32_t i = 0; i < m_nPlayers; ++i)
        if (Players().IsLocalCharacter(m_apPlayers[i]))
        {
            if (!m_pFirstLocal)
                m_pFirstLocal = m_apPlayers[i];
            ++nLocal;
        }
    m_nLocalPlayers = nLocal < kMaxLocalPlayers ? nLocal : kMaxLocalPlayers;
    return nLocal;
}

int32_t CGameSession::GetFirstLocalPlayerNetworkId() const
{
    return m_pFirstLocal ? Players().GetNetworkId(m_pFirstLocal) : -1;
}

// Remote characters are passed over, so a pad number they carry cannot match. The result is an
// index into the player list and holds only until a player leaves or MakeFirst reorders it.
int32_t CGameSession::FindLocalPlayerIndexOfPad(int32_t nPad) const
{
    for (int32_t i = 0; i < m_nPlayers; ++i)
        if (Players().IsLocalCharacter(m_apPlayers[i]) && Players().GetPad(m_apPlayers[i]) == nPad)
            return i;
    return -1;
}

// Null when the pool has no free player entity or the subsystem does not know the entity as a
// character. AddPlayer's result is not checked, because false is also its answer for a player
// already listed.
CPersonnage* CGameSession::TakePlayer(int32_t nSlot)
{
    CGameEntity* pEntity = m_pPool->TakeEntity(kEntityTypePlayer);
    CPersonnage* pPlayer = pEntity ? Players().AsPlayer(pEntity) : nullptr;
    if (!pPlayer)
    {
        LogPrintf("Game session: none of the %d player characters is free\n", kMaxPlayers);
        return nullptr;
    }
    AddPlayer(pPlayer); // a player already listed by its own reset stays where it is
    Players().InitialiseCharacter(pPlayer, nSlot);
    return pPlayer;
}

CPersonnage* CGameSession::JoinLocalPlayer(int32_t nPad, int32_t nProfile)
{
    TraceCall("CGameSession::JoinLocalPlayer");
    ISessionShell& shell = GetShell();
    ISessionPlayers& players = Players();
    CPersonnage* pPlayer = TakePlayer(nPad);
    if (!pPlayer)
    {
        LogPrintf("Game session: the join of pad %d is refused\n", nPad);
        return nullptr;
    }
    // Next to the first player when the way there is free, else on the first player.
    CPersonnage* pFirst = m_apPlayers[0] != pPlayer ? m_apPlayers[0] : nullptr;
    // With nobody else in the session the search starts from the origin.
    const SVec3 vFirst = pFirst ? players.GetCharacterPosition(pFirst) : SVec3();
    SVec3 vSpot = vFirst;
    shell.FindFreeSpawnPosition(&vSpot, vFirst, kJoinRadius);
    const SVec3 vLift(0.0f, kSegmentLift, 0.0f);
    // Both ends are raised by 30 units, so the straight line is tested above low obstacles. A
    // blocked line puts the newcomer on the first player's own position.
    if (!shell.IsSegmentFree(vFirst + vLift, vSpot + vLift))
        vSpot = vFirst;
    players.TeleportTo(pPlayer, vSpot);
    players.MarkSpawned(pPlayer);
    // Pad and profile go onto the character before LoadCharacter, which is handed the character
    // alone. CountLocalPlayers comes after both, and ApplyControls after the recount.
    players.SetControl(pPlayer, nPad, nPad, nProfile);
    shell.LoadProfile(nProfile);
    players.LoadCharacter(pPlayer);
    shell.SetPlayerSlot(nPad, true, nProfile);
    CountLocalPlayers();
    shell.ApplyControls();
    for (int32_t i = 0; i < m_nPlayers; ++i)
        players.SetMultiPlayer(m_apPlayers[i], true);
    shell.BlendCamera(kJoinBlend);
    return pPlayer;
}

// Player 0 only gets his slot noted and a start requested, so true does not mean that he is in the
// level yet. The others join at once, nPlayer serving as the pad and nSlot as the profile.
bool CGameSession::AddLocalPlayer(int32_t nPlayer, int32_t nSlot)
{
    constexpr int32_t kSlots = 4;
    if (nPlayer < 0 || nPlayer >= kMaxLocalPlayers || nSlot < 0 || nSlot >= kSlots)
    {
        LogPrintf("Game session: player %d cannot take slot %d\n", nPlayer, nSlot);
        return false;
    }
    // The player's own present choice does not count against him, so he can pick the same slot
    // again.
    if (IsSlotChosen(nSlot, nPlayer))
    {
        LogPrintf("Game session: slot %d is played already\n", nSlot);
        return false;
    }
    if (nPlayer != 0)
        return JoinLocalPlayer(nPlayer, nSlot) != nullptr;
    GetShell().SetPlayerSlot(0, true, nSlot);
    RequestStart();
    return true;
}

// Two local players may not share a profile. If player 1 uses profile 2, asking for slot 2 gives
// true for player 0 and false for player 1 himself.
bool CGameSession::IsSlotChosen(int32_t nSlot, int32_t nExceptPlayer) const
{
    const ISessionShell& shell = GetShell();
    for (int32_t n = 0; n < kMaxLocalPlayers; ++n)
        if (n != nExceptPlayer && shell.IsPlayerSlotUsed(n) && shell.GetPlayerSlotProfile(n) == nSlot)
            return true;
    return false;
}

void CGameSession::LeaveLocalPlayer(CPersonnage* pPlayer)
{
    if (!pPlayer)
        return;
    TraceCall("CGameSession::LeaveLocalPlayer");
    ISessionShell& shell = GetShell();
    ISessionPlayers& players = Players();
    // Has to come before RemovePlayer, which sets the character to player 1: read afterwards, the
    // index would free the wrong slot.
    shell.SetPlayerSlot(players.GetPlayerIndex(pPlayer), false, -1);
    shell.RequestSaveCharacter(players.GetProfile(pPlayer));
    // A negative id means that there is no network entity to recycle; the player then only leaves
    // the list.
    const int32_t nId = players.GetNetworkId(pPlayer);
    if (nId >= 0 && m_pEntityManager)
        m_pEntityManager->RequestRecycle(nId);
    RemovePlayer(pPlayer); // freed already when it was active; a player not yet activated leaves here
    shell.BlendCamera(kJoinBlend);
    CountLocalPlayers();
    shell.ApplyControls();
}

bool CGameSession::RemoveLocalPlayer(int32_t nPad)
{
    if (nPad < 0)
        return false; // a player without a pad is nobody's to remove
    const int32_t nIndex = FindLocalPlayerIndexOfPad(nPad);
    if (nIndex < 0)
        return false;
    LeaveLocalPlayer(m_apPlayers[nIndex]);
    return true;
}

// A profile of -1 means that the pad asks without having chosen: a pad that already plays is left
// alone, and a free one gets the profile selection and its menu. With a chosen profile, a playing
// pad leaves and a free pad joins.
void CGameSession::ToggleLocalPlayer(int32_t nPad, int32_t nProfile)
{
    const int32_t nIndex = FindLocalPlayerIndexOfPad(nPad);
    if (nIndex >= 0)
    {
        if (nProfile >= 0)
            LeaveLocalPlayer(m_apPlayers[nIndex]);
        return;
    }
    if (nProfile >= 0)
    {
        JoinLocalPlayer(nPad, nProfile);
        return;
    }
    GetShell().OpenProfileSelection(nPad);
    GetShell().OpenProfileMenu(nPad);
}

// Taken only while no request is under way and the start is still idle, so repeated calls cannot
// start the level twice. The result is 0 whether or not the request was taken.
int32_t CGameSession::RequestStart()
{
    if (m_nStartRequest == 0 && m_nStartState == e_StartIdle)
        m_nStartRequest = 1;
    return 0;
}

// ---- level steps ----

void CGameSession::StartLevel()
{
    TraceCall("CGameSession::StartLevel");
    ISessionPlayers& players = Players();
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        ResetPlayerSlot(i);
    SVec3 vSum;
    for (int32_t i = 0; i < m_nPlayers; ++i)
    {
        // Each player goes back to the start before his position is added, so the centre is that
        // of the start positions. With no players the old centre stays, which also avoids a
        // division by zero.
        players.ReturnToStart(m_apPlayers[i]);
        vSum = vSum + players.GetCharacterPosition(m_apPlayers[i]);
    }
    if (m_nPlayers > 0)
        m_vCentre = vSum * (1.0f / float(m_nPlayers));
    LayOutView();
    RecentreCamera();
    // A run started straight in a level has no character-slot screen: the first pad plays with profile 0
    // and the session asks for its own start.
    if (MainGameIsDirectStart())
    {
        ISessionShell& shell = GetShell();
        if (!shell.IsPlayerSlotUsed(0))
            shell.SetPlayerSlot(0, true, 0);
        RequestStart();
    }
    // Every other level starts its first player as the local player enters its session: a level of play
    // once a character slot is chosen (the start request opens the slot choice when none is), the menu level
    // at once with the default profile, so that the title screens pose him behind their entries.
    else
        RequestStart();
}

void CGameSession::LayOutView()
{
    // One view for all the players, however many play here.
    if (CKelvarRasterizer* pRasterizer = CKelvarRasterizer::Get())
        pRasterizer->SetViewCount(1);
    if (m_nSessionMode == 1)
        ViewportActivate(1);
}

void CGameSession::RecentreCamera()
{
    if (CRookfieldCameraKillzone* pRig = GetShell().GetCameraRig())
        pRig->Recentre(0, 0, 0);
}

// Setting the mode it already has does nothing, and only the change to 0 does more than store the
// value.
void CGameSession::SetSessionMode(int32_t nMode)
{
    if (nMode == m_nSessionMode)
        return;
    m_nSessionMode = nMode;
    if (nMode != 0)
        return;
    ISessionShell& shell = GetShell();
    if (shell.GetGameState() != 0)
        shell.ReturnToPlay();
    else
        LogPrintf("From Menu\n");
    // Stops after two local characters, in list order; further ones keep their menu input.
    for (int32_t i = 0, nCleared = 0; i < m_nPlayers && nCleared < 2; ++i)
        if (Players().IsLocalCharacter(m_apPlayers[i]))
        {
            Players().ClearMenuInput(m_apPlayers[i]);
            ++nCleared;
        }
}

void CGameSession::UpdateCamera(float fSeconds)
{
    // The game camera itself steps with the main game's cameras, before the frame's views are built.
    TraceCall("CGameSession::UpdateCamera");
    GetShell().UpdateMainCamera(fSeconds);
}

void CGameSession::ReloadDescriptions()
{
    TraceCall("CGameSession::ReloadDescriptions");
}

void CGameSession::CreateEntityPools(bool)
{
    TraceCall("CGameSession::CreateEntityPools");
    LogTypesWithoutMaker();
    for (const SPooledType& row : s_aPooledTypes)
    {
        if (!row.pfnMake)
            continue;
        // Counted at this moment, so the building definitions must be loaded before the pools are
        // made, or the camp-building pool stays empty.
        const int32_t nCount = PooledCount(row);
        for (int32_t i = 0; i < nCount; ++i)
        {
            // The entity belongs to the registry from its construction; the pool only points at it.
            CGameEntity* pEntity = row.pfnMake();
            // A maker that fails ends only its own type: the entities made so far stay in the pool
            // and the next row goes on.
            if (!pEntity)
            {
                LogPrintf("Game session: only %d of the %d entities of type %d could be made\n", i, nCount,
                          row.nType);
                break;
            }
            // Must come before AddEntity, which is given nothing but the entity, while the pool is
            // later asked by type.
            pEntity->SetEntityType(row.nType);
            m_pPool->AddEntity(pEntity);
        }
        if (row.bTakeAtOnce)
            m_pPool->TakeEntity(row.nType);
    }
    if (s_pfnBuildDescriptions)
        s_pfnBuildDescriptions();
}

void CGameSession::Update(float fSeconds)
{
    TraceCall("CGameSession::Update");
    ISessionShell& shell = GetShell();
    if (s_pLevelStartLatch)
        s_pLevelStartLatch->Update();
    UpdatePlayTime(fSeconds);
    shell.SaveManagerFrameStep();
    // Runs before the start step, so the Update in which step 4 sets e_StartStarting already makes
    // the first readiness check.
    UpdateStartRequest();
    // Two times are in use: the level, menu and pause timers add the game's frame time, while play
    // time, squad and clock use the seconds passed in.
    const float fGameTime = GetGameFrameTime();
    m_fFrameTime = fSeconds;
    ++m_nFrames;
    m_fLevelTime += fGameTime;
    // This timer drives the start's timeout, so time spent choosing players in the co-op menu does
    // not count towards it.
    if (!MainGameIsMenuInStack(kMenuCoopChoosePlayer))
        m_fOutsideMenuTime += fGameTime;
    if (!shell.IsPausedOrVideoOnly())
        m_fNotPausedTime += fGameTime;
    if (m_nStartState == e_StartStarting)
        UpdateStart();
    else if (IsHidingUnstartedLevel())
        shell.DrawBlackScreen();
    UpdateSquad(fSeconds);
    if (m_nPlayers > 0)
        shell.UpdateFogOfWar();
    if (CLoopSounds* pLoopSounds = CLoopSounds::Get())
        pLoopSounds->Update();
    UpdateClock(fSeconds);
    CheckPadJoins();
    CountLocalPlayers();
}

void CGameSession::UpdatePlayTime(float fSeconds)
{
    ISessionShell& shell = GetShell();
    const bool bPlay = MainGameGetLevelKind() != e_LevelKind_Menu;
    const bool bNetwork = shell.IsInNetworkSession();
    // Several conditions can hold at once, and each entry then counts for itself: a lone local
    // player offline in a level of play fills entries 0 and 3, that is statistics 136 and 139.
    const bool abHolds[kPlayTimeStats] = {
        bPlay && m_nPlayers == 1,
        bPlay && m_nLocalPlayers > 1,
        bPlay && m_nPlayers != m_nLocalPlayers,
        bPlay && !bNetwork,
        bPlay && bNetwork,
        bPlay && bNetwork && shell.IsCampPublic(),
        bPlay && bNetwork && !shell.IsCampPublic(),
        !bPlay,
    };
    for (int32_t i = 0; i < kPlayTimeStats; ++i)
    {
        SPlayTime& entry = m_aPlayTime[i];
        if (abHolds[i])
            entry.fSeconds += fSeconds;
        // Booked in portions of just over 5 seconds: 5.4 seconds give 0.0015 hours, and the entry
        // begins again at 0. An entry whose condition has ended keeps its remainder until it holds
        // again.
        if (entry.fSeconds > kPlayTimeFlush)
        {
            const float fHours = entry.fSeconds / 3600.0f;
            shell.AddStatistic(entry.nStatistic, fHours >= 0.0f && fHours <= kMaxStatisticHours ? fHours : 0.0f);
            entry.fSeconds = 0.0f;
        }
    }
}

void CGameSession::UpdateStartRequest()
{
    ISessionShell& shell = GetShell();
    ISessionPlayers& players = Players();
    // One step at most per Update. Step 1 settles the profile, 2 waits to open the profile menu, 3
    // takes and places the character, 4 waits for the shell and loads it. 0 is at rest.
    switch (m_nStartRequest)
    {
    case 1:
        m_nFirstProfile = shell.IsPlayerSlotUsed(0) ? shell.GetPlayerSlotProfile(0) : -1;
        // The menu level takes the default profile even when slot 0 has one of its own.
        if (MainGameGetLevelKind() == e_LevelKind_Menu)
            m_nFirstProfile = shell.GetDefaultProfile();
        if (m_nFirstProfile < 0)
        {
            shell.OpenProfileSelection(0);
            m_nStartRequest = 2;
        }
        else
            m_nStartRequest = 3;
        break;
    case 2:
        if (shell.CanSave())
        {
            shell.OpenProfileMenu(0);
            // Back to rest, not on to step 3: once a profile is picked, a new RequestStart is
            // needed, as AddLocalPlayer makes for player 0.
            m_nStartRequest = 0;
        }
        break;
    case 3:
    {
        CPersonnage* pPlayer = TakePlayer(0);
        if (!pPlayer)
        {
            LogPrintf("Game session: the start request is refused\n");
            m_nStartRequest = 0;
            break;
        }
        players.SetProtection(pPlayer, kStartProtection);
        // The character's own position goes in as the starting value for the shell's random start
        // position.
        SVec3 vStart = players.GetCharacterPosition(pPlayer);
        shell.GetRandomStartPosition(&vStart);
        players.TeleportTo(pPlayer, vStart);
        players.SetControl(pPlayer, 0, 0, m_nFirstProfile);
        // Step 4 and the waiting screen take the first player from index 0, so he has to stand
        // there even if others were listed before him.
        MakeFirst(pPlayer);
        // A level of play holds its first player until the start places him; the menu level's starts at once.
        if (MainGameGetLevelKind() != e_LevelKind_Menu)
            players.EnterSpawnState(pPlayer);
        m_bFirstPadTouch = shell.IsTouchPad(0) ? 1 : 0;
        shell.LoadProfile(m_nFirstProfile);
        m_nStartRequest = 4;
        break;
    }
    case 4:
        // While the shell cannot save, the request stays at 4 and is tried again in the next
        // Update, so the character is not loaded yet.
        if (!shell.CanSave())
            break;
        if (CPersonnage* pFirst = GetPlayer(0))
            players.LoadCharacter(pFirst);
        RecentreCamera();
        m_nStartState = MainGameGetLevelKind() == e_LevelKind_Menu ? e_StartStarted : e_StartStarting;
        shell.DrawBlackScreen();
        shell.HoldBlackScreen(kBlackHold);
        m_nReadyFrames = 0;
        // Brings in the pads whose slots were already in use: with slots 1 and 3 used, pads 1 and
        // 3 join and pad 2 is skipped. The first player is in place by now, so they can be put
        // beside him.
        for (int32_t nPad = kFirstJoinPad; nPad <= kLastJoinPad; ++nPad)
            if (shell.IsPlayerSlotUsed(nPad))
                JoinLocalPlayer(nPad, shell.GetPlayerSlotProfile(nPad));
        // The local players wait in the spawn state until the start step places them.
        if (m_nStartState == e_StartStarting)
            for (int32_t i = 0; i < m_nPlayers; ++i)
                if (players.IsLocalCharacter(m_apPlayers[i]))
                    players.EnterSpawnState(m_apPlayers[i]);
        CountLocalPlayers();
        shell.ApplyControls();
        m_nStartRequest = 0;
        break;
    default:
        break;
    }
}

bool CGameSession::IsHidingUnstartedLevel() const
{
    // A level of play shows nothing of itself before its players are started: black, unless the press-start
    // screen is up. The menu level has no players to wait for: the front-end screens draw over its world
    // from its first frame, and its start, when one is asked, goes straight to started.
    return m_nStartState == e_StartIdle && MainGameGetLevelKind() != e_LevelKind_Menu &&
           !GetShell().IsMenuOnTop(kMenuPressStart);
}

void CGameSession::DrawWaiting()
{
    ISessionShell& shell = GetShell();
    shell.DrawBlackScreen();
    // Renewed on every waiting frame, so the half second of protection does not run out while the
    // level is still getting ready.
    if (CPersonnage* pFirst = GetPlayer(0))
        Players().SetProtection(pFirst, kStartProtection);
    // Turns in whole steps rather than smoothly, at 6 radians per second. At a level time of 1
    // second, 6 / 0.5233333 is 11.46, cut to 11 steps, which gives an angle of about -5.757.
    const float fAngle = -(kSpinnerStep * std::trunc(6.0f * m_fLevelTime / kSpinnerStep));
    shell.DrawWaitingScreen(fAngle, !shell.IsDispatchingPeer());
}

void CGameSession::UpdateStart()
{
    ISessionShell& shell = GetShell();
    const int32_t nKind = MainGameGetLevelKind();
    // The camp's readiness is asked of the camp entity (presentation message 180).
    uint8_t bCampReady = 0;
    if (ICampEntities* pCamp = GetCampEntities())
        if (CGameEntity* pCampEntity = pCamp->GetCampEntity())
            pCampEntity->SendDrawMessage(180, &bCampReady, 1);
    // The dispatching peer needs its awaiting entities gone, and a ready camp only in a camp
    // level. Any other peer counts a frame only when the camp entity answers ready, whatever the
    // level kind; without that entity the answer stays 0.
    if (shell.IsDispatchingPeer())
    {
        // The load's entities are taken as this peer's only while no cloud-save transfer runs; the players
        // wait for them, since nothing activates them once the level has started.
        if (shell.IsCloudSaveIdle())
            m_pPool->ActivateAwaitingEntities();
        if ((nKind != e_LevelKind_Camp || bCampReady) && m_pPool->GetAwaitingCount() == 0)
            ++m_nReadyFrames;
    }
    else if (bCampReady)
        ++m_nReadyFrames;

    if (m_nReadyFrames < kReadyFrames)
    {
        if (m_fOutsideMenuTime > kReadyTimeout)
        {
            // After the timeout the error is shown and the start counts as done, so this step does
            // not run again. It returns without placing the players.
            MainGameShowStartMenuError(kNotReadyError);
            m_nStartState = e_StartStarted;
        }
        else
            DrawWaiting();
        return;
    }
    shell.UpdateNavigationTiles();
    CPersonnage* pFirst = GetPlayer(0);
    SVec3 vSpawn = pFirst ? Players().GetCharacterPosition(pFirst) : SVec3();
    int32_t nFirstQuest = -1;
    int32_t nSecondQuest = -1;
    shell.GetSpawnQuests(&nFirstQuest, &nSecondQuest);
    const bool bReady = shell.QuerySpawnPosition(&vSpawn, nFirstQuest, nSecondQuest);
    const int32_t nCamp = shell.GetCampQuestId();
    // A refused spawn position is overruled in three cases: both quests are the camp's, the
    // timeout has passed, or this is the editor. The players then appear at whatever vSpawn holds,
    // which began as the first player's position.
    if (bReady || (nFirstQuest == nCamp && nSecondQuest == nCamp) || m_fOutsideMenuTime > kReadyTimeout ||
        nKind == e_LevelKind_Editor)
    {
        LogPrintf("%0.3f -- Player spawn. Frames : %d\n", double(m_fLevelTime), m_nFrames);
        SpawnPlayers(vSpawn, nSecondQuest);
    }
    else
        DrawWaiting();
}

// Lays the peers out in rows of kPeerSpawnColumns squares. A square is two spacings wide because
// SpawnPlayers spreads its players by up to one spacing in x and z. Peer 0, and any number from
// kPeerSpawnPeers up, gets vSpawn itself.
SVec3 CGameSession::PeerSpawnPosition(const SVec3& vSpawn, uint8_t nPeer)
{
    const int32_t nSquare = nPeer < kPeerSpawnPeers ? int32_t(nPeer) : 0;
    return SVec3(vSpawn.x + float(nSquare % kPeerSpawnColumns) * 2.0f * kSpawnSpacing, vSpawn.y,
                 vSpawn.z + float(nSquare / kPeerSpawnColumns) * 2.0f * kSpawnSpacing);
}

void CGameSession::SpawnPlayers(const SVec3& vSpawn, int32_t nSecondQuest)
{
    ISessionShell& shell = GetShell();
    ISessionPlayers& players = Players();
    const bool bOffsets = MainGameGetLevelKind() != e_LevelKind_Camp;
    // The peers of a session each spawn their players on their own spots.
    const SVec3 vPeerSpawn = PeerSpawnPosition(vSpawn, GetLocalPeerId());
    for (int32_t i = 0; i < m_nPlayers; ++i)
    {
        CPersonnage* pPlayer = m_apPlayers[i];
        // Remote characters are left alone; their own peer places them.
        if (!players.IsLocalCharacter(pPlayer))
            continue;
        SVec3 vAt = vPeerSpawn;
        if (bOffsets)
        {
            const int32_t nIndex = players.GetPlayerIndex(pPlayer);
            // Indices 0 to 3 form a two-by-two block: 0 stays, 1 moves one spacing in z, 2 one in
            // x, 3 one in both. In the camp this is left out and a peer's local players share one
            // spot.
            vAt.x += float(nIndex / 2) * kSpawnSpacing;
            vAt.z += float(nIndex % 2) * kSpawnSpacing;
        }
        players.TeleportTo(pPlayer, vAt);
        players.MarkSpawned(pPlayer);
        players.SetActionState(pPlayer, 0);
    }
    shell.CheckUndergroundSpawn(vSpawn);
    RecentreCamera();
    shell.FadeIn(kSpawnFadeIn);
    // Ends the start: from the next Update on, UpdateStart is no longer called.
    m_nStartState = e_StartStarted;
    shell.SendQuestToTracker(nSecondQuest);
}

void CGameSession::UpdateSquad(float fSeconds)
{
    // The first slot arms the squad check after its delay; the players' down tests it then runs only
    // answer, they change nothing here.
    if (m_anSlotStates[0] == 0)
    {
        // Counts down once from the one second that ResetPlayerSlot sets; resetting slot 0 starts
        // the delay again.
        m_afSlotTimers[0] -= fSeconds;
        if (m_afSlotTimers[0] <= 0.0f)
            m_anSlotStates[0] = 1;
    }
    // The centre is the average of the living players, remote ones included: two at x 2 and x 6
    // give 4. When nobody is alive, the last centre stays.
    SVec3 vSum;
    int32_t nAlive = 0;
    for (int32_t i = 0; i < m_nPlayers; ++i)
        if (Players().IsAlive(m_apPlayers[i]))
        {
            vSum = vSum + Players().GetCharacterPosition(m_apPlayers[i]);
            ++nAlive;
        }
    if (nAlive)
        m_vCentre = vSum * (1.0f / float(nAlive));
}

void CGameSession::UpdateClock(float fSeconds)
{
    ISessionShell& shell = GetShell();
    if (!shell.IsClockSyncOn() || !CNetworkInstance::IsHostPeerOrOffline())
        return;
    m_fClockTimer -= fSeconds;
    if (m_fClockTimer > 0.0f)
        return;
    // Set again before the first player is looked up, so with no player in the session the next
    // attempt waits a full period too.
    m_fClockTimer = kClockResend;
    if (CPersonnage* pFirst = GetPlayer(0))
        shell.SendDayNightClock(Players().GetNetworkId(pFirst));
}

void CGameSession::CheckPadJoins()
{
    ISessionShell& shell = GetShell();
    if (shell.IsSessionReady() || MainGameGetLevelKind() == e_LevelKind_Menu || shell.IsConnectingOrHudBlocked())
        return;
    // The profile -1 makes this a request to join only: a press on a pad that already plays does
    // not remove its player.
    for (int32_t nPad = kFirstJoinPad; nPad <= kLastJoinPad; ++nPad)
        if (shell.IsJoinPressed(nPad))
            ToggleLocalPlayer(nPad, -1);
}
