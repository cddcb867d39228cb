#pragma once
// CNpcComponent_AlienTransform (kind 4, the hit-reaction slot; on every NPC character): hits of the alien
// transformation (kind 44) turn the NPC into a random animal NPC when the ammunition's roll on the
// hundred-card deck says so, or dissolve it when it dies of them. A transforming hit does no damage and
// still pays the kill. An NPC immune to it (message 63) or of a "DoNotDisappear" type only shows the small
// blast (event 113, strength 0.3). The 12-byte block {state, counter, timer} replicates so every peer
// shrinks the body (0.5 s) or, on the new animal, grows it (state 3). Main thread.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"

// The process-wide deck of the numbers 1 to 100, shuffled at program start, drawn in order and shuffled
// again after the 100th card.
namespace AlienTransformDeck
{
int32_t Draw();
// Shuffles now; the next card is the first of the new order.
void Reshuffle();
} // namespace AlienTransformDeck

class CNpcComponent_AlienTransform : public CGameComponent
{
public:
    enum EState : int32_t
    {
        e_TransformNone = 0,
        e_TransformDissolving = 1,   // 5 s, then the body is recycled
        e_TransformTransforming = 2, // 0.5 s, then the animal is spawned (event 114)
        e_TransformAppearing = 3,    // 1 s on the new animal, then idle
    };
    struct SBlock
    {
        static constexpr int32_t kBytes = 12; // little-endian on the wire, in the order of the fields
        int32_t nState = e_TransformNone;
        int32_t nCounter = 0;
        float fTimer = 0.0f;

        void Read(LittleEndian::CReader& in)
        {
            using NetworkRecord::Get;
            Get(in, nState);
            Get(in, nCounter);
            Get(in, fTimer);
        }
        void Write(std::vector<uint8_t>& out) const
        {
            using NetworkRecord::Put;
            Put(out, nState);
            Put(out, nCounter);
            Put(out, fTimer);
        }
    };
    static_assert(sizeof(SBlock) == 12);
    static constexpr uint8_t kHitKindAlienTransform = 44;
    static constexpr uint16_t kEventBlast = 113;       // float strength, 3 floats position; to all
    static constexpr uint16_t kEventSpawnAnimal = 114; // no payload; to the owner
    static constexpr int32_t kMessageAppear = 62;
    static constexpr int32_t kMessageImmune = 63;
    static constexpr float kSmallBlast = 0.3f;
    static constexpr float kMaxBlastStrength = 10.0f; // a blast lasts its strength in seconds
    static constexpr int32_t kAnimalCount = 11;
    static const char* const kAnimalNames[kAnimalCount];
    // The animal names whose missing description was already logged, one bit per kAnimalNames entry (main
    // thread; the log says each once per run).
    static uint32_t& MissingAnimalsLogged();
    class CGameplay;
    class CDraw;

    CNpcComponent_AlienTransform();
    bool IsImmune() const { return m_bImmune; }
    const SBlock& GetBlock() const;
    // The x and z scale of the body at e seconds into a state (shrinking in 1 and 2, growing in 3).
    static float BodyScale(int32_t nState, float fElapsed);
    float GetShownScale() const;
    // The last blast strength this peer showed (event 113), 0 when none.
    float GetLastBlast() const { return m_fLastBlast; }

private:
    bool m_bImmune = false;
    float m_fLastBlast = 0.0f;
};
