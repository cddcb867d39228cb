/*
 * Gives NPCs their current target through two aggro tables, one fed by a view cone and by events,
 * the other by events from peers that have the NPC on screen. Each component pairs a gameplay
 * half, which owns the live table and serialises it into a block after changes, with a draw half,
 * which keeps the last received block and reads the replicated target from it. Aggro events reach
 * the gameplay half through ProcessNetworkEvent and count only where the entity is simulated. The
 * alert functions send those same events to surrounding NPCs, so one NPC's sighting or hit can
 * fill another's table.
 */
#include "game/npc/perception/NpcPerception.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/data/config/GameConfig.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/perception/ListedCharacterCells.h"
#include "online/account/LevelKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi2 = 6.2831855f;
constexpr uint32_t kAlertPuffColour = 0xFF808080u; // grey, the NPC display's alert mark
constexpr float kAlertPuffLife = 0.3f;             // seconds
constexpr float kAlertPuffLift = 15.0f;            // world units above the centre

constexpr int32_t kLifeMessage = 24; // presentation: {float life out, byte}

// The configuration's switch that turns every NPC's aggro off.
bool AllAggroOff()
{
    // Without a configuration aggro stays on; only a loaded configuration with a non-zero switch
    // turns it off.
    const CGameConfig* pConfig = GetGameConfig();
    return pConfig && pConfig->m_nAllAggroOff != 0;
}

bool IsCharacterType(int32_t nType)
{
    return nType == kEntityTypePlayer || (nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast);
}

// Both types lose their place in the cone's table when destroyed, but the building scan asks the
// grid for camp buildings only, so a trap enters the table through AddAggro alone.
bool IsCampBuildingType(int32_t nType)
{
    return nType == kEntityTypeCampBuilding || nType == kEntityTypeCampTrap;
}

// A building's life as its presentation answers it; 1.0 when nothing answers.
float PerceptionBuildingLife(CGameEntity* pBuilding)
{
    uint8_t aPayload[5] = {};
    // The payload starts at full life, so a building whose presentation does not handle the
    // message passes the "life above zero" tests below and counts as standing.
    const float fPreset = 1.0f;
    std::memcpy(aPayload, &fPreset, 4);
    pBuilding->SendDrawMessage(kLifeMessage, aPayload, int32_t(sizeof(aPayload)));
    float fLife;
    std::memcpy(&fLife, aPayload, 4);
    return fLife;
}

// The buildings one scan or transfer looks at (main thread only; kept out of the frame's allocations).
CGameEntity* s_apSightedBuildings[CGameComponent_Aggro_SimpleCone::kMaxSightedBuildings];

// Negative ids mean "no network id" here and give null without a lookup, so callers can pass a
// target id of -1 straight in.
CGameEntity* PerceptionFind(int32_t nId)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && nId >= 0 ? pManager->FindByNetworkId(nId) : nullptr;
}

void PerceptionPosition(CGameEntity* pEntity, float* pOut3)
{
    SEntityPosition p;
    pEntity->GetPosition(&p);
    pOut3[0] = p.x;
    pOut3[1] = p.y;
    pOut3[2] = p.z;
}

// One entry of the cone's network data, 9 bytes in this order: the entity's id (int32), its aggro
// (float32), the detection level in the low 7 bits (0..127 for 0..1) with the sticky flag in the top bit.
struct SConeEntryRecord
{
    static constexpr int32_t kBytes = 9;
    int32_t nId = -1;
    float fAggro = 0.0f;
    uint8_t nBits = 0;
    void Read(LittleEndian::CReader& in)
    {
        NetworkRecord::Get(in, nId), NetworkRecord::Get(in, fAggro), NetworkRecord::Get(in, nBits);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, nId), NetworkRecord::Put(out, fAggro), NetworkRecord::Put(out, nBits);
    }
    // The entry at p (kBytes there), and into it.
    static SConeEntryRecord At(const uint8_t* p)
    {
        // The defaults (id -1, no aggro, no bits) are also what Reset writes into unused slots of
        // the cone's block.
        SConeEntryRecord entry;
        LittleEndian::CReader in(p, size_t(kBytes));
        entry.Read(in);
        return entry;
    }
    // The caller must have kBytes of room at p. The record is built in a byte vector first because
    // NetworkRecord::Put appends to one.
    void To(uint8_t* p) const
    {
        thread_local std::vector<uint8_t> t_Bytes; // grows once to an entry's length, then reused
        t_Bytes.clear();
        Write(t_Bytes);
        std::copy(t_Bytes.begin(), t_Bytes.end(), p);
    }
};
// The block is walked in steps of kEntryBytes while To writes kBytes. If the two differed, entries
// would overlap or leave gaps and both ends would read wrong ids.
static_assert(SConeEntryRecord::kBytes == CGameComponent_Aggro_SimpleCone::kEntryBytes);

// Writes the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void PerceptionPut32(uint8_t* p, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(n >> (8 * i));
}
// Copies the float's bits rather than converting its value, so the reader gets back exactly the
// same number.
void PerceptionPutF(uint8_t* p, float f)
{
    uint32_t n;
    std::memcpy(&n, &f, 4);
    PerceptionPut32(p, n);
}

// The length of a replicated aggro table in a state packet: a count (i8) and the current entry (i8), then
// that many entries of TComponent::kEntryBytes. A count outside 0..kMaxEntries is refused, and so is a table
// that the nLeft bytes left in the packet cannot hold (with the unpack line).
template <class TComponent>
int32_t PerceptionBlockBytes(const void* pSrc, int32_t nLeft, const CGC_DrawInterface& draw)
{
    // Only the count is read here. The current index is not checked, which is why
    // GetReplicatedTargetId tests its range before using it.
    LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
    int8_t nCount = 0;
    NetworkRecord::Get(in, nCount);
    if (in.Short())
        return draw.RefuseBlock(nLeft, 2);
    // The count is signed, so a byte of 0xFF arrives as -1 and is refused here instead of being
    // taken for 255 entries.
    if (nCount < 0 || nCount > TComponent::kMaxEntries)
    {
        LogPrintf("NPC perception: a state counting %d entries is dropped\n", int32_t(nCount));
        return -1;
    }
    // Two header bytes plus the entries: three cone entries of 9 bytes make 2 + 27 = 29. With
    // fewer than 29 bytes left, the packet is refused.
    const int32_t nBytes = 2 + nCount * TComponent::kEntryBytes;
    return nBytes <= nLeft ? nBytes : draw.RefuseBlock(nLeft, nBytes);
}
} // namespace

