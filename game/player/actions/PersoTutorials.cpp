/*
 * Decides when a player is shown each tutorial, and shows each one once. Every update first polls
 * the player's state and surroundings and queues the tutorials whose condition holds, then tries
 * to show the head of the queue. A request is dropped if the tutorial is already seen or waiting,
 * so conditions may ask again every frame. Showing waits for a timer and a calm moment, then marks
 * the tutorial seen for all local players through messages. The seen flags and the queue are saved
 * by name, so waiting tutorials survive a reload.
 */
#include "game/player/actions/PersoTutorials.h"
#include "engine/foundation/math/Random.h"

#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/EntityGrid.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/level/GameLevel.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t kPlayState = 1;
// Weapon types from the first to the last, both included, count as a gun for the shooting
// tutorial.
constexpr int32_t kFirstGunType = 1;
constexpr int32_t kLastGunType = 9;
// Compared with life divided by maximum life: 50 of 100 asks for the health tutorial, 52 of 100
// does not. A maximum of 0 is ruled out before the division.
constexpr float kHealthThreshold = 0.51f;
// Added to the critical threshold to get the warning level, for thirst as well as hunger.
constexpr float kHungerMargin = 0.25f;

float RandomEscortDelay()
{
    return 1.0f + RandomFloat();
}

// Turns a saved name back into an index. A null name, as tinyxml2 returns for a missing attribute,
// skips the loop and gives -1 like an unknown name; both uses in Load ignore -1.
int32_t FindTutorial(const char* pName)
{
    for (int32_t i = 0; pName && i < e_Tutorial_Count; ++i)
        if (std::strcmp(pName, CPersoComponent_Tutorials::kNames[i]) == 0)
            return i;
    return -1;
}

// Payload of the follow query. The flag starts at 0, so a character that leaves it untouched
// counts as not following.
struct SFollowFlag
{
    uint8_t bFlag = 0;
    uint8_t aPad[7] = {};
};
} // namespace

CPersoComponent_Tutorials::CPersoComponent_Tutorials()
    : CPersoComponent(e_ComponentKind_Generic, nullptr, nullptr, new CGameplayClass)
{
}

void CPersoComponent_Tutorials::CGameplayClass::Reset()
{
    std::memset(m_abSeen, 0, sizeof(m_abSeen));
    m_nQueued = 0;
    m_fDisplayTimer = kDisplayInterval;
    m_fObjectTimer = kFirstObjectCheck;
    m_fEscortTimer = RandomEscortDelay();
}

// A waiting tutorial is not yet marked seen, so the seen flag alone would let CheckTriggers add it
// again on each frame; the scan of the queue prevents that.
void CPersoComponent_Tutorials::CGameplayClass::Request(int32_t nTutorial)
{
    if (nTutorial < 0 || nTutorial >= e_Tutorial_Count || m_abSeen[nTutorial])
        return;
    for (int32_t i = 0; i < m_nQueued; ++i)
        if (m_anQueue[i] == nTutorial)
            return;
    m_anQueue[m_nQueued++] = nTutorial;
}

// Leaves the queue alone. If the tutorial is still waiting, Display drops it without showing it
// when it reaches the head.
void CPersoComponent_Tutorials::CGameplayClass::SetSeen(int32_t nTutorial)
{
    if (nTutorial >= 0 && nTutorial < e_Tutorial_Count)
        m_abSeen[nTutorial] = 1;
}

bool CPersoComponent_Tutorials::CGameplayClass::IsSeen(int32_t nTutorial) const
{
    return nTutorial >= 0 && nTutorial < e_Tutorial_Count && m_abSeen[nTutorial];
}

void CPersoComponent_Tutorials::CGameplayClass::Update()
{
    CheckTriggers();
    Display();
}

