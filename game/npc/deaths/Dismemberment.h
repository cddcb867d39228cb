#pragma once
// Pieces torn off an NPC (presentation components, kind 43). CNpcComponent_ExplodeHead ("Explode_Head")
// bursts the head into flying pieces; CNpcComponent_CutBodyPart ("body_detach", one per element) cuts one
// part off (torso, left arm, right arm or head) as a single flying piece. A critical killing blow triggers
// them on the simulating peer, which tells every peer (event 110 with the push for the head, 112 for the
// head part); a finishing animation's events do it through draw messages 49 to 53. On each peer the part's
// sub-meshes of the body are hidden, the piece (a mesh of its own, posed on the body) is launched on a
// ragdoll of its own that stops simulating 4 seconds later, bleeds, and drops a blood decal where each of
// its bones lands; the loot hears of it (message 54) and throws the javelins stuck in it. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "game/entities/network/EventRecord.h"
#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

struct HitInfo;

enum EBodyPart : int32_t
{
    e_BodyPartTorso = 0,
    e_BodyPartLeftArm = 1,
    e_BodyPartRightArm = 2,
    e_BodyPartHead = 3,
};

enum EDismemberMessage : int32_t
{
    e_DrawExplodeHead = 49,   // no payload
    e_DrawCutHead = 50,       // 50 head, 51 left arm, 52 right arm, 53 torso
    e_DrawCutLeftArm = 51,
    e_DrawCutRightArm = 52,
    e_DrawCutTorso = 53,
    e_MsgPieceOff = 54,       // gameplay and draw: the piece instance (a pointer)
    e_DrawHeadExploded = 56,  // byte out: the head has exploded
};

// The part a cut message names, -1 for none.
int32_t BodyPartOfMessage(int32_t nMessage);
// The material ids of the body's sub-meshes hidden when the part comes off (head explosion: part -1).
int32_t HiddenMaterials(int32_t nPart, float* pOut4);

class CMorvaInstance;
class CDismemberPiece; // the draw side shared by both components

class CNpcComponent_ExplodeHead : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint16_t kEventExplode = 110; // 3 floats: the push
    static constexpr float kPushScale = 800.0f;
    class CGameplayClass;
    explicit CNpcComponent_ExplodeHead(SNpcParams params);
    ~CNpcComponent_ExplodeHead() override;
    // 0 intact, 1 triggered, 2 exploded.
    int32_t GetState() const;
    // The pieces' instance (null before the head first burst or when its mesh did not load).
    const CMorvaInstance* GetPieceInstance() const;
    // Whether the burst pieces have stopped simulating (4 seconds after they flew off, or once all landed).
    bool IsPieceAtRest() const;
    // Whether a critical kill by that weapon (object index, -1 none) bursts the head.
    static bool BurstsHead(const HitInfo& hit);
};

// Event 110's record (12 bytes): the push the head's pieces fly off with, 3 float32.
struct SExplodeHeadEvent
{
    static constexpr uint16_t kId = CNpcComponent_ExplodeHead::kEventExplode;
    static constexpr int32_t kBytes = 12;
    float afPush[3] = {};
    void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, afPush); }
    void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, afPush); }
};

class CNpcComponent_CutBodyPart : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr uint16_t kEventCut = 112; // no payload: the head part comes off
    class CGameplayClass;
    explicit CNpcComponent_CutBodyPart(SNpcParams params);
    ~CNpcComponent_CutBodyPart() override;
    int32_t GetPart() const { return m_nPart; }
    int32_t GetState() const;
    // Whether the cut piece has stopped simulating (4 seconds after it flew off, or once it landed).
    bool IsPieceAtRest() const;
    // Whether a critical kill by that weapon cuts.
    static bool Cuts(const HitInfo& hit);

private:
    int32_t m_nPart;
};