// The draw side of a replicated aggro table: the block as the state packet brought it (or the empty table
// before any), and the target it names.
template <class TComponent> class CAggroTableDraw : public CGC_DrawInterface
{
public:
    // The empty table is two bytes long: count 0 and current -1, stored as 0xFF. A current of 0
    // would name the first entry, so zeroing the block alone is not enough.
    void Reset() override
    {
        std::memset(m_aBlock, 0, sizeof(m_aBlock));
        m_aBlock[1] = uint8_t(int8_t(-1));
        SetNetworkData(m_aBlock, 2);
    }
    // The received block's length from its count; a count outside 0..kMaxEntries rejects the packet.
    int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float) override
    {
        // Only measures the block and stores nothing; ReadState below does the copying.
        return PerceptionBlockBytes<TComponent>(pSrc, nLeft, *this);
    }
    int32_t ReadState(const void* pSrc, int32_t nLeft) override
    {
        // The length is checked before anything is copied, so a refused packet leaves the previous
        // block and its target in place. The bound on the count also bounds the copy into
        // m_aBlock.
        const int32_t nBytes = PerceptionBlockBytes<TComponent>(pSrc, nLeft, *this);
        if (nBytes < 0)
            return nBytes;
        LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
        in.ReadBytes(m_aBlock, size_t(nBytes));
        SetNetworkData(m_aBlock, nBytes);
        return nBytes;
    }
    // Works for both components because each layout puts the entity id first in its entry. With
    // 9-byte entries and current 2, the id is read at offset 2 + 2 * 9 = 20. An empty table, a
    // current of -1 or an index past the count gives -1.
    int32_t GetReplicatedTargetId() const
    {
        const int32_t nCount = int8_t(m_aBlock[0]);
        const int32_t nCurrent = int8_t(m_aBlock[1]);
        if (nCount < 0 || nCurrent < 0 || nCurrent >= nCount || nCurrent >= TComponent::kMaxEntries)
            return -1;
        return LittleEndian::LoadI32(m_aBlock + 2 + nCurrent * TComponent::kEntryBytes);
    }

protected:
    uint8_t m_aBlock[TComponent::kMaxBlockBytes] = {};
};

// ---------------------------------------------------------------------------------------------------------
// Event 273

bool SAggroEvent::Read(const void* pData, int32_t nLength)
{
    // Reads into a local copy, so the event keeps its old values whenever false is returned.
    SAggroEvent read;
    if (!NetworkRecord::ReadExact(pData, nLength, read, "SAggroEvent"))
        return false;
    // Amounts are summed into the tables. One NaN or infinity would stay in an entry's total for
    // good and spoil each later comparison between targets.
    if (!std::isfinite(read.fAmount))
    {
        LogPrintf("SAggroEvent: aggro whose amount is not finite dropped\n");
        return false;
    }
    *this = read;
    return true;
}

// The caller provides room for kBytes; the bytes come from the vector overload of Write, so both
// forms share one layout.
void SAggroEvent::Write(uint8_t* pOut9) const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kBytes));
    Write(bytes);
    std::copy(bytes.begin(), bytes.end(), pOut9);
}

bool SAggroEvent::SendTo(int32_t nNpcNetworkId) const
{
    const NetworkRecord::COutgoing out(*this);
    return CGameEntity::SendNetworkEvent(nNpcNetworkId, kId, out.List(), true, false);
}

// Asks every living listed NPC inside the sphere to take aggro against nTargetId. There is no team
// test on this side; the receiving cone's AddAggro decides whether the target suits its team. The
// puff is only drawn when the display switch is on and a particle pool exists.
void AlertNpcsAround(int32_t nLeaveOut, const float* pCentre3, float fRadius, int32_t nTargetId)
{
    if (CAggroConeDisplaySwitches::IsDrawEnabled())
        if (CFxParticles* pPool = CFxParticles::GetCurrent())
            pPool->SpawnPuff(pCentre3, fRadius, kAlertPuffColour, kAlertPuffLife, kAlertPuffLift);
    SAggroEvent event;
    event.bSticky = 0;
    event.fAmount = CFileVar::GetValue(CGameComponent_Aggro_SimpleCone::kAlertAggroVar);
    event.nEntityId = nTargetId;
    const int32_t nCount = CCharacterMessage::GetListedCount();
    for (int32_t i = 0; i < nCount; ++i)
    {
        // The list can hold empty slots and characters that are not NPCs; the cast gives null for
        // both. An NPC without a network id is passed over because the event is addressed by that
        // id.
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetListedCharacter(i));
        if (!pNpc || pNpc->IsDead() || pNpc->GetNetworkId() == nLeaveOut || pNpc->GetNetworkId() < 0)
            continue;
        float p[3];
        PerceptionPosition(pNpc, p);
        const float dx = p[0] - pCentre3[0], dy = p[1] - pCentre3[1], dz = p[2] - pCentre3[2];
        if (dx * dx + dy * dy + dz * dz < fRadius * fRadius)
            event.SendTo(pNpc->GetNetworkId());
    }
}

