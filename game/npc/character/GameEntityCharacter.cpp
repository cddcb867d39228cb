/*
 * Runs an NPC as a thin shell over its components: gameplay messages act on or query the simulated
 * state, draw messages the shown state, and each query carries a preset that stands when nobody
 * answers. The reset finds the mesh and perception again before anything that needs them. Each
 * frame the update refreshes the cached life, hit flag and position from the draw halves, and the
 * living list, the despawn test, the dead time and the overlay follow from that. Setters act only
 * on the simulating peer, apart from the group id and the level-loaded notice, which are sent
 * without that test.
 */
#include "game/npc/character/GameEntityCharacter.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/ClickableList.h"
#include "game/npc/character/NpcComponents.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "engine/foundation/core/PerfTime.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"

#include <cstdio>
#include <cstring>

namespace
{
// Gameplay messages the character sends.
enum : int32_t
{
    e_MsgActiveBehaviour = 1,
    e_MsgGetPosition = 10,
    e_MsgGetDirection = 11,
    // SetPosition sends this number to the draw halves too when it places the display, so 12 has
    // to mean the same in both message sets.
    e_MsgSetPosition = 12,
    e_MsgSetDirection = 13,
    e_MsgLiving = 14,
    e_MsgBehaviourName = 15,
    e_MsgPenetration = 29,
    e_MsgLevelLoaded = 64,
    e_MsgSetGroupId = 69,
    e_MsgGroupId = 70,
    e_MsgStaticInfos = 71,
};
// Draw messages.
enum : int32_t
{
    e_DrawLife = 24,
    e_DrawCanBeHit = 32,
    e_DrawArmor = 40,
    e_DrawLevelLoaded = 64,
    e_DrawPosition = 104,
    e_DrawDirection = 105,
    e_DrawVelocity = 109,
    e_DrawKey8 = 187,
    e_DrawKey12 = 188,
    e_DrawKey13 = 189,
    e_DrawKey16 = 192,
};

CharacterOverlayPrinter s_pfnOverlay = nullptr; // main thread
constexpr float kFarBelow = -100000.0f;
} // namespace

// The brain replicates its active behaviour as an index into the component list, so the order of
// these calls must be the same on every peer. Adding a component in the middle shifts the index of
// each one after it.
CGameEntity_Character::CGameEntity_Character()
{
    LeaveRegistry(); // characters are found through the character registry and their pools
    SetGameTypeKind(kNpcKind);
    SetGameTypeSubtype(kNpcSubtype);
    m_fDeadTime = 0.0f;
    m_pBrain = new CGameComponent_IA_Manager();
    AddComponent(m_pBrain);
    AddComponent(new CGameComponent_NetworkPos());
    AddComponent(new CGameComponent_GotoActivity());
    AddComponent(new CGameComponent_GroupId());
    AddComponent(new CGameComponent_DrawInfos(220.0f));
    AddComponent(new CGameComponent_Multiplayer_LifeScaler());
    AddComponent(new CGameComponent_NpcLoot());
    AddComponent(new CGameComponent_FxWater());
    AddComponent(new CGameComponent_NetworkStat());
    AddComponent(new CNpcComponent_AlienTransform());
}

void CGameEntity_Character::InstanceReset()
{
    CCharacterMessage::InstanceReset();
    FindComponents();
}

CMorvaInstance* CGameEntity_Character::GetBodyInstance() const
{
    return m_pMesh ? m_pMesh->GetInstance() : nullptr;
}

// Both pointers are cleared first, so a component that has gone since the last call can't stay
// referenced. A component of the right kind that fails its cast is passed over: the mesh found
// earlier stays, and the search for the perception goes on.
void CGameEntity_Character::FindComponents()
{
    m_pMesh = nullptr;
    m_pAggro = nullptr;
    for (int32_t i = 0; i < GetComponentCount(); ++i)
    {
        CGameComponent* p = GetComponent(i);
        if (auto* pMesh = p && p->GetKind() == e_ComponentKind_Mesh ? dynamic_cast<CGameComponent_MeshInterface*>(p)
                                                                     : nullptr)
            m_pMesh = pMesh; // the last one
        if (!m_pAggro && p && p->GetKind() == e_ComponentKind_Aggro)
            m_pAggro = dynamic_cast<CGameComponent_AggroInterface*>(p);
    }
}

