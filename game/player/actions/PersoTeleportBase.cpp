/*
 * Moves the players simulated on this machine, with their followers, between the two ends of a
 * locator pair or between the bunker and a remembered base position, hidden behind a black screen.
 * While it watches, each update scans for near locators and keeps which ways are open; other code
 * reads this through the query message and begins the trip with the start or fast travel message.
 * One timer then drives fade out, black and fade in, with the move made once during the black. The
 * trip relies on the ways, pair and base position found before it, so scanning rests until the
 * move is done.
 */
#include "game/player/actions/PersoTeleportBase.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/config/GameConfig.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/GameLevel.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/player/actions/PersoActionRecords.h"
#include "game/player/character/PersoLocators.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kDoorModes[2] = {1, 3};
constexpr uint16_t kFreePositionExclude = 0x25;

bool IsDoorMode(int32_t nMode)
{
    return nMode == kDoorModes[0] || nMode == kDoorModes[1];
}

// What a character answers about whom it follows (draw message 74).
struct SFollowAnswer
{
    // The asked character fills this in place, so the layout is fixed: flags at bytes 0 and 3, the
    // leader's id at byte 4. The defaults mean that it follows nobody, which is what a character
    // that does not answer leaves.
    uint8_t bFollowing = 0;
    uint8_t nPad[2] = {};
    uint8_t bSecond = 0;
    int32_t nLeader = -1;
};
static_assert(sizeof(SFollowAnswer) == 8);

