#pragma once
// CPersoVisibleInterface: the player's network-visible object, the network instance through which every
// peer addresses the player's instance. Besides the instance's own record (position, orientation, three
// floats) it carries a fixed record of 31 further fields, runs the player's presentation state every frame
// on every peer (body effect, timed gauge, light rig) and answers the instance events of the player's
// visible object; every other event goes on to the instance's handler (the player's receive operation).
//
// The record is zeroed at creation and then given the fields' starting values, so that fields the player
// code never writes travel as 0 and not as whatever memory held. The player code writes only field 23,
// the presence status. A replicated state is taken only from the peer that owns the player, and only
// whole: a short, oversized or non-finite state is dropped with a log line. Main thread.
#include <cstdint>
#include <vector>

#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "engine/scene/world/SceneVector.h"
#include "game/fx/trails/FxBlower.h"
#include "game/fx/fire/FxFlameSet.h"
#include "game/fx/fire/FxFlamethrower.h"

class CPersonnage;

namespace Network
{
class CNetworkStream;
}
namespace LittleEndian
{
class CReader;
}

class CPersoVisibleInterface : public CInstance_Game_VisibleInterface
{
public:
    // The record's 31 fields in the order they are added to the pack list (the last travels first).
    static constexpr int32_t kFieldCount = 31;
    static constexpr int32_t kFieldWidths[kFieldCount] = {4, 12, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2, 1, 4, 1, 1,
                                                          1, 1, 1, 1, 1, 1, 1, 8, 12, 1, 1, 1, 4, 4, 4};
    static constexpr int32_t kRecordBytes = 95;
    // Position (3 floats), orientation rows (9 floats) and three extra floats, then the record.
    static constexpr int32_t kStateBytes = 12 + 36 + 12 + kRecordBytes;
    static constexpr int32_t kFieldState = 8;     // 16-bit state number (14, 16, 17 are tested)
    static constexpr int32_t kFieldHeldObject = 9; // 16-bit object definition in the hands, -1 none
    static constexpr int32_t kFieldUnitFloat = 14; // float, 1 at creation
    static constexpr int32_t kFieldFullByte = 15;  // byte, 255 at creation
    static constexpr int32_t kFieldPresence = 23; // presence status byte
    static constexpr int32_t kFieldFourIds = 24;   // four 16-bit values, -1 at creation
    static constexpr int16_t kStateNoAction = 14;  // the player cannot act while the state is this
    static constexpr uint8_t kPresenceAway = 2;    // net idle, or a video over the game
    static constexpr uint8_t kPresenceInMenu = 3;  // a full-screen menu
    static constexpr int32_t kTableSize = 3;
    static constexpr float kBodyFadeTime = 4.0f;  // seconds
    static constexpr float kShakeTime = 0.8f;     // event 13
    static constexpr float kShakeStrength = 80.0f;
    static constexpr float kThrowTime = 0.5f;     // the player's throw timer after event 44
    static constexpr float kGaugeSpeed = 0.5f;
    static constexpr float kBurnTime = 3.0f;      // seconds a fire hit sets the body burning
    static constexpr float kFlameRestTint = 0.5f; // the colour level a burning player darkens to
    static constexpr float kFlameScale = 1.0f;
    static constexpr float kSprayAhead = 60.0f;   // the spray burst's point before the player...
    static constexpr float kSprayHeight = 150.0f; // ...and above his feet
    static constexpr int32_t kGaugeMode = 1;

    enum EEvent : int32_t
    {
        e_EventPoint = 0,
        e_EventLoopSound = 4,
        e_EventShake = 8,
        e_EventWeaponUse = 9,
        e_EventShortShake = 13,
        e_EventMaterials = 15,
        e_EventNothing16 = 16,
        e_EventRelay = 17,
        e_EventRelayed = 18,
        e_EventTeammateSearch = 20,
        e_EventEmittersOn = 21,
        e_EventEmittersOff = 22,
        e_EventTable = 23,
        e_EventIdleTimerStart = 24,
        e_EventIdleTimerClear = 25,
        e_EventThrow = 44,
        e_EventLightOn = 47,
        e_EventLightOff = 48,
        e_EventNothing49 = 49,
        e_EventIgnored121 = 121,
        e_EventBodyEffectStart = 123,
        e_EventBodyEffectFade = 124,
        e_EventEffectAt = 125,
        e_EventGaugeStart = 146,
        e_EventGaugeStop = 147,
        e_EventCatchFire = 148,
        e_EventPutOutFire = 149,
        e_EventSprayBurst = 150,
        e_EventHerbPicked = 170, // a herb's answer to the player's pick request (the herb's type)
    };