// Like AlertNpcsAround but limited to the NPC's own team, and with candidates taken from the cell
// table instead of a walk over the whole list.
void AlertTeammates(CGameEntity_Character& npc, int32_t nAttackerId)
{
    SAggroEvent event;
    event.bSticky = 0;
    event.fAmount = CFileVar::GetValue(CGameComponent_Aggro_SimpleCone::kAlertAggroVar);
    event.nEntityId = nAttackerId;
    float c[3];
    PerceptionPosition(&npc, c);
    // Only the listed characters around the NPC, in the list's order.
    int32_t anNear[CCharacterMessage::kLivingCapacity];
    // The buffer holds the full list capacity, so the search can't cut candidates off. The cells
    // may be older than this moment and reach past the radius by a margin, so each candidate is
    // measured again at its present position.
    const int32_t nNear = CListedCharacterCells::FindNear(c, kTeammateAlertRadius, anNear, CCharacterMessage::kLivingCapacity);
    for (int32_t k = 0; k < nNear; ++k)
    {
        // The distance first: most candidates stand outside the radius.
        CCharacterMessage* pListed = CCharacterMessage::GetListedCharacter(anNear[k]);
        if (!pListed)
            continue;
        float p[3];
        PerceptionPosition(pListed, p);
        const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        // Written as a negated "less than" so that a distance that is not a number is rejected
        // too.
        if (!(dx * dx + dy * dy + dz * dz < kTeammateAlertRadius * kTeammateAlertRadius))
            continue;
        auto* pMate = dynamic_cast<CGameEntity_Character*>(pListed);
        // The NPC itself lies in its own cell and comes back from the search, so it has to be left
        // out here.
        if (!pMate || pMate == &npc || pMate->IsDead() || pMate->GetNetworkId() < 0 || pMate->GetTeam() != npc.GetTeam())
            continue;
        event.SendTo(pMate->GetNetworkId());
    }
}

// ---------------------------------------------------------------------------------------------------------
// The cone

bool CGameComponent_Aggro_SimpleCone::IsInViewCone(const float* P, const float* F, const float* T, float fFull2,
                                                   float fRadius2, float fCos)
{
    // Works on squared distances and a cosine, so no angle is computed. The outer radius is tested
    // first, which means a full-circle radius larger than it adds nothing.
    const float dx = T[0] - P[0], dy = T[1] - P[1], dz = T[2] - P[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 >= fRadius2)
        return false;
    if (d2 <= fFull2)
        return true;
    // Beyond the full-circle radius only the ground-plane direction counts, and height matters
    // just for the distance. F must have unit length in x and z for the product to be a cosine.
    // With a 90 degree cone (cosine 0.707) and an offset of (3, 0, 4), the direction is (0.6,
    // 0.8): facing +z gives 0.8 and is seen, facing +x gives 0.6 and is not.
    float hx = dx, hz = dz;
    const float fLength = std::sqrt(hx * hx + hz * hz);
    if (fLength > 0.0f)
        hx /= fLength, hz /= fLength;
    return hx * F[0] + hz * F[2] >= fCos;
}

// One row of the cone's live table. pTarget is a borrowed pointer that ValidateTargets checks at
// the start of each Update; nId is what goes over the network. fDetection runs from 0 to 1, while
// fAggro is an open-ended sum. bSeen lasts for one frame's scan, and bSticky keeps an unseen entry
// from fading.
struct SAggroEntry
{
    CGameEntity* pTarget = nullptr;
    int32_t nId = -1;
    float fDetection = 0.0f;
    float fAggro = 0.0f;
    uint8_t bSeen = 0;
    uint8_t bSticky = 0;
};

// The simulating side of the cone. Entries 0 to m_nCount - 1 are packed without gaps, and
// m_nCurrent is an index into them or -1. Since removal moves entries, code that removes one must
// go through RemoveEntry to keep that index right. Ids, aggro, detection and stickiness survive a
// hand-over through m_aBlock; pointers are looked up again.
class CGameComponent_Aggro_SimpleCone::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(const SNpcParams& params)
    {
        // The parameter is the cone's full opening in degrees, kept in radians and halved when the
        // scan takes the cosine: 90 becomes 1.571, and the scan uses cos(0.785) = 0.707.
        m_fAngle = params.Float("angle") * kPi2 / 360.0f;
        m_fRadius = params.Float("radius");
        m_fRadius360 = params.Float("radius360");
        m_fActivate = params.Float("activateTime");
        m_fForget = params.Float("forgetTime");
        Reset();
    }

    void Reset() override
    {
        m_nCount = 0;
        m_nCurrent = -1;
        m_fReconsider = 0.1f;
        m_fSuspend = 0.0f;
        // Publishes just the two-byte header, since the count is 0. The loop after it fills the
        // unused slots with empty records so that no old ids remain in the block.
        WriteBlock();
        for (int32_t i = 0; i < kMaxEntries; ++i)
            SConeEntryRecord().To(m_aBlock + 2 + i * kEntryBytes);
    }

    void Update() override
    {
        // The order matters: validation clears the seen flags, the scan sets them again, detection
        // rises or falls by them, and the target is then weighed on the result. The block is
        // written last so that it carries this frame's outcome. While suspended the scan is
        // skipped, so entries that are not sticky fade.
        const float dt = GetGameFrameTime();
        if (m_fSuspend > 0.0f)
            m_fSuspend -= dt;
        ValidateTargets();
        if (!(m_fSuspend > 0.0f))
            ScanForTargets();
        UpdateDetection(dt);
        ReconsiderTarget(dt);
        WriteBlock();
        LogTargetChange();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_MsgAggroAdd && pPayload && nLength >= 9)
        {
            // The same 9 bytes as a cone entry in size but not in meaning: entity id, amount, then
            // a whole byte for the sticky flag.
            LittleEndian::CReader reader(pPayload, size_t(nLength));
            int32_t nEntity = -1;
            float fAmount = 0.0f;
            uint8_t bSticky = 0;
            if (reader.ReadI32(nEntity) && reader.ReadF32(fAmount) && reader.ReadU8(bSticky) && std::isfinite(fAmount))
                AddAggro(nEntity, fAmount, bSticky != 0);
        }
        else if (nId == e_MsgAggroForget && pPayload && nLength >= 4)
        {
            float fSeconds;
            std::memcpy(&fSeconds, pPayload, 4);
            // Reset sets the suspension back to zero, so the new time has to be stored after it.
            // An infinite time would never run out and is replaced by 0.
            Reset();
            m_fSuspend = std::isfinite(fSeconds) ? fSeconds : 0.0f;
        }
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId != kNpcEventAggro)
            return;
        SAggroEvent event;
        if (!event.Read(pData, nLength))
            return;
        // Peers that do not simulate the NPC drop the event; they learn of the change through the
        // replicated block.
        if (GetEntity() && GetEntity()->IsSimulatedHere())
            AddAggro(event.nEntityId, event.fAmount, event.bSticky != 0);
    }

    void OnNetworkDataReceived() override { RebuildFromBlock(); }
    // A hand-over: the last received table, whatever its length.
    void CopyStateFrom(const CGC_GenericInterface* pOther) override
    {
        // A missing source, or one whose length does not fit, leaves this component's own block
        // untouched, and the table is then rebuilt from that.
        const uint8_t* p = pOther ? static_cast<const uint8_t*>(pOther->GetNetworkData()) : nullptr;
        const int32_t n = pOther ? pOther->GetNetworkDataLength() : 0;
        if (p && n >= 2 && n <= kMaxBlockBytes)
            std::memcpy(m_aBlock, p, size_t(n));
        RebuildFromBlock();
    }

    // Adds aggro from outside the scan: events, messages and building transfers. Nothing is added
    // while suspended, in the menu level, against the NPC itself or for an id that finds no
    // entity.
    void AddAggro(int32_t nEntityId, float fAmount, bool bSticky)
    {
        CGameEntity* pSelf = GetEntity();
        if (!pSelf || AllAggroOff() || MainGameGetLevelKind() == e_LevelKind_Menu || nEntityId == pSelf->GetNetworkId() ||
            m_fSuspend > 0.0f)
            return;
        CGameEntity* pTarget = PerceptionFind(nEntityId);
        if (!pTarget)
            return;
        const int32_t nOwnTeam = Team(pSelf);
        // Against characters only the pairing of team 0 with team 0 is refused, so two NPCs of
        // team 1 can be set on each other. Against anything else, such as a building, an NPC of
        // team 0 takes no aggro at all.
        if (IsCharacterType(pTarget->GetEntityType()) ? (Team(pTarget) == 0 && nOwnTeam == 0) : nOwnTeam == 0)
            return;
        if (SAggroEntry* p = Find(nEntityId))
        {
            // Being provoked counts as full detection at once, with no activation time. The sticky
            // flag can be set here but not cleared: a later non-sticky addition leaves it on.
            p->fAggro += fAmount;
            p->fDetection = 1.0f;
            p->bSticky |= bSticky ? 1 : 0;
            if (m_nCurrent < 0)
                m_nCurrent = int32_t(p - m_aEntries);
            return;
        }
        AddEntry(pTarget, fAmount, true, bSticky);
    }

    int32_t GetTargetId()
    {
        if (AllAggroOff() || m_nCurrent < 0 || m_nCurrent >= m_nCount)
            return -1;
        const SAggroEntry& e = m_aEntries[m_nCurrent];
        // An entry with a network id is answered as it stands; only one without an id whose entity
        // is gone triggers a new choice. That choice can find nobody, so the index is tested again
        // below.
        if (e.nId < 0 && (!e.pTarget || !e.pTarget->IsActive()))
            PickTargetByAggro();
        return m_nCurrent >= 0 ? m_aEntries[m_nCurrent].nId : -1;
    }
    CGameEntity* GetTarget() const { return m_nCurrent >= 0 && m_nCurrent < m_nCount ? m_aEntries[m_nCurrent].pTarget : nullptr; }
    int32_t Count() const { return m_nCount; }
    const SAggroEntry& Entry(int32_t i) const { return m_aEntries[i]; }
    const uint8_t* Block() const { return m_aBlock; }