bool IsFinite(const SVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

CPersoComponent_TeleportBase::CPersoComponent_TeleportBase()
    : CPersoComponent(e_ComponentKind_Generic, nullptr, nullptr, new CGameplayClass)
{
}

void CPersoComponent_TeleportBase::CGameplayClass::Reset()
{
    m_vBase = SVec3(kDefaultBase[0], kDefaultBase[1], kDefaultBase[2]);
    m_vIn = SVec3();
    m_vOut = SVec3();
    m_bCanGoIn = m_bCanGoOut = m_bNearDoor = m_bBaseUnlocked = 0;
    m_nPair = -1;
    m_nPhase = e_Phase_Watching;
    m_fTimer = 0.0f;
}

// Only sets the two flags and never clears them, so the caller has to reset them first, as Scan
// does. Both ends can be near at once.
bool CPersoComponent_TeleportBase::CGameplayClass::FindNearPair(const char* pEntry, const char* pExit)
{
    const auto* pPlayer = dynamic_cast<const CPersonnage*>(GetEntity());
    if (!pPlayer)
        return false;
    const SVec3& vAt = pPlayer->GetLogicalPosition();
    if (PersoLocators::FindNear(pEntry, vAt, kNearRange2, &m_vIn))
        m_bCanGoIn = 1;
    if (PersoLocators::FindNear(pExit, vAt, kNearRange2, &m_vOut))
        m_bCanGoOut = 1;
    return m_bCanGoIn || m_bCanGoOut;
}

// The bunker is tried first, and being near it ends the scan even when no way is open. With
// nothing near, both flags stay 0 and m_nPair keeps its old value, which Travel then does not use.
void CPersoComponent_TeleportBase::CGameplayClass::Scan()
{
    m_bCanGoIn = m_bCanGoOut = m_bNearDoor = 0;
    const auto* pPlayer = dynamic_cast<const CPersonnage*>(GetEntity());
    if (!pPlayer)
        return;
    if (IsDoorMode(MainGameGetGameMode()) && FindNearPair(kBunkerIn, kBunkerOut))
    {
        // A pair of -1 stands for the bunker and its remembered base position; 0 and up index
        // kPairNames.
        m_nPair = -1;
        const CGameConfig* pConfig = GetGameConfig();
        // Renewed only near the bunker. Elsewhere the flag keeps its last value, which is the one
        // that Save writes.
        m_bBaseUnlocked = pPlayer->GetQuestState(HashStringId(kBunkerQuest)) > 1 || (pConfig && pConfig->m_nDeveloperMode);
        // A locked base closes only the way in, so a player who is already inside can still leave.
        if (!m_bBaseUnlocked)
            m_bCanGoIn = 0;
        m_bNearDoor = m_bCanGoIn || m_bCanGoOut;
        return;
    }
    for (int32_t i = 0; i < kPairs; ++i)
        if (FindNearPair(kPairNames[i][0], kPairNames[i][1]))
        {
            m_nPair = i;
            return;
        }
}

void CPersoComponent_TeleportBase::CGameplayClass::StartTeleport()
{
    auto* pPlayer = dynamic_cast<CPersonnage*>(GetEntity());
    // Leaving the watching phase stops Scan, which would otherwise overwrite the ways and the pair
    // before Travel uses them. The timer has the same length as the fade, so the black phase
    // begins as the fade ends.
    m_nPhase = e_Phase_FadingOut;
    m_fTimer = kFadeTime;
    GetPersoShell().FadeToColor(kFadeTime, 0);
    if (!pPlayer)
        return;
    pPlayer->SetActionState(e_PersoState_Teleport);
    pPlayer->SetHitImmunity(kImmunity, false);
    pPlayer->LoopIdleAnimation();
}

void CPersoComponent_TeleportBase::CGameplayClass::Update()
{
    const float dt = GetGameFrameTime();
    switch (m_nPhase)
    {
    case e_Phase_Watching:
        Scan();
        break;
    case e_Phase_FadingOut:
        m_fTimer -= dt;
        if (m_fTimer <= 0.0f)
        {
            // Drawn already in the frame that changes the phase, so the scene does not show
            // between the end of the fade and the first black frame.
            GetPersoShell().DrawBlackScreen();
            m_nPhase = e_Phase_Travelling;
            m_fTimer = kBlackTime;
        }
        break;
    case e_Phase_Travelling:
    {
        GetPersoShell().DrawBlackScreen();
        const float fBefore = m_fTimer;
        m_fTimer -= dt;
        // True only in the frame in which the timer crosses kMoveTime, so the move happens once
        // even if a long frame jumps past the exact value. It needs kBlackTime to be greater than
        // kMoveTime.
        if (fBefore > kMoveTime && m_fTimer <= kMoveTime)
        {
            Travel();
            // Looks again from the new place, so a query during the fade in already gets the ways
            // open at the destination. It must follow Travel, which still needs the old flags.
            Scan();
        }
        if (m_fTimer <= 0.0f)
        {
            GetPersoShell().FadeFromColor(kFadeTime, 0);
            m_nPhase = e_Phase_FadingIn;
            m_fTimer = kFadeTime;
        }
        break;
    }
    case e_Phase_FadingIn:
        m_fTimer -= dt;
        if (m_fTimer <= 0.0f)
        {
            m_nPhase = e_Phase_Watching;
            // The player gets his free state back only now; he stays in the teleport state through
            // the black and the fade in.
            if (auto* pPlayer = dynamic_cast<CPersonnage*>(GetEntity()))
                pPlayer->SetActionState(e_PersoState_Free);
        }
        break;
    default:
        break;
    }
}

void CPersoComponent_TeleportBase::CGameplayClass::Travel()
{
    auto* pPlayer = dynamic_cast<CPersonnage*>(GetEntity());
    if (!pPlayer)
        return;
    if (m_bCanGoOut)
    {
        SVec3 vTo = m_vBase;
        // The test for -1 comes first: it keeps vTo at the base position and prevents an index of
        // -1 into kPairNames. For a named pair the way out leads to its entry locator, and without
        // one nobody moves.
        if (m_nPair < 0 || PersoLocators::FindFirst(kPairNames[m_nPair][0], &vTo, nullptr))
            Move(vTo, nullptr);
    }
    if (m_bCanGoIn)
    {
        SVec3 vTo;
        if (m_nPair < 0)
        {
            // Has to be stored before the move changes the logical position. It becomes the place
            // to which the way out of the bunker returns.
            m_vBase = pPlayer->GetLogicalPosition();
            if (PersoLocators::FindFirst(kBunkerOut, &vTo, nullptr))
                Move(vTo, &m_vBase);
        }
        else if (PersoLocators::FindFirst(kPairNames[m_nPair][1], &vTo, nullptr))
            Move(vTo, nullptr);
    }
    GetPersoShell().ResetCameraKillzone();
}

void CPersoComponent_TeleportBase::CGameplayClass::Move(const SVec3& vDestination, const SVec3* pHandOver)
{
    CPersonnage* apTravellers[kMaxTravellers] = {};
    int32_t nTravellers = 0;
    if (CGameSession* pSession = CGameSession::Get())
        for (int32_t i = 0; i < pSession->GetPlayerCount() && nTravellers < kMaxTravellers; ++i)
            if (CPersonnage* p = pSession->GetPlayer(i); p && p->IsSimulatedHere())
                apTravellers[nTravellers++] = p;
    // Without a session, or with no player simulated here, the component's own player travels
    // alone.
    if (nTravellers == 0)
        if (auto* pPlayer = dynamic_cast<CPersonnage*>(GetEntity()))
            apTravellers[nTravellers++] = pPlayer;

    // Followers are gathered once for all travellers and matched to them by leader id further
    // down. Players are left out because they travel through their own list.
    CCharacterMessage* apFollowers[kMaxFollowers] = {};
    int32_t anLeaders[kMaxFollowers] = {};
    int32_t nFollowers = 0;
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount() && nFollowers < kMaxFollowers; ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetRegistered(i);
        if (!pCharacter || dynamic_cast<CPersonnage*>(pCharacter))
            continue;
        SFollowAnswer answer;
        pCharacter->SendDrawMessage(kDrawFollow, &answer, sizeof(answer));
        if (answer.bFollowing && answer.bSecond && answer.nLeader != -1)
        {
            apFollowers[nFollowers] = pCharacter;
            anLeaders[nFollowers++] = answer.nLeader;
        }
    }

    const SNavQueryFilter filter{0xFFFF, kFreePositionExclude};
    for (int32_t i = 0; i < nTravellers; ++i)
    {
        SVec3 vAt = vDestination;
        // The first traveller takes the exact destination and the others a free place around it.
        // If the search yields no usable point, they share the destination rather than land at an
        // invalid height.
        if (i > 0)
        {
            FindFreeSpawnPosition(&vAt, vDestination, kSpreadRadius, 0, &filter);
            if (!IsFinite(vAt) || vAt.y == kNoSpawnHeight)
                vAt = vDestination;
        }
        const float a[3] = {vAt.x, vAt.y, vAt.z};
        apTravellers[i]->SetPosition(a, true);
        LogPrintf("Player %d travelled to (%.0f, %.0f, %.0f)\n", apTravellers[i]->GetNetworkId(), double(vAt.x),
                  double(vAt.y), double(vAt.z));
        // The others receive the base position through the message that HandleMessage stores as
        // m_vBase, so their way out leads back to the same place.
        if (i > 0 && pHandOver)
        {
            float aHand[3] = {pHandOver->x, pHandOver->y, pHandOver->z};
            apTravellers[i]->SendGameplayMessage(kMessageBasePosition, aHand, sizeof(aHand));
        }
    }
    for (int32_t i = 0; i < nTravellers; ++i)
    {
        CPersonnage* p = apTravellers[i];
        p->SendGameplayMessage(kMessageTeleported, nullptr, 0);
        // Read back from each player rather than taken from vDestination, since the travellers
        // were spread out.
        const SVec3& v = p->GetLogicalPosition();
        float aNew[3] = {v.x, v.y, v.z};
        p->SendGameplayMessage(kMessagePosition, aNew, sizeof(aNew));
        // The jump goes reliably to every peer with the traveller's next state, not at its periodic send.
        p->ReleaseOwnership();
        for (int32_t f = 0; f < nFollowers; ++f)
        {
            if (!apFollowers[f] || anLeaders[f] != p->GetNetworkId())
                continue;
            // Followers are not moved directly: each gets a place of its own near the destination,
            // sent as a network event to its id.
            SVec3 vFree = vDestination;
            FindFreeSpawnPosition(&vFree, vDestination, kSpreadRadius, 0, &filter);
            float aFree[3] = {vFree.x, vFree.y, vFree.z};
            Network::PackList list;
            Network::SPackField node;
            Network::PackList::Begin(&list);
            Network::PackList::AddField(&list, aFree, sizeof(aFree), &node);
            CGameEntity::SendNetworkEvent(apFollowers[f]->GetNetworkId(), kEventFollowerMove, &list, false, false);
            // Marks the follower as done, so the remaining travellers skip it.
            apFollowers[f] = nullptr;
        }
    }
    if (IsUndergroundAt(&vDestination))
    {
        // Looked up at the first underground arrival and reused afterwards. Above ground the
        // environment is set to -1 instead, which ends the one set here.
        static const int32_t s_nBase = CGameDataXML::Get() ? CGameDataXML::Get()->FindSoundEnvironmentIndex(kBaseSoundEnvironment) : -1;
        GetPersoShell().SetSoundEnvironment(s_nBase);
        GetPersoShell().TriggerAchievement(kUndergroundTrophy);
    }
    else
        GetPersoShell().SetSoundEnvironment(-1);
}

