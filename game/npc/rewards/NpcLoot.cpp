/*
 * Keeps what an NPC leaves as loot and shows the projectiles stuck in its body. The slots lie in
 * one byte block, a count followed by 4-byte entries, which is also the form that goes over the
 * network. On the simulating peer the gameplay half fills them from recovered projectiles, loot
 * rolls and messages, and empties them when a player takes an object or a cut part drops its
 * javelins. Its registered length depends on the count, so Register has to follow each change. The
 * draw half reads a block of its own, offers dead NPCs for looting and handles the stuck and taken
 * events.
 */
#include "game/npc/rewards/NpcLoot.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/data/items/LootLists.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/fx/trails/FxStuckItems.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/finishing/NpcFinishServices.h"
#include "game/npc/meshes/CriticInfos.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "net/object/NetworkObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Not owned: just the pointer is kept, so the table must live as long as it is set. It may be
// null, and its users test both it and the function they call.
const SNpcLootServices* s_pServices = nullptr; // main thread
constexpr float kBounceLiftLoot = 40.0f;            // a bounced projectile starts at least this far above the feet

const SObjectRecord* ObjectRecordLoot(int32_t nIndex)
{
    // Gives null for an index out of range, including the -1 that stands for no object, so callers
    // need a single test.
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && nIndex >= 0 && nIndex < pData->GetObjectCount() ? pData->GetObjectRecord(nIndex) : nullptr;
}

bool IsJavelinLoot(int32_t nObject)
{
    const SObjectRecord* p = ObjectRecordLoot(nObject);
    return p && p->weapon.nWeaponType == CGameComponent_NpcLoot::kWeaponTypeJavelin;
}

// 277: critical flag, hit rotation, hit impulse, ammunition and weapon object indices (33 bytes).
struct SStuckProjectileEventLoot
{
    static constexpr uint16_t kId = CGameComponent_NpcLoot::kEventStuck;
    // 1 for the flag, 16 for the rotation, 12 for the impulse and 2 for each index make 33, with
    // no padding on the wire.
    static constexpr int32_t kBytes = 33;
    static constexpr const char* kName = "SStuckProjectileEventLoot";
    uint8_t bCritical = 0;
    float aRotation[4] = {0, 0, 0, 1};
    float aImpulse[3] = {0, 0, 0};
    int16_t nAmmo = -1;
    int16_t nWeapon = -1;
    void Read(LittleEndian::CReader& in)
    {
        using NetworkRecord::Get;
        Get(in, bCritical), Get(in, aRotation), Get(in, aImpulse), Get(in, nAmmo), Get(in, nWeapon);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, bCritical);
        for (float f : aRotation)
            Put(out, f);
        for (float f : aImpulse)
            Put(out, f);
        Put(out, nAmmo), Put(out, nWeapon);
    }
};

struct STakeEventLoot // 276: the object index, the taker
{
    static constexpr uint16_t kId = CGameComponent_NpcLoot::kEventTake;
    // 2 bytes for the object index and 4 for the taker; sizeof the struct is larger because of
    // alignment, so the two must not be mixed up.
    static constexpr int32_t kBytes = 6;
    static constexpr const char* kName = "SLootTakeEvent";
    int16_t nObject = -1;
    int32_t nTaker = -1;
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nObject), NetworkRecord::Get(in, nTaker); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nObject), NetworkRecord::Put(out, nTaker); }
};

// 134 as the bullet manager reads it: shooter, ammunition, weapon, rotation, velocity, position.
struct SBouncedEventLoot
{
    static constexpr uint16_t kId = CGameComponent_NpcLoot::kEventBounced;
    // 4 + 2 + 2 for the ids, 16 for the rotation and 12 each for impulse and point make 48.
    static constexpr int32_t kBytes = 48;
    int32_t nShooter = -1;
    int16_t nAmmo = -1;
    int16_t nWeapon = -1;
    float aRotation[4] = {0, 0, 0, 1};
    float aImpulse[3] = {0, 0, 0};
    float aPoint[3] = {0, 0, 0};
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        Put(out, nShooter), Put(out, nAmmo), Put(out, nWeapon);
        for (float f : aRotation)
            Put(out, f);
        for (float f : aImpulse)
            Put(out, f);
        for (float f : aPoint)
            Put(out, f);
    }
};

// 135 as the bullet manager reads it: spin, velocity, rotation, position, ammunition, javelin, thrower.
struct SThrownEventLoot
{
    static constexpr uint16_t kId = CGameComponent_NpcLoot::kEventThrown;
    // 12 + 12 + 16 + 12 for the vectors and the rotation, then 2 + 2 + 4 for the ids, make 60.
    static constexpr int32_t kBytes = 60;
    float aSpin[3] = {0, 0, 0};
    float aVelocity[3] = {0, 0, 0};
    float aRotation[4] = {0, 0, 0, 1};
    float aPosition[3] = {0, 0, 0};
    int16_t nAmmo = -1;
    int16_t nJavelin = -1;
    int32_t nThrower = -1;
    void Write(std::vector<uint8_t>& out) const
    {
        using NetworkRecord::Put;
        for (float f : aSpin)
            Put(out, f);
        for (float f : aVelocity)
            Put(out, f);
        for (float f : aRotation)
            Put(out, f);
        for (float f : aPosition)
            Put(out, f);
        Put(out, nAmmo), Put(out, nJavelin), Put(out, nThrower);
    }
};

