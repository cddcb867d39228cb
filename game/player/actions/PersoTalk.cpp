// The player's smaller features around its update and presentation: talking to an NPC, the companion of
// the pet slot, the switch between pad and keyboard-and-mouse, the radial chat key, chat bubbles, names
// and player numbers over heads, the voice variants, the animation keys, the low-life heartbeat and the
// movement speed.
#include "game/player/character/Personnage.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/Pad.h"
#include "engine/foundation/io/Crc32.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/water/FxWaterSplash.h"
#include "game/fx/water/WaterLevels.h"
#include "game/levels/level/CustomKeyData.h"
#include "game/levels/level/GameSounds.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/weapons/AimCodesProjectile.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/character/PadGoals.h"
#include "game/player/presentation/PersoAnimKeys.h"
#include "game/player/character/PersoShell.h"
#include "engine/foundation/resources/FontIds.h"
#include "online/account/LevelKinds.h"
#include "game/entities/session/MenuIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kPlayState = 1;
constexpr int32_t kMenuOverGameState = 0;
constexpr float kPetDelay = 1.0f;       // seconds after the activation
constexpr int32_t kPetMessageMode = 69;
constexpr int32_t kPetMessageOwner = 184;
constexpr float kPadAxisThreshold = 0.8f;
constexpr float kButtonThreshold = 0.5f;
constexpr float kBubbleLift = 60.0f;
constexpr float kNameLift = 30.0f;
constexpr float kNumberLift = 45.0f;
constexpr float kOverheadTextSize = 20.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kNumberGrey = 0xFF808080u;
constexpr float kNumberScale = 0.375f;
constexpr float kKeySoundMinDistance = 600.0f;
constexpr float kKeySoundAttenuation = 1.5f;
constexpr float kFootstepVolume = 0.7f;
constexpr int32_t kWaterFootstepSound = 195; // the first of ten splashing steps
constexpr int32_t kWaterFootstepSounds = 10;
constexpr int32_t kEffectKeyType = 2;
constexpr int32_t kSplashKeyEffect = 100;       // the effect key's value for the player's water splash
constexpr uint32_t kSplashColour = 0xFF808080u; // grey (128, 128, 128)
constexpr float kSplashSize = 0.8f;
constexpr float kSplashStrength = 1.0f;
constexpr float kSplashAhead = 40.0f;           // units in front of the player
constexpr float kSplashSide = 10.0f;            // units to his right
constexpr int32_t kMineKeyType = 17;
constexpr float kWaterSpeedLimit = 0.7f;      // of the factored base speed while wading
constexpr int32_t kTuningWeightLimit = 147; // "Poids, course limite poids(%)"
constexpr int32_t kTuningWeightSpeed = 148; // "Poids, course limite vitesse(%)"
constexpr float kTalkRadius = 130.0f;
constexpr float kTalkSightLift = 130.0f;

// A rising edge of a level over its threshold since the last frame.
bool Pressed(float fNow, float& fLast, float fThreshold)
{
    // The test must come before the store. With a threshold of 0.5, levels of 0.2 then 0.7 give an
    // edge, and 0.9 after that gives none. The level has to fall to 0.5 or lower before the next
    // press counts.
    const bool bEdge = fNow > fThreshold && fLast <= fThreshold;
    fLast = fNow;
    return bEdge;
}
} // namespace

// ---- talking ----

void CPersonnage::LoopIdleAnimation()
{
    PlayActionAnim(e_AnimKey_Idle, true, 1.0f);
    if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr)
        pAnims->PlayLoop(ResolveAnimKey(e_AnimKey_Idle), 1.0f, 0, 0, 1.0f);
}