private:
    static int32_t Team(CGameEntity* pEntity)
    {
        if (pEntity->GetEntityType() == kEntityTypePlayer)
            return CCharacterMessage::kTeamSurvivors;
        const auto* p = dynamic_cast<const CCharacterMessage*>(pEntity);
        // Entities that are not characters, such as buildings, count as team 1.
        return p ? p->GetTeam() : 1;
    }
    // The same for a listed character, without the cast (the scan asks it of every character).
    static int32_t Team(const CCharacterMessage* pCharacter)
    {
        return pCharacter->GetEntityType() == kEntityTypePlayer ? CCharacterMessage::kTeamSurvivors : pCharacter->GetTeam();
    }

    SAggroEntry* Find(int32_t nId)
    {
        for (int32_t i = 0; i < m_nCount; ++i)
            if (m_aEntries[i].nId == nId)
                return &m_aEntries[i];
        return nullptr;
    }

    // A full table drops the newcomer rather than pushing out a weaker entry.
    void AddEntry(CGameEntity* pTarget, float fAggro, bool bImmediate, bool bSticky)
    {
        if (m_nCount >= kMaxEntries)
            return;
        SAggroEntry& e = m_aEntries[m_nCount];
        e.pTarget = pTarget;
        e.nId = pTarget->GetNetworkId();
        // An entry from the scan starts with one frame's share of the activation time: at 0.02 s
        // per frame and 0.5 s to activate, 0.04. An activation time of zero or less, or
        // bImmediate, gives full detection.
        e.fDetection = !bImmediate && m_fActivate > 0.0f ? GetGameFrameTime() / m_fActivate : 1.0f;
        e.fAggro = fAggro;
        e.bSeen = 1;
        e.bSticky = bSticky ? 1 : 0;
        ++m_nCount;
        // With no target set, the new entry becomes the target at once, even if its detection has
        // barely begun.
        if (m_nCurrent < 0)
            m_nCurrent = m_nCount - 1;
    }

    // Fills the gap with the last entry, so order is not kept. If the last entry was the target,
    // the index follows it: removing 1 of 4 with current 3 leaves 3 entries and current 1.
    // Removing the target itself leaves -1, and the caller's later steps pick a new one.
    void RemoveEntry(int32_t i)
    {
        --m_nCount;
        if (m_nCurrent == i)
            m_nCurrent = -1;
        if (i != m_nCount)
        {
            m_aEntries[i] = m_aEntries[m_nCount];
            if (m_nCurrent == m_nCount)
                m_nCurrent = i;
        }
    }

    void ValidateTargets()
    {
        // The index stays put after a removal because the former last entry now sits in that slot
        // and still needs its check.
        for (int32_t i = 0; i < m_nCount;)
        {
            SAggroEntry& e = m_aEntries[i];
            bool bRemove = !e.pTarget || !e.pTarget->IsActive();
            if (!bRemove)
            {
                // Cleared here and set again by the scan, so whatever the scan does not find this
                // frame counts as unseen in UpdateDetection.
                e.bSeen = 0;
                const int32_t nType = e.pTarget->GetEntityType();
                if (nType == kEntityTypePlayer || (nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast))
                {
                    // A player leaves the table in action state 23 (its own or its replicated), which its
                    // IsDead answers; a player down or hidden stays a target.
                    if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(e.pTarget))
                        bRemove = pCharacter->IsDead();
                }
                else if (IsCampBuildingType(nType) &&
                         (e.pTarget->GetNetworkId() < 0 || !(PerceptionBuildingLife(e.pTarget) > 0.0f)))
                {
                    // The transfer may append an entry while this loop runs. With 3 entries and i
                    // = 1, the new one lands at index 3, RemoveEntry then moves it into slot 1,
                    // and the loop checks it next. The reference e stays valid because the entries
                    // are a fixed array.
                    TransferToNearestBuilding(e.fAggro, e.bSticky != 0);
                    bRemove = true;
                }
            }
            if (bRemove)
                RemoveEntry(i);
            else
                ++i;
        }
        if (m_nCurrent >= m_nCount)
            m_nCurrent = -1;
    }

    void ScanForTargets()
    {
        CGameEntity* pSelf = GetEntity();
        if (!pSelf || AllAggroOff())
            return;
        // Messages 10 and 11 fill in the viewing position and facing; the values set here stand if
        // nothing answers.
        float P[3] = {0, 0, 0}, F[3] = {1, 0, 0};
        pSelf->SendGameplayMessage(10, P, 12);
        pSelf->SendGameplayMessage(11, F, 12);
        const float c = std::cos(m_fAngle * 0.5f);
        const int32_t nOwnTeam = Team(pSelf);
        const int32_t nCount = CCharacterMessage::GetListedCount();
        for (int32_t i = 0; i < nCount; ++i)
        {
            CCharacterMessage* pOther = CCharacterMessage::GetListedCharacter(i);
            if (!pOther || pOther == pSelf || Team(pOther) == nOwnTeam)
                continue;
            // The dead are not seen, players included: a dead player would otherwise enter the table
            // again each frame after the check above took him out, and stay a target to strike.
            if (pOther->IsDead())
                continue;
            float T[3];
            PerceptionPosition(pOther, T);
            if (!IsInViewCone(P, F, T, m_fRadius360 * m_fRadius360, m_fRadius * m_fRadius, c))
                continue;
            // Known targets are only marked as seen, so sight alone does not raise their aggro.
            // New ones need a network id, since the table is searched and replicated by id.
            if (SAggroEntry* p = Find(pOther->GetNetworkId()))
                p->bSeen = 1;
            else if (pOther->GetNetworkId() >= 0)
                AddEntry(pOther, kFirstSeenAggro, false, false);
        }
        ScanForBuildings(P, F, c, nOwnTeam);
    }

    // The camp buildings near the NPC, from the entity grid, seen with both radii widened. An NPC of the
    // players' side takes no aggro against them, and a destroyed one is not taken.
    void ScanForBuildings(const float* P, const float* F, float c, int32_t nOwnTeam)
    {
        const CEntityGrid* pGrid = CEntityGrid::Get();
        if (!pGrid || nOwnTeam == 0)
            return;
        const float fRadius = m_fRadius + kBuildingSightMargin;
        const float fFull = m_fRadius360 + kBuildingSightMargin;
        const int32_t nFound = pGrid->FindInRadius(SVec3(P[0], P[1], P[2]), fRadius, kEntityTypeCampBuilding,
                                                   s_apSightedBuildings, kMaxSightedBuildings);
        for (int32_t i = 0; i < nFound; ++i)
        {
            CGameEntity* pBuilding = s_apSightedBuildings[i];
            if (!pBuilding->IsActive() || pBuilding->GetNetworkId() < 0)
                continue;
            float T[3];
            PerceptionPosition(pBuilding, T);
            if (!IsInViewCone(P, F, T, fFull * fFull, fRadius * fRadius, c))
                continue;
            // A known building needs no life check, because ValidateTargets removed the destroyed
            // ones earlier in the same Update.
            if (SAggroEntry* p = Find(pBuilding->GetNetworkId()))
                p->bSeen = 1;
            else if (PerceptionBuildingLife(pBuilding) > 0.0f)
                AddEntry(pBuilding, kFirstSeenAggro, false, false);
        }
    }

    // The aggro of a building that is gone goes to the nearest standing camp building within reach.
    void TransferToNearestBuilding(float fAggro, bool bSticky)
    {
        const CBuildingLoader* pLoader = CBuildingLoader::Get();
        CGameEntity* pSelf = GetEntity();
        if (!pLoader || !pSelf)
            return;
        float P[3] = {0, 0, 0};
        pSelf->SendGameplayMessage(10, P, 12);
        // Uses the same shared buffer as ScanForBuildings. The two do not overlap, since transfers
        // happen during validation, before the scan fills it.
        const int32_t nListed = pLoader->GetBuildings(s_apSightedBuildings, kMaxSightedBuildings);
        CGameEntity* pNearest = nullptr;
        // Starting from the squared reach makes one comparison do both jobs: a building outside
        // the reach can't win, and each closer one narrows the limit.
        float fNearest2 = kBuildingTransferReach * kBuildingTransferReach;
        for (int32_t i = 0; i < nListed; ++i)
        {
            CGameEntity* pBuilding = s_apSightedBuildings[i];
            if (pBuilding->GetEntityType() != kEntityTypeCampBuilding || !(PerceptionBuildingLife(pBuilding) > 0.0f))
                continue;
            float T[3];
            PerceptionPosition(pBuilding, T);
            const float dx = T[0] - P[0], dy = T[1] - P[1], dz = T[2] - P[2];
            if (const float d2 = dx * dx + dy * dy + dz * dz; d2 < fNearest2)
                pNearest = pBuilding, fNearest2 = d2;
        }
        if (pNearest)
            AddAggro(pNearest->GetNetworkId(), fAggro, bSticky);
    }

    void UpdateDetection(float dt)
    {
        for (int32_t i = 0; i < m_nCount;)
        {
            SAggroEntry& e = m_aEntries[i];
            // Seen entries gain dt / activateTime up to 1. Unseen ones lose dt / forgetTime: with
            // 4 s to forget and 0.02 s frames, 0.005 a frame, so full detection is gone after
            // about 200 frames. A forget time of zero or less drops them on the first unseen
            // frame.
            if (e.bSeen)
                e.fDetection = m_fActivate > 0.0f ? std::min(1.0f, e.fDetection + dt / m_fActivate) : 1.0f;
            else if (!e.bSticky)
            {
                if (m_fForget > 0.0f)
                    e.fDetection -= dt / m_fForget;
                if (!(m_fForget > 0.0f) || e.fDetection <= 0.0f)
                {
                    RemoveEntry(i);
                    continue;
                }
            }
            ++i;
        }
        // The rest matters only when entries remain without a target, for instance after the
        // current one was forgotten.
        if (m_nCurrent >= 0 || m_nCount == 0)
            return;
        int32_t nBest = 0;
        for (int32_t i = 1; i < m_nCount; ++i)
            if (m_aEntries[i].fDetection > m_aEntries[nBest].fDetection)
                nBest = i;
        // The best candidate must be fully detected before it becomes the target; until then the
        // NPC stays without one. Taking a target this way also alerts the NPCs around it.
        if (m_aEntries[nBest].fDetection >= 1.0f)
        {
            m_nCurrent = nBest;
            float P[3] = {0, 0, 0};
            GetEntity()->SendGameplayMessage(10, P, 12);
            AlertNpcsAround(GetEntity()->GetNetworkId(), P, kAlertRadius, m_aEntries[nBest].nId);
        }
    }

    float EffectiveAggro(const SAggroEntry& e) const
    {
        float f = e.fAggro;
        if (e.bSeen && e.pTarget)
        {
            float P[3] = {0, 0, 0}, T[3];
            GetEntity()->SendGameplayMessage(10, P, 12);
            PerceptionPosition(e.pTarget, T);
            const float dx = T[0] - P[0], dy = T[1] - P[1], dz = T[2] - P[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // A seen target gains a bonus that shrinks in a straight line with distance: the whole
            // tuned value at distance 0, half of it at half of kDistanceReach, nothing beyond.
            // Unseen targets are weighed on stored aggro alone.
            f += CFileVar::GetValue(kDistanceAggroVar) * (1.0f - std::min(d / kDistanceReach, 1.0f));
        }
        return f;
    }

    void ReconsiderTarget(float dt)
    {
        // With no target or just one entry there is nothing to compare, and the timer does not
        // run.
        if (m_nCurrent < 0 || m_nCount < 2)
            return;
        m_fReconsider -= dt;
        if (m_fReconsider > 0.0f)
            return;
        // The random part varies the time to the next comparison: a draw of 0.5 gives 0.35 s.
        // Between comparisons the target is held, so small shifts in distance do not switch it
        // every frame.
        m_fReconsider = 0.2f + 0.3f * RandomFloat();
        int32_t nBest = 0;
        float fBest = EffectiveAggro(m_aEntries[0]);
        // Only a strictly higher value wins, so among equals the lowest index is chosen.
        for (int32_t i = 1; i < m_nCount; ++i)
            if (const float f = EffectiveAggro(m_aEntries[i]); f > fBest)
                nBest = i, fBest = f;
        m_nCurrent = nBest;
    }

    void PickTargetByAggro()
    {
        m_nCurrent = -1;
        float fBest = 0.0f;
        // Entries with almost no detection are passed over. The first one that qualifies is taken
        // whatever its aggro, so totals of zero or below can still yield a target.
        for (int32_t i = 0; i < m_nCount; ++i)
            if (m_aEntries[i].fDetection > 0.001f && (m_nCurrent < 0 || m_aEntries[i].fAggro > fBest))
                m_nCurrent = i, fBest = m_aEntries[i].fAggro;
    }

    // One line each time the target changes: "Npc <id> (<description>) targets <target id>".
    void LogTargetChange()
    {
        // Losing the target counts as a change too and is logged as -1.
        const int32_t nTarget = m_nCurrent >= 0 && m_nCurrent < m_nCount ? m_aEntries[m_nCurrent].nId : -1;
        if (nTarget == m_nLoggedTarget)
            return;
        m_nLoggedTarget = nTarget;
        const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
        const SNpcDescription* pDescription =
            pTable ? pTable->GetDescription(GetEntity()->GetEntityType() - kEntityTypeNpcFirst) : nullptr;
        LogPrintf("Npc %d (%s) targets %d\n", GetEntity()->GetNetworkId(),
                  pDescription ? pDescription->sName.c_str() : "?", nTarget);
    }

    void WriteBlock()
    {
        m_aBlock[0] = uint8_t(int8_t(m_nCount));
        m_aBlock[1] = uint8_t(int8_t(m_nCurrent));
        for (int32_t i = 0; i < m_nCount; ++i)
        {
            const SAggroEntry& e = m_aEntries[i];
            SConeEntryRecord entry;
            entry.nId = e.nId;
            entry.fAggro = e.fAggro;
            const float fLevel = std::clamp(e.fDetection, 0.0f, 1.0f);
            // Detection is cut down to 7 bits: 0.5 gives 63, and with the sticky flag the byte is
            // 63 + 128 = 191. The reader gets 63 / 127, about 0.496, while 0 and 1 come back
            // exactly.
            entry.nBits = uint8_t(uint8_t(fLevel * 127.0f) & 0x7F) | (e.bSticky ? 0x80 : 0);
            entry.To(m_aBlock + 2 + i * kEntryBytes);
        }
        SetNetworkData(m_aBlock, 2 + m_nCount * kEntryBytes);
    }

    void RebuildFromBlock()
    {
        const int32_t nCount = int8_t(m_aBlock[0]);
        const int32_t nCurrent = int8_t(m_aBlock[1]);
        // A current of -1 is allowed, as it means no target. Anything else outside the table
        // empties it, because m_nCurrent is used as an index without further checks in several
        // places.
        if (nCount < 0 || nCount > kMaxEntries || nCurrent >= nCount || nCurrent < -1)
        {
            LogPrintf("NPC perception: a replicated table of %d entries (current %d) is refused\n", nCount, nCurrent);
            m_nCount = 0;
            m_nCurrent = -1;
            return;
        }
        m_nCount = nCount;
        m_nCurrent = nCurrent;
        for (int32_t i = 0; i < m_nCount; ++i)
        {
            const SConeEntryRecord entry = SConeEntryRecord::At(m_aBlock + 2 + i * kEntryBytes);
            SAggroEntry& e = m_aEntries[i];
            e.nId = entry.nId;
            e.fAggro = std::isfinite(entry.fAggro) ? entry.fAggro : 0.0f;
            e.fDetection = float(entry.nBits & 0x7F) / 127.0f;
            e.bSticky = (entry.nBits & 0x80) ? 1 : 0;
            // Counts as seen until the next Update clears the flag and scans for itself.
            e.bSeen = 1;
            e.pTarget = PerceptionFind(e.nId);
        }
        // Targets unknown on this peer are removed only after all slots are filled, because
        // RemoveEntry copies the last entry into the gap.
        for (int32_t i = 0; i < m_nCount;)
            if (!m_aEntries[i].pTarget)
                RemoveEntry(i);
            else
                ++i;
        // Removal can change the count, the order and the current index, so the block is written
        // again to match the table.
        WriteBlock();
    }

    float m_fAngle = 0.0f, m_fRadius = 0.0f, m_fRadius360 = 0.0f, m_fActivate = 0.0f, m_fForget = 0.0f;
    uint8_t m_aBlock[kMaxBlockBytes] = {};
    SAggroEntry m_aEntries[kMaxEntries];
    int32_t m_nCount = 0;
    int32_t m_nCurrent = -1;
    float m_fReconsider = 0.1f;
    // Seconds left in which the NPC neither scans nor accepts aggro.
    float m_fSuspend = 0.0f;
    // Not touched by Reset, so a target lost through a reset is still noticed and logged at the
    // next Update.
    int32_t m_nLoggedTarget = -1;
};

