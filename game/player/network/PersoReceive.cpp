// The player's receive operation: events addressed to the player's network instance. A first group acts on
// every peer; then, on the peer that owns the player, a second group. Ids a group does not handle go to the
// character layer's handler (on the owner such an id reaches it twice, once per group). Payloads come from
// other peers: a payload shorter than its record, a position or orientation that is not finite, or an id
// that resolves to nothing is dropped with a log line; no handler runs on a record it could not read.
#include "game/player/character/Personnage.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/presentation/CameraRig.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/network/PackList.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/objects/Barricade.h"
#include "game/levels/objects/ExplosionBlast.h"
#include "game/levels/objects/FireWaterGenerator.h"
#include "game/camp/CampManager.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/character/PersoShell.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kNotificationText = 0x01020000; // bank 1, text type, index 0
constexpr int32_t kNotificationIcon = 0;
constexpr uint16_t kEventStunShown = 123;
constexpr uint16_t kEventPing = 129;
constexpr uint16_t kEventPosition = 192;
constexpr float kStunTime = 4.0f;
constexpr float kStunTimeInRain = 1.0f;
constexpr float kStunRain = 0.3f;
constexpr float kFocusLift = 200.0f;
constexpr float kIdleBlend = 0.2f;
constexpr int32_t kVectorBytes = 12;
constexpr int32_t kPlacementABytes = 2 + 4 * kVectorBytes;
constexpr int32_t kPlacementBBytes = kPlacementABytes + 2;
constexpr const char* kBarricadeKinds[3] = {"BARRICADE_WOOD", "BARRICADE_FENCE", "BARRICADE_METAL"};
constexpr int32_t kBarricadeKindsUnresolved = -2;
// The object-list indices of the three kinds (main thread).
int32_t s_anReceiveBarricadeKinds[3] = {kBarricadeKindsUnresolved, kBarricadeKindsUnresolved,
                                        kBarricadeKindsUnresolved};

// The record's fields read in wire order; Read fails (and the record is dropped) past its end.
class CReader
{
public:
    CReader(const void* p, int32_t n) : m_p(static_cast<const uint8_t*>(p)), m_n(p && n > 0 ? n : 0) {}
    template <class T> bool Read(T* pOut)
    {
        if (m_nAt + int32_t(sizeof(T)) > m_n)
            return false;
        std::memcpy(pOut, m_p + m_nAt, sizeof(T));
        m_nAt += int32_t(sizeof(T));
        return true;
    }
    bool ReadVector(SVec3* pOut)
    {
        float a[3];
        if (!Read(&a))
            return false;
        *pOut = SVec3(a[0], a[1], a[2]);
        return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
    }

private:
    const uint8_t* m_p;
    int32_t m_n;
    int32_t m_nAt = 0;
};

// Logs the dropped event; answers true (the event is taken, nothing passes it on).
bool Dropped(CPersonnage& player, uint16_t nEvent, int32_t nLength, const char* pWhy)
{
    LogPrintf("CPersonnage::ReceiveNetworkEvent: event %d of %d bytes for player %d dropped (%s)\n", nEvent,
              nLength, player.GetNetworkId(), pWhy);
    return true;
}
} // namespace

void CPersonnage::SetOwner(uint8_t nPeer)
{
    Network::NetworkObject::SetOwner(nPeer);
    m_bOwnerChanged = 1;
    if (CPersoVisibleInterface* pVisible = GetPersoVisible())
        pVisible->SetOwner(nPeer);
}

CPersoVisibleInterface* CPersonnage::GetPersoVisible() const
{
    return dynamic_cast<CPersoVisibleInterface*>(GetVisibleInterface());
}

bool CPersonnage::OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId < 0 || nEventId > 0xFFFF)
    {
        Dropped(*this, uint16_t(0), nLength, "event id outside 16 bits");
        return true;
    }
    ReceiveNetworkEvent(uint16_t(nEventId), pData, nLength);
    return true;
}

