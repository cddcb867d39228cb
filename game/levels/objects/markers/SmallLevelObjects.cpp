/*
 * Placed level objects built on one base: each Reset runs the base reset first and then sets its
 * own fields. Three classes also join a list whose head is a file-level pointer, and their
 * destructors leave it again. Picking a herb takes two events: RequestPick sends the request to
 * the herb, and the host answers the requester with the herb's type. The follower and the placed
 * camera act on a script message: they store a helper index, pose a skeleton and only then read
 * the helper's matrix.
 */
#include "game/levels/objects/markers/SmallLevelObjects.h"

#include "game/entities/session/MainGameValues.h"

#include "engine/foundation/debug/Log.h"
#include "game/levels/objects/LevelLists.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/entities/network/PackList.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/entities/network/EventRecord.h"

#include <atomic>
#include <cstring>

namespace
{
// Main thread.
CHerb* s_pHerbs = nullptr;
CCameraCollision* s_pCameraCollisions = nullptr;
CSoundEnvironment* s_pSoundEnvironments = nullptr;

constexpr uint32_t kInViewFlag = 0x80;
constexpr int32_t kCameraTargetMode = 1;

// Replaces the low 11 bits and keeps the rest: the kind goes in bits 0-4, the subtype in bits
// 5-10. Kind 9 with subtype 50 gives 9 + 1600 = 0x649. Neither value is masked, so the kind must
// stay below 32 and the subtype below 64.
void SetTypeWord(uint32_t* pWord, uint32_t nKind, uint32_t nSubtype)
{
    *pWord = (*pWord & ~0x7FFu) | nKind | (nSubtype << 5);
}

// A helper matrix as GetHelperMatrix gives it: axis k (row k of the orientation) is m[3k..3k+2], the
// translation m[9..11].
void HelperAxis(const float* m, int32_t k, float* pOut3)
{
    pOut3[0] = m[3 * k];
    pOut3[1] = m[3 * k + 1];
    pOut3[2] = m[3 * k + 2];
}
} // namespace

int32_t MapCharacterCodeToSubtype(int32_t nCode)
{
    // No constant offset links code and subtype (594 gives 8, 597 gives 13), so each pair is
    // listed.
    switch (nCode)
    {
    case 594: return 8;
    case 596: return 9;
    case 597: return 13;
    case 604: return 18;
    case 605: return 20;
    case 606: return 21;
    case 607: return 19;
    case 610: return 25;
    case 611: return 26;
    case 612: return 27;
    case 615: return 30;
    default: return -1;
    }
}

// ---- CHerb ----

CHerb::~CHerb()
{
    // A herb that was never reset has not joined the list, so there is nothing to unlink.
    if (m_bListed)
        levellists::Unlink(s_pHerbs, this, &CHerb::m_pNext);
}

void CHerb::Reset()
{
    CInstance_Game::Reset();
    levellists::Join(s_pHerbs, this, &CHerb::m_pNext, &m_bListed);
    SetTypeWord(&m_nTypeWord, kGameKind, kSubtype);
}

void CHerb::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId != kEventPick)
        return;
    SPickEvent pick;
    if (!NetworkRecord::ReadExact(pData, nLength, pick, SPickEvent::kName))
        return;
    const int16_t nRequester = pick.nRequester;
    // Only the host or an offline game answers, so one request gets a single reply.
    if (!CNetworkInstance::IsHostPeerOrOffline())
        return;
    const CNetworkInstance* pTarget = FindNetworkInstanceOfWorldInstance(nRequester);
    if (!pTarget)
    {
        LogPrintf("CHerb %x: requester %d has no network instance, dropped\n", static_cast<unsigned>(m_nId),
                  nRequester);
        return;
    }
    // The type travels as one signed byte; type 200 goes out as -56, which has the same bits.
    int8_t nType = static_cast<int8_t>(m_nHerbType);
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::AddField(&list, &nType, sizeof(nType), &node);
    CNetworkInstance::SendEvent(pTarget->GetNetworkInstanceId(), kEventPicked, &list);
}

int32_t CHerb::GetCount()
{
    // Count gets only the head and the link, so hidden herbs are included, unlike in FindNearest.
    return levellists::Count(s_pHerbs, &CHerb::m_pNext);
}

CHerb* CHerb::FindNearest(const float* pPoint3, float fRadius, float fBelow, float fAbove)
{
    if (!pPoint3)
        return nullptr;
    CHerb* pBest = nullptr;
    // Distances are compared squared, which needs no square root. The limit starts at the radius
    // and shrinks with each hit: for radius 5 it is 25, and a herb 1 and 2 units away along x and
    // z lowers it to 5.
    float fBest = fRadius * fRadius;
    for (CHerb* p = s_pHerbs; p; p = p->m_pNext)
    {
        if (p->m_nFlags & kHiddenFlag)
            continue;
        const float dx = p->m_vPosition.x - pPoint3[0], dz = p->m_vPosition.z - pPoint3[2];
        const float dy = p->m_vPosition.y - pPoint3[1];
        const float d2 = dx * dx + dz * dz;
        // Height only admits or rejects a herb and does not count towards the distance. With
        // fBelow 1 and fAbove 2, dy may run from -1 to 2. On equal distances the herb later in the
        // list wins.
        if (d2 <= fBest && dy >= -fBelow && dy <= fAbove)
        {
            fBest = d2;
            pBest = p;
        }
    }
    return pBest;
}