// The partner's id is stored before the lookup because EndTalk works from it, both on the failure
// path below and at the normal end of the talk.
void CPersonnage::StartTalk(int32_t nPartnerId)
{
    m_nTalkPartner = nPartnerId;
    const CGameSession* pSession = CGameSession::Get();
    const bool bSingle = pSession && pSession->GetLocalPlayerCount() == 1;
    // EndTalk tests the same player count before it switches this camera off, so the two
    // conditions must stay alike.
    if (bSingle)
        GetPersoShell().SetTalkCamera(true);
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pPartner = pManager ? pManager->FindByNetworkId(nPartnerId) : nullptr;
    if (!pPartner)
    {
        // Unwinds a talk whose partner is gone: the camera goes back, the id is cleared and the
        // game returns to play. The action state was not changed yet, and EndTalk only leaves Talk
        // if it is set.
        EndTalk();
        return;
    }
    int32_t nOwnId = GetNetworkId();
    pPartner->SendDrawMessage(kDrawTalkStart, &nOwnId, sizeof(nOwnId));
    LoopIdleAnimation();
    SetActionState(e_PersoState_Talk);
    // The HUD screens of the local players lie one after another from kMenuHudFirst, so the local
    // index picks this player's own and leaves the others open.
    GetPersoShell().CloseScreen(kMenuHudFirst + m_nLocalIndex);
    GetPersoShell().SetMainGameState(kMenuOverGameState);
}

// Also works when no talk is running: an id of -1 skips the lookup and a state other than Talk is
// kept. The main game state is set to play in either case.
void CPersonnage::EndTalk()
{
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetLocalPlayerCount() == 1)
        GetPersoShell().SetTalkCamera(false);
    CGameEntityManager* pManager = CGameEntityManager::Get();
    if (CGameEntity* pPartner = pManager && m_nTalkPartner >= 0 ? pManager->FindByNetworkId(m_nTalkPartner) : nullptr)
    {
        int32_t nOwnId = GetNetworkId();
        pPartner->SendDrawMessage(kDrawTalkEnd, &nOwnId, sizeof(nOwnId));
    }
    m_nTalkPartner = -1;
    // A state that replaced Talk in the meantime, such as dying, must not be overwritten with
    // Free.
    if (m_nActionState == e_PersoState_Talk)
        SetActionState(e_PersoState_Free);
    GetPersoShell().SetMainGameState(kPlayState);
}

// Returns the first match in registry order, not the nearest one. A candidate has to be talkable,
// own a talk component, be within the radius and have a free line of sight; null means nobody
// qualifies.
CCharacterMessage* CPersonnage::FindTalkPartner() const
{
    const SVec3 vLift(0.0f, kTalkSightLift, 0.0f);
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetRegistered(i);
        if (!pCharacter || pCharacter == this || !pCharacter->IsTalkable() ||
            pCharacter->FindComponentIndex(e_ComponentKind_Talk) < 0)
            continue;
        const SVec3 d = pCharacter->m_vPosition - m_vLogical;
        // Squared lengths avoid the root: 130 squared is 16900. An offset of (100, 0, 80) gives
        // 16400 and passes, (100, 0, 90) gives 18100 and fails. Height counts too.
        if (d.x * d.x + d.y * d.y + d.z * d.z > kTalkRadius * kTalkRadius)
            continue;
        if (g_pKelvarWorld)
        {
            // Both ends are raised by the same 130 units, so obstacles lower than the line do not
            // block a talk. The query leaves its answer in the global WorldQueryResult, which has
            // to be read before another query replaces it.
            g_pKelvarWorld->QuerySegment(m_vLogical + vLift, pCharacter->m_vPosition + vLift);
            const int32_t nHit = WorldQueryResult.m_nHitState;
            if (nHit == e_WorldHit_Polygon || nHit == e_WorldHit_Instance)
                continue;
        }
        return pCharacter;
    }
    return nullptr;
}

// Tests only the side, not the distance. The height is zeroed, and a chest exactly beside the
// player gives a dot product of 0, which does not count as in front. The facing's length does not
// matter because only the sign is used.
bool CPersonnage::IsPrivateChestInFront() const
{
    if (!m_pPrivateChest)
        return false;
    SEntityPosition at;
    m_pPrivateChest->GetPosition(&at);
    const SVec3 d(at.x - m_vLogical.x, 0.0f, at.z - m_vLogical.z);
    const SVec3& f = m_Mover.GetFacing();
    return d.x * f.x + d.z * f.z > 0.0f;
}

// ---- the companion ----