// A stuck projectile names a projectile of the database (the weapon -1 or one too), its flag is 0 or 1 and
// its rotation and impulse are finite, the rotation of a usable length.
bool IsStuckEventSound(const SStuckProjectileEventLoot& e)
{
    // The weapon may be -1, but the ammunition has to exist, because its record supplies the
    // length used to place the projectile.
    if (e.bCritical > 1 || !ObjectRecordLoot(e.nAmmo) || (e.nWeapon != -1 && !ObjectRecordLoot(e.nWeapon)))
        return false;
    // A single NaN or infinite component makes this sum non-finite, so the rotation needs no test
    // for each component.
    float fNorm = 0.0f;
    for (float f : e.aRotation)
        fNorm += f * f;
    for (float f : e.aImpulse)
        if (!std::isfinite(f))
            return false;
    // The limits apply to the squared length, so lengths between 0.5 and 2 pass. That also keeps
    // the later normalisation from dividing by zero.
    return std::isfinite(fNorm) && fNorm > 0.25f && fNorm < 4.0f;
}

// Events about the body come from the peer that simulates the NPC (or from this peer itself: nSender 255,
// not delivered from the network).
bool IsFromSimulatingPeerLoot(const CGameEntity& npc, uint16_t nEvent, uint8_t nSender)
{
    if (nSender == 255)
        return true; // not delivered from the network: this peer's own event
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(npc.GetNetworkId()) : uint8_t(255);
    // When no owner is known (255), a delivered event counts only if it carries this peer's own
    // id.
    if (nOwner != 255 ? nSender == nOwner : nSender == GetLocalPeerId())
        return true;
    LogPrintf("CGameComponent_NpcLoot: event %d on NPC %d from peer %d (owner %d) dropped\n", int32_t(nEvent),
              npc.GetNetworkId(), int32_t(nSender), int32_t(nOwner));
    return false;
}

void NormaliseQuaternionLoot(float* q)
{
    // The length must not be zero. The stuck-projectile rotation passed here has already been
    // through IsStuckEventSound.
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int32_t i = 0; i < 4; ++i)
        q[i] /= l;
}

// The rows of the rotation of a unit quaternion (x, y, z, w), for row vectors.
void QuaternionRowsLoot(const float* q, float* m)
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // For example a quarter turn about z, q = (0, 0, 0.7071, 0.7071), gives the first row (0, 1,
    // 0): +x is turned to +y.
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + z * w), m[2] = 2 * (x * z - y * w);
    m[3] = 2 * (x * y - z * w), m[4] = 1 - 2 * (x * x + z * z), m[5] = 2 * (y * z + x * w);
    m[6] = 2 * (x * z + y * w), m[7] = 2 * (y * z - x * w), m[8] = 1 - 2 * (x * x + y * y);
}

// The rows of the rotation by a about x, then b about y, then c about z (row vectors).
void EulerRowsLoot(float a, float b, float c, float* m)
{
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                sc = std::sin(c);
    const float X[9] = {1, 0, 0, 0, ca, sa, 0, -sa, ca};
    const float Y[9] = {cb, 0, -sb, 0, 1, 0, sb, 0, cb};
    const float Z[9] = {cc, sc, 0, -sc, cc, 0, 0, 0, 1};
    float XY[9];
    // With row vectors the left factor acts first, so X times Y is built here and then multiplied
    // by Z. Swapping the factors would change the order of the turns.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k)
            XY[3 * r + k] = X[3 * r] * Y[k] + X[3 * r + 1] * Y[3 + k] + X[3 * r + 2] * Y[6 + k];
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k)
            m[3 * r + k] = XY[3 * r] * Z[k] + XY[3 * r + 1] * Z[3 + k] + XY[3 * r + 2] * Z[6 + k];
}

template <class TRecord> void SendToBullets(const TRecord& record)
{
    // Without a receiver the record is dropped silently. TRecord has to supply kId as well as what
    // COutgoing needs to write it.
    if (!s_pServices || !s_pServices->pSendToBullets)
        return;
    const NetworkRecord::COutgoing out(record);
    s_pServices->pSendToBullets(TRecord::kId, out.List());
}