bool CHerb::RequestPick(int32_t nRequester) const
{
    // The event carries an int16. 32767 still fits, while 32768 would wrap to a negative id, so it
    // is refused here.
    if (nRequester < 0 || nRequester > INT16_MAX)
    {
        LogPrintf("CHerb %x: requester %d cannot travel in a pick request\n", static_cast<unsigned>(m_nId), nRequester);
        return false;
    }
    int16_t nId = static_cast<int16_t>(nRequester);
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::AddField(&list, &nId, sizeof(nId), &node);
    return CNetworkInstance::SendEvent(GetNetworkInstanceId(), kEventPick, &list);
}

// ---- CFollowerInstance ----

void CFollowerInstance::Reset()
{
    CInstance_Game::Reset();
    m_nFlags |= kOutOfCellsFlag;
    // A negative leader makes Follow return at once, so the object stays where it was placed until
    // a message names a leader.
    m_nLeader = -1;
    m_nHelper = 0;
    m_bTestVolumes = false;
}

void CFollowerInstance::DrawOverlays()
{
    CInstance_Game::DrawOverlays();
    // Following on each overlay draw keeps the object on its leader without further messages.
    Follow();
}

CInstance_Game* CFollowerInstance::LeaderGamePart() const
{
    CKelvarInstance* pLeader = g_pKelvarWorld ? g_pKelvarWorld->GetInstance(m_nLeader) : nullptr;
    CInstance_Game* pGame = GetGamePartOf(pLeader);
    // Both callers stop on null, so the follower then keeps its last placement.
    if (!pGame)
        MessageBoxPrintf("Follower %x ne suis pas une instance game(%x)", static_cast<unsigned>(m_nId),
                         static_cast<unsigned>(m_nLeader));
    return pGame;
}

bool CFollowerInstance::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kMsgFollow)
        return CInstance_Game::HandleMessage(pEvent);
    // The leader is argument 1 and argument 0 is not read, hence at least two arguments.
    if (pEvent->m_nArgCount < 2)
    {
        LogPrintf("CFollowerInstance %x: message 432 without a leader ignored\n", static_cast<unsigned>(m_nId));
        return false;
    }
    m_nLeader = static_cast<int32_t>(static_cast<uint32_t>(pEvent->m_aArgs[1]) & INSTANCE_SLOT_MASK);
    // The leader's number is already stored, so if this lookup fails, Follow tries the same leader
    // again at the next overlay draw.
    CInstance_Game* pLeader = LeaderGamePart();
    if (!pLeader)
        return false;
    const char* pHelper = pEvent->m_nArgCount > 2 ? GetWorldEventText(pEvent->m_aArgs[2]) : nullptr;
    m_nHelper = pHelper ? pLeader->FindHelperIndex(pHelper) : -1;
    m_bTestVolumes = pEvent->m_nArgCount > 3 && pEvent->m_aArgs[3] != 0;
    // Takes the placement now instead of waiting for the next overlay draw.
    Follow();
    return false;
}

void CFollowerInstance::Follow()
{
    if (m_nLeader < 0)
        return;
    CInstance_Game* pLeader = LeaderGamePart();
    if (!pLeader)
        return;
    // The leader is posed before its helper is read, so that the matrix belongs to the current
    // skeleton.
    pLeader->UpdateSkeleton(CKelvarInstance::e_SkeletonPhase_Build);
    float m[12];
    pLeader->GetHelperMatrix(m, m_nHelper);
    m_vPosition = SVec3(m[9], m[10], m[11]);
    for (int32_t k = 0; k < 3; ++k)
        HelperAxis(m, k, &m_mOrientation[k * 3]);
    // Relink has to come after the new position is written, since it files the object by where it
    // now stands.
    Relink();
    if (!m_bTestVolumes)
        return;
    // The host (or an offline game) reports the volumes a follower enters, unless the main game's option
    // byte turns the reports off.
    if (CNetworkInstance::IsHostPeerOrOffline() && (MainGameGetOptionByte() & kNoScriptReportOption) == 0)
        m_nFlags |= kScriptReportFlag;
    else
        m_nFlags &= ~kScriptReportFlag;
    // The report flag must be settled before this call, which receives the follower itself.
    if (g_pKelvarWorld)
        g_pKelvarWorld->TestScriptVolumes(m_vPosition, -1, this);
}

// ---- CInstance_GameQuest ----

void CInstance_GameQuest::Reset()
{
    CInstance_Game::Reset();
    SetTypeWord(&m_nTypeWord, kGameKind, kSubtype);
}