void CPersonnage::ReceiveNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength)
{
    if (!ReceiveOnEveryPeer(nEventId, pData, nLength))
        OnCharacterEvent(nEventId, pData, nLength);
    if (IsLocallyOwned() && !ReceiveOnOwner(nEventId, pData, nLength))
        OnCharacterEvent(nEventId, pData, nLength);
}

bool CPersonnage::ReceiveOnEveryPeer(uint16_t nEventId, const void* pData, int32_t nLength)
{
    CReader in(pData, nLength);
    switch (nEventId)
    {
    case 30:
    case 31:
    case 32:
    case 33:
    case 39:
    case 40: return true;
    case e_Receive_Place:
    {
        SVec3 v;
        if (!in.ReadVector(&v))
            return Dropped(*this, nEventId, nLength, "no finite point");
        const float a[3] = {v.x, v.y, v.z};
        SetPosition(a, true);
        m_vCameraFocus = m_vLogical + SVec3(0.0f, kFocusLift, 0.0f);
        GetPersoShell().ResetCameraRig();
        return true;
    }
    case e_Receive_Explosion:
    {
        SVec3 v;
        int32_t nInstance = -1;
        if (!in.ReadVector(&v) || !in.Read(&nInstance))
            return Dropped(*this, nEventId, nLength, "no finite point and instance");
        ExplodeAt(&v.x, nInstance, -1.0f, -1.0f, -1.0f, true, nullptr);
        return true;
    }
    default: return false;
    }
}

bool CPersonnage::ReceiveOnOwner(uint16_t nEventId, const void* pData, int32_t nLength)
{
    CReader in(pData, nLength);
    IPersoShell& shell = GetPersoShell();
    switch (nEventId)
    {
    case e_Receive_Hit:
    {
        HitInfo hit;
        if (nLength != int32_t(kHitInfoPayloadBytes) ||
            !hit.Unpack(static_cast<const uint8_t*>(pData), uint32_t(nLength)))
            return Dropped(*this, nEventId, nLength, "not a hit record");
        if (!IsDead())
            TakeHit(hit);
        return true;
    }
    case 26:
    case 128:
    case 129:
    case 131:
    case 132:
    case 139:
    case 224:
    case 225: return true;
    // Read and ignored: only their length is checked.
    case 27:
    case 28:
    case 42:
    case 220:
    case 227:
    {
        const int32_t nRecord = nEventId == 27 ? 2 : nEventId == 220 ? 1 : nEventId == 227 ? 4 : nEventId == 28 ? 8 : 4;
        if (nLength < nRecord)
            Dropped(*this, nEventId, nLength, "short");
        return true;
    }
    case 57: return true; // an item stack: no effect on the player
    case 37: shell.PostNotification(kNotificationIcon, kNotificationText, nullptr); return true;
    case e_Receive_Stun:
        if (m_fStunTimer <= 0.0f)
            if (const CInstance_Game_VisibleInterface* pVisible = GetVisibleInterface())
                CNetworkInstance::SendEvent(pVisible->GetNetworkInstanceId(), kEventStunShown, nullptr);
        m_fStunTimer = shell.GetRainIntensity() > kStunRain ? kStunTimeInRain : kStunTime;
        return true;
    case 127:
    {
        int32_t a[4];
        if (!in.Read(&a))
            return Dropped(*this, nEventId, nLength, "short");
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        if (pManager && pManager->FindByNetworkId(a[0]))
            CGameEntity::SendNetworkEvent(a[0], kEventPing, nullptr, false, false);
        else
            Dropped(*this, nEventId, nLength, "no such object");
        return true;
    }
    case e_Receive_NetIdle:
        if (IsDead())
            return true;
        SetActionState(e_PersoState_NetIdle);
        if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
        {
            pAnims->PlayLoop(ResolveAnimKey(e_AnimKey_Idle), 1.0f, 0, 0, 1.0f);
            pAnims->StopRow(1);
            pAnims->StartPoseBlend(kIdleBlend);
        }
        m_Mover.Reset(&m_Mover.GetFacing());
        return true;
    case e_Receive_EndNetIdle:
        shell.ReturnToPlay();
        if (m_nActionState == e_PersoState_NetIdle)
            SetActionState(e_PersoState_Free);
        return true;
    case 182:
    {
        // The source answers with the requester's instance id first on the wire, then the amount served
        // (as it reads the request); reading the amount first took the requester's id for the amount.
        int16_t nRequester = -1, nAmount = 0;
        if (!in.Read(&nRequester) || !in.Read(&nAmount))
            return Dropped(*this, nEventId, nLength, "short");
        if (nAmount == 0 && m_Interact.bPendingGive)
            shell.PostNotification(kNotificationIcon, kNotificationText, nullptr);
        ReceiveDrinkAnswer(nAmount);
        return true;
    }
    case 187:
    {
        int8_t nResult = 0;
        int16_t nFirst = 0;
        if (!in.Read(&nResult) || !in.Read(&nFirst))
            return Dropped(*this, nEventId, nLength, "short");
        if (nResult < 1)
            shell.PostNotification(kNotificationIcon, kNotificationText, nullptr);
        return true;
    }
    case 191:
    {
        int16_t nInstance = -1;
        if (!in.Read(&nInstance))
            return Dropped(*this, nEventId, nLength, "short");
        const CNetworkInstance* pTarget = FindNetworkInstanceOfWorldInstance(nInstance);
        if (!pTarget)
            return Dropped(*this, nEventId, nLength, "no such instance");
        float a[3] = {m_vLogical.x, m_vLogical.y, m_vLogical.z};
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, a, sizeof(a), &node);
        CNetworkInstance::SendEvent(pTarget->GetNetworkInstanceId(), kEventPosition, &list);
        return true;
    }
    case e_Receive_DrySource: ReceiveDrySource(); return true;
    case e_Receive_PlaceBarricadeRequest: ReceiveBarricadeRequest(pData, nLength); return true;
    case e_Receive_PlaceBarricade: ReceiveBarricadePlacement(pData, nLength); return true;
    default: return false;
    }
}