void CGameEntity_Character::StopAnimation()
{
    CCharacterMessage::StopAnimation();
    ClearSendTimers();
    m_aPush[0] = m_aPush[1] = m_aPush[2] = 0.0f;
}

CAnimPlayer* CGameEntity_Character::GetAnimationBank()
{
    return m_pMesh ? m_pMesh->GetAnimPlayer() : nullptr;
}

void CGameEntity_Character::GetAnimationBlend(bool* pBlend, bool* pAlternate, float* pTime, int32_t, int32_t,
                                              int32_t)
{
    *pBlend = true;
    *pAlternate = false;
    *pTime = 0.2f;
}

void CGameEntity_Character::OnMocapCustomKey(const SAnimCustomKey& key)
{
    int32_t nMessage = -1, nBytes = 0;
    switch (key.m_nType)
    {
    case 8: nMessage = e_DrawKey8, nBytes = 48; break;
    case 12: nMessage = e_DrawKey12, nBytes = 8; break;
    case 13: nMessage = e_DrawKey13, nBytes = 12; break;
    case 16: nMessage = e_DrawKey16, nBytes = 4; break;
    default: CCharacterMessage::OnMocapCustomKey(key); return;
    }
    // This test keeps the copy below inside the key's data. Longer data is accepted and cut: a key
    // of type 12 with 10 bytes sends its first 8, one with 6 bytes is dropped.
    if (!key.m_pData || key.m_nDataBytes < nBytes)
    {
        LogPrintf("NPC animation key %d: %d bytes of data, %d needed, dropped\n", key.m_nType, key.m_nDataBytes,
                  nBytes);
        return;
    }
    // Sized for the largest case above, 48 bytes; a new key type with a bigger payload needs a
    // bigger buffer.
    uint8_t aPayload[48];
    std::memcpy(aPayload, key.m_pData, static_cast<size_t>(nBytes));
    SendDrawMessage(nMessage, aPayload, nBytes);
}

void CGameEntity_Character::EntityReset()
{
    // The description adds the mesh and the perception after construction: found again at each reset.
    FindComponents();
    // Holds until the first EntityUpdate replaces it with the position the draw halves give.
    m_vPosition = {0.0f, kFarBelow, 0.0f};
    CCharacterMessage::EntityReset();
    StopAnimation();
    AddToFrontLivingList();
    if (GetTeam() != 0)
        if (CPointerList* pList = CPointerList::Get())
            pList->Add(this);
    // Needs the mesh found above, as GetHeight is 0 without one. A height of 180 gives a pick
    // height of 90.
    m_fPickHeight = GetHeight() * 0.5f;
    m_fDeadTime = 0.0f;
}

void CGameEntity_Character::Deactivate()
{
    // The removal doesn't look at the team, unlike the insertion in EntityReset, so a team changed
    // in between can't leave this entity in the list.
    CCharacterMessage::Deactivate();
    if (CPointerList* pList = CPointerList::Get())
        pList->Remove(this);
}

