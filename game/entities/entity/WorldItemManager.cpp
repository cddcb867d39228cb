/*
 * Holds the objects lying on the ground in a fixed table of slots, keeps it alike on the peers
 * through network events and draws it. Requests to add or take go to the host, which checks them,
 * assigns world ids and sends out the resulting adds and removals; each peer then changes its own
 * table in OnAdd, OnRemove and OnUpdate. Used slots are also chained into one doubly linked list
 * per floor zone, so that Draw visits only zones in view. Fill and Free are the places where a
 * slot enters and leaves its list.
 */
#include "game/entities/entity/WorldItemManager.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/entity/ObjectList.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObject.h"
#include "platform/process/CallTrace.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace
{
std::unique_ptr<CWorldItemManager> s_pManager; // main thread
bool s_bListingWritten = false;                 // once per process; main thread
// Both callbacks live outside the manager and so stay set when it is destroyed or created anew.
CWorldItemManager::FObjectEffects s_pfnObjectEffects = nullptr; // main thread
CWorldItemManager::FDrawDone s_pfnDrawDone = nullptr;           // main thread

// The objects a junk object may take the place of, tried in this order when the table is full.
constexpr const char* kJunkPriority[] = {"BOTTLE_EMPTY", "RACINE_02", "RACINE_01", "ARMOR_PART_SOLDIER_HELMET",
                                         "ARMOR_PART_JACKET"};
constexpr const char* kQuestPackage = "QUEST_PACKAGE";

const SObjectDefinition* Definition(int32_t nDefinition)
{
    return CObjectList::Get().GetAt(nDefinition);
}

// Gives "?" for an unknown definition, so callers can print or compare the result without a null
// test.
const char* NameOf(int32_t nDefinition)
{
    const SObjectDefinition* p = Definition(nDefinition);
    return p ? p->m_sName.c_str() : "?";
}

// The rows of the rotation of a unit quaternion (x, y, z, w).
void QuaternionToRows(const float* q, float* m)
{
    // For a quarter turn about y, q = (0, 0.707, 0, 0.707), the first row becomes (0, 0, -1) and
    // the third (1, 0, 0). A quaternion that is not of unit length would give rows that are not
    // orthonormal.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + z * w), m[2] = 2 * (x * z - y * w);
    m[3] = 2 * (x * y - z * w), m[4] = 1 - 2 * (x * x + z * z), m[5] = 2 * (y * z + x * w);
    m[6] = 2 * (x * z + y * w), m[7] = 2 * (y * z - x * w), m[8] = 1 - 2 * (x * x + y * y);
}

// Writes pOut while still reading a and b, so the output must not be one of the inputs.
void Cross(const float* a, const float* b, float* pOut)
{
    pOut[0] = a[1] * b[2] - a[2] * b[1];
    pOut[1] = a[2] * b[0] - a[0] * b[2];
    pOut[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero vector is left as it is instead of being divided by zero.
void Normalise(float* v)
{
    const float fLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (fLength > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= fLength;
}

// The camera's rows (right, up, forward) turned about the up row by the angle, then made orthonormal
// again: the third row is the cross product of the first two, the first is normalised and the second is
// recomputed from them.
void TurnedCameraRows(const float* pCamera, float fAngle, float* m)
{
    // With an identity camera and a quarter turn, the first row becomes (0, 0, -1) and the third
    // (1, 0, 0). An angle of 0 gives back the camera's own rows.
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    for (int i = 0; i < 3; ++i)
    {
        m[i] = c * pCamera[i] - s * pCamera[6 + i];
        m[3 + i] = pCamera[3 + i];
        m[6 + i] = s * pCamera[i] + c * pCamera[6 + i];
    }
    // Replaces the third row from the loop, so that it is perpendicular to the other two even if
    // the camera's rows were not quite so.
    Cross(m, m + 3, m + 6);
    Normalise(m + 6);
    Normalise(m);
    Cross(m + 6, m, m + 3);
}
// A plain list of 32-bit values (events 56, 58, 59), the last travelling first.
template <size_t N> struct SIntList
{
    static constexpr uint16_t kId = 56; // and 58, 59
    static constexpr int32_t kBytes = int32_t(4 * N);
    static constexpr const char* kName = "CWorldItemManager";
    explicit SIntList(std::initializer_list<int32_t> values = {})
    {
        // The initialiser may hold at most N values; with fewer, the remaining entries stay zero.
        size_t i = 0;
        for (int32_t v : values)
            a[i++] = v;
        NetworkRecord::Bind(list, *this);
    }
    SIntList(const SIntList&) = delete;
    SIntList& operator=(const SIntList&) = delete;
    void Read(LittleEndian::CReader& in)
    {
        // Counts down with an unsigned index: the test comes before the decrement, so the loop
        // ends after a[0]. With N = 2, a[1] is read first and then a[0], the same order as in
        // Write.
        for (size_t i = N; i-- > 0;)
            NetworkRecord::Get(in, a[i]);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        for (size_t i = N; i-- > 0;)
            NetworkRecord::Put(out, a[i]);
    }
    // The entry point for received payloads: the event number is passed in because one type serves
    // several events and kId names just one of them.
    bool Read(const void* pData, int32_t nLength, uint16_t nEvent)
    {
        return NetworkRecord::ReadExact(pData, nLength, *this, kName, nEvent);
    }
    int32_t a[N] = {};
    Network::PackList list;
};

// Events only the host may send: the delivering peer is the host peer, or the game has no session.
bool FromHost()
{
    return CNetworkInstanceEvent::GetDeliveringPeer() == 0 || GetLocalPeerId() == Network::kPeerNone;
}
} // namespace

// Keeps a reference to the event, which must therefore outlive this object. Reading fills the
// caller's event directly.
CWorldItemEventFields::CWorldItemEventFields(SWorldItemEvent& e) : m_Event(e)
{
    NetworkRecord::Bind(m_List, *this);
}

// The fields carry no tags, so their order alone gives them meaning; a field added or moved here
// has to change in Write as well.
void CWorldItemEventFields::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    SWorldItemEvent& e = m_Event;
    Get(in, e.aOrientation);
    Get(in, e.aDisplayPosition);
    Get(in, e.nEffect);
    Get(in, e.nCustomTransform);
    Get(in, e.nRequester);
    Get(in, e.nFifthFlag);
    Get(in, e.nPartyOnly);
    Get(in, e.nThirdFlag);
    Get(in, e.nReplaceable);
    Get(in, e.nShown);
    Get(in, e.aPosition);
    Get(in, e.nValue);
    Get(in, e.nCount);
    Get(in, e.nWorldId);
    Get(in, e.nDefinition);
}

void CWorldItemEventFields::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    const SWorldItemEvent& e = m_Event;
    Put(out, e.aOrientation);
    Put(out, e.aDisplayPosition);
    Put(out, e.nEffect);
    Put(out, e.nCustomTransform);
    Put(out, e.nRequester);
    Put(out, e.nFifthFlag);
    Put(out, e.nPartyOnly);
    Put(out, e.nThirdFlag);
    Put(out, e.nReplaceable);
    Put(out, e.nShown);
    Put(out, e.aPosition);
    Put(out, e.nValue);
    Put(out, e.nCount);
    Put(out, e.nWorldId);
    Put(out, e.nDefinition);
}

SWorldItemGivenEvent::SWorldItemGivenEvent()
{
    NetworkRecord::Bind(m_List, *this);
}

// Same order as Write below, with the definition last.
void SWorldItemGivenEvent::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, nValue);
    Get(in, nByte);
    Get(in, nCount);
    Get(in, nDefinition);
}