void CPersonnage::ReceiveDrySource()
{
    CFireWaterGenerator* pSource = nullptr;
    CFireWaterGenerator::FindAt(&m_vLogical.x, &pSource);
    if (!pSource || !CFireWaterGenerator::IsFireOut(pSource))
    {
        m_Interact.nSourceNetworkId = -1;
        return;
    }
    // The Part names no animation of its own for the dry source: the weapon's idle plays out.
    StartDrySource(pSource->GetNetworkInstanceId().nIndex, pSource->m_vPosition, e_AnimKey_Idle);
}

void CPersonnage::ReceiveBarricadeRequest(const void* pData, int32_t nLength)
{
    // Variant A in wire order: the kind, the three orientation rows, the position.
    if (nLength < kPlacementABytes)
    {
        Dropped(*this, e_Receive_PlaceBarricadeRequest, nLength, "short");
        return;
    }
    CReader in(pData, nLength);
    int16_t nKind = 0;
    in.Read(&nKind);
    bool bFinite = true;
    for (int32_t i = 0; i < 4; ++i)
    {
        SVec3 v;
        bFinite = in.ReadVector(&v) && bFinite;
    }
    if (!bFinite)
    {
        Dropped(*this, e_Receive_PlaceBarricadeRequest, nLength, "not finite");
        return;
    }
    const CCampManager* pCamp = CCampManager::Get();
    if (!pCamp || pCamp->GetPlacementAnchor() < 0)
        return;
    // Variant B: the same kind and vectors, the anchor's instance id declared first (it travels last).
    uint8_t aVectors[kPlacementABytes - 2];
    std::memcpy(aVectors, static_cast<const uint8_t*>(pData) + 2, sizeof(aVectors));
    int16_t nAnchor = int16_t(pCamp->GetPlacementAnchor());
    Network::PackList list;
    Network::SPackField aNodes[3];
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nAnchor, sizeof(nAnchor), &aNodes[0]);
    Network::PackList::AddField(&list, aVectors, sizeof(aVectors), &aNodes[1]);
    Network::PackList::AddField(&list, &nKind, sizeof(nKind), &aNodes[2]);
    for (int32_t i = 0; i < GetPlayerCount(); ++i)
    {
        const CPersonnage* pLocal = GetPlayerAt(i);
        const CInstance_Game_VisibleInterface* pVisible = pLocal ? pLocal->GetVisibleInterface() : nullptr;
        if (pVisible && pLocal->IsLocallyOwned())
            CNetworkInstance::SendEvent(pVisible->GetNetworkInstanceId(), e_Receive_PlaceBarricade, &list);
    }
}