void CPersonnage::UpdatePet()
{
    if (!IsLocallyOwned() || m_fPlayTime - m_fActivationTime < kPetDelay)
        return;
    const int32_t nItem = m_Equipment.GetSlotItem(e_Slot_Pet);
    // Asks for the recycling by network id and drops the pointer at once, so the pet is not used
    // after it was given back.
    const auto recycle = [this]() {
        if (m_pPet)
            if (CGameEntityManager* pManager = CGameEntityManager::Get())
                pManager->RequestRecycle(m_pPet->GetNetworkId());
        m_pPet = nullptr;
    };
    if (nItem < 0)
    {
        recycle();
        m_nPetItem = -1;
        return;
    }
    // m_nPetItem remembers the handle last dealt with, so the work below runs once per change of
    // the slot and not every frame.
    if (nItem == m_nPetItem)
        return;
    recycle();
    // Stored before the lookups: an item without a pet name, a description or a free entity is not
    // tried again until the slot changes.
    m_nPetItem = nItem;
    // The slot holds an inventory handle: the companion comes from the definition of its stack.
    const SObjectRecord* pRecord = m_Equipment.GetSlotRecord(e_Slot_Pet);
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    if (!pRecord || pRecord->sPetName.empty() || !pTable)
        return;
    const int32_t nName = int32_t(HashName(pRecord->sPetName.c_str(), int32_t(pRecord->sPetName.size())));
    const int32_t nDescription = pTable->FindNpcDescriptionIndex(nName);
    if (nDescription < 0)
    {
        LogPrintf("CPersonnage: companion \"%s\" has no NPC description; nothing is summoned\n",
                  pRecord->sPetName.c_str());
        return;
    }
    CEntityPool* pPool = CEntityPool::Get();
    // NPC entity types are numbered from kEntityTypeNpcFirst in the order of the description
    // table, so the description index is the offset into them.
    m_pPet = pPool ? pPool->TakeEntity(kEntityTypeNpcFirst + nDescription) : nullptr;
    if (!m_pPet)
        return;
    int32_t nMode = -3;
    m_pPet->SendGameplayMessage(kPetMessageMode, &nMode, sizeof(nMode));
    int32_t nOwner = GetNetworkId();
    m_pPet->SendGameplayMessage(kPetMessageOwner, &nOwner, sizeof(nOwner));
}

// ---- pad or keyboard and mouse ----

void CPersonnage::UpdateInputDevice()
{
    if (!IsLocallyOwned())
        return;
    IPersoShell& shell = GetPersoShell();
    // The player of the first pad shares the keyboard and the mouse; a player whose controls do not
    // switch points with the menu controller's pointer while he plays with the keyboard and the mouse.
    if (!s_bInputSwitching || m_nPad != 0)
    {
        if (IsKeyboardMouseMode() && m_nPad >= 0)
            shell.CopyMenuCursor(m_nPad);
        return;
    }
    if (IsKeyboardMouseMode())
        shell.ParkMenuCursor(m_nPad);
    // Read before the flag is set. The scans below still have to run on the first frame to fill
    // the stored levels, so the early return comes only after them.
    const bool bKnown = m_bInputLevelsKnown != 0;
    m_bInputLevelsKnown = 1;
    bool bPad = false;
    for (int32_t p = 0; p < kMaxPads && p < 4; ++p)
    {
        CPCPaddle* pPad = CPCPaddle::Get(p);
        if (!pPad)
            continue;
        for (int32_t i = 0; i < 16; ++i)
        {
            // Sixteen stored levels map onto two input ranges: 0 to 3 stay as they are, and 4 to
            // 15 become 32 to 43. The second range uses the higher threshold of 0.8.
            const int32_t nInput = i < 4 ? i : 32 + (i - 4);
            // The |= is needed because Pressed also stores the level. A short-circuiting || would
            // skip the inputs after the first press, and their old levels would give false edges
            // on a later frame.
            bPad |= Pressed(pPad->GetPressure(nInput), m_afPadLevels[p][i], i < 4 ? kButtonThreshold : kPadAxisThreshold);
        }
    }
    bool bKeyboardMouse = false;
    // Keys 1 to 144 are scanned except 27 and 129, which therefore never switch the device.
    if (CKeyboardZozUre* pKeyboard = CKeyboardZozUre::Get(0))
        for (int32_t k = 1; k < 145; ++k)
            if (k != 27 && k != 129)
                bKeyboardMouse |= Pressed(pKeyboard->GetPressure(k), m_afKeyLevels[k], kButtonThreshold);
    if (CMouseZozUre* pMouse = CMouseZozUre::Get(0))
        for (int32_t b = 0; b < 18; ++b)
        {
            if (b >= 4 && b <= 7)
                continue;
            const float f = pMouse->GetPressure(b);
            // Inputs 0 to 3 count while their level is above zero, without an edge. The remaining
            // ones need a fresh press over 0.5, like the keys.
            bKeyboardMouse |= b < 4 ? f > 0.0f : Pressed(f, m_afMouseLevels[b], kButtonThreshold);
            // Pressed has stored the level already for the inputs from 8 on; this line keeps it
            // for 0 to 3 as well.
            m_afMouseLevels[b] = f;
        }
    // The first frame only learns the levels: what is held then was pressed before.
    if (!bKnown)
        return;
    // Only input from the device not in use matters. If both sides report in the same frame, the
    // mode changes to the other one, whichever is active.
    if (IsKeyboardMouseMode() && bPad)
    {
        SetKeyboardMouseMode(false);
        shell.SetMenuController(m_nPad);
        shell.MoveMousePointerAway();
    }
    else if (!IsKeyboardMouseMode() && bKeyboardMouse)
    {
        SetKeyboardMouseMode(true);
        shell.ResetMenuCursor(m_nPad);
    }
}