// Adds nothing to the shared table reader but a constructor that publishes the empty block, so the
// replicated target reads -1 until a packet arrives.
class CGameComponent_Aggro_SimpleCone::CDrawClass : public CAggroTableDraw<CGameComponent_Aggro_SimpleCone>
{
public:
    CDrawClass() { Reset(); }
};

// The gameplay half reads params while the record moves them away. C++ initialises bases in the
// order the class declares them, so the aggro interface has to be declared before
// CNpcComponentRecord.
CGameComponent_Aggro_SimpleCone::CGameComponent_Aggro_SimpleCone(SNpcParams params)
    : CGameComponent_AggroInterface(new CGameplayClass(params), new CDrawClass),
      CNpcComponentRecord("CGameComponent_Aggro_SimpleCone", std::move(params))
{
}

CGameComponent_Aggro_SimpleCone::CGameplayClass* CGameComponent_Aggro_SimpleCone::Gameplay() const
{
    return static_cast<CGameplayClass*>(m_pGameplay);
}

CGameComponent_Aggro_SimpleCone::CDrawClass* CGameComponent_Aggro_SimpleCone::Draw() const
{
    return static_cast<CDrawClass*>(m_pDraw);
}

int32_t CGameComponent_Aggro_SimpleCone::GetTargetId() const
{
    return Gameplay()->GetTargetId();
}