void CGameEntity_Character::EntityUpdate()
{
    // Both are set again before the base update, so that whatever a component clears during the
    // update lasts for this frame only.
    m_nFlags &= ~kHiddenFlag;
    m_bSelectable = 1;
    CCharacterMessage::EntityUpdate();
    struct
    {
        // The preset of 1 makes an NPC whose life nobody reports count as alive.
        float fLife;
        uint8_t bFlag;
    } life = {1.0f, 0};
    // The float and the byte take 5 bytes and alignment pads them to 8, the size the message is
    // sent with; a changed field must not alter it silently.
    static_assert(sizeof(life) == 8);
    SendDrawMessage(e_DrawLife, &life, 8);
    // Has to be stored before the IsDead tests below, which read this cached value and not the
    // components.
    m_fLife = life.fLife;
    uint8_t bCanBeHit = 1;
    SendDrawMessage(e_DrawCanBeHit, &bCanBeHit, 1);
    m_bCanBeHit = bCanBeHit;
    // A character without a mesh has radius 0 and so stays out of the living list. The living
    // message is for the simulating peer, but the list is filled on every peer.
    if (GetRadius() > 0.0f && !IsDead())
    {
        if (IsSimulatedHere())
            SendGameplayMessage(e_MsgLiving, nullptr, 0);
        AddToLivingList();
    }
    // When no draw half answers, the character lands at the origin; the previous position is not
    // kept.
    float aPosition[3] = {0.0f, 0.0f, 0.0f};
    SendDrawMessage(e_DrawPosition, aPosition, 12);
    m_vPosition = {aPosition[0], aPosition[1], aPosition[2]};
    if (IsSimulatedHere() && m_pBrain)
        m_pBrain->CheckDespawn();
    EchoStateLocally();
    if (CGameComponent_Aggro_SimpleCone::IsInfoEnabled())
        DrawOverlay();
    // Adds up frame times while dead and falls back to 0 on the first living frame, so a revived
    // NPC starts afresh. AdjustSyncInterval reads it.
    m_fDeadTime = IsDead() ? m_fDeadTime + GetGameFrameTime() : 0.0f;
}

void CGameEntity_Character::AdjustSyncInterval(float* pInterval, CGameEntity* pPlayer, uint8_t nPeerId)
{
    CCharacterMessage::AdjustSyncInterval(pInterval, pPlayer, nPeerId);
    // The order of the two tests matters: the camp cap comes first and the dead floor last, so the
    // floor wins. For peer 0 in a camp, an interval of 1.0 becomes 0.2, and then 2.0 once the NPC
    // has been dead for more than 2 seconds.
    if (*pInterval > 0.2f && MainGameGetLevelKind() == e_LevelKind_Camp && nPeerId == 0)
        *pInterval = 0.2f;
    if (m_fDeadTime > 2.0f && *pInterval < 2.0f)
        *pInterval = 2.0f;
}

// m_vPosition is not touched here; it follows at the next EntityUpdate, from what the draw halves
// then report.
void CGameEntity_Character::SetPosition(const float* pPosition3, bool bFlag)
{
    if (!IsSimulatedHere())
        return;
    float a[3] = {pPosition3[0], pPosition3[1], pPosition3[2]};
    SendGameplayMessage(e_MsgSetPosition, a, 12);
    if (bFlag)
        SendDrawMessage(e_MsgSetPosition, a, 12);
}

void CGameEntity_Character::EchoStateLocally()
{
    if (!IsSimulatedHere() || GetNetworkId() < 0 || Network::CNetworkSessions::Get().GetLocalSession().nNumber != 0)
        return;
    // One buffer serves all characters, which works because each packet is built and read back
    // within the same call on the main thread.
    static uint8_t s_aPacket[CEntityDataManager::kPacketBytes]; // main thread
    int32_t nLength = 0;
    if (BuildStatePacket(s_aPacket, int32_t(sizeof s_aPacket), &nLength) && nLength > 0)
        NetworkRead(s_aPacket, nLength, GetEngineClockTime());
}

// Asks the draw halves and so gives the shown direction on any peer, whereas GetGameplayDirection
// gives the simulated one and its preset elsewhere.
void CGameEntity_Character::GetDirection(float* pOut3)
{
    float a[3] = {1.0f, 0.0f, 0.0f};
    SendDrawMessage(e_DrawDirection, a, 12);
    std::memcpy(pOut3, a, sizeof(a));
}