// ---- radial chat and chat bubbles ----

void CPersonnage::UpdateRadialChat()
{
    // Runs before the ownership test so that the bubbles of remote players expire on this machine
    // too. The clamp keeps the time at 0, which DrawChatBubbles takes as no bubble.
    m_fChatBubbleTime = std::max(0.0f, m_fChatBubbleTime - GetGameFrameTime());
    if (!IsLocallyOwned() || m_nActionState == e_PersoState_Dying || m_nActionState == e_PersoState_Dead ||
        MainGameGetState() != kPlayState)
        return;
    IPersoShell& shell = GetPersoShell();
    // The wheel opens while the session plays its level (the session's state, not its mode, whose values
    // are only 0 and 1).
    if (PadGoalJustPressed(m_nPad, e_PadGoal_RadialChat) &&
        MainGameGetSessionState() == IMainGameValues::kSessionStatePlay && !MainGameIsMenuInStack(kMenuHudRadialChat))
    {
        // The local index is handed to the customization screen before the wheel opens, so that
        // with several local players it belongs to the one who pressed the key.
        shell.HandToScreen(kMenuPlayerCustomization, uint8_t(m_nLocalIndex));
        MainGameOpenMenu(kMenuHudRadialChat, this);
    }
    // Taken from the menu stack itself, so a wheel closed by other code clears the flag on the
    // next update that gets here.
    m_bRadialChatOpen = MainGameIsMenuInStack(kMenuHudRadialChat) ? 1 : 0;
}

void CPersonnage::ShowChatBubble(const char* pText)
{
    m_fChatBubbleTime = kChatBubbleTime;
    // A new text replaces the old one and restarts its time. Passing it through "%s" keeps percent
    // signs in a chat text from being read as formats; a long text is cut to the buffer and null
    // gives an empty one.
    std::snprintf(m_szChatBubble, sizeof(m_szChatBubble), "%s", pText ? pText : "");
}

bool CPersonnage::IsOnScreen() const
{
    // The tested point is the top of the player at his current height, so a player whose feet
    // alone are in view counts as off screen. The limits are those of a 640 by 480 screen space,
    // edges included.
    const float a[3] = {m_vPosition.x, m_vPosition.y + m_fCurrentHeight, m_vPosition.z};
    float xy[2] = {0.0f, 0.0f};
    return GetPersoShell().ProjectToScreen(a, xy) && xy[0] >= 0.0f && xy[0] <= 640.0f && xy[1] >= 0.0f &&
           xy[1] <= 480.0f;
}