int32_t CGameComponent_Aggro_SimpleCone::GetReplicatedTargetId() const
{
    return Draw()->GetReplicatedTargetId();
}

// Uses the table's stored pointer rather than a lookup by id. On false pOut3 is left as it was.
bool CGameComponent_Aggro_SimpleCone::GetTargetPosition(float* pOut3) const
{
    CGameEntity* pTarget = Gameplay()->GetTarget();
    if (!pTarget)
        return false;
    PerceptionPosition(pTarget, pOut3);
    return true;
}

void CGameComponent_Aggro_SimpleCone::AddAggro(int32_t nEntityId, float fAmount, bool bSticky)
{
    Gameplay()->AddAggro(nEntityId, fAmount, bSticky);
}

int32_t CGameComponent_Aggro_SimpleCone::GetEntryCount() const
{
    return Gameplay()->Count();
}

// The four outputs must all be valid pointers; they are written only when the index is inside the
// table.
bool CGameComponent_Aggro_SimpleCone::GetEntry(int32_t i, int32_t* pId, float* pDetection, float* pAggro,
                                               bool* pSticky) const
{
    if (i < 0 || i >= Gameplay()->Count())
        return false;
    const SAggroEntry& e = Gameplay()->Entry(i);
    *pId = e.nId;
    *pDetection = e.fDetection;
    *pAggro = e.fAggro;
    *pSticky = e.bSticky != 0;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The on-screen kind

class CGameComponent_Aggro_OnScreen::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(float fForget) : m_fForget(fForget) { Reset(); }
    void Reset() override
    {
        m_nCount = 0;
        m_nCurrent = -1;
        WriteBlock();
    }
    void Update() override
    {
        const float fNow = GetEngineClockTime();
        // An entry lives for m_fForget seconds after its last addition, not its first, since
        // AddAggro renews the time. Sticky entries do not expire.
        for (int32_t i = 0; i < m_nCount;)
            if (!m_aEntries[i].bSticky && fNow - m_aEntries[i].fTime > m_fForget)
                Remove(i);
            else
                ++i;
        // The target is chosen afresh on each Update, so Remove needs no care for m_nCurrent. Ties
        // go to the lowest index, and an empty table gives -1.
        int32_t nBest = -1;
        for (int32_t i = 0; i < m_nCount; ++i)
            if (nBest < 0 || m_aEntries[i].fAggro > m_aEntries[nBest].fAggro)
                nBest = i;
        m_nCurrent = nBest;
        WriteBlock();
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId != kNpcEventAggro)
            return;
        SAggroEvent event;
        if (!event.Read(pData, nLength))
            return;
        if (GetEntity() && GetEntity()->IsSimulatedHere())
            AddAggro(event.nEntityId, event.fAmount, event.bSticky != 0);
    }
    // Unlike the cone, this table keeps ids without checking that an entity exists or which team
    // it is on. The addition shows in the target only after the next Update picks again.
    void AddAggro(int32_t nId, float fAmount, bool bSticky)
    {
        if (nId < 0 || AllAggroOff())
            return;
        for (int32_t i = 0; i < m_nCount; ++i)
            if (m_aEntries[i].nId == nId)
            {
                m_aEntries[i].fAggro += fAmount;
                m_aEntries[i].fTime = GetEngineClockTime();
                if (!m_aEntries[i].bSticky)
                    m_aEntries[i].bSticky = bSticky ? 1 : 0;
                WriteBlock();
                return;
            }
        // The values must follow the order of SEntry's fields: id, time, amount, sticky. When the
        // table is full the newcomer is dropped.
        if (m_nCount < kMaxEntries)
            m_aEntries[m_nCount++] = {nId, GetEngineClockTime(), fAmount, uint8_t(bSticky ? 1 : 0)};
        WriteBlock();
    }
    int32_t TargetId() const { return m_nCurrent >= 0 && m_nCurrent < m_nCount ? m_aEntries[m_nCurrent].nId : -1; }
    int32_t Count() const { return m_nCount; }