// The quaternion of a frame whose forward axis is the (unit) direction.
void QuaternionFacingLoot(const float* d, float* pOut4)
{
    // Rotation from +x to d about the axis x cross d.
    const float c = std::clamp(d[0], -1.0f, 1.0f);
    // The cross product of +x and d. Its length s is the sine of the angle between them, so it
    // gets small both when d points along +x and when it points against it.
    float a[3] = {0.0f, -d[2], d[1]};
    const float s = std::sqrt(a[1] * a[1] + a[2] * a[2]);
    // No usable axis here. Forward gives the identity; backward gives a half turn about y, (0, 1,
    // 0, 0), which also avoids dividing by s.
    if (s < 1e-6f)
    {
        pOut4[0] = pOut4[2] = 0.0f;
        pOut4[1] = c < 0.0f ? 1.0f : 0.0f;
        pOut4[3] = c < 0.0f ? 0.0f : 1.0f;
        return;
    }
    // For d = (0, 1, 0) the axis is (0, 0, 1), s is 1 and the half angle 45 degrees, giving (0, 0,
    // 0.7071, 0.7071). The clamp on c keeps acos from returning NaN when rounding pushes d[0] past
    // 1.
    const float fHalf = 0.5f * std::acos(c);
    const float k = std::sin(fHalf) / s;
    pOut4[0] = a[0] * k, pOut4[1] = a[1] * k, pOut4[2] = a[2] * k, pOut4[3] = std::cos(fHalf);
}
} // namespace

const SNpcLootServices* SetNpcLootServices(const SNpcLootServices* pServices)
{
    // The former table is returned so that a caller can put it back afterwards.
    const SNpcLootServices* pPrevious = s_pServices;
    s_pServices = pServices;
    return pPrevious;
}

const SNpcLootServices* GetNpcLootServices()
{
    return s_pServices;
}

int32_t CGameComponent_NpcLoot::BlockBytes(const uint8_t* pBlock, int32_t nAvailable)
{
    // Measures a block from its count byte without reading further. Three slots need 13 bytes:
    // with 13 or more available the result is 13, with 10 it is -1. An empty block is valid and
    // takes 1 byte.
    if (!pBlock || nAvailable < 1 || pBlock[0] > kMaxSlots)
        return -1;
    const int32_t nBytes = 1 + 4 * int32_t(pBlock[0]);
    return nBytes <= nAvailable ? nBytes : -1;
}

// ---- the slots, shared by both halves ----

class CLootSlots
{
public:
    int32_t Count() const { return m_aBlock[0]; }
    SLootSlot Slot(int32_t n) const
    {
        // An index out of range gives a default slot, so callers do not have to test it first.
        SLootSlot s;
        if (n >= 0 && n < Count())
        {
            LittleEndian::CReader in(At(n), size_t(SLootSlot::kBytes));
            s.Read(in);
        }
        return s;
    }
    int32_t Find(int32_t nObject) const
    {
        // Add merges equal objects, so a slot found here holds the whole stack of that object.
        for (int32_t i = 0; i < Count(); ++i)
            if (Slot(i).nObject == nObject)
                return i;
        return -1;
    }
    void Set(int32_t n, const SLootSlot& s)
    {
        // Writes a slot without checking n or touching the count. The caller keeps n below
        // kMaxSlots; Add relies on this to fill the slot just past the end.
        std::vector<uint8_t> bytes;
        s.Write(bytes);
        std::copy(bytes.begin(), bytes.end(), At(n));
    }
    bool Add(int32_t nObject, int32_t nCount)
    {
        const int32_t n = Find(nObject);
        if (n >= 0)
        {
            SLootSlot s = Slot(n);
            // Summed as 32-bit and then held to the 16-bit range, so a stack of 32760 plus 20
            // becomes 32767 instead of wrapping to a negative count.
            s.nCount = int16_t(std::clamp(int32_t(s.nCount) + nCount, -32768, 32767));
            Set(n, s);
            return true;
        }
        if (Count() >= CGameComponent_NpcLoot::kMaxSlots)
            return false; // a 21st object is dropped
        // The slot is written at the old count before the count goes up, so the block does not
        // count an unwritten entry.
        Set(Count(), SLootSlot{int16_t(nObject), int16_t(std::clamp(nCount, -32768, 32767))});
        ++m_aBlock[0];
        return true;
    }
    void Remove(int32_t n)
    {
        if (n < 0 || n >= Count())
            return;
        // The last slot fills the gap, so order is not kept: removing slot 0 of A, B, C leaves C,
        // B. A loop that removes has to look at the same index again.
        Set(n, Slot(Count() - 1));
        --m_aBlock[0];
    }
    void Clear() { m_aBlock[0] = 0; }
    int32_t Bytes() const { return 1 + SLootSlot::kBytes * Count(); }
    uint8_t m_aBlock[CGameComponent_NpcLoot::kMaxBlock] = {};

private:
    // Slot n's bytes: after the count byte (n below kMaxSlots).
    uint8_t* At(int32_t n) { return m_aBlock + 1 + SLootSlot::kBytes * n; }
    const uint8_t* At(int32_t n) const { return m_aBlock + 1 + SLootSlot::kBytes * n; }
};

// The half that changes the loot. Except for the loot list index, messages and events act just
// where the NPC is simulated.
class CGameComponent_NpcLoot::CGameplayClass : public CGC_GameplayInterface
{
public:
    CGameplayClass() { Register(); }

    void Reset() override
    {
        m_Slots.Clear();
        // The block is 1 byte long once cleared, so the length has to be registered anew.
        Register();
        m_nLastAttacker = -1;
    }