void SWorldItemGivenEvent::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, nValue);
    Put(out, nByte);
    Put(out, nCount);
    Put(out, nDefinition);
}

SWorldItemUpdateEvent::SWorldItemUpdateEvent()
{
    NetworkRecord::Bind(m_List, *this);
}

// The lifetime travels first and the world id last, as in Write.
void SWorldItemUpdateEvent::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    Get(in, fLifetime);
    Get(in, nShown);
    Get(in, nWorldId);
}

void SWorldItemUpdateEvent::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, fLifetime);
    Put(out, nShown);
    Put(out, nWorldId);
}

// A capacity of zero or less falls back to kCapacity. The cell table takes its size from the world
// at this moment: a manager created before the world exists has no cells, so its objects can be
// held but not drawn.
CWorldItemManager::CWorldItemManager(int32_t nCapacity)
    : m_aSlots(static_cast<size_t>(nCapacity > 0 ? nCapacity : kCapacity)),
      m_aCellHeads(static_cast<size_t>(g_pKelvarWorld ? g_pKelvarWorld->GetFloorZoneCount() : 0), -1)
{
}

CWorldItemManager* CWorldItemManager::Get()
{
    return s_pManager.get();
}

// Pointers obtained from Get or an earlier Create are dangling after this call.
CWorldItemManager* CWorldItemManager::Create(int32_t nCapacity)
{
    TraceCall("CWorldItemManager::Create");
    // The old manager goes first: a network instance's destruction discards the level's instance table.
    s_pManager.reset();
    s_pManager = std::make_unique<CWorldItemManager>(nCapacity);
    return s_pManager.get();
}

void CWorldItemManager::Destroy()
{
    if (s_pManager)
        TraceCall("CWorldItemManager::Destroy");
    s_pManager.reset();
}