// Each check stops once its tutorial is seen, which also saves the cost of the search behind it.
// Where a critical and a milder tutorial go together, the critical one is requested first and so
// is shown first.
void CPersoComponent_Tutorials::CGameplayClass::CheckTriggers()
{
    auto* pPlayer = dynamic_cast<CPersonnage*>(GetEntity());
    if (!pPlayer)
        return;
    const float dt = GetGameFrameTime();
    const SVec3& vAt = pPlayer->GetLogicalPosition();

    // 1: movable objects around.
    if (!IsSeen(e_Tutorial_MobileObject))
    {
        // The countdown runs only while the tutorial is unseen. Reset gives the first search its
        // own delay; later ones use the regular interval.
        m_fObjectTimer -= dt;
        if (m_fObjectTimer <= 0.0f)
        {
            m_fObjectTimer = kObjectCheckInterval;
            CGameEntity* apFound[100];
            const CEntityGrid* pGrid = CEntityGrid::Get();
            if (pGrid && pGrid->FindInRadius(vAt, kObjectRange, kEntityTypeMovableObject, apFound, 100) > 0)
                Request(e_Tutorial_MobileObject);
        }
    }
    // 2-4: hunger and thirst.
    const float t = CFileVar::GetValue(kTuningGaugeThreshold) * 0.01f;
    // Preset to full so that a player without an answer to the message triggers nothing.
    float afGauges[e_Jauge_Count] = {1.0f, 1.0f};
    pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageGet, afGauges, sizeof(afGauges));
    const struct
    {
        float fValue;
        int32_t nCritical, nWarning;
    } gauges[2] = {{afGauges[e_Jauge_Hunger], e_Tutorial_HungerCritical, e_Tutorial_Hunger},
                   {afGauges[e_Jauge_Thirst], e_Tutorial_ThirstCritical, e_Tutorial_Thirst}};
    // With a tuning value of 20, t is 0.20 and the warning level 0.45. A gauge at 0.40 requests
    // the warning only; at 0.15 it requests the critical one, then the warning. Once the critical
    // one is seen, the warning is no longer requested either.
    for (const auto& g : gauges)
    {
        if (IsSeen(g.nCritical))
            continue;
        if (g.fValue < t)
            Request(g.nCritical);
        if (g.fValue < t + kHungerMargin && !IsSeen(g.nWarning))
            Request(g.nWarning);
    }
    // An empty gauge of either kind: the hunger gauge never goes below 0, so it is tested at 0 as thirst.
    if (!IsSeen(e_Tutorial_HungerThirstZero) && (afGauges[e_Jauge_Hunger] <= 0.0f || afGauges[e_Jauge_Thirst] <= 0.0f))
        Request(e_Tutorial_HungerThirstZero);
    // 5: weight.
    if (!IsSeen(e_Tutorial_EncumbranceCritical))
    {
        // At 0.95 only the milder tutorial is requested; at 1.0 or more both are, the critical one
        // first.
        const float e = pPlayer->GetEncumbrance();
        if (e >= 1.0f)
            Request(e_Tutorial_EncumbranceCritical);
        if (e >= 0.9f && !IsSeen(e_Tutorial_Encumbrance))
            Request(e_Tutorial_Encumbrance);
    }
    // 6: health.
    if (!IsSeen(e_Tutorial_Health) && pPlayer->GetMaxLife() > 0.0f &&
        pPlayer->GetLife() / pPlayer->GetMaxLife() < kHealthThreshold)
        Request(e_Tutorial_Health);
    // 7: a gun in hand.
    if (!IsSeen(e_Tutorial_Shoot))
        if (const SWeaponValues* pWeapon = pPlayer->GetEquipment().GetInHandsProperties())
            if (pWeapon->nWeaponType >= kFirstGunType && pWeapon->nWeaponType <= kLastGunType)
                Request(e_Tutorial_Shoot);
    // 8: the workshops, in the camp once its quest is completed, above ground.
    if (!IsSeen(e_Tutorial_WorkshopBuild) && MainGameGetLevelKind() == e_LevelKind_Camp &&
        pPlayer->GetQuestState(HashStringId(kWorkshopQuest)) == 2 && !IsUndergroundAt(nullptr))
    {
        // Both depend on the build tutorial being unseen, so crafting has to be requested in the
        // same pass; once building is seen this block no longer runs.
        Request(e_Tutorial_WorkshopBuild);
        Request(e_Tutorial_WorkshopCraft);
    }
    // 9: an escorted character near the player.
    if (!IsSeen(e_Tutorial_VipFollow))
    {
        m_fEscortTimer -= dt;
        if (m_fEscortTimer <= 0.0f)
        {
            m_fEscortTimer = RandomEscortDelay();
            for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
            {
                CCharacterMessage* pCharacter = CCharacterMessage::GetRegistered(i);
                if (!pCharacter || pCharacter == pPlayer)
                    continue;
                // Created anew for each character, so one character's answer cannot carry over to
                // the next.
                SFollowFlag flag;
                pCharacter->SendDrawMessage(kDrawFollow, &flag, sizeof(flag));
                if (!flag.bFlag)
                    continue;
                const SVec3 d = pCharacter->m_vPosition - vAt;
                if (d.x * d.x + d.y * d.y + d.z * d.z <= kEscortRange * kEscortRange)
                    Request(e_Tutorial_VipFollow);
                // The scan ends at the first other character whose flag is set, whether or not it
                // is in range; the rest wait for a later scan.
                break;
            }
        }
    }
    // 10: the map and the quests for a single player after 10 s of play.
    const CGameSession* pSession = CGameSession::Get();
    if (MainGameGetState() == kPlayState && pPlayer->GetActionState() == e_PersoState_Free && pSession &&
        pSession->GetLocalPlayerCount() <= 1 && pSession->GetTimeNotPaused() > kMapDelay)
    {
        Request(e_Tutorial_Map);
        Request(e_Tutorial_Quests);
    }
}