void CPersonnage::DrawChatBubbles()
{
    // One player draws the bubbles of all. Without this test each further local player would draw
    // every bubble again.
    if (s_pFirstLocalPlayer != this)
        return;
    IPersoShell& shell = GetPersoShell();
    CGameSession::ForEachPlayer([&](CPersonnage& player) {
        if (player.m_fChatBubbleTime <= 0.0f)
            return;
        const float a[3] = {player.m_vPosition.x, player.m_vPosition.y + kHeadHeight, player.m_vPosition.z};
        float xy[2] = {0.0f, 0.0f};
        if (shell.ProjectToScreen(a, xy))
            shell.DrawScreenText(xy[0], xy[1] - kBubbleLift, player.m_szChatBubble, kDefaultFontId, kOverheadTextSize, kWhite);
    });
}

// Writes a name only for a listed player of another machine; on false pOut is left untouched.
// Players of the same peer are told apart by their place in the session list: a peer called Kite
// with three players gives "Kite", "Kite (1)" and "Kite (2)".
bool CPersonnage::GetOverheadName(const CPersonnage* pPlayer, char* pOut, int32_t nCapacity)
{
    const CGameSession* pSession = CGameSession::Get();
    if (!pPlayer || !pSession || pPlayer->IsLocallyOwned() || nCapacity <= 0)
        return false;
    // Counts the players with the same owner that stand earlier in the list. The loop ends at
    // pPlayer himself, so later ones do not change his suffix.
    int32_t nBefore = 0;
    bool bListed = false;
    for (int32_t i = 0; i < pSession->GetPlayerCount() && !bListed; ++i)
    {
        const CPersonnage* pOther = pSession->GetPlayer(i);
        if (pOther == pPlayer)
            bListed = true;
        else if (pOther && pOther->GetOwner() == pPlayer->GetOwner())
            ++nBefore;
    }
    if (!bListed)
        return false;
    const char* pName = GetPersoShell().GetPeerName(pPlayer->GetOwner());
    char szName[kMaxPersonaChars + 1];
    std::snprintf(szName, sizeof(szName), "%s", pName ? pName : "");
    if (nBefore == 0)
        std::snprintf(pOut, size_t(nCapacity), "%s", szName);
    else
        std::snprintf(pOut, size_t(nCapacity), "%s (%i)", szName, nBefore);
    return true;
}

void CPersonnage::DrawPlayerNames()
{
    if (s_pFirstLocalPlayer != this)
        return;
    IPersoShell& shell = GetPersoShell();
    CGameSession::ForEachPlayer([&](CPersonnage& player) {
        // The 16 spare characters hold the suffix and the terminator: even the largest count, "
        // (2147483647)", needs 13 characters and the final zero.
        char szName[kMaxPersonaChars + 16];
        if (!GetOverheadName(&player, szName, int32_t(sizeof(szName))))
            return;
        const float a[3] = {player.m_vPosition.x, player.m_vPosition.y + kHeadHeight, player.m_vPosition.z};
        float xy[2] = {0.0f, 0.0f};
        if (shell.ProjectToScreen(a, xy))
            shell.DrawScreenText(xy[0], xy[1] - kNameLift, szName, kDefaultFontId, kOverheadTextSize, kWhite);
    });
}

void CPersonnage::DrawPlayerNumber()
{
    const CGameSession* pSession = CGameSession::Get();
    // Shown only when several players share this machine. Each of them draws his own number,
    // unlike names and bubbles, which the first local player draws for everyone.
    if (!pSession || pSession->GetLocalPlayerCount() <= 1 || !IsLocallyOwned() ||
        m_nReplicatedActionState == e_PersoState_Dead)
        return;
    const float a[3] = {m_vPosition.x, m_vPosition.y + kHeadHeight, m_vPosition.z};
    float xy[2] = {0.0f, 0.0f};
    // The number sprites follow one another, so local index 0 takes the first sprite and index 1
    // the next.
    if (GetPersoShell().ProjectToScreen(a, xy))
        GetPersoShell().DrawScreenSprite(xy[0], xy[1] - kNumberLift, kPlayerNumberSprite + uint32_t(m_nLocalIndex), kNumberGrey,
                                         kNumberScale);
}

// ---- voices and animation keys ----