// Only the host, or a peer without a session, lets objects expire; the others wait for the removal
// events. Returns the world ids removed in this call.
std::vector<int32_t> CWorldItemManager::Update(float fSeconds)
{
    TraceCall("CWorldItemManager::Update");
    ++m_nUpdates;
    if (!CNetworkInstance::IsHostPeerOrOffline())
        return {};
    std::vector<int32_t> removed =
        Expire(fSeconds, [](const float* pPoint) { return ViewTestSphere(pPoint, kViewRadius, 0) != 0; });
    // Expire has already freed these slots here. If the event is delivered to this peer as well,
    // Remove finds no such id and changes nothing.
    for (int32_t nWorldId : removed)
    {
        SIntList<1> list({nWorldId});
        SendEvent(GetNetworkInstanceId(), e_EventRemove, &list.list);
    }
    WriteListingIfDue();
    return removed;
}

// Writes the used slots to the log once the engine clock has passed kListingTime, and returns true
// only on the call that wrote them. The flag is per process, so a new manager does not write again
// unless ResetListing is called.
bool CWorldItemManager::WriteListingIfDue()
{
    if (s_bListingWritten || !MainGameIsDebugListing() || !(GetEngineClockTime() > kListingTime))
        return false;
    s_bListingWritten = true;
    LogPrintf("\ndescription items au sol\n");
    for (int32_t i = 0; i < GetCapacity(); ++i)
        if (!m_aSlots[static_cast<size_t>(i)].IsFree())
            LogPrintf("objet %d, nom %s\n", i, NameOf(m_aSlots[static_cast<size_t>(i)].nDefinition));
    LogPrintf("fin\n");
    return true;
}

void CWorldItemManager::ResetListing()
{
    s_bListingWritten = false;
}

int32_t CWorldItemManager::GetCellHead(int32_t nCell) const
{
    return nCell >= 0 && nCell < GetCellCount() ? m_aCellHeads[static_cast<size_t>(nCell)] : -1;
}

// Returns the number of objects drawn. Objects whose slot has no valid cell are in no list and are
// never reached here.
int32_t CWorldItemManager::Draw()
{
    TraceCall("CWorldItemManager::Draw");
    if (!g_pRasterizer)
        return 0;
    const CGameSession* pSession = CGameSession::Get();
    // Objects marked party-only are shown from two players on; without a session they stay hidden.
    const bool bParty = pSession && pSession->GetPlayerCount() >= 2;
    int32_t nDrawn = 0;
    for (int32_t nCell = 0; nCell < GetCellCount(); ++nCell)
    {
        if (!g_pRasterizer->GetZoneViewMask(nCell))
            continue;
        // The next link is read after the effects callback has run, so the callback must not
        // unlink or free the object it is given.
        for (int32_t i = m_aCellHeads[static_cast<size_t>(nCell)]; i >= 0; i = m_aSlots[static_cast<size_t>(i)].nNext)
        {
            const SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(i)];
            if (slot.IsFree() || !slot.nShown || (slot.nPartyOnly && !bParty))
                continue;
            if (!DrawObject(slot))
                continue;
            ++nDrawn;
            if (s_pfnObjectEffects)
                s_pfnObjectEffects(i, slot);
        }
    }
    // Called even when nothing was drawn, but not when there is no rasterizer.
    if (s_pfnDrawDone)
        s_pfnDrawDone();
    return nDrawn;
}

// Places the definition's shared engine instance at the slot, builds a render item and submits it.
// Returns false for an unknown definition, a missing instance or an instance without a mesh; Draw
// then skips the object's effects too.
bool CWorldItemManager::DrawObject(const SWorldItemSlot& slot)
{
    const SObjectDefinition* pDefinition = Definition(slot.nDefinition);
    CMorvaInstance* pInstance = pDefinition ? pDefinition->m_pInstance : nullptr;
    if (!pInstance || pInstance->m_nMesh == -1)
        return false;
    // One engine instance draws every object of its definition: each draw builds a render item of its own.
    pInstance->m_vPosition = {slot.aDisplayPosition[0], slot.aDisplayPosition[1], slot.aDisplayPosition[2]};
    std::memcpy(pInstance->m_aOrientation, slot.aOrientation, sizeof(slot.aOrientation));
    // The same instance may already have been used for another object in this frame, so the frame
    // numbers left by that draw are overwritten before Update.
    pInstance->m_nBuildFrame = -1;
    pInstance->m_nDrawFrame = -2;
    pInstance->m_nBoundsFrame = -2;
    const bool bLarge = IsKindInRange20To23(pDefinition->m_nKind);
    const int32_t nMask = pDefinition->m_nSubMeshMask;
    // Takes the decimal digits from the units up: an even digit sets the material's flag, an odd
    // one clears it. A mask of 101 clears it for materials 1 and 3 and sets it for 2, 4, 5 and 6.
    if (nMask >= 0)
        for (int32_t nMaterial = 1, nDigits = nMask; nMaterial <= 6; ++nMaterial, nDigits /= 10)
            pInstance->SetSubMeshFlag(static_cast<float>(nMaterial), 0, (nDigits % 10) % 2 == 0);
    pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
    // For the large kinds, the bones from 1 on are given the placement of the whole object; bone 0
    // is left as Update made it.
    if (bLarge && pInstance->m_pBoneMatrices)
    {
        float aPlacement[12];
        pInstance->GetWorldMatrix(aPlacement);
        for (int32_t nBone = 1; nBone < pInstance->m_nMatrixCount; ++nBone)
            pInstance->SetBoneMatrix(nBone, aPlacement);
    }
    // Set on the item that belongs to this draw, so it has to come after Update and before
    // SubmitDraw.
    if (bLarge && pInstance->GetRenderItem())
        pInstance->GetRenderItem()->m_fSphereRadius = kLargeKindRadius;
    pInstance->SubmitDraw();
    // The instance is shared, so the flags are cleared again; otherwise this mask would still
    // apply to the instance's next use.
    if (nMask >= 0)
        for (int32_t nMaterial = 1; nMaterial <= 6; ++nMaterial)
            pInstance->SetSubMeshFlag(static_cast<float>(nMaterial), 0, false);
    return true;
}