    void CopyStateFrom(const CGC_GenericInterface* pOther) override
    {
        const auto* pSource = pOther ? static_cast<const uint8_t*>(pOther->GetNetworkData()) : nullptr;
        // A valid block measures at least 1 byte, so a result above 0 means the count byte was
        // acceptable; otherwise the present slots stay as they are.
        if (pSource && BlockBytes(pSource, kMaxBlock) > 0)
            std::memcpy(m_Slots.m_aBlock, pSource, size_t(BlockBytes(pSource, kMaxBlock)));
        OnNetworkDataReceived();
    }
    void OnNetworkDataReceived() override
    {
        // The count may have changed with the data, and the registered length has to match it. The
        // last attacker is not part of the block, so it is forgotten.
        Register();
        m_nLastAttacker = -1;
    }

    void Deactivate() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !pEntity->IsSimulatedHere())
            return;
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity);
        float p[3] = {0, 0, 0};
        if (pCharacter)
            pCharacter->GetPosition(p);
        for (int32_t i = 0; i < m_Slots.Count(); ++i)
        {
            // Only javelins are dropped into the world when the NPC goes away; the other objects
            // disappear with it.
            const SLootSlot s = m_Slots.Slot(i);
            const SObjectRecord* pRecord = IsJavelinLoot(s.nObject) ? ObjectRecordLoot(s.nObject) : nullptr;
            if (pRecord && s_pServices && s_pServices->pDropWorldItem)
                s_pServices->pDropWorldItem(int32_t(pRecord->nId), s.nCount, p, RandomFloat() * 6.28f);
        }
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // Taken before the simulation test, so a peer that does not simulate the NPC knows its
        // loot list too.
        if (nId == kMessageLootList && pPayload && nLength == 4)
        {
            std::memcpy(&m_nLootList, pPayload, 4);
            return;
        }
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !pEntity->IsSimulatedHere() || !pPayload)
            return;
        if ((nId == e_MsgLifeDamaged || nId == e_MsgLifeKilled) && nLength >= int32_t(sizeof(HitInfo)))
        {
            const HitInfo& hit = *static_cast<const HitInfo*>(pPayload);
            // The projectile is stored before the roll, so when slots run short it has its place
            // ahead of the random loot.
            RecoverProjectile(*pEntity, hit);
            m_nLastAttacker = hit.m_nAttackerId;
            if (nId == e_MsgLifeKilled)
                RollLoot();
        }
        else if (nId == CGameComponent_NpcLoot::kMessageAddLoot && nLength >= 8)
        {
            // The payload holds the count first and the object second, the reverse of
            // AddLootItem's parameters.
            int32_t a[2];
            std::memcpy(a, pPayload, 8);
            AddLootItem(a[1], a[0]);
        }
        else if (nId == kMessagePieceOff && nLength >= int32_t(sizeof(void*)))
        {
            // The payload is a pointer to the piece, not the piece itself, so it is the pointer
            // that gets copied out.
            const CMorvaInstance* pPiece = nullptr;
            std::memcpy(&pPiece, pPayload, sizeof(pPiece));
            DropJavelinsOfCutPart(*pEntity, pPiece);
        }
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        CGameEntity* pEntity = GetEntity();
        if (nEventId != kEventTake || !pEntity || !pEntity->IsSimulatedHere())
            return;
        STakeEventLoot take;
        if (!NetworkRecord::ReadExact(pData, nLength, take, "CGameComponent_NpcLoot"))
            return;
        // Two players may ask for the same object. The first request to arrive removes the slot,
        // and the second finds nothing.
        const int32_t n = m_Slots.Find(take.nObject);
        if (n < 0)
            return; // already taken
        if (!IsSentForPlayer(take.nTaker, CNetworkEntityEvent::GetDeliverySender(), "CGameComponent_NpcLoot"))
            return; // a peer takes for its own player only
        const SLootSlot s = m_Slots.Slot(n);
        const SObjectRecord* pRecord = ObjectRecordLoot(s.nObject);
        CGameEntityManager* pManager = CGameEntityManager::Get();
        if (pRecord && take.nTaker >= 0 && pManager && pManager->FindByNetworkId(take.nTaker))
        {
            // The inventory is given the record's nId, whereas slots and loot events use the index
            // into the object table. The whole stack goes at once.
            SItemTransferEvent items;
            items.nId = int32_t(pRecord->nId);
            items.nCount = s.nCount;
            CGameEntity::SendNetworkEvent(take.nTaker, e_InventoryEventAdd, &items.m_PackList, true, false);
        }
        SendTaken(*pEntity, s.nObject);
        m_Slots.Remove(n);
        // The block has just become 4 bytes shorter, so its length is registered again before the
        // state is marked as changed.
        Register();
        pEntity->SetStateChanged();
    }

    void AddLootItem(int32_t nObject, int32_t nCount)
    {
        // Slots store the object in 16 bits, so an index outside 0 to 32767 is refused rather than
        // cut down to another object's index.
        if (nObject < 0 || nObject > 32767)
            return;
        m_Slots.Add(nObject, nCount);
        Register();
    }

    CLootSlots m_Slots;
    int32_t m_nLootList = -1; // kept across resets
    int32_t m_nLastAttacker = -1;