void CPersoComponent_TeleportBase::CGameplayClass::Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const
{
    tinyxml2::XMLElement* pBase = doc.NewElement(kElement);
    pBase->SetAttribute("x", m_vBase.x);
    pBase->SetAttribute("y", m_vBase.y);
    pBase->SetAttribute("z", m_vBase.z);
    pBase->SetAttribute("bunkerUnlocked", m_bBaseUnlocked != 0);
    AppendSaveElement(doc, pParent, pBase);
}

void CPersoComponent_TeleportBase::CGameplayClass::Load(const tinyxml2::XMLDocument& doc,
                                                        const tinyxml2::XMLElement* pParent)
{
    // Cleared first, so a save without this element leaves the base locked, while the base
    // position stays as it was.
    m_bBaseUnlocked = 0;
    const tinyxml2::XMLElement* pBase = pParent ? pParent->FirstChildElement(kElement) : doc.FirstChildElement(kElement);
    if (!pBase)
        return;
    // Each missing coordinate falls back to the current one. All three are checked together before
    // m_vBase changes, so one bad number rejects the whole point.
    const SVec3 v(pBase->FloatAttribute("x", m_vBase.x), pBase->FloatAttribute("y", m_vBase.y),
                  pBase->FloatAttribute("z", m_vBase.z));
    if (IsFinite(v))
        m_vBase = v;
    else
        LogPrintf("Character save: \"%s\" holds a position that is not a number; the base position stays\n", kElement);
    m_bBaseUnlocked = pBase->BoolAttribute("bunkerUnlocked", false) ? 1 : 0;
}