int32_t CWorldItemManager::GetBurningItem()
{
    return CObjectList::Get().FindByCodeName(kBurningItemName);
}

// Measures the full 3D distance to the object's logical position, not to its raised display
// position; a distance equal to the radius counts as near. Hidden objects and those with no count
// left are ignored.
bool CWorldItemManager::IsBurningItemNear(const float* p, float fRadius) const
{
    // Looked up once before the loop, because each call searches the object list. When the list
    // has no such item, nothing can be burning.
    const int32_t nBurning = GetBurningItem();
    if (nBurning < 0)
        return false;
    for (const SWorldItemSlot& slot : m_aSlots)
    {
        if (slot.nDefinition != nBurning || slot.nCount <= 0 || !slot.nShown)
            continue;
        const float d[3] = {slot.aPosition[0] - p[0], slot.aPosition[1] - p[1], slot.aPosition[2] - p[2]};
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= fRadius * fRadius)
            return true;
    }
    return false;
}

// Returns the previous callback so that the caller can restore it; null turns the effects off.
// SetDrawDone works the same way.
CWorldItemManager::FObjectEffects CWorldItemManager::SetObjectEffects(FObjectEffects pfnEffects)
{
    const FObjectEffects pfnPrevious = s_pfnObjectEffects;
    s_pfnObjectEffects = pfnEffects;
    return pfnPrevious;
}

CWorldItemManager::FDrawDone CWorldItemManager::SetDrawDone(FDrawDone pfnDone)
{
    const FDrawDone pfnPrevious = s_pfnDrawDone;
    s_pfnDrawDone = pfnDone;
    return pfnPrevious;
}

bool CWorldItemManager::RequestAdd(const SWorldItemEvent& event, bool bOther)
{
    // The field wrapper needs an event it can write to, so the const argument is copied.
    SWorldItemEvent copy = event;
    CWorldItemEventFields fields(copy);
    return SendEvent(GetNetworkInstanceId(), bOther ? e_EventAddRequestOther : e_EventAddRequest, &fields.m_List);
}

// Only asks: the object stays in the table until the removal event arrives. The order of the two
// values is the one OnTakeRequest reads back, world id in a[0] and taker in a[1].
bool CWorldItemManager::RequestTake(int32_t nWorldId, int32_t nRequesterId)
{
    SIntList<2> list({nWorldId, nRequesterId});
    return SendEvent(GetNetworkInstanceId(), e_EventTakeRequest, &list.list);
}

// Changes nothing in this table directly; the new values take effect in OnUpdate, which accepts
// them from the host only.
bool CWorldItemManager::SendUpdate(int32_t nWorldId, uint8_t nShown, float fLifetime)
{
    SWorldItemUpdateEvent update;
    update.nWorldId = nWorldId;
    update.nShown = nShown;
    update.fLifetime = fLifetime;
    return SendEvent(GetNetworkInstanceId(), e_EventUpdate, &update.m_List);
}

// Add and take requests are acted on by the host, while adds, removals and updates are its answers
// and are applied by the peers that receive them. Other event ids are ignored.
void CWorldItemManager::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    switch (nEventId)
    {
    case e_EventAddRequest:
    case e_EventAddRequestOther:
        OnAddRequest(static_cast<uint16_t>(nEventId), pData, nLength);
        break;
    case e_EventAdd:
    case e_EventAddOther:
        OnAdd(static_cast<uint16_t>(nEventId), pData, nLength);
        break;
    case e_EventTakeRequest:
        OnTakeRequest(pData, nLength);
        break;
    case e_EventRemove:
        OnRemove(pData, nLength);
        break;
    case e_EventUpdate:
        OnUpdate(pData, nLength);
        break;
    default:
        break;
    }
}