private:
    // To be called after each change of the count: the length passed is 1 + 4 times the count at
    // this moment.
    void Register() { SetNetworkData(m_Slots.m_aBlock, m_Slots.Bytes()); }

    static void SendTaken(CGameEntity& entity, int16_t nObject)
    {
        // Tells the peers' draw halves to remove the shown projectiles of this object from the
        // body.
        SLootTakenEvent taken;
        taken.nObject = nObject;
        const NetworkRecord::COutgoing out(taken);
        CGameEntity::SendNetworkEvent(entity.GetNetworkId(), CGameComponent_NpcLoot::kEventTaken, out.List(), false, true);
    }

    // Two weighted draws: one entry of counts decides how many objects there are, then each object
    // is drawn by its own rate.
    void RollLoot()
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const CLootList* pList = pData && m_nLootList >= 0 ? pData->GetLootList(m_nLootList) : nullptr;
        // The loot level comes from the profile level. No list or no fitting level means no loot.
        const int32_t nLevel = pList ? pList->FindLootLevel(GetGameLevels().m_nProfileLevel) : -1;
        if (nLevel < 0)
            return;
        const SLootLevel& level = pList->levels[size_t(nLevel)];
        float fSum = 0.0f;
        for (const SLootCount& c : level.counts)
            fSum += c.fDropRate;
        float r = RandomFloat() * fSum;
        int32_t nDraws = 0;
        bool bChosen = false;
        for (const SLootCount& c : level.counts)
        {
            // Walks the rates by subtraction: with 50, 30 and 20 and r = 65, the first entry
            // leaves 15, which falls within the second. An empty list, or a remainder left by
            // rounding, chooses nothing.
            if (r <= c.fDropRate)
            {
                nDraws = c.nObjects, bChosen = true;
                break;
            }
            r -= c.fDropRate;
        }
        if (!bChosen)
            return;
        float fObjects = 0.0f;
        for (const SLootObject& o : level.objects)
            fObjects += o.fDropRate;
        // Objects are drawn with replacement, so one can come up repeatedly and its counts add up
        // in a single slot. The loop ends after 1000 draws however large the table's number is.
        for (int32_t i = 0; i < nDraws && i < 1000; ++i)
        {
            float q = RandomFloat() * fObjects;
            for (const SLootObject& o : level.objects)
            {
                if (q <= o.fDropRate)
                {
                    // If the minimum is not below the maximum there is no draw, and the minimum is
                    // used.
                    const int32_t nCount = o.nStackMin < o.nStackMax ? RandomRange(o.nStackMin, o.nStackMax + 1) : o.nStackMin;
                    AddLootItem(o.nObjectIndex, nCount);
                    break;
                }
                q -= o.fDropRate;
            }
        }
    }

    void RecoverProjectile(CGameEntity& entity, const HitInfo& hit)
    {
        // The message may overwrite this with the NPC's own threshold; if nothing answers, 1.0
        // holds. A hit with more penetration than that leaves no projectile to recover.
        float fThreshold = 1.0f;
        entity.SendGameplayMessage(kMessagePenetration, &fThreshold, 4);
        if (hit.m_fPenetration > fThreshold)
            return;
        const SObjectRecord* pAmmo = ObjectRecordLoot(hit.m_nAmmoItemId);
        if (!pAmmo)
            return;
        const float p = pAmmo->ammunition.fPercentCanBeLoot;
        // The value is a percentage: at 40, a draw of 25 keeps the projectile and a draw of 70
        // loses it. The negated test also turns away NaN.
        if (!(p > 0.0f) || p < RandomFloat() * 100.0f)
            return;
        if (!(hit.m_fDamage > 0.0f))
        {
            // The projectile did not enter: it bounces off near the NPC.
            SBouncedEventLoot bounced;
            bounced.nShooter = hit.m_nAttackerId;
            bounced.nAmmo = int16_t(hit.m_nAmmoItemId);
            bounced.nWeapon = int16_t(hit.m_nWeaponItemId);
            std::copy(hit.m_qImpactRotation, hit.m_qImpactRotation + 4, bounced.aRotation);
            std::copy(hit.m_vImpulse, hit.m_vImpulse + 3, bounced.aImpulse);
            std::copy(hit.m_vImpactPoint, hit.m_vImpactPoint + 3, bounced.aPoint);
            float at[3] = {0, 0, 0};
            if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(&entity))
                pCharacter->GetPosition(at);
            // Only the height is corrected: with the NPC at 100 the start is at least 140, so an
            // impact at 120 is raised to 140 and one at 170 stays.
            bounced.aPoint[1] = std::max(bounced.aPoint[1], at[1] + kBounceLiftLoot);
            SendToBullets(bounced);
            return;
        }
        // For a javelin the weapon is the thing that sticks, so its index goes into the slot
        // instead of the ammunition's. The event below still carries both.
        int32_t nKept = hit.m_nAmmoItemId;
        if (const SObjectRecord* pWeapon = ObjectRecordLoot(hit.m_nWeaponItemId);
            pWeapon && pWeapon->ammunition.nAmmoType == kAmmoTypeJavelin)
            nKept = hit.m_nWeaponItemId;
        AddLootItem(nKept, 1);
        SStuckProjectileEventLoot stuck;
        stuck.bCritical = hit.m_bAttackerFlag;
        std::copy(hit.m_qImpactRotation, hit.m_qImpactRotation + 4, stuck.aRotation);
        std::copy(hit.m_vImpulse, hit.m_vImpulse + 3, stuck.aImpulse);
        stuck.nAmmo = int16_t(hit.m_nAmmoItemId);
        stuck.nWeapon = int16_t(hit.m_nWeaponItemId);
        const NetworkRecord::COutgoing out(stuck);
        CGameEntity::SendNetworkEvent(entity.GetNetworkId(), kEventStuck, out.List(), false, false);
    }

    // When a part is cut off, the javelins in the slots fly off from the critical bone, provided
    // that bone belongs to the part.
    void DropJavelinsOfCutPart(CGameEntity& entity, const CMorvaInstance* pPiece)
    {
        SBoneQuery index;
        entity.SendDrawMessage(e_DrawCriticBoneIndex, &index, int32_t(sizeof(index)));
        if (!index.bFound)
            return;
        int32_t nBone = -1;
        // This query answers with the bone's number in the first 4 bytes of aPosition, so the bits
        // are copied rather than converted from float.
        std::memcpy(&nBone, index.aPosition, 4);
        // The critical bone must belong to the part that came off.
        const auto* pCharacter = dynamic_cast<CGameEntity_Character*>(&entity);
        const CMorvaInstance* pBody = pCharacter && pCharacter->GetMesh() ? pCharacter->GetMesh()->GetInstance() : nullptr;
        if (pBody && pPiece)
        {
            const int32_t nBodyHierarchy = MeshGetHierarchy(pBody->m_nMesh);
            const int32_t nPieceHierarchy = MeshGetHierarchy(pPiece->m_nMesh);
            // The piece has its own skeleton with its own numbering, so the bone is looked up
            // there by name id. Without a body or a piece this test is skipped and the javelins
            // drop.
            const int32_t nName = nBodyHierarchy >= 0 ? HierarchyGetNodeNameId(nBodyHierarchy, nBone) : -1;
            if (nName < 0 || nPieceHierarchy < 0 || HierarchyFindNode(nPieceHierarchy, nName) < 0)
                return;
        }
        // A second query, since the first one used aPosition for the bone number; this one
        // supplies the point from which the javelins start.
        SBoneQuery at;
        at.fRedDotFactor = 0.8f;
        entity.SendDrawMessage(e_DrawCriticBone, &at, int32_t(sizeof(at)));
        // The index advances only past slots that stay. Remove moves the last slot into i, and
        // that slot has to be examined next.
        for (int32_t i = 0; i < m_Slots.Count();)
        {
            const SLootSlot s = m_Slots.Slot(i);
            if (!IsJavelinLoot(s.nObject))
            {
                ++i;
                continue;
            }
            m_Slots.Remove(i);
            Register();
            // Drawn once per slot, so all javelins of a stack share the same spin while each gets
            // its own direction.
            const float r1 = -20.0f + 40.0f * RandomFloat();
            const float r2 = -20.0f + 40.0f * RandomFloat();
            const SObjectRecord* pJavelin = ObjectRecordLoot(s.nObject);
            // The bullet record needs an ammunition as well: the first compatible one of the
            // javelin, or -1 if it lists none.
            const int16_t nAmmo = pJavelin && !pJavelin->weapon.compatibleAmmunition.empty()
                                      ? int16_t(pJavelin->weapon.compatibleAmmunition[0].nIndex)
                                      : int16_t(-1);
            for (int32_t k = 0; k < s.nCount; ++k)
            {
                float d[3] = {2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f, 2.0f * RandomFloat() - 1.0f};
                const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // Three zero draws have no direction to normalise, so +x is used instead of
                // dividing by zero.
                if (l > 0.0f)
                    d[0] /= l, d[1] /= l, d[2] /= l;
                else
                    d[0] = 1.0f;
                SThrownEventLoot thrown;
                // The last attacker counts as the thrower. If none is known, for example after a
                // reset, the NPC itself is named.
                thrown.nThrower = m_nLastAttacker >= 0 ? m_nLastAttacker : entity.GetNetworkId();
                thrown.nJavelin = s.nObject;
                thrown.nAmmo = nAmmo;
                std::copy(at.aPosition, at.aPosition + 3, thrown.aPosition);
                QuaternionFacingLoot(d, thrown.aRotation);
                thrown.aSpin[0] = 0.0f, thrown.aSpin[1] = r1, thrown.aSpin[2] = r2;
                SendToBullets(thrown);
            }
            // The slot is already gone, but s is a copy, so the object index is still at hand for
            // the peers.
            SendTaken(entity, s.nObject);
        }
    }
};