private:
    struct SEntry
    {
        int32_t nId;
        float fTime;
        float fAggro;
        uint8_t bSticky;
    };
    void Remove(int32_t i)
    {
        // Moves the last entry into the gap; for the last entry itself this is a harmless
        // self-copy.
        m_aEntries[i] = m_aEntries[--m_nCount];
    }
    void WriteBlock()
    {
        m_aBlock[0] = uint8_t(m_nCount);
        m_aBlock[1] = uint8_t(int8_t(m_nCurrent));
        for (int32_t i = 0; i < m_nCount; ++i)
        {
            // Thirteen bytes per entry: id at 0, time at 4, aggro at 8, sticky at 12. The id has
            // to stay first, because the shared draw half reads the target there.
            uint8_t* p = m_aBlock + 2 + i * kEntryBytes;
            PerceptionPut32(p, uint32_t(m_aEntries[i].nId));
            PerceptionPutF(p + 4, m_aEntries[i].fTime);
            PerceptionPutF(p + 8, m_aEntries[i].fAggro);
            p[12] = m_aEntries[i].bSticky;
        }
        SetNetworkData(m_aBlock, 2 + m_nCount * kEntryBytes);
    }
    float m_fForget;
    SEntry m_aEntries[kMaxEntries] = {};
    int32_t m_nCount = 0;
    int32_t m_nCurrent = -1;
    uint8_t m_aBlock[kMaxBlockBytes] = {};
};