// Shared by the request and the add itself, so the host checks what a client sends and each peer
// checks what the host sends. On false the event may be partly filled and must not be used.
bool CWorldItemManager::ReadAddEvent(uint16_t nEventId, const void* pData, int32_t nLength, SWorldItemEvent& event) const
{
    CWorldItemEventFields fields(event);
    if (!NetworkRecord::ReadExact(pData, nLength, fields, CWorldItemEventFields::kName, nEventId))
    {
        LogPrintf("CWorldItemManager : event %d of %d bytes from peer %d refused\n", nEventId, nLength,
                  CNetworkInstanceEvent::GetDeliveringPeer());
        return false;
    }
    // A definition missing from this peer's list, a count below 1 or a NaN or infinite coordinate
    // refuses the event before it can reach a slot.
    if (!Definition(event.nDefinition) || event.nCount < 1 || !std::isfinite(event.aPosition[0]) ||
        !std::isfinite(event.aPosition[1]) || !std::isfinite(event.aPosition[2]))
    {
        LogPrintf("CWorldItemManager : event %d from peer %d refused (definition %d, count %d)\n", nEventId,
                  CNetworkInstanceEvent::GetDeliveringPeer(), event.nDefinition, event.nCount);
        return false;
    }
    return true;
}

void CWorldItemManager::OnAddRequest(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (!IsHostPeerOrOffline())
        return;
    SWorldItemEvent event;
    if (!ReadAddEvent(nEventId, pData, nLength, event))
        return;
    // A negative requester means that nobody waits for a reply. Any other must be a known
    // instance, and this is tested before TakeWorldId so that a refused request uses up no id.
    if (event.nRequester >= 0 && !GetByIndex(event.nRequester))
    {
        LogPrintf("CWorldItemManager : add request from peer %d for unknown requester %d refused\n",
                  CNetworkInstanceEvent::GetDeliveringPeer(), event.nRequester);
        return;
    }
    // Replaces whatever id the requester sent, so ids are handed out by the host alone.
    event.nWorldId = TakeWorldId();
    const int32_t nRequester = event.nRequester;
    {
        CWorldItemEventFields fields(event);
        SendEvent(GetNetworkInstanceId(), nEventId == e_EventAddRequest ? e_EventAdd : e_EventAddOther, &fields.m_List);
    }
    // Tells the requester which world id its object received; the add event itself goes to the
    // manager's instance, this one to the requester's.
    if (nRequester >= 0)
    {
        SIntList<2> reply({event.nDefinition, event.nWorldId});
        SendEvent(GetId(nRequester), e_EventAddReply, &reply.list);
    }
}

void CWorldItemManager::OnAdd(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (!FromHost())
    {
        LogPrintf("CWorldItemManager : add %d from peer %d, not the host, refused\n", nEventId,
                  CNetworkInstanceEvent::GetDeliveringPeer());
        return;
    }
    SWorldItemEvent event;
    if (!ReadAddEvent(nEventId, pData, nLength, event))
        return;
    // Keeps world ids unique in the table, which lets FindSlotByWorldId stop at its first match.
    if (FindSlotByWorldId(event.nWorldId) >= 0)
    {
        LogPrintf("CWorldItemManager : add of world id %d, already on the ground, refused\n", event.nWorldId);
        return;
    }
    // Turned by a random angle in [0, 6.28).
    m_nAngleSeed = m_nAngleSeed * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly and divide to a fraction of a turn: a seed of 0 steps
    // to 1013904223, whose upper bits are 3960563, giving 0.236 and an angle of about 1.48. The
    // angle is not part of the event, so the same object may be turned differently on each peer.
    const float fAngle = static_cast<float>(m_nAngleSeed >> 8) / 16777216.0f * 6.28f;
    Add(event, GetEngineClockTime(), fAngle);
}

// Grants an object to a taker: the taker's instance receives the contents in a given event, and
// the manager's instance a removal for all peers.
void CWorldItemManager::OnTakeRequest(const void* pData, int32_t nLength)
{
    if (!IsHostPeerOrOffline())
        return;
    SIntList<2> request;
    if (!request.Read(pData, nLength, e_EventTakeRequest))
    {
        LogPrintf("CWorldItemManager : take request of %d bytes from peer %d refused\n", nLength,
                  CNetworkInstanceEvent::GetDeliveringPeer());
        return;
    }
    const int32_t nWorldId = request.a[0];
    const int32_t nRequester = request.a[1];
    // An object that is already gone is no error, since two players may ask for the same one; the
    // later request gets no answer.
    const int32_t nSlot = FindTakeable(nWorldId);
    if (nSlot < 0)
        return;
    // The taker is named by its instance's low 24 bits.
    const int32_t nIndex = nRequester < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(nRequester) & 0xFFFFFFu);
    // The mask turns 0x05000012 into index 18. Negative ids bypass it, because masking -1 would
    // give 0xFFFFFF, which looks like a real index.
    if (!GetByIndex(nIndex))
    {
        LogPrintf("CWorldItemManager : take request of world id %d from peer %d for unknown taker %d refused\n",
                  nWorldId, CNetworkInstanceEvent::GetDeliveringPeer(), nRequester);
        return;
    }
    // The slot is read by reference, so the given event is filled and sent before the removal,
    // which empties the slot.
    const SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(nSlot)];
    {
        SWorldItemGivenEvent given;
        given.nDefinition = slot.nDefinition;
        given.nCount = slot.nCount;
        given.nValue = slot.nValue;
        SendEvent(GetId(nIndex), e_EventGiven, &given.m_List);
    }
    SIntList<1> remove({nWorldId});
    SendEvent(GetNetworkInstanceId(), e_EventRemove, &remove.list);
}