// The showing half, with slots of its own that ReadState fills. It runs the body effects and does
// not change the loot.
class CGameComponent_NpcLoot::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass() { SetNetworkData(m_Slots.m_aBlock, 1); }

    void Reset() override { m_Slots.Clear(); }
    int32_t ReceiveTimedState(const void* pSrc, int32_t nLeft, float) override
    {
        // Just measures the block and stores nothing; ReadState is where the bytes are copied.
        const int32_t nBytes = BlockBytes(static_cast<const uint8_t*>(pSrc), pSrc ? nLeft : 0);
        return nBytes >= 0 ? nBytes : RefuseBlock(nLeft, 1);
    }
    int32_t ReadState(const void* pSrc, int32_t nLeft) override
    {
        // The count is checked before the copy, so at most kMaxSlots entries are written to the
        // block. The return value is the number of bytes used, 9 for two slots.
        const int32_t nBytes = BlockBytes(static_cast<const uint8_t*>(pSrc), pSrc ? nLeft : 0);
        if (nBytes < 0)
            return RefuseBlock(nLeft, 1);
        LittleEndian::CReader in = NetworkRecord::Payload(pSrc, nLeft);
        in.ReadBytes(m_Slots.m_aBlock, size_t(nBytes));
        return nBytes;
    }

    void Update() override
    {
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(GetEntity());
        // Asked anew in each update, so a body whose last slot has been taken is no longer added.
        if (pCharacter && m_Slots.Count() > 0 && pCharacter->IsDead())
            CCharacterMessage::AddToLootList(pCharacter);
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // With no slots the payload is left untouched, so the sender should preset it with a value
        // that means none.
        if (nId != kMessageFirstObject || !pPayload || nLength < 4 || m_Slots.Count() < 1)
            return;
        const int32_t nObject = m_Slots.Slot(0).nObject;
        std::memcpy(pPayload, &nObject, 4);
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter || (nEventId != kEventStuck && nEventId != CGameComponent_NpcLoot::kEventTaken))
            return;
        // The sender is checked before the payload is read, so one rule covers both the stuck and
        // the taken event.
        if (!IsFromSimulatingPeerLoot(*pCharacter, nEventId, CNetworkEntityEvent::GetDeliverySender()))
            return;
        if (nEventId == kEventStuck)
        {
            SStuckProjectileEventLoot stuck;
            if (!NetworkRecord::ReadExact(pData, nLength, stuck, "CGameComponent_NpcLoot"))
                return;
            if (!IsStuckEventSound(stuck))
                return LogPrintf("CGameComponent_NpcLoot: stuck projectile event on NPC %d dropped (critical %d, "
                                 "ammo %d, weapon %d or a non-finite rotation or impulse)\n",
                                 pCharacter->GetNetworkId(), int32_t(stuck.bCritical), int32_t(stuck.nAmmo),
                                 int32_t(stuck.nWeapon));
            ShowStuckProjectile(*pCharacter, stuck);
        }
        else
        {
            SLootTakenEvent taken;
            if (!NetworkRecord::ReadExact(pData, nLength, taken, "CGameComponent_NpcLoot"))
                return;
            if (taken.nObject < 0)
                return LogPrintf("CGameComponent_NpcLoot: taken object %d on NPC %d dropped\n",
                                 int32_t(taken.nObject), pCharacter->GetNetworkId());
            StuckItems::RemoveOwner(pCharacter, taken.nObject);
        }
    }

    // The projectile shown stuck at the critical bone (a critical hit whose bone is known) or at a random
    // point along a bone of the body; nothing while the body has no pose of this frame.
    void ShowStuckProjectile(CGameEntity_Character& npc, const SStuckProjectileEventLoot& stuck)
    {
        int32_t nBone = -1;
        float aPoint[3] = {0, 0, 0};
        if (stuck.bCritical)
        {
            // The pose is rebuilt first, because the query below asks for the bone's position.
            RefreshPoseLoot(npc);
            SBoneQuery q;
            q.fRedDotFactor = 0.8f;
            npc.SendDrawMessage(e_DrawCriticBone, &q, int32_t(sizeof(q)));
            if (q.bFound && q.nBone >= 0)
                nBone = q.nBone, std::copy(q.aPosition, q.aPosition + 3, aPoint);
        }
        // Used for ordinary hits and for critical ones whose bone was not found. nBone is still -1
        // in both cases, and PickAnchorPoint sets it together with the point.
        if (nBone < 0 && !PickAnchorPoint(npc, nBone, aPoint))
            return;
        float q[4];
        std::copy(stuck.aRotation, stuck.aRotation + 4, q);
        NormaliseQuaternionLoot(q);
        float H[9], E[9], O[12];
        QuaternionRowsLoot(q, H);
        // Each angle lies between -1 and 1 radian, so projectiles from the same direction do not
        // stick out in parallel.
        EulerRowsLoot(RandomFloat() * 2.0f - 1.0f, RandomFloat() * 2.0f - 1.0f, RandomFloat() * 2.0f - 1.0f, E);
        // The hit's rotation acts first and the random tilt second, which turns the tilt about
        // fixed axes rather than the projectile's own.
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c)
                O[3 * r + c] = H[3 * r] * E[c] + H[3 * r + 1] * E[3 + c] + H[3 * r + 2] * E[6 + c];
        const SObjectRecord* pAmmo = ObjectRecordLoot(stuck.nAmmo);
        const float fLength = pAmmo ? pAmmo->ammunition.fProjectileLength : 0.0f;
        // Moves the origin back along the first row, the projectile's forward axis, so that its
        // far end lies on the point. With length 30, forward (1, 0, 0) and point (100, 50, 0) the
        // origin is (70, 50, 0).
        for (int32_t i = 0; i < 3; ++i)
            O[9 + i] = aPoint[i] - fLength * O[i];
        StuckItems::AddAtMatrix(O, stuck.nAmmo, &npc, nBone);
    }

    // A random point between a bone and its parent, the two more than 15 units apart in this frame's pose
    // (the bones of the body's skeleton in node order); the bone is the child.
    static bool PickAnchorPoint(CGameEntity_Character& npc, int32_t& nBone, float* pPoint3)
    {
        CGameComponent_MeshInterface* pMesh = npc.GetMesh();
        CMorvaInstance* pBody = pMesh ? pMesh->GetInstance() : nullptr;
        if (!pBody)
            return false;
        float m[12];
        // Bone 0 serves as a probe: if it has no matrix, the pose is rebuilt once and asked for
        // again.
        if (!pMesh->GetBoneMatrix(0, m))
        {
            RefreshPoseLoot(npc);
            if (!pMesh->GetBoneMatrix(0, m))
                return false; // still no pose of this frame
        }
        const int32_t nHierarchy = MeshGetHierarchy(pBody->m_nMesh);
        const int32_t nNodes = nHierarchy >= 0 ? HierarchyGetNodeCount(nHierarchy) : 0;
        struct SAnchor
        {
            int32_t nChild;
            float aParent[3];
            float aChild[3];
        };
        std::vector<SAnchor> anchors;
        for (int32_t n = 0; n < nNodes && anchors.size() < size_t(kMaxAnchors); ++n)
        {
            // The root has no parent and so gives no segment; a bone without a matrix is passed
            // over as well.
            const int32_t nParent = HierarchyGetParent(nHierarchy, n);
            float a[12], b[12];
            if (nParent < 0 || !pMesh->GetBoneMatrix(nParent, a) || !pMesh->GetBoneMatrix(n, b))
                continue;
            // Elements 9 to 11 of a bone matrix are its position, so d is the vector from parent
            // to child.
            const float d[3] = {b[9] - a[9], b[10] - a[10], b[11] - a[11]};
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > kAnchorMinSquared)
                anchors.push_back(SAnchor{n, {a[9], a[10], a[11]}, {b[9], b[10], b[11]}});
        }
        if (anchors.empty())
            return false;
        // Each bone in the list is equally likely, whatever its length; the point is then spread
        // evenly along it.
        const SAnchor& anchor = anchors[size_t(RandomInt(int(anchors.size())))];
        const float t = RandomFloat();
        for (int32_t i = 0; i < 3; ++i)
            pPoint3[i] = anchor.aParent[i] + t * (anchor.aChild[i] - anchor.aParent[i]);
        nBone = anchor.nChild;
        return true;
    }

    static void RefreshPoseLoot(CGameEntity_Character& npc)
    {
        if (CMorvaInstance* pBody = npc.GetMesh() ? npc.GetMesh()->GetInstance() : nullptr)
            pBody->Update(CMorvaInstance::e_UpdateBuildItem);
    }

    static constexpr int32_t kMaxAnchors = 512;
    // The square of 15, which spares a square root. An offset of (9, 12, 0) gives exactly 225 and
    // is still left out.
    static constexpr float kAnchorMinSquared = 225.0f;
    CLootSlots m_Slots;
};