void CGameEntity_Character::SetDirection(const float* pDirection3)
{
    if (!IsSimulatedHere())
        return;
    float a[3] = {pDirection3[0], pDirection3[1], pDirection3[2]};
    SendGameplayMessage(e_MsgSetDirection, a, 12);
}

float CGameEntity_Character::GetRadius()
{
    return m_pMesh ? m_pMesh->GetRayCollide() : 0.0f;
}

float CGameEntity_Character::GetHeight()
{
    return m_pMesh ? m_pMesh->GetHeightCollide() : 0.0f;
}

void CGameEntity_Character::OnLevelLoaded()
{
    SendGameplayMessage(e_MsgLevelLoaded, nullptr, 0);
    SendDrawMessage(e_DrawLevelLoaded, nullptr, 0);
}

void CGameEntity_Character::GetVelocity(float* pOut3)
{
    float a[3] = {0.0f, 0.0f, 0.0f};
    SendDrawMessage(e_DrawVelocity, a, 12);
    std::memcpy(pOut3, a, sizeof(a));
}

int32_t CGameEntity_Character::GetTargetId()
{
    return m_pAggro ? m_pAggro->GetTargetId() : -1;
}

void CGameEntity_Character::GetGameplayPosition(float* pOut3)
{
    float a[3] = {0.0f, 0.0f, 0.0f};
    if (IsSimulatedHere())
        SendGameplayMessage(e_MsgGetPosition, a, 12);
    std::memcpy(pOut3, a, sizeof(a));
}

void CGameEntity_Character::GetGameplayDirection(float* pOut3)
{
    float a[3] = {1.0f, 0.0f, 0.0f};
    if (IsSimulatedHere())
        SendGameplayMessage(e_MsgGetDirection, a, 12);
    std::memcpy(pOut3, a, sizeof(a));
}

// TurnTowards works on a local copy of the direction, which is sent back only when it returns
// true. On a peer that doesn't simulate the NPC, pReached is left unwritten, so the caller must
// preset it.
bool CGameEntity_Character::TurnTowardsPoint(const float* pPoint3, float fTolerance, float fTurnSpeed, int32_t nSide,
                                             uint8_t* pReached)
{
    if (!IsSimulatedHere())
        return false;
    float aDirection[3];
    GetGameplayDirection(aDirection);
    if (!TurnTowards(pPoint3, fTolerance, fTurnSpeed, nSide, pReached, aDirection))
        return false;
    SetDirection(aDirection);
    return true;
}

bool CGameEntity_Character::IsActiveBehaviour(const CGC_GameplayInterface* pHalf) const
{
    if (!m_pBrain || !pHalf)
        return false;
    // The brain gives an index, so it is turned into a component and the gameplay halves are
    // compared by address. The null test covers an index that names no component.
    const CGameComponent* p = GetComponent(m_pBrain->GetActiveBehaviour());
    return p && p->GetGameplay() == pHalf;
}

void CGameEntity_Character::SetGroupId(int32_t nGroupId)
{
    SendGameplayMessage(e_MsgSetGroupId, &nGroupId, 4);
}

void CGameEntity_Character::SetOverlayPrinter(CharacterOverlayPrinter pfnPrinter)
{
    s_pfnOverlay = pfnPrinter;
}

void CGameEntity_Character::OverlayColour(int32_t nOwnerPeer, int32_t nPlayers, uint8_t* pRgb)
{
    static const uint8_t kColours[7][3] = {{128, 128, 128}, {0, 128, 128}, {128, 0, 128}, {128, 128, 0},
                                           {128, 0, 0},     {0, 128, 0},   {0, 0, 128}};
    // Grey for an owner outside the table: 128 with fewer than two players, 64 otherwise. Owner 1
    // gives (0, 128, 128); owner -1 among three players gives (64, 64, 64).
    const uint8_t nOther = nPlayers < 2 ? 128 : 64;
    for (int i = 0; i < 3; ++i)
        pRgb[i] = nOwnerPeer >= 0 && nOwnerPeer < 7 ? kColours[nOwnerPeer][i] : nOther;
}