    // The continuous effect of the weapon in hand, run while its emitters run (events 21 and 22).
    enum EWeaponEffect : int32_t
    {
        e_WeaponEffectNone = 0,
        e_WeaponEffectFlamethrower = 1,
        e_WeaponEffectBlower = 2,
    };

    // The body effect: off, running, or fading out over kBodyFadeTime.
    enum EBodyEffect : int32_t
    {
        e_BodyOff = 0,
        e_BodyOn = 1,
        e_BodyFading = 2,
    };

    // Built for the player's world instance id: the player (the instance at the id's low 24 bits).
    CPersoVisibleInterface(CPersonnage* pPlayer, int32_t nInstanceId);
    ~CPersoVisibleInterface() override;

    const char* GetClassName() const override { return "CPersoVisibleInterface"; }
    // The character's record is not sent on movement as a level object's placement is.
    bool WantsWrite() const override { return CNetworkVisibleInterface::WantsWrite(); }
    // The per-frame update on every peer: body effect, timed gauge, the weapon's effects, the body's flames,
    // light rig. The player's own pass runs it (players are not in the world's active list).
    void OnFrame() override;
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    // ---- the replicated record ----
    // The field's bytes (1..31), null outside.
    const uint8_t* GetField(int32_t nField) const;
    int16_t GetState() const;
    int16_t GetHeldObject() const;
    // The owner's player code writes the object definition in the hands (-1 none) for the peers.
    void SetHeldObject(int16_t nObject);
    uint8_t GetPresenceStatus() const;
    void SetPresenceStatus(uint8_t nStatus);
    // The record in wire order (the last field first, each value little-endian): kRecordBytes.
    void PackRecord(uint8_t* pOut) const;
    void WriteRecord(std::vector<uint8_t>& out) const;
    // The whole state for the peers: position, orientation, extra floats and the record; kStateBytes.
    bool WriteState(Network::CNetworkStream& stream) const;
    // A state from the stream's sender: taken only from the player's owner, whole and finite; false
    // (logged) otherwise, nothing changed.
    bool ReadState(Network::CNetworkStream& stream);
    const SVec3& GetReplicatedPosition() const { return m_vPosition; }

    // ---- ownership: the player gives its owner here too ----
    void SetOwner(uint8_t nPeer) { m_nOwner = nPeer; }
    uint8_t GetOwner() const { return m_nOwner; }

    // ---- presentation state ----
    int32_t GetBodyEffect() const { return m_nBodyEffect; }
    float GetBodyEffectLevel() const { return m_fBodyLevel; }
    bool IsLightOn() const { return m_bLightOn != 0; }
    bool IsTeammateSearchSet() const { return m_bTeammateSearch != 0; }
    bool AreEmittersRunning() const { return m_bEmittersRun != 0; }
    int32_t GetTableValue(int32_t i) const { return i >= 0 && i < kTableSize ? m_anTable[i] : -1; }
    const SVec3& GetReplicatedPoint() const { return m_vPoint; }
    bool IsIdleTimerRunning() const { return m_bIdleTimer != 0; }
    float GetThrowTimer() const { return m_fThrowTimer; }
    const SVec3& GetThrowStart() const { return m_vThrowStart; }
    const SVec3& GetThrowDirection() const { return m_vThrowDirection; }
    const SVec3& GetEffectPoint() const { return m_vEffectPoint; }
    int32_t GetEffectCount() const { return m_nEffects; }
    // The timed gauge: elapsed below 0 when off.
    float GetGaugeElapsed() const { return m_fGaugeElapsed; }
    float GetGaugeDuration() const { return m_fGaugeDuration; }
    uint32_t GetGaugeColour() const { return m_nGaugeColour; }
    int32_t GetGaugeIndex() const { return m_nGauge; }