void CWorldItemManager::OnRemove(const void* pData, int32_t nLength)
{
    SIntList<1> remove;
    // The sender is tested first, so a payload from another peer is not even read. Removing an id
    // that is not in the table is silently accepted.
    if (!FromHost() || !remove.Read(pData, nLength, e_EventRemove))
    {
        LogPrintf("CWorldItemManager : removal of %d bytes from peer %d refused\n", nLength,
                  CNetworkInstanceEvent::GetDeliveringPeer());
        return;
    }
    Remove(remove.a[0]);
}

void CWorldItemManager::OnUpdate(const void* pData, int32_t nLength)
{
    SWorldItemUpdateEvent update;
    // The lifetime must be finite: an infinite one would never run out in Expire, and a NaN would
    // fail its "greater than zero" test and count as expired at once.
    if (!FromHost() || !NetworkRecord::ReadExact(pData, nLength, update, SWorldItemUpdateEvent::kName) ||
        !std::isfinite(update.fLifetime))
    {
        LogPrintf("CWorldItemManager : update of %d bytes from peer %d refused\n", nLength,
                  CNetworkInstanceEvent::GetDeliveringPeer());
        return;
    }
    UpdateObject(update.nWorldId, update.nShown, update.fLifetime);
}

// Null only for an index outside the table; a free slot is returned like any other, so the caller
// has to test IsFree.
const SWorldItemSlot* CWorldItemManager::GetSlot(int32_t nSlot) const
{
    return nSlot >= 0 && nSlot < GetCapacity() ? &m_aSlots[static_cast<size_t>(nSlot)] : nullptr;
}

// Free slots are passed over, so the id left in a blank slot cannot match.
int32_t CWorldItemManager::FindSlotByWorldId(int32_t nWorldId) const
{
    for (int32_t i = 0; i < GetCapacity(); ++i)
        if (!m_aSlots[static_cast<size_t>(i)].IsFree() && m_aSlots[static_cast<size_t>(i)].nWorldId == nWorldId)
            return i;
    return -1;
}

int32_t CWorldItemManager::GetObjectCount() const
{
    int32_t n = 0;
    for (const SWorldItemSlot& slot : m_aSlots)
        n += slot.IsFree() ? 0 : 1;
    return n;
}

// Picks a slot without changing the table. A free slot comes first, then the oldest replaceable
// object; failing both, only a junk object or a quest package may still push something out. -1
// means there is no room, and an index may be that of an occupied slot, which Fill clears.
int32_t CWorldItemManager::FindPlacement(const SWorldItemEvent& event) const
{
    const int32_t nCapacity = GetCapacity();
    for (int32_t i = 0; i < nCapacity; ++i)
        if (m_aSlots[static_cast<size_t>(i)].IsFree())
            return i;

    // The oldest replaceable object, unless its kind or keep byte protects it (the first in slot order wins
    // a tie).
    int32_t nOldest = -1;
    for (int32_t i = 0; i < nCapacity; ++i)
    {
        const SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(i)];
        const SObjectDefinition* pDefinition = Definition(slot.nDefinition);
        if (!slot.nReplaceable || (pDefinition && (IsKindInRange3To13(pDefinition->m_nKind) || pDefinition->m_nKeep)))
            continue;
        // The strict comparison keeps the first of equal times: creation times 12, 7 and 7 in
        // slots 0 to 2 choose slot 1.
        if (nOldest < 0 || slot.fCreationTime < m_aSlots[static_cast<size_t>(nOldest)].fCreationTime)
            nOldest = i;
    }
    if (nOldest >= 0)
    {
        const SWorldItemSlot& old = m_aSlots[static_cast<size_t>(nOldest)];
        LogPrintf("!Warning : WorldItemManager plein. World Item detruit pour creer nouveau : ancien item = %s, "
                  "position %f, %f, %f\n",
                  NameOf(old.nDefinition), static_cast<double>(old.aPosition[0]), static_cast<double>(old.aPosition[1]),
                  static_cast<double>(old.aPosition[2]));
        return nOldest;
    }

    const SObjectDefinition* pNew = Definition(event.nDefinition);
    // The name is the outer loop, so its rank outweighs slot order: a BOTTLE_EMPTY in the last
    // slot goes before a RACINE_02 in the first. The replaceable flag is not consulted here.
    if (pNew && pNew->m_nJunk)
        for (const char* pName : kJunkPriority)
            for (int32_t i = 0; i < nCapacity; ++i)
                if (pName == std::string_view(NameOf(m_aSlots[static_cast<size_t>(i)].nDefinition)))
                    return i;
    // Searches from the last slot backwards and takes the first object whose definition is unknown
    // or not marked as junk.
    if (pNew && pNew->m_sName == kQuestPackage)
        for (int32_t i = nCapacity - 1; i >= 0; --i)
        {
            const SObjectDefinition* pDefinition = Definition(m_aSlots[static_cast<size_t>(i)].nDefinition);
            if (!pDefinition || !pDefinition->m_nJunk)
                return i;
        }
    return -1;
}