// Display asks this just before showing. The player must be free in a running game, and no
// character near this player may be targeting a local player, be it this one or another.
bool CPersoComponent_Tutorials::CGameplayClass::CanDisplay() const
{
    const auto* pPlayer = dynamic_cast<const CPersonnage*>(GetEntity());
    if (!pPlayer || MainGameGetState() != kPlayState || pPlayer->GetActionState() != e_PersoState_Free ||
        MainGameIsClosing())
        return false;
    // No enemy close by has a local player as its target.
    const CGameSession* pSession = CGameSession::Get();
    const SVec3& vAt = pPlayer->GetLogicalPosition();
    for (int32_t i = 0; pSession && i < CCharacterMessage::GetRegistryCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetRegistered(i);
        if (!pCharacter || dynamic_cast<CPersonnage*>(pCharacter))
            continue;
        const SVec3 d = pCharacter->m_vPosition - vAt;
        // The range is a cylinder: horizontal distance and height difference are tested
        // separately, so a character on a distant floor does not count even when straight above.
        if (d.x * d.x + d.z * d.z > kThreatRange * kThreatRange || std::fabs(d.y) >= kThreatHeight)
            continue;
        const int32_t nTarget = pCharacter->GetTargetId();
        // A negative target id means no target and skips the search through the players.
        for (int32_t p = 0; nTarget >= 0 && p < pSession->GetPlayerCount(); ++p)
            if (const CPersonnage* pLocal = pSession->GetPlayer(p);
                pLocal && pLocal->IsLocallyOwned() && pLocal->GetNetworkId() == nTarget)
                return false;
    }
    return true;
}

// Shows at most one tutorial per interval. The timer runs only while something is waiting.
void CPersoComponent_Tutorials::CGameplayClass::Display()
{
    if (m_nQueued == 0)
        return;
    m_fDisplayTimer -= GetGameFrameTime();
    if (m_fDisplayTimer > 0.0f)
        return;
    // Rearmed before the test, so a refusal costs a full interval: the next try comes after
    // kDisplayInterval, not on the next frame, and the head keeps its place.
    m_fDisplayTimer = kDisplayInterval;
    if (!CanDisplay())
        return;
    // Not null here, since CanDisplay has already made the same cast on the same entity.
    auto* pPlayer = dynamic_cast<CPersonnage*>(GetEntity());
    int32_t nTutorial = m_anQueue[0];
    // Another local player's showing may have marked it seen meanwhile: then it only leaves the queue.
    if (!IsSeen(nTutorial))
        GetPersoShell().ShowTutorial(pPlayer, nTutorial);
    // Players on this machine share the showing, so each one's component is told that the tutorial
    // is seen and will not show it again.
    if (CGameSession* pSession = CGameSession::Get())
    {
        for (int32_t p = 0; p < pSession->GetPlayerCount(); ++p)
            if (CPersonnage* pLocal = pSession->GetPlayer(p); pLocal && pLocal->IsLocallyOwned())
                pLocal->SendGameplayMessage(kMessageSetSeen, &nTutorial, sizeof(nTutorial));
    }
    // Also marked directly, so that it holds without a session or when this player is not in its
    // list. Otherwise the tutorial could be queued again.
    SetSeen(nTutorial);
    // Closes the gap at the head and keeps the order of the requests.
    for (int32_t i = 1; i < m_nQueued; ++i)
        m_anQueue[i - 1] = m_anQueue[i];
    --m_nQueued;
}