void CPersonnage::ForgetBarricadeKinds()
{
    for (int32_t& n : s_anReceiveBarricadeKinds)
        n = kBarricadeKindsUnresolved;
}

void CPersonnage::ReceiveBarricadePlacement(const void* pData, int32_t nLength)
{
    // Variant B in wire order: the kind, the three orientation rows, the position, the instance id.
    if (nLength < kPlacementBBytes)
    {
        Dropped(*this, e_Receive_PlaceBarricade, nLength, "short");
        return;
    }
    CReader in(pData, nLength);
    int16_t nKind = 0, nInstance = -1;
    SVec3 aRows[3], vPosition;
    in.Read(&nKind);
    bool bFinite = true;
    for (SVec3& row : aRows)
        bFinite = in.ReadVector(&row) && bFinite;
    bFinite = in.ReadVector(&vPosition) && bFinite;
    in.Read(&nInstance);
    if (!bFinite)
    {
        Dropped(*this, e_Receive_PlaceBarricade, nLength, "not finite");
        return;
    }
    const int32_t nSlot = int32_t(uint32_t(uint16_t(nInstance)) & INSTANCE_SLOT_MASK);
    auto* pBarricade = g_pKelvarWorld && nSlot < g_pKelvarWorld->GetInstanceCount()
                           ? dynamic_cast<CTowerDefense_Obstacle*>(g_pKelvarWorld->GetInstance(nSlot))
                           : nullptr;
    if (!pBarricade)
    {
        Dropped(*this, e_Receive_PlaceBarricade, nLength, "not a barricade");
        return;
    }
    pBarricade->m_vPosition = vPosition;
    for (int32_t r = 0; r < 3; ++r)
    {
        pBarricade->m_mOrientation[r * 3 + 0] = aRows[r].x;
        pBarricade->m_mOrientation[r * 3 + 1] = aRows[r].y;
        pBarricade->m_mOrientation[r * 3 + 2] = aRows[r].z;
    }
    // The three forms by their code names, resolved once against the game database and kept; a kind the
    // database does not list (or no database yet) changes no form and is looked up again next time.
    const CGameDataXML* pObjects = CGameDataXML::Get();
    for (int32_t i = 0; i < 3; ++i)
        if (s_anReceiveBarricadeKinds[i] < 0 && pObjects)
        {
            const int32_t nFound = pObjects->FindObjectIndexByName(kBarricadeKinds[i]);
            s_anReceiveBarricadeKinds[i] = nFound >= 0 ? nFound : kBarricadeKindsUnresolved;
        }
    const int32_t (&anKinds)[3] = s_anReceiveBarricadeKinds;
    if (nKind >= 0 && nKind == anKinds[0])
        pBarricade->BuildWood();
    else if (nKind >= 0 && nKind == anKinds[1])
        pBarricade->BuildGrate();
    else if (nKind >= 0 && nKind == anKinds[2])
        pBarricade->BuildIron();
    // Whatever its form, the barricade is rebuilt where it now stands: linked into the world there and
    // raising the crossing costs of its new edges.
    pBarricade->Place();
}
