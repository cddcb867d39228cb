#pragma once
// CInstance_Game_VisibleInterface: the network visibility object of a game instance (its position and
// orientation replicated on the datagram channel, CNetworkVisibleInterface), addressable by network events: 3 plays a sound on the linked instance, 6 plays an animation on its engine instance; other ids,
// and payloads of another length than their record, are ignored (logged). Subclasses of game instances make one.
// Main thread.
#include <cstdint>
#include <vector>

#include "game/entities/entity/GameComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkVisibleInterface.h"

class CInstance_Game;

class CInstance_Game_VisibleInterface : public CNetworkVisibleInterface
{
public:
    static constexpr int32_t kEventPlaySound = SEntitySoundEvent::kId; // SEntitySoundEvent
    static constexpr int32_t kEventPlayAnimation = 6;
    // Event 6, 4 bytes: the animation (int32).
    struct SPlayAnimationEvent
    {
        static constexpr uint16_t kId = kEventPlayAnimation;
        static constexpr int32_t kBytes = 4;
        int32_t nAnim = 0;
        void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nAnim); }
        void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nAnim); }
    };

    // The instance's position and orientation travel when its owner sends them.
    explicit CInstance_Game_VisibleInterface(CInstance_Game* pInstance);
    int32_t GetInstance() const override;
    CKelvarInstance* ResolveInstance() const override;
    const char* GetName() const override { return GetClassName(); }

    virtual const char* GetClassName() const { return "CInstance_Game_VisibleInterface"; }
    // The instance's frame and overlay hooks; nothing here.
    virtual void OnFrame() {}
    virtual void DrawOverlay() {}
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;
    // On the peer that owns it (the level's host for an object nobody owns), the object travels when its
    // instance has moved or turned since its last send (by more than kMoveEpsilon in any coordinate), so
    // peers see a moved level object where it is.
    bool WantsWrite() const override;
    void AfterWrite() override;

    static constexpr float kMoveEpsilon = 0.01f; // world units, and orientation matrix entries

private:
    // The instance's position then orientation (12 floats); false without an instance.
    bool ReadPlacement(float* pOut12) const;

    CInstance_Game* m_pInstance; // not owned
    float m_afSent[12] = {};
    bool m_bSent = false;
};

// The network instance that answers for the world instance of that id (its low 24 bits): the instance
// itself when it is one, else the visibility object of its game part; null for a negative id or when there
// is none.
const CNetworkInstance* FindNetworkInstanceOfWorldInstance(int32_t nId);

// CRoncesVisibleInterface: the visibility object of a bramble patch.
class CRoncesVisibleInterface : public CInstance_Game_VisibleInterface
{
public:
    using CInstance_Game_VisibleInterface::CInstance_Game_VisibleInterface;
    const char* GetClassName() const override { return "CRoncesVisibleInterface"; }
};