// Takes the slot out of its cell's list and joins its neighbours: removing 2 from 5, 2, 9 makes 5
// point to 9 and 9 back to 5. The slot keeps its nCell; Free resets that.
void CWorldItemManager::Unlink(int32_t nSlot)
{
    SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(nSlot)];
    if (slot.nPrevious >= 0)
        m_aSlots[static_cast<size_t>(slot.nPrevious)].nNext = slot.nNext;
    else if (slot.nCell >= 0 && slot.nCell < GetCellCount() && m_aCellHeads[static_cast<size_t>(slot.nCell)] == nSlot)
        m_aCellHeads[static_cast<size_t>(slot.nCell)] = slot.nNext;
    if (slot.nNext >= 0)
        m_aSlots[static_cast<size_t>(slot.nNext)].nPrevious = slot.nPrevious;
    slot.nNext = slot.nPrevious = -1;
}

void CWorldItemManager::Free(int32_t nSlot)
{
    // Has to come first: the blank slot no longer knows its neighbours, and they would go on
    // pointing at it.
    Unlink(nSlot);
    m_aSlots[static_cast<size_t>(nSlot)] = SWorldItemSlot{};
}

void CWorldItemManager::Fill(int32_t nSlot, const SWorldItemEvent& event, float fClock, float fAngle)
{
    // The slot may still hold the object being replaced, which has to leave its old cell's list
    // first. This also puts fields the event does not carry, such as the lifetime, back to their
    // defaults.
    Free(nSlot);
    SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(nSlot)];
    slot.nDefinition = event.nDefinition;
    slot.nWorldId = event.nWorldId;
    slot.nCount = event.nCount;
    slot.nValue = event.nValue;
    slot.fCountdown = static_cast<float>(event.nCount) - 0.999f;
    slot.fCreationTime = fClock;
    slot.nShown = event.nShown;
    slot.nPartyOnly = event.nPartyOnly;
    slot.nThirdFlag = event.nThirdFlag;
    slot.nReplaceable = event.nReplaceable;
    slot.nFifthFlag = event.nFifthFlag;
    slot.nEffect = event.nEffect;
    for (int i = 0; i < 3; ++i)
        slot.aPosition[i] = event.aPosition[i];
    // With a custom transform the event decides where and how the object is drawn. Otherwise it is
    // drawn kDisplayRaise above its position, turned from the camera's current rows by fAngle.
    if (event.nCustomTransform)
    {
        QuaternionToRows(event.aOrientation, slot.aOrientation);
        for (int i = 0; i < 3; ++i)
            slot.aDisplayPosition[i] = event.aDisplayPosition[i];
    }
    else
    {
        slot.aDisplayPosition[0] = event.aPosition[0];
        slot.aDisplayPosition[1] = event.aPosition[1] + kDisplayRaise;
        slot.aDisplayPosition[2] = event.aPosition[2];
        float aCamera[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // kept without a camera
        CKelvarCamera::GetCameraMatrix(0, aCamera);
        TurnedCameraRows(aCamera, fAngle, slot.aOrientation);
    }
    // The cell: the floor zone under the point, looked for from a little above it.
    const SVec3 vAbove(event.aPosition[0], event.aPosition[1] + kFloorLookUp, event.aPosition[2]);
    slot.nCell = g_pKelvarWorld ? g_pKelvarWorld->FindFloorZone(vAbove, -1) : -1;
    // The cell table was sized at construction, so a zone number beyond it is treated like no zone
    // at all.
    if (slot.nCell < 0 || slot.nCell >= GetCellCount())
        return; // never drawn, still expires
    // A reference into the table, so the assignment at the end makes this slot the new head. The
    // object goes in at the front, and the old head gets it as its previous slot.
    int32_t& nHead = m_aCellHeads[static_cast<size_t>(slot.nCell)];
    slot.nNext = nHead;
    if (nHead >= 0)
        m_aSlots[static_cast<size_t>(nHead)].nPrevious = nSlot;
    nHead = nSlot;
}