    // ---- the weapon in hand's effects ----
    // Handed over by the player's information set-up with the weapon-in-hand's fire bone (-1: none, and
    // the effects stay idle). The nozzle is the weapon tracker's fire matrix.
    void SetWeaponEffect(int32_t nEffect, int32_t nFireBone);
    // The owner's trigger of a continuous weapon: a press sends event 21 and a release event 22 to every
    // peer (this one too), whose emitters then run or stop.
    void SetTriggerHeld(bool bHeld);
    bool IsTriggerHeld() const { return m_bTriggerHeld != 0; }
    int32_t GetWeaponEffect() const { return m_nWeaponEffect; }
    int32_t GetFireBone() const { return m_nFireBone; }
    const SFxFlamethrower& GetFlamethrower() const { return m_Flamethrower; }
    const SFxBlower& GetBlower() const { return m_Blower; }

    // ---- the body's flames ----
    // A fire hit taken on the owner's peer: the body burns on every peer (event 148 when it was not
    // burning) until kBurnTime passes without a further fire hit (then event 149).
    void TakeFireHit();
    const SFxFlameSet& GetFlameSet() const { return m_FlameSet; }
    float GetBurnTimer() const { return m_fBurnTimer; }

private:
    // One value of a field (nElement-th of its width), in memory; out of the field does nothing.
    template <class T> void SetFieldValue(int32_t nField, T value, int32_t nElement = 0);
    template <class T> T GetFieldValue(int32_t nField) const;
    // The record from the reader into aFields (memory layout); false when the reader ran short.
    static bool ReadRecord(LittleEndian::CReader& in, uint8_t (&aFields)[kRecordBytes]);
    void UpdateGauge(float fDt);
    // Step 3 of the frame: the flamethrower's stream or the blower's gusts while the emitters run.
    void UpdateWeaponEffects();
    // The flames on the player's body helpers, once his character is built (four, as the info names them).
    void AddBodyFlames();
    // The owner's burn timer: event 149 once it runs out.
    void UpdateBurning(float fDt);
    // The event handlers, one per event with its record (PersoVisibleInterface.cpp), and what each is given:
    // the event, its payload and the peer that delivered it.
    struct SEvent;
    struct SHandlers;
    // Logs the dropped event.
    void Dropped(int32_t nEventId, int32_t nLength, const char* pWhy) const;

    CPersonnage* m_pPlayer; // not owned: the player owns this object
    uint8_t m_aRecord[kRecordBytes];
    uint8_t m_nOwner = 255;
    SVec3 m_vPosition;
    float m_aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float m_aExtra[3] = {0, 0, 0};

    int32_t m_nBodyEffect = e_BodyOff;
    float m_fBodyLevel = 0.0f; // 0..1
    uint8_t m_bLightOn = 0;
    uint8_t m_bTeammateSearch = 0;
    uint8_t m_bEmittersRun = 0;
    uint8_t m_bIdleTimer = 0;
    int32_t m_anTable[kTableSize] = {2, 2, 2};
    SVec3 m_vPoint;
    float m_fThrowTimer = 0.0f; // seconds
    SVec3 m_vThrowStart;
    SVec3 m_vThrowDirection;
    SVec3 m_vEffectPoint;
    int32_t m_nEffects = 0;
    int32_t m_nGauge = -1;
    float m_fGaugeElapsed = -1.0f; // seconds, below 0: off
    float m_fGaugeDuration = 0.0f;
    uint32_t m_nGaugeColour = 0;
    // The pool's particles point into the blower record: the destructor ends them first.
    SFxFlamethrower m_Flamethrower;
    SFxBlower m_Blower;
    int32_t m_nWeaponEffect = e_WeaponEffectNone;
    int32_t m_nFireBone = -1;
    uint8_t m_bStreamRunning = 0;
    uint8_t m_bTriggerHeld = 0; // the owner's peer: the last trigger state sent
    SFxFlameSet m_FlameSet;
    float m_fBurnTimer = 0.0f; // seconds, the owner's peer only: above 0 while a fire hit keeps the body burning
};
