#pragma once
// What the NPCs' finishing moves ask of the player character (game/player, above this library), through an
// interface the player installs with the session: the offer of a finish to a local player, the start of
// the player's half of a finish or a stun finish, the prompt, the pad's rumble and the ammunition the
// player's weapon plants in the body. Without one installed no player takes an offer. Main thread.
#include <cstdint>
#include <functional>

class CGameEntity;
class CCharacterMessage;

class INpcFinishPlayer
{
public:
    virtual ~INpcFinishPlayer() = default;
    // The NPC offers itself to that player for this frame; true when the player kept the offer.
    virtual bool OfferFinishMove(CGameEntity* pPlayer, CCharacterMessage* pNpc, bool bPerfect) = 0;
    // The player's half of a finish-move record, toward the NPC's position when it started.
    virtual void StartFinishMove(CGameEntity* pPlayer, CCharacterMessage* pNpc, int32_t nRecord, const float* pPoint3) = 0;
    // The player's half of a stun finish, placed fDistance in front of the NPC in fBlend seconds.
    virtual void StartStunFinish(CGameEntity* pPlayer, CCharacterMessage* pNpc, int32_t nAnim, int32_t nMoverAnim,
                                 float fDistance, float fBlend) = 0;
    // The finish prompt above the NPC (text resource 0x1023831) for that player.
    virtual void DrawFinishPrompt(CGameEntity*, CCharacterMessage*, bool bPerfect, bool bTaken) = 0;
    virtual void Vibrate(CGameEntity*, float fFirst, float fSecond, float fHold, float fFade) = 0;
};

// The installed player side (null: none); returns the previous one.
INpcFinishPlayer* SetNpcFinishPlayer(INpcFinishPlayer* pPlayer);
INpcFinishPlayer* GetNpcFinishPlayer();

class CGameEntity_Character;
// Offers the NPC's finish to each player simulated here for whom canFinish(NPC position, player position)
// holds, through the installed player side; true when one of them kept the offer (none installed: false).
bool OfferFinishToLocalPlayers(CGameEntity_Character& npc, bool bPerfect,
                               const std::function<bool(const float* pNpc3, const float* pPlayer3)>& canFinish);

// The payload of event 76 (19 bytes, wire order): the perfect flag, the finish-move index, the direction
// the NPC faces, the finishing player's network id.
struct SFinishMoveStartEvent
{
    static constexpr uint16_t kId = 76;
    static constexpr int32_t kBytes = 19;
    static constexpr const char* kName = "SFinishMoveStartEvent";
    uint8_t bPerfect = 0;
    int16_t nFinishMove = 0;
    float aDirection[3] = {0, 0, 0};
    int32_t nPlayer = -1;
};
// False (logged) unless the payload is exactly 19 bytes of finite values.
bool ReadFinishMoveStart(const void* pData, int32_t nLength, SFinishMoveStartEvent& out, const char* pReceiver);
void WriteFinishMoveStart(const SFinishMoveStartEvent& event, uint8_t* pOut19);

// Whether nSender, the peer that delivered an event (255: not delivered from the network, an event sent
// from here), speaks for that player: its owner, or this peer for a player the dispatcher does not know.
// False is logged under the receiver.
bool IsSentForPlayer(int32_t nPlayer, uint8_t nSender, const char* pReceiver);

// The finishing blow (hit kind 43) of a finish move or a stun finish, and the shove (kind 16) or, for a
// perfect finish, the kill (kind 2) of the NPCs standing around the finisher. Simulating peer.
constexpr uint8_t kHitKindFinishingBlow = 43;
constexpr uint8_t kHitKindFinishShove = 16;
constexpr uint8_t kHitKindFinishKill = 2;
// Event 1 to the NPC's own simulating peer: damage 3 x its maximum life, attacker the finisher.
void SendFinishingBlow(CGameEntity_Character& npc, int32_t nFinisher);
// The NPCs around a player finisher: shoved, or killed when the move is perfect and they stand close in
// front with the NPC's team.
void HitFinishNeighbours(CGameEntity_Character& npc, int32_t nFinisher, bool bPerfect);