// Returns the slot used, or -1 when the definition is unknown or no room can be made. It does not
// test for a world id already in use; OnAdd does that beforehand. An object pushed out to make
// room is dropped from this table without a removal event.
int32_t CWorldItemManager::Add(const SWorldItemEvent& event, float fClock, float fAngle)
{
    if (!Definition(event.nDefinition))
    {
        LogPrintf("WorldItemManager : object definition %d unknown, ground object refused\n", event.nDefinition);
        return -1;
    }
    const int32_t nSlot = FindPlacement(event);
    if (nSlot < 0)
    {
        MessageBoxPrintf("Trop d'objets inser\xEF\xBF\xBDs dans le monde. Impossible d'ajouter un objet au sol. Il sera "
                         "detruit : %s",
                         NameOf(event.nDefinition));
        return -1;
    }
    Fill(nSlot, event, fClock, fAngle);
    return nSlot;
}

bool CWorldItemManager::Remove(int32_t nWorldId)
{
    const int32_t nSlot = FindSlotByWorldId(nWorldId);
    if (nSlot < 0)
        return false;
    Free(nSlot);
    return true;
}

// The lifetime replaces the remaining seconds that Expire counts down; it is not added to them.
// False when no object has that id.
bool CWorldItemManager::UpdateObject(int32_t nWorldId, uint8_t nShown, float fLifetime)
{
    const int32_t nSlot = FindSlotByWorldId(nWorldId);
    if (nSlot < 0)
        return false;
    m_aSlots[static_cast<size_t>(nSlot)].nShown = nShown;
    m_aSlots[static_cast<size_t>(nSlot)].fLifetime = fLifetime;
    return true;
}

// Unlike FindNearestTakeable, this accepts hidden objects: only the world id and a count of at
// least 1 matter.
int32_t CWorldItemManager::FindTakeable(int32_t nWorldId) const
{
    for (int32_t i = 0; i < GetCapacity(); ++i)
    {
        const SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(i)];
        if (!slot.IsFree() && slot.nWorldId == nWorldId && slot.nCount >= 1)
            return i;
    }
    return -1;
}

// Finds the nearest shown object by horizontal distance, with its height limited to the band from
// fBelow under the feet to fAbove over them. Returns its slot, or -1 when there is none or pFeet3
// is null; *pDistance is written only when one is found.
int32_t CWorldItemManager::FindNearestTakeable(const float* pFeet3, float fRadius, float fBelow, float fAbove,
                                               float* pDistance) const
{
    int32_t nBest = -1;
    // Starts as the squared radius and shrinks with each hit. With a radius of 100, an object 30
    // and 40 away on the two axes gives 2500, below 10000, and a final distance of 50. One exactly
    // at the radius is not found, and of equally near ones the lower slot wins.
    float fBest = fRadius * fRadius;
    for (int32_t i = 0; pFeet3 && i < GetCapacity(); ++i)
    {
        const SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(i)];
        if (slot.IsFree() || slot.nCount < 1 || !slot.nShown)
            continue;
        const float dx = slot.aPosition[0] - pFeet3[0], dz = slot.aPosition[2] - pFeet3[2];
        const float fRise = slot.aPosition[1] - pFeet3[1];
        const float d2 = dx * dx + dz * dz;
        if (d2 < fBest && fRise >= -fBelow && fRise <= fAbove)
        {
            fBest = d2;
            nBest = i;
        }
    }
    if (pDistance && nBest >= 0)
        *pDistance = std::sqrt(fBest);
    return nBest;
}

// Counts every object's lifetime down and frees those that have run out, unless a player could see
// them vanish. Returns the freed world ids, which Update sends to the other peers.
std::vector<int32_t> CWorldItemManager::Expire(float fSeconds, const std::function<bool(const float* pPoint)>& pfnInView)
{
    std::vector<int32_t> removed;
    for (int32_t i = 0; i < GetCapacity(); ++i)
    {
        SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(i)];
        if (slot.IsFree())
            continue;
        slot.fLifetime -= fSeconds;
        if (slot.fLifetime > 0.0f)
            continue;
        // A shown object in view stays although its time is up; its lifetime goes on falling below
        // zero, and it is removed by the first call that finds it out of view. Hidden objects and
        // those without a count go at once, as do all expired ones when no view test is given.
        if (slot.nCount < 1 || !slot.nShown || !pfnInView || !pfnInView(slot.aDisplayPosition))
        {
            // The id is saved before Free blanks the slot it is read from. Freeing does not resize
            // the table, so the loop can go on.
            removed.push_back(slot.nWorldId);
            Free(i);
        }
    }
    return removed;
}