void CGameEntity_Character::DrawOverlay()
{
    if (!s_pfnOverlay)
        return;
    float aScreen[2] = {0.0f, 0.0f};
    const float aPoint[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    CKelvarCamera::ProjectToScreen(0, aPoint, aScreen);
    int32_t w = 640, h = 480;
    if (CKelvarCamera::GetEnvironment().m_pDisplaySize)
        CKelvarCamera::GetEnvironment().m_pDisplaySize(&w, &h);
    // Half a screen of margin on each side: at 640 by 480, x from -320 to 960 and y from -240 to
    // 720 pass. Written as a negated range so that a NaN coordinate is rejected as well.
    if (!(aScreen[0] >= -0.5f * float(w) && aScreen[0] <= 1.5f * float(w) && aScreen[1] >= -0.5f * float(h) &&
          aScreen[1] <= 1.5f * float(h)))
        return;
    // The colour of the peer that owns the entity (none known: -1), by the session's player count.
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    const uint8_t nOwner = pDispatcher ? pDispatcher->GetOwnerPeer(GetNetworkId()) : uint8_t(255);
    const CGameSession* pSession = CGameSession::Get();
    uint8_t rgb[3];
    OverlayColour(nOwner == 255 ? -1 : int32_t(nOwner), pSession ? pSession->GetPlayerCount() : 0, rgb);
    float y = aScreen[1] - 75.0f;
    char line[256];
    // Captures y by reference, so each printed line moves the next one down by 15; the first
    // stands 75 above the projected point.
    const auto print = [&](const char* pText) {
        s_pfnOverlay(aScreen[0], y, rgb[0], rgb[1], rgb[2], pText);
        y += 15.0f;
    };
    std::snprintf(line, sizeof(line), "life %0.2f", m_fLife);
    print(line);
    // Each armour piece's own shown life: the piece is asked, not the entity (whose broadcast every piece
    // would answer in turn, the last one for all).
    for (int32_t i = 0; i < GetComponentCount(); ++i)
        if (CGameComponent* pArmor = GetComponent(i); pArmor && pArmor->GetKind() == e_ComponentKind_Armor)
        {
            float fArmor = 0.0f;
            bool bContinue = true;
            if (CGC_DrawInterface* pDraw = pArmor->GetDraw())
                pDraw->HandleMessage(e_DrawArmor, &fArmor, 4, &bContinue);
            std::snprintf(line, sizeof(line), "armor %d life %0.2f", 1, fArmor);
            print(line);
        }
    int32_t nActive = -1;
    SendGameplayMessage(e_MsgActiveBehaviour, &nActive, 4);
    if (nActive < 0)
        print("NO IA");
    else
    {
        char name[128] = "UNKNOWN";
        SendGameplayMessage(e_MsgBehaviourName, name, sizeof(name));
        // The handler is given the whole buffer and might fill it to the last byte, so the end is
        // forced before the name is formatted.
        name[sizeof(name) - 1] = '\0';
        std::snprintf(line, sizeof(line), "IA component %d, %s", nActive, name);
        print(line);
    }
    float fPenetration = 1.0f;
    SendGameplayMessage(e_MsgPenetration, &fPenetration, 4);
    std::snprintf(line, sizeof(line), "penetration power %0.1f", fPenetration);
    print(line);
    int32_t nGroup = -1, nStatic = -1;
    SendGameplayMessage(e_MsgGroupId, &nGroup, 4);
    SendGameplayMessage(e_MsgStaticInfos, &nStatic, 4);
    std::snprintf(line, sizeof(line), "entityID %d, groupID %d, nbStaticInfos %d", GetNetworkId(), nGroup, nStatic);
    print(line);
    std::snprintf(line, sizeof(line), "update %0.2f %0.2f %0.2f", GetSendInterval(0), GetSendInterval(1),
                  GetSendInterval(2));
    print(line);
}