// Names are written rather than indices, so a save does not depend on the order of the
// enumeration. Waiting tutorials are written in queue order, which Load restores.
void CPersoComponent_Tutorials::CGameplayClass::Save(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) const
{
    tinyxml2::XMLElement* pTutorials = doc.NewElement(kElement);
    for (int32_t i = 0; i < e_Tutorial_Count; ++i)
        if (m_abSeen[i])
        {
            tinyxml2::XMLElement* p = pTutorials->InsertNewChildElement("Tuto");
            p->SetAttribute("name", kNames[i]);
            // Load does not read this attribute; the presence of the element is what marks the
            // tutorial as seen.
            p->SetAttribute("read", 1);
        }
    for (int32_t i = 0; i < m_nQueued; ++i)
        pTutorials->InsertNewChildElement("Tuto_waiting")->SetAttribute("name", kNames[m_anQueue[i]]);
    AppendSaveElement(doc, pParent, pTutorials);
}

void CPersoComponent_Tutorials::CGameplayClass::Load(const tinyxml2::XMLDocument& doc,
                                                     const tinyxml2::XMLElement* pParent)
{
    // Cleared before the element is looked up, so a save without it leaves nothing seen and
    // nothing waiting rather than the previous state. The timers are not touched.
    std::memset(m_abSeen, 0, sizeof(m_abSeen));
    m_nQueued = 0;
    const tinyxml2::XMLElement* pTutorials =
        pParent ? pParent->FirstChildElement(kElement) : doc.FirstChildElement(kElement);
    if (!pTutorials)
        return;
    for (const tinyxml2::XMLElement* p = pTutorials->FirstChildElement("Tuto"); p; p = p->NextSiblingElement("Tuto"))
        SetSeen(FindTutorial(p->Attribute("name")));
    for (const tinyxml2::XMLElement* p = pTutorials->FirstChildElement("Tuto_waiting"); p && m_nQueued < e_Tutorial_Count;
         p = p->NextSiblingElement("Tuto_waiting"))
        if (const int32_t n = FindTutorial(p->Attribute("name")); n >= 0)
            m_anQueue[m_nQueued++] = n;
}

// Save and load messages are tried first. The others need a payload that starts with a 32-bit
// tutorial index; a null or shorter one is ignored.
void CPersoComponent_Tutorials::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (HandleSaveXmlMessage(
            nId, pPayload, nLength,
            [this](tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) { Save(doc, pParent); },
            [this](tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* pParent) { Load(doc, pParent); }))
        return;
    if ((nId != kMessageRequest && nId != kMessageSetSeen && nId != kMessageQuery) || !pPayload ||
        nLength < int32_t(sizeof(int32_t)))
        return;
    int32_t nTutorial = -1;
    // Copied bytewise, so the payload needs no particular alignment.
    std::memcpy(&nTutorial, pPayload, sizeof(nTutorial));
    if (nId == kMessageRequest)
        Request(nTutorial);
    else if (nId == kMessageSetSeen)
        SetSeen(nTutorial);
    else if (nLength >= 8 && nTutorial >= 0 && nTutorial < e_Tutorial_Count)
        static_cast<uint8_t*>(pPayload)[4] = m_abSeen[nTutorial];
}