void CPersonnage::OnMocapCustomKey(const SAnimCustomKey& key)
{
    // Keys handled here return; those that break out of the switch reach the base class at the
    // end. A key that must keep its general behaviour therefore has to break, not return.
    CKeyReader data(key);
    const float aAt[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    switch (key.m_nType)
    {
    case 0:
    {
        SChanceSoundKey sound;
        // The key carries its own chance: an incomplete key or a failed roll stays silent. The
        // sound then goes through RemapVoiceSound, as the ranged sounds below do.
        if (sound.Read(data) && sound.Rolled())
            PlaySound3D(RemapVoiceSound(sound.nSound), this, sound.fVolume, sound.fPitch, aAt, kKeySoundMinDistance,
                        kKeySoundAttenuation);
        return;
    }
    case 1:
    {
        int32_t nFirst = 0, nLast = 0;
        float fVolume = 1.0f, fPitch = 1.0f;
        if (!data.Read(&nFirst) || !data.Read(&nLast) || !data.Read(&fVolume) || !data.Read(&fPitch))
            return;
        // Ranges that begin at 36 or 26 are treated as footsteps; other ranges keep their sounds
        // and volume.
        if (nFirst == 36 || nFirst == 26)
        {
            const float fNow = GetEngineClockTime();
            // A step too soon after the last one goes to the base class instead. The stored time
            // is not renewed, so the gap is measured from the last accepted step.
            if (fNow - m_fLastFootstep < kFootstepGap)
            {
                CCharacterMessage::OnMocapCustomKey(key);
                return;
            }
            m_fLastFootstep = fNow;
            // On dry ground the volume follows the speed: a ratio of 0.5 gives 0.7 * 0.5 = 0.35 of
            // the key's volume, and from a ratio of 1 on it stays at 0.7. Steps in water keep the
            // key's full volume.
            if (IsUnderWaterAt(m_vLogical))
            {
                // Steps in water splash instead.
                nFirst = kWaterFootstepSound;
                // The range includes its last sound, hence the minus one: 195 to 204 for ten
                // sounds.
                nLast = kWaterFootstepSound + kWaterFootstepSounds - 1;
            }
            else
                fVolume *= kFootstepVolume * std::min(m_fSpeedRatio, 1.0f);
        }
        int32_t nSound = 0;
        // A player at a speed ratio of 0 has a volume of 0 here, so no sound is picked or started
        // for him.
        if (fVolume > 0.0f && PickSoundInRange(nFirst, nLast, &nSound))
            PlaySound3D(RemapVoiceSound(nSound), this, fVolume, fPitch, aAt, kKeySoundMinDistance, kKeySoundAttenuation);
        return;
    }
    case kEffectKeyType:
    {
        SEffectKey effect;
        CKeyReader peek(key);
        // Only the splash is replaced here. An unreadable key or another effect goes on to the
        // base class with the key unchanged.
        if (!effect.Read(peek) || effect.nSubtype != kSplashKeyEffect)
            break;
        // In front of the player and to his right, on the ground plane of his facing.
        const SVec3& vFacing = m_Mover.GetFacing();
        // The facing is flattened and brought to length 1 so that the distances are true units. A
        // facing without a horizontal part falls back to +z, which avoids a division by zero.
        const float fLength = std::sqrt(vFacing.x * vFacing.x + vFacing.z * vFacing.z);
        const float fx = fLength > 0.0f ? vFacing.x / fLength : 0.0f;
        const float fz = fLength > 0.0f ? vFacing.z / fLength : 1.0f;
        // The right-hand direction of (fx, fz) is (fz, -fx). Facing +z puts the splash at x + 10,
        // z + 40; facing +x puts it at x + 40, z - 10.
        const SVec3 vAt{m_vPosition.x + kSplashAhead * fx + kSplashSide * fz, m_vPosition.y,
                        m_vPosition.z + kSplashAhead * fz - kSplashSide * fx};
        SpawnWaterSplashFx(vAt, kSplashColour, kSplashSize, kSplashStrength);
        return;
    }
    case kMineKeyType:
        // Only the owner requests the mine. Copies of the player on other machines consume the key
        // without laying one.
        if (IsLocallyOwned())
            if (auto* pMine = dynamic_cast<CAimCode_Mine*>(GetAimCodeAt(e_AimCode_Mine)))
                pMine->RequestLay();
        return;
    default:
        break;
    }
    CCharacterMessage::OnMocapCustomKey(key);
}

// ---- the low-life heartbeat ----

void CPersonnage::UpdateLowLifeWarning(float fFrameTime)
{
    if (s_pFirstLocalPlayer != this || MainGameGetLevelKind() == e_LevelKind_Menu)
        return;
    // A player without a maximum life counts as full, which also avoids the division by zero.
    float f = m_fMaxLife > 0.0f ? GetLife() / m_fMaxLife : 1.0f;
    // Uses this player's own life, before f is lowered to the weakest local player for the
    // heartbeat. It is 1 from half life up and falls towards 0: a quarter of the life gives 0.5.
    m_fLowLifeIntensity = std::min(2.0f * f, 1.0f);
    CGameSession::ForEachPlayer([&](CPersonnage& player) {
        if (player.IsLocallyOwned() && player.m_fMaxLife > 0.0f)
            f = std::min(f, player.GetLife() / player.m_fMaxLife);
    });
    // Above half life the timer stands still and keeps its rest, so a later drop resumes the
    // interrupted cycle.
    if (f > 0.5f || m_nActionState == e_PersoState_Dying)
        return;
    if (m_fHeartbeatTimer <= 0.0f)
    {
        // The period is fixed for a whole cycle, so a change of life is heard from the next one
        // on. At 40 percent life it is 3 * 0.4 = 1.2 seconds; the minimum keeps it from reaching 0
        // near death.
        m_fHeartbeatPeriod = std::max(3.0f * f, kMinHeartbeatPeriod);
        m_abBeats[0] = m_abBeats[1] = 0;
        m_fHeartbeatTimer = m_fHeartbeatPeriod;
    }
    else
        m_fHeartbeatTimer -= fFrameTime;
    const float fPassed = m_fHeartbeatPeriod - m_fHeartbeatTimer;
    static constexpr float kBeatAt[2] = {0.01f, 0.35f};
    // With a period of 1.2 seconds the two beats come after 0.012 and 0.42 seconds. The flags let
    // each sound once per cycle, and testing for "passed" rather than "equal" still plays a beat
    // that a long frame jumped over.
    for (int32_t i = 0; i < 2; ++i)
        if (!m_abBeats[i] && fPassed >= kBeatAt[i] * m_fHeartbeatPeriod)
        {
            m_abBeats[i] = 1;
            PlaySoundWithVolume(kHeartbeatSounds[i], 1.0f, 0.0f, 1.0f);
        }
}

// ---- movement speed ----

float CPersonnage::GetMoveSpeed() const
{
    // The base speed: the sprint's ramped maximum once the owner's update has run, the run speed before.
    float s = m_fCurrentMaxSpeed > 0.0f ? m_fCurrentMaxSpeed : m_Params.Get(SPersoMoveParams::e_RunSpeed);
    // A value of 1 is the full load. Above it the speed slides from s to the slowed speed, but a
    // sprint ignores the weight.
    const float e = GetEncumbrance();
    if (!IsSprinting() && e > 1.0f)
    {
        // Turns the limit from percent into the span above 1. With example settings of 150 and 60,
        // a load of 1.25 gives a span of 0.5 and t = 0.5, so a speed of 400 moves halfway to 240
        // and becomes 320.
        const float fLimit = CFileVar::GetValue(kTuningWeightLimit) / 100.0f - 1.0f;
        // A limit of 100 percent or less leaves no span; t is then 1 at once instead of a division
        // by zero or a negative number.
        const float t = fLimit > 0.0f ? std::min((e - 1.0f) / fLimit, 1.0f) : 1.0f;
        const float fSlow = s * CFileVar::GetValue(kTuningWeightSpeed) / 100.0f;
        s += (fSlow - s) * t;
    }
    const float fFactor = GetGroundAnimSpeedFactor();
    float fSpeed = fFactor * s;
    // Wading: the water surface above the player's feet caps the speed, then the stat scales it.
    if (GetWaterLevelAt(m_vLogical) > m_vLogical.y)
    {
        // The order matters: the stat comes after the cap and can lift the speed over it again.
        // With s = 400 and a factor of 1 the cap gives 280, and a stat of 1.5 makes that 420.
        fSpeed = std::min(fSpeed, kWaterSpeedLimit * fFactor * s);
        if (m_pStats)
            fSpeed *= m_pStats->GetStat(e_PersoStat_WaterMoveSpeedMultiplier);
    }
    return fSpeed;
}