CGameComponent_NpcLoot::CGameComponent_NpcLoot() : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr)
{
    // The accessors below cast to these two concrete classes, so both halves must stay the ones
    // created here.
    m_pGameplay = new CGameplayClass;
    m_pDraw = new CDrawClass;
}

int32_t CGameComponent_NpcLoot::GetLootList() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_nLootList;
}

int32_t CGameComponent_NpcLoot::GetSlotCount() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Slots.Count();
}

SLootSlot CGameComponent_NpcLoot::GetSlot(int32_t n) const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Slots.Slot(n);
}

void CGameComponent_NpcLoot::AddLootItem(int32_t nObject, int32_t nCount)
{
    static_cast<CGameplayClass*>(m_pGameplay)->AddLootItem(nObject, nCount);
}

int32_t CGameComponent_NpcLoot::GetStuckCount() const
{
    const CGameEntity* pEntity = m_pDraw ? m_pDraw->GetEntity() : nullptr;
    int32_t n = 0;
    // The list of stuck items is shared by all entities, so this NPC's are found by comparing
    // owners. Without an entity the loop does not start and the result is 0.
    for (int32_t i = 0; pEntity && i < StuckItems::GetCount(); ++i)
        n += StuckItems::GetEntry(i)->m_pOwner == pEntity ? 1 : 0;
    return n;
}

int32_t CGameComponent_NpcLoot::GetShownSlotCount() const
{
    // Counts the draw half's own slots, which can differ from GetSlotCount until the block has
    // been read again.
    return static_cast<const CDrawClass*>(m_pDraw)->m_Slots.Count();
}