// Feeds the table from what this peer's camera shows. Once per kScreenPeriod it checks whether the
// NPC is in view and, if so, sends an aggro event for each player simulated here. The peer that
// simulates the NPC adds them up, so the target is the player whose screen has shown it most,
// within the forget time and along with any other aggro.
class CGameComponent_Aggro_OnScreen::CDrawClass : public CAggroTableDraw<CGameComponent_Aggro_OnScreen>
{
public:
    CDrawClass() { Reset(); }
    void Reset() override
    {
        CAggroTableDraw::Reset();
        m_fTimer = kScreenPeriod;
    }
    void Update() override
    {
        m_fTimer -= GetGameFrameTime();
        if (m_fTimer > 0.0f)
            return;
        m_fTimer = kScreenPeriod;
        auto* pSelf = dynamic_cast<CCharacterMessage*>(GetEntity());
        // The event is addressed by network id, so an NPC without one can't be fed.
        if (!pSelf || pSelf->GetNetworkId() < 0)
            return;
        float aFoot[3];
        PerceptionPosition(pSelf, aFoot);
        const float aHead[3] = {aFoot[0], aFoot[1] + pSelf->GetHeight(), aFoot[2]};
        float a[2], b[2];
        CKelvarCamera::ProjectToScreen(0, aFoot, a);
        CKelvarCamera::ProjectToScreen(0, aHead, b);
        // These dimensions are used when the camera environment offers no display size function.
        int32_t w = 640, h = 480;
        if (CKelvarCamera::GetEnvironment().m_pDisplaySize)
            CKelvarCamera::GetEnvironment().m_pDisplaySize(&w, &h);
        const auto inside = [w, h](const float* p) {
            const float x = p[0] / float(w), y = p[1] / float(h);
            return x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f;
        };
        // Foot and head must both be on screen. On a 640 x 480 display a foot at (320, 500) gives
        // y = 1.04, so an NPC cut off at the lower edge does not count.
        if (!inside(a) || !inside(b))
            return;
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        for (int32_t i = 0; pPlayers && i < pPlayers->GetPlayerCount(); ++i)
            if (CGameEntity* pPlayer = pPlayers->GetPlayer(i); pPlayer && pPlayer->IsSimulatedHere())
            {
                SAggroEvent event;
                event.fAmount = kFeedAmount;
                event.nEntityId = pPlayer->GetNetworkId();
                event.SendTo(pSelf->GetNetworkId());
            }
    }

private:
    float m_fTimer = kScreenPeriod;
};

CGameComponent_Aggro_OnScreen::CGameComponent_Aggro_OnScreen(SNpcParams params)
    : CGameComponent_AggroInterface(new CGameplayClass(params.Float("forgetTime")), new CDrawClass),
      CNpcComponentRecord("CGameComponent_Aggro_OnScreen", std::move(params))
{
}

CGameComponent_Aggro_OnScreen::CGameplayClass* CGameComponent_Aggro_OnScreen::Gameplay() const
{
    return static_cast<CGameplayClass*>(m_pGameplay);
}

int32_t CGameComponent_Aggro_OnScreen::GetTargetId() const
{
    // The switch is tested on reading as well, so entries gathered before it was turned on name no
    // target.
    return AllAggroOff() ? -1 : Gameplay()->TargetId();
}

int32_t CGameComponent_Aggro_OnScreen::GetReplicatedTargetId() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->GetReplicatedTargetId();
}

bool CGameComponent_Aggro_OnScreen::GetTargetPosition(float* pOut3) const
{
    // The table holds ids only, so the entity is looked up on each call; one that has since gone,
    // or no target at all, gives false.
    CGameEntity* pTarget = PerceptionFind(GetTargetId());
    if (!pTarget)
        return false;
    PerceptionPosition(pTarget, pOut3);
    return true;
}

void CGameComponent_Aggro_OnScreen::AddAggro(int32_t nEntityId, float fAmount, bool bSticky)
{
    Gameplay()->AddAggro(nEntityId, fAmount, bSticky);
}

int32_t CGameComponent_Aggro_OnScreen::GetEntryCount() const
{
    return Gameplay()->Count();
}