void CPersoComponent_TeleportBase::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    // Save and load messages are tried first; once one is handled the switch is not reached.
    if (HandleSaveXmlMessage(
            nId, pPayload, nLength,
            [this](tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) { Save(doc, pParent); },
            [this](tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) { Load(doc, pParent); }))
        return;
    switch (nId)
    {
    case kMessageQuery:
    {
        // The payload's length tells the two forms apart: from SOfferedUse up to just below
        // STeleportQuery it is the short one, from STeleportQuery on the full one, and anything
        // smaller is ignored. SOfferedUse must therefore stay the smaller type.
        if (pPayload && nLength >= int32_t(sizeof(SOfferedUse)) && nLength < int32_t(sizeof(STeleportQuery)))
        {
            // The use action's short form: the two ways offered, the variant telling the base's door.
            auto* pOffer = static_cast<SOfferedUse*>(pPayload);
            pOffer->bFirst = m_bCanGoIn;
            pOffer->bSecond = m_bCanGoOut;
            pOffer->nVariant = m_bNearDoor;
            return;
        }
        if (!pPayload || nLength < int32_t(sizeof(STeleportQuery)))
            return;
        STeleportQuery query;
        query.bCanGoIn = m_bCanGoIn;
        query.bCanGoOut = m_bCanGoOut;
        query.bNearDoor = m_bNearDoor;
        // The points are sent whether or not their way is open. A scan does not clear them, so a
        // reader should use a point only when its flag is set.
        const float af[6] = {m_vIn.x, m_vIn.y, m_vIn.z, m_vOut.x, m_vOut.y, m_vOut.z};
        std::memcpy(query.afIn, af, sizeof(query.afIn));
        std::memcpy(query.afOut, af + 3, sizeof(query.afOut));
        std::memcpy(pPayload, &query, sizeof(query));
        return;
    }
    case kMessageStart:
        StartTeleport();
        return;
    case kMessageFastTravel:
    case kMessageBasePosition:
    {
        if (!pPayload || nLength < int32_t(3 * sizeof(float)))
            return;
        float a[3];
        std::memcpy(a, pPayload, sizeof(a));
        const SVec3 v(a[0], a[1], a[2]);
        // Checked before m_vBase is written, so a bad message neither changes the base position
        // nor starts a trip.
        if (!IsFinite(v))
        {
            LogPrintf("CPersoComponent_TeleportBase: message %d with a point that is not a number dropped\n", nId);
            return;
        }
        m_vBase = v;
        if (nId == kMessageFastTravel)
        {
            // Fast travel is made to look like leaving the bunker: with only the way out open and
            // a pair of -1, Travel goes to m_vBase, which was just set to the wanted point. These
            // values must be in place before the trip starts.
            m_bCanGoIn = 0;
            m_bCanGoOut = 1;
            m_nPair = -1;
            StartTeleport();
        }
        return;
    }
    default:
        return;
    }
}