void CInstance_GameQuest::UpdateSkeleton(uint32_t nFlags)
{
    // While the events hide the object, the base call is skipped and no pose is computed.
    if (IsShownByEvents())
        CInstance_Game::UpdateSkeleton(nFlags);
}

void CInstance_GameQuest::Update()
{
    CInstance_Game::Update();
    RefreshShownByEvents();
}

// ---- CCameraCollision ----

CCameraCollision::~CCameraCollision()
{
    if (m_bListed)
        levellists::Unlink(s_pCameraCollisions, this, &CCameraCollision::m_pNext);
}

void CCameraCollision::Reset()
{
    CInstance_Game::Reset();
    // Set after the base reset so that the object starts hidden whatever the base does to its
    // flags.
    m_nFlags |= kHiddenFlag;
    levellists::Join(s_pCameraCollisions, this, &CCameraCollision::m_pNext, &m_bListed);
}

void CCameraCollision::HideAll()
{
    // The walk takes no lock, so no camera collision may join or leave the list while it runs on
    // another thread.
    for (CCameraCollision* p = s_pCameraCollisions; p; p = p->m_pNext)
        p->m_nFlags |= kHiddenFlag;
}

int32_t CCameraCollision::GetCount()
{
    return levellists::Count(s_pCameraCollisions, &CCameraCollision::m_pNext);
}

// ---- CMorvaCameraInstance ----

void CMorvaCameraInstance::Reset()
{
    CInstance_Game::Reset();
    m_nHelper = -1;
}

void CMorvaCameraInstance::Update()
{
    // Calls UpdateAnimation directly instead of the base Update. Only bit 0 of its result counts:
    // 5 sets the in-view flag, 4 clears it.
    const bool bInView = (CInstance_Game::UpdateAnimation() & 1u) != 0;
    m_nFlags = bInView ? (m_nFlags | kInViewFlag) : (m_nFlags & ~kInViewFlag);
}

void CMorvaCameraInstance::UpdatePoints()
{
    // The skeleton must be posed before this call, as HandleMessage does.
    float m[12];
    GetHelperMatrix(m, m_nHelper);
    m_vEye[0] = m[9];
    m_vEye[1] = m[10];
    m_vEye[2] = m[11];
    HelperAxis(m, 1, m_vUp);
    float forward[3];
    HelperAxis(m, 2, forward);
    // With the eye at (10, 20, 30) and a third row of (0, 0, 1), the target is (10, 20, -970).
    for (int k = 0; k < 3; ++k)
        m_vTarget[k] = m_vEye[k] - kTargetDistance * forward[k];
}

bool CMorvaCameraInstance::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kMsgLookThrough)
        return CInstance_Game::HandleMessage(pEvent);
    const char* pName = pEvent->m_nArgCount > 1 ? GetWorldEventText(pEvent->m_aArgs[1]) : nullptr;
    const int32_t nHelper = pName ? FindHelperIndex(pName) : -1;
    // A missing or unknown name falls back to helper 0, so -1 remains only until the first such
    // message.
    m_nHelper = nHelper < 0 ? 0 : nHelper;
    UpdateSkeleton(CKelvarInstance::e_SkeletonPhase_Build);
    UpdatePoints();
    // The camera is given the eye and target only after UpdatePoints has filled them. Update does
    // not recompute them, so moving the object later leaves both points as they are.
    CKelvarCamera::SetMode(0, kCameraTargetMode);
    CKelvarCamera::SetFixeMotion(0, m_vEye);
    CKelvarCamera::SetTargetMode(0, m_vTarget, 0.0f);
    return false;
}

// ---- CSoundEnvironment ----

CSoundEnvironment::~CSoundEnvironment()
{
    if (m_bListed)
        levellists::Unlink(s_pSoundEnvironments, this, &CSoundEnvironment::m_pNext);
}

void CSoundEnvironment::Reset()
{
    CInstance_Game::Reset();
    levellists::Join(s_pSoundEnvironments, this, &CSoundEnvironment::m_pNext, &m_bListed);
    m_nEnvironment = 1;
    TakeVolumeExtents(*this, m_vExtents);
}

void CSoundEnvironment::Update()
{
    // The base update is not run. Unlinking on every update also covers a relink made in between.
    UnlinkFromCell();
}

bool CSoundEnvironment::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kMsgEnvironment)
        return CInstance_Game::HandleMessage(pEvent);
    if (pEvent->m_nArgCount < 2)
    {
        LogPrintf("CSoundEnvironment %x: message 435 without an environment ignored\n", static_cast<unsigned>(m_nId));
        return false;
    }
    const int32_t nEnvironment = static_cast<int32_t>(static_cast<uint32_t>(pEvent->m_aArgs[1]));
    // Since 3 is replaced here and the start value is 1, GetEnvironment never returns 3.
    m_nEnvironment = nEnvironment == 3 ? 7 : nEnvironment;
    return false;
}

int32_t CSoundEnvironment::GetCount()
{
    return levellists::Count(s_pSoundEnvironments, &CSoundEnvironment::m_pNext);
}
