/*
 * Keeps the part of a player that other peers see, and turns network events into effects on
 * screen. State travels as position, orientation, three extra floats and a packed record of
 * numbered fields; WriteState sends it, and ReadState accepts it from the owning peer alone and
 * stores it only once every check has passed. Events enter through ProcessNetworkEvent, which
 * finds a handler in a table; the handlers check the payload and change flags, timers and points,
 * or start an effect at once. OnFrame then advances what the handlers left behind: body effect,
 * throw timer, gauge, weapon effects and flames. The trigger and burning calls only send events,
 * so their visible effect starts in the handlers.
 */
#include "game/player/network/PersoVisibleInterface.h"

#include "engine/foundation/math/Finite.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/entities/entity/GameMaths.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/fx/fire/FxMolotov.h"
#include "game/entities/network/PackList.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/level/GameSounds.h"
#include "game/player/character/Personnage.h"
#include "game/player/network/PersoEventRecords.h"
#include "net/object/NetworkObject.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Fields are numbered from 1, so field f starts at entry f - 1 and the extra last entry marks the
// end of the record. The offsets must stay the running sum of kFieldWidths: field 2 starts at 4
// and is 12 bytes wide, so field 3 starts at 16. Some wide fields are unaligned, such as field 14
// at offset 47, which is why the code reaches them through memcpy.
constexpr int32_t kFieldOffsets[CPersoVisibleInterface::kFieldCount + 1] = {
    0, 4, 16, 20, 24, 28, 32, 36, 38, 40, 42, 44, 46, 47, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 68, 80, 81, 82, 83,
    87, 91, 95};
// Stops the build when a field is added or resized without the record size following.
static_assert(kFieldOffsets[CPersoVisibleInterface::kFieldCount] == CPersoVisibleInterface::kRecordBytes);

// Offsets of the throw's start point from the player's logical position, along the flattened aim
// direction, upwards and sideways.
constexpr float kThrowAhead = 50.0f;
constexpr float kThrowUp = 120.0f;
constexpr float kThrowSide = 25.0f;
// Height added to a horizontal unit vector before normalising; 1.4 gives a climb of about 54
// degrees.
constexpr float kThrowTilt = 1.4f;
constexpr const char* kVisibleName = "CPersoVisibleInterface";

// A field travels as elements of this many bytes, each little-endian: the 8-byte field is four 16-bit
// values, the wider ones 32-bit values (floats and ids).
constexpr int32_t FieldElementBytes(int32_t nWidth)
{
    // A 12-byte field gives three 4-byte elements, the 8-byte field four 2-byte ones, and fields
    // of one or two bytes are a single element. WriteRecord and ReadRecord both depend on this
    // split, so a change here changes the wire format.
    return nWidth == 8 ? 2 : (nWidth >= 4 ? 4 : nWidth);
}

SVec3 Flat(const SVec3& v)
{
    // Drops the height and normalises the rest: (3, 7, 4) becomes (0.6, 0, 0.8). A vector with no
    // horizontal part falls back to +Z instead of dividing by zero.
    const float f = std::sqrt(v.x * v.x + v.z * v.z);
    return f > 0.0f ? SVec3(v.x / f, 0.0f, v.z / f) : SVec3(0.0f, 0.0f, 1.0f);
}
} // namespace

CPersoVisibleInterface::CPersoVisibleInterface(CPersonnage* pPlayer, int32_t nInstanceId)
    : CInstance_Game_VisibleInterface(pPlayer), m_pPlayer(pPlayer)
{
    // The linked instance is the one at the id's slot; it must be the player it was built for.
    if (g_pKelvarWorld && nInstanceId >= 0)
    {
        // Only the slot bits of the id index the world. A different instance at that slot is
        // logged, and construction goes on with the player passed in.
        CKelvarInstance* pLinked =
            g_pKelvarWorld->GetInstance(int32_t(uint32_t(nInstanceId) & INSTANCE_SLOT_MASK));
        if (pLinked && pLinked != static_cast<CKelvarInstance*>(pPlayer))
            LogPrintf("CPersoVisibleInterface: instance %d is not the player it was made for\n", nInstanceId);
    }
    // Every field defined: zero first, then the starting values the peers expect.
    std::memset(m_aRecord, 0, sizeof(m_aRecord));
    // The type matters: SetFieldValue copies sizeof(T) bytes, so a plain int -1 would be four
    // bytes wide and would be refused by a two-byte field.
    const int16_t nNone = -1;
    SetFieldValue(kFieldHeldObject, nNone);
    SetFieldValue(kFieldUnitFloat, 1.0f);
    SetFieldValue(kFieldFullByte, uint8_t(255));
    for (int32_t i = 0; i < 4; ++i)
        SetFieldValue(kFieldFourIds, nNone, i);
    m_Blower.Init();
    // Marked released so that UpdateWeaponEffects leaves the blower alone until a blower is the
    // weapon effect.
    m_Blower.m_bReleased = 1;
    // The body's flames: darkening to half colour and recovering once put out; the flames themselves are
    // placed once the character's mesh is there.
    m_FlameSet.Init();
    m_FlameSet.m_pOwner = pPlayer;
    m_FlameSet.m_fRestTint = kFlameRestTint;
    m_FlameSet.m_bRecover = 1;
}

CPersoVisibleInterface::~CPersoVisibleInterface()
{
    m_Blower.Forget();
    // Hands a gauge still on show back to the pool; otherwise its slot would stay taken after this
    // object is gone.
    if (CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(m_nGauge))
        pGauge->SetFree(true);
}

template <class T> void CPersoVisibleInterface::SetFieldValue(int32_t nField, T value, int32_t nElement)
{
    // A write that does not fit inside its field is ignored without a log line, so it can never
    // spill into the next field. With 16-bit values the 8-byte field takes elements 0 to 3;
    // element 4 would end at byte 10 and is refused.
    if (nField < 1 || nField > kFieldCount || nElement < 0 ||
        (nElement + 1) * int32_t(sizeof(T)) > kFieldWidths[nField - 1])
        return;
    std::memcpy(m_aRecord + kFieldOffsets[nField - 1] + nElement * int32_t(sizeof(T)), &value, sizeof(T));
}

template <class T> T CPersoVisibleInterface::GetFieldValue(int32_t nField) const
{
    // The value stays zero when the field number is out of range or T is wider than the field, and
    // the caller cannot tell that from a stored zero. For a field of several elements only the
    // first is read.
    T value{};
    if (nField >= 1 && nField <= kFieldCount && int32_t(sizeof(T)) <= kFieldWidths[nField - 1])
        std::memcpy(&value, m_aRecord + kFieldOffsets[nField - 1], sizeof(T));
    return value;
}

const uint8_t* CPersoVisibleInterface::GetField(int32_t nField) const
{
    return nField >= 1 && nField <= kFieldCount ? m_aRecord + kFieldOffsets[nField - 1] : nullptr;
}

int16_t CPersoVisibleInterface::GetState() const
{
    return GetFieldValue<int16_t>(kFieldState);
}

int16_t CPersoVisibleInterface::GetHeldObject() const
{
    return GetFieldValue<int16_t>(kFieldHeldObject);
}

void CPersoVisibleInterface::SetHeldObject(int16_t nObject)
{
    // Every negative id is stored as -1, the one value for empty hands.
    SetFieldValue(kFieldHeldObject, nObject < 0 ? int16_t(-1) : nObject);
}

uint8_t CPersoVisibleInterface::GetPresenceStatus() const
{
    return GetFieldValue<uint8_t>(kFieldPresence);
}

void CPersoVisibleInterface::SetPresenceStatus(uint8_t nStatus)
{
    SetFieldValue(kFieldPresence, nStatus);
}

// Appends the whole record, 95 bytes, to whatever the vector already holds. ReadRecord walks the
// fields in the same reverse order with the same element sizes, so the two must change together.
void CPersoVisibleInterface::WriteRecord(std::vector<uint8_t>& out) const
{
    // The field added last travels first, each element little-endian.
    for (int32_t f = kFieldCount; f >= 1; --f)
    {
        const int32_t nWidth = kFieldWidths[f - 1];
        const int32_t nElement = FieldElementBytes(nWidth);
        const uint8_t* pField = GetField(f);
        for (int32_t nAt = 0; nAt < nWidth; nAt += nElement)
        {
            if (nElement == 1)
                out.push_back(pField[nAt]);
            else if (nElement == 2)
            {
                // The record holds values in host byte order, so each element is loaded as a
                // number first and then written out as little-endian bytes.
                uint16_t n = 0;
                std::memcpy(&n, pField + nAt, 2);
                LittleEndian::PutU16(out, n);
            }
            else
            {
                uint32_t n = 0;
                std::memcpy(&n, pField + nAt, 4);
                LittleEndian::PutU32(out, n);
            }
        }
    }
}

// Fills the caller's array and not m_aRecord, which lets ReadState throw a bad state away without
// having touched the current one. Shortage is tested once at the end, so the array means something
// only when the result is true.
bool CPersoVisibleInterface::ReadRecord(LittleEndian::CReader& in, uint8_t (&aFields)[kRecordBytes])
{
    for (int32_t f = kFieldCount; f >= 1; --f)
    {
        const int32_t nWidth = kFieldWidths[f - 1];
        const int32_t nElement = FieldElementBytes(nWidth);
        uint8_t* pField = aFields + kFieldOffsets[f - 1];
        for (int32_t nAt = 0; nAt < nWidth; nAt += nElement)
        {
            if (nElement == 1)
                in.ReadU8(pField[nAt]);
            else if (nElement == 2)
            {
                uint16_t n = 0;
                in.ReadU16(n);
                std::memcpy(pField + nAt, &n, 2);
            }
            else
            {
                uint32_t n = 0;
                in.ReadU32(n);
                std::memcpy(pField + nAt, &n, 4);
            }
        }
    }
    return !in.Short();
}

void CPersoVisibleInterface::PackRecord(uint8_t* pOut) const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kRecordBytes);
    WriteRecord(bytes);
    // The destination must have room for kRecordBytes; its size is not checked here.
    std::memcpy(pOut, bytes.data(), bytes.size());
}

bool CPersoVisibleInterface::WriteState(Network::CNetworkStream& stream) const
{
    // Room for the whole state is checked before anything is written, so a full stream does not
    // receive half a state.
    if (stream.GetRoom() < kStateBytes)
        return false;
    SVec3 vPosition = m_vPosition;
    const float* pOrientation = m_aOrientation;
    // The live player is the source when there is one; the stored copies, which ReadState fills,
    // serve only without a player.
    if (m_pPlayer)
    {
        vPosition = m_pPlayer->m_vPosition;
        pOrientation = m_pPlayer->m_mOrientation;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(kStateBytes);
    // Wire order is three position floats, nine orientation floats and three extra floats, 60
    // bytes, followed by the 95 record bytes. ReadState relies on this order.
    for (float f : {vPosition.x, vPosition.y, vPosition.z})
        LittleEndian::PutF32(bytes, f);
    for (int32_t i = 0; i < 9; ++i)
        LittleEndian::PutF32(bytes, pOrientation[i]);
    for (float f : m_aExtra)
        LittleEndian::PutF32(bytes, f);
    WriteRecord(bytes);
    return stream.Write(bytes.data(), uint32_t(bytes.size()));
}

bool CPersoVisibleInterface::ReadState(Network::CNetworkStream& stream)
{
    const uint8_t nSender = stream.GetSender();
    // An unowned player takes state from nobody: the second test refuses it even if the sender's
    // number equals the unassigned owner value.
    if (nSender != m_nOwner || m_nOwner >= Network::kPeerUnassigned)
    {
        LogPrintf("CPersoVisibleInterface: state from peer %d for a player owned by %d dropped\n", nSender, m_nOwner);
        return false;
    }
    // The size must match exactly, so a longer state is refused just like a shorter one.
    if (stream.GetUnreadBytes() != uint32_t(kStateBytes))
    {
        LogPrintf("CPersoVisibleInterface: state of %u bytes from peer %d dropped (%d expected)\n",
                  stream.GetUnreadBytes(), nSender, kStateBytes);
        return false;
    }
    uint8_t aState[kStateBytes];
    if (!stream.Read(aState, sizeof(aState)))
    {
        LogPrintf("CPersoVisibleInterface: state from peer %d could not be read, dropped\n", nSender);
        return false;
    }
    LittleEndian::CReader in(aState, sizeof(aState));
    // Entries 0 to 2 are the position, 3 to 11 the orientation and 12 to 14 the extra floats.
    float aFloats[15];
    for (float& f : aFloats)
        in.ReadF32(f);
    uint8_t aFields[kRecordBytes];
    if (!ReadRecord(in, aFields))
    {
        LogPrintf("CPersoVisibleInterface: state from peer %d too short, dropped\n", nSender);
        return false;
    }
    // The record's float fields (3-7, 14, 29-31) and vectors (2, 25) must be finite as well.
    bool bFinite = AllFinite(aFloats, 15);
    // These are the fields whose bytes are floats. The element count is the width divided by four:
    // three for the 12-byte fields 2 and 25, one for the others. A new float field has to be added
    // to this list, or its value is stored unchecked.
    for (int32_t f : {2, 3, 4, 5, 6, 7, 14, 25, 29, 30, 31})
    {
        float a[3];
        const int32_t nCount = kFieldWidths[f - 1] / 4;
        std::memcpy(a, aFields + kFieldOffsets[f - 1], size_t(kFieldWidths[f - 1]));
        bFinite = bFinite && AllFinite(a, nCount);
    }
    if (!bFinite)
    {
        LogPrintf("CPersoVisibleInterface: state from peer %d with values that are not finite dropped\n", nSender);
        return false;
    }
    // From here on nothing can fail, so position, orientation, extras and record change together.
    // The values go into this object's own members; the player's transform is not written here.
    m_vPosition = SVec3(aFloats[0], aFloats[1], aFloats[2]);
    std::memcpy(m_aOrientation, aFloats + 3, sizeof(m_aOrientation));
    std::memcpy(m_aExtra, aFloats + 12, sizeof(m_aExtra));
    std::memcpy(m_aRecord, aFields, sizeof(m_aRecord));
    return true;
}

void CPersoVisibleInterface::Dropped(int32_t nEventId, int32_t nLength, const char* pWhy) const
{
    LogPrintf("CPersoVisibleInterface: event %d of %d bytes for player %d dropped (%s)\n", nEventId, nLength,
              m_pPlayer ? m_pPlayer->GetNetworkId() : -1, pWhy);
}

void CPersoVisibleInterface::OnFrame()
{
    const float dt = GetGameFrameTime();
    // 1: the body effect fades out over its time once let go.
    if (m_nBodyEffect == e_BodyFading)
    {
        // The level starts at 1, so the fade lasts kBodyFadeTime whatever the frame rate: with a
        // quarter of that time gone, 0.75 is left.
        m_fBodyLevel -= dt / kBodyFadeTime;
        if (m_fBodyLevel <= 0.0f)
        {
            m_fBodyLevel = 0.0f;
            m_nBodyEffect = e_BodyOff;
        }
    }
    if (m_fThrowTimer > 0.0f)
        m_fThrowTimer = std::fmax(0.0f, m_fThrowTimer - dt);
    // 2: the progress gauge.
    UpdateGauge(dt);
    // 3: the weapon's flame or gusts; without a fire bone they stay idle. 4: the light rig keeps its byte.
    UpdateWeaponEffects();
    // The body's flames follow their helpers on every peer; the owner's peer says when they go out.
    UpdateBurning(dt);
    m_FlameSet.Update(true);
}

void CPersoVisibleInterface::AddBodyFlames()
{
    // Flames are placed once. When no helper was found the count is still zero, so the next
    // catch-fire event tries again.
    if (m_FlameSet.m_nCount > 0 || !m_pPlayer)
        return;
    const SPlayerInfo& info = m_pPlayer->GetPlayerInfo();
    for (int32_t nBone : {SPlayerInfo::e_Bone_Spine, SPlayerInfo::e_Bone_RightShoulder, SPlayerInfo::e_Bone_LeftLeg,
                          SPlayerInfo::e_Bone_RightLeg})
        m_FlameSet.AddFlame(info.m_asBones[nBone], kFlameScale);
    if (m_FlameSet.m_nCount == 0)
        LogPrintf("CPersoVisibleInterface: player %d has none of the body helpers its flames burn on\n",
                  m_pPlayer->GetNetworkId());
}

void CPersoVisibleInterface::TakeFireHit()
{
    // Each fire hit keeps the body burning for the full time; only the start and the end travel.
    if (!(m_fBurnTimer > 0.0f))
        SendEvent(GetNetworkInstanceId(), e_EventCatchFire, nullptr);
    // A new hit resets the time and does not add to it, so the body burns for kBurnTime after the
    // last hit. UpdateBurning sends the matching end event when the time is up. Both events are
    // accepted only from the owner once there is one, so this has to run on the owner's peer.
    m_fBurnTimer = kBurnTime;
}

void CPersoVisibleInterface::UpdateBurning(float fDt)
{
    if (!(m_fBurnTimer > 0.0f))
        return;
    m_fBurnTimer -= fDt;
    if (m_fBurnTimer <= 0.0f)
    {
        // Zero makes the test above return on later frames, so the end event goes out once per
        // burn.
        m_fBurnTimer = 0.0f;
        SendEvent(GetNetworkInstanceId(), e_EventPutOutFire, nullptr);
    }
}

void CPersoVisibleInterface::SetWeaponEffect(int32_t nEffect, int32_t nFireBone)
{
    const bool bKnown = nEffect == e_WeaponEffectFlamethrower || nEffect == e_WeaponEffectBlower;
    // An effect that is not drawn here becomes none, and any negative bone becomes -1, which
    // UpdateWeaponEffects treats as unarmed.
    m_nWeaponEffect = bKnown ? nEffect : e_WeaponEffectNone;
    m_nFireBone = nFireBone < 0 ? -1 : nFireBone;
}

void CPersoVisibleInterface::SetTriggerHeld(bool bHeld)
{
    // Sends only when the trigger changes, not on every frame it is held. The emitters do not
    // start here: m_bEmittersRun changes in the Emitters handler when the event is delivered.
    if ((m_bTriggerHeld != 0) == bHeld)
        return;
    m_bTriggerHeld = bHeld ? 1 : 0;
    SendEvent(GetNetworkInstanceId(), uint16_t(bHeld ? e_EventEmittersOn : e_EventEmittersOff), nullptr);
}

void CPersoVisibleInterface::UpdateWeaponEffects()
{
    const bool bArmed = m_pPlayer && m_nFireBone >= 0;
    const bool bFiring = bArmed && m_bEmittersRun != 0;
    // Three orientation rows followed by the position at 9 to 11. The identity at the origin
    // stands in when there is no fire bone, since the blower may still need an update while its
    // gusts fade.
    float aFire[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    if (bArmed)
        m_pPlayer->GetWeaponTracker().GetFireMatrix(aFire);
    // The flamethrower: a stream every frame while firing; the release resets it so that the next press
    // starts with one particle of each kind.
    if (bFiring && m_nWeaponEffect == e_WeaponEffectFlamethrower)
    {
        float vNozzle[3] = {aFire[9], aFire[10], aFire[11]};
        m_Flamethrower.Emit(vNozzle, aFire, m_pPlayer->m_nId, GetHeldObject());
        // Remembers that a stream was emitted, so that Reset runs once, on the first frame without
        // firing, and not on every idle frame. This also covers a weapon change made with the
        // trigger held.
        m_bStreamRunning = 1;
    }
    else if (m_bStreamRunning)
    {
        m_Flamethrower.Reset();
        m_bStreamRunning = 0;
    }
    // The blower: gusts while firing; once released every live gust fades at once.
    if (m_nWeaponEffect == e_WeaponEffectBlower || !m_Blower.m_bReleased)
        m_Blower.Update(aFire + 9, aFire, bFiring && m_nWeaponEffect == e_WeaponEffectBlower);
}

void CPersoVisibleInterface::UpdateGauge(float fDt)
{
    // A negative elapsed time means no gauge is running; GaugeStart sets it to zero and GaugeStop
    // back to -1.
    if (m_fGaugeElapsed < 0.0f)
        return;
    m_fGaugeElapsed += fDt;
    if (m_fGaugeElapsed >= m_fGaugeDuration)
    {
        // From the duration on the gauge goes back and nothing shows until the next start.
        if (CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(m_nGauge))
            pGauge->SetFree(true);
        m_nGauge = -1;
        m_fGaugeElapsed = -1.0f;
        return;
    }
    // The gauge is taken here on the first frame after a start, and again if its slot has been
    // freed meanwhile. When the pool has none to give, the time keeps running and the next frame
    // tries again.
    const CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(m_nGauge);
    if (!pGauge || pGauge->IsFree())
        m_nGauge = CHudProgressGauge::TakeFree();
    if (m_nGauge < 0 || !m_pPlayer)
        return;
    // The fraction stays below 1 because the full duration was handled above: with a duration of
    // 4, an elapsed time of 3 shows 0.75. The division relies on GaugeStart refusing durations
    // that are not positive.
    CHudProgressGauge::Show(m_nGauge, &m_pPlayer->GetLogicalPosition().x, 0.0f, m_fGaugeElapsed / m_fGaugeDuration,
                            kGaugeSpeed, m_nGaugeColour, kGaugeMode);
}

// ---- the events: one handler per event ----

struct CPersoVisibleInterface::SEvent
{
    CPersoVisibleInterface& self;
    int32_t nId;
    const void* pData;
    int32_t nLength;
    uint8_t nSender; // the peer that delivered the event (the local peer for a local delivery)
    // The event's record, whole: a payload of any other length is refused with the unpack log line.
    template <class TRecord> bool Read(TRecord& record) const
    {
        return NetworkRecord::ReadExact(pData, nLength, record, kVisibleName, uint16_t(nId));
    }
    void Dropped(const char* pWhy) const { self.Dropped(nId, nLength, pWhy); }
    // An event that only the player's owner sends; false (logged) from any other peer.
    bool FromOwner() const
    {
        // While no owner is assigned, any peer's event is accepted; once there is one, only that
        // peer's.
        if (self.m_nOwner >= Network::kPeerUnassigned || nSender == self.m_nOwner)
            return true;
        Dropped("not from the player's owner");
        return false;
    }
};

// Handlers that carry a payload read the whole record and check its values before they change
// anything, so a refused event leaves the object as it was.
struct CPersoVisibleInterface::SHandlers
{
    static void Point(const SEvent& e)
    {
        PersoRecords::SVisiblePoint record;
        if (!e.Read(record))
            return;
        if (!AllFinite(record.af, 3))
            return e.Dropped("not finite");
        e.self.m_vPoint = SVec3(record.af[0], record.af[1], record.af[2]);
    }
    static void LoopSound(const SEvent& e)
    {
        PersoRecords::SVisibleLoopSound record;
        if (!e.Read(record))
            return;
        if (!std::isfinite(record.fVolume))
            return e.Dropped("not finite");
        PlaySoundLooped(record.nSound, record.fVolume, 1.0f, 0.0f);
    }
    static void Shake(const SEvent& e)
    {
        PersoRecords::SVisibleShake record;
        if (!e.Read(record))
            return;
        if (!std::isfinite(record.fIntensity) || !std::isfinite(record.fDuration))
            return e.Dropped("not finite");
        Quake(record.fIntensity, record.fDuration);
    }
    // The short shake carries nothing: the standard strength and time.
    static void ShortShake(const SEvent&) { Quake(kShakeStrength, kShakeTime); }
    static void Quake(float fIntensity, float fDuration)
    {
        // The camera shake is an optional hook; when none is installed the event has no effect.
        if (const auto pfnShake = CInstance_Game::GetKeyEffects().pfnCameraShake)
            pfnShake(nullptr, fIntensity, fDuration, 0.0f);
    }
    // Events that show nothing here: the weapon-use event (no sound or flame of its own) and two that
    // nothing ever did.
    static void Nothing(const SEvent&) {}
    // The player's look: the texture variants of his info file go on his character, on every peer. Only
    // the player's own peer changes his look.
    static void Materials(const SEvent& e)
    {
        if (e.FromOwner() && e.self.m_pPlayer)
            e.self.m_pPlayer->SetMaterialVariants(true);
    }
    // The host hands the value on to every local player's visible object.
    static void Relay(const SEvent& e)
    {
        PersoRecords::SVisibleRelay record;
        // The record is read on every peer, so a malformed one is logged everywhere, but only the
        // host sends it on. If each peer did so, the players would receive the value once per
        // peer.
        if (!e.Read(record) || !IsHostPeerOrOffline())
            return;
        PersoRecords::SVisibleRelayed relayed;
        relayed.nValue = record.nValue;
        const NetworkRecord::COutgoing out(relayed);
        for (int32_t i = 0; i < CPersonnage::GetPlayerCount(); ++i)
            if (const CPersonnage* pTo = CPersonnage::GetPlayerAt(i))
                if (const CInstance_Game_VisibleInterface* pVisible = pTo->GetVisibleInterface())
                    SendEvent(pVisible->GetNetworkInstanceId(), relayed.kId, out.List());
    }
    static void TeammateSearch(const SEvent& e) { e.self.m_bTeammateSearch = 1; }
    // The owner's trigger.
    static void Emitters(const SEvent& e)
    {
        if (e.FromOwner())
            e.self.m_bEmittersRun = e.nId == e_EventEmittersOn ? 1 : 0;
    }
    static void Table(const SEvent& e)
    {
        PersoRecords::SVisibleTable record;
        if (!e.Read(record))
            return;
        if (record.nIndex >= kTableSize)
            return e.Dropped("index outside the table");
        e.self.m_anTable[record.nIndex] = record.nValue;
    }
    static void IdleTimerStart(const SEvent& e) { e.self.m_bIdleTimer = 1; }
    static void IdleTimerClear(const SEvent& e) { e.self.m_bIdleTimer = 0; }
    static void Throw(const SEvent& e)
    {
        CPersoVisibleInterface& self = e.self;
        if (!self.m_pPlayer)
            return;
        const SVec3 vFrom = self.m_pPlayer->GetLogicalPosition();
        const SVec3 vAhead = Flat(self.m_pPlayer->GetAimPoint() - vFrom);
        // The horizontal perpendicular of the aim: ahead (0, 0, 1) gives side (1, 0, 0), so the
        // throw starts at the player's position plus (25, 120, 50).
        const SVec3 vSide(vAhead.z, 0.0f, -vAhead.x);
        self.m_vThrowStart = vFrom + vAhead * kThrowAhead + SVec3(0.0f, kThrowUp, 0.0f) + vSide * kThrowSide;
        const SVec3 vTilted = vAhead + SVec3(0.0f, kThrowTilt, 0.0f);
        // Never zero, because the height is always 1.4. For ahead (0, 0, 1) the length is about
        // 1.72 and the direction about (0, 0.81, 0.58).
        const float fLength = std::sqrt(vTilted.x * vTilted.x + vTilted.y * vTilted.y + vTilted.z * vTilted.z);
        self.m_vThrowDirection = vTilted * (1.0f / fLength);
        self.m_fThrowTimer = kThrowTime;
        ++self.m_nEffects;
    }
    static void LightOn(const SEvent& e) { e.self.m_bLightOn = 1; }
    static void LightOff(const SEvent& e) { e.self.m_bLightOn = 0; }
    static void Ignored121(const SEvent& e)
    {
        PersoRecords::SVisibleIgnored121 record;
        // The record is read only so that a payload of the wrong length is logged; its content is
        // not used.
        e.Read(record);
    }
    static void BodyEffectStart(const SEvent& e)
    {
        e.self.m_nBodyEffect = e_BodyOn;
        e.self.m_fBodyLevel = 1.0f;
    }
    static void BodyEffectFade(const SEvent& e)
    {
        // Only an effect that is fully on can start to fade, so a repeated event does not restart
        // the fade and one for an effect already off does nothing.
        if (e.self.m_nBodyEffect == e_BodyOn)
            e.self.m_nBodyEffect = e_BodyFading;
    }
    // A fire bottle of this player broke there: its fire shows on every peer.
    static void EffectAt(const SEvent& e)
    {
        PersoRecords::SVisibleEffectAt record;
        if (!e.Read(record))
            return;
        if (!AllFinite(record.af, 3))
            return e.Dropped("not finite");
        e.self.m_vEffectPoint = SVec3(record.af[0], record.af[1], record.af[2]);
        ++e.self.m_nEffects;
        SpawnMolotovFire(record.af);
    }
    static void GaugeStart(const SEvent& e)
    {
        PersoRecords::SVisibleGaugeStart record;
        if (!e.Read(record))
            return;
        // UpdateGauge divides by the duration, so zero, negative and non-finite values must stop
        // here.
        if (!std::isfinite(record.fDuration) || record.fDuration <= 0.0f)
            return e.Dropped("no duration");
        e.self.m_fGaugeDuration = record.fDuration;
        e.self.m_nGaugeColour = record.nColour;
        // Starts the clock; a start during a running gauge begins again from zero and keeps the
        // gauge already taken.
        e.self.m_fGaugeElapsed = 0.0f;
    }
    static void GaugeStop(const SEvent& e)
    {
        e.self.m_fGaugeElapsed = -1.0f;
        if (CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(e.self.m_nGauge))
            pGauge->SetFree(true);
        e.self.m_nGauge = -1;
    }
    static void CatchFire(const SEvent& e)
    {
        if (!e.FromOwner())
            return;
        // The flames have to be in place before they are lit, and they are added only now because
        // the character's mesh may not have existed at construction.
        e.self.AddBodyFlames();
        e.self.m_FlameSet.Ignite();
    }
    static void PutOutFire(const SEvent& e)
    {
        // The owner test comes first, so a foreign sender is logged even when nothing burns.
        if (e.FromOwner() && e.self.m_FlameSet.m_bBurning)
            e.self.m_FlameSet.PutOut();
    }
    static void SprayBurst(const SEvent& e)
    {
        CPersonnage* pPlayer = e.self.m_pPlayer;
        if (!pPlayer)
            return;
        const SVec3& f = pPlayer->GetMover().GetFacing();
        const SVec3 vAt = pPlayer->GetLogicalPosition() + Flat(f) * kSprayAhead + SVec3(0.0f, kSprayHeight, 0.0f);
        const SVec3 vAhead = Flat(f);
        SpawnSprayBurst(&vAt.x, &vAhead.x);
    }

    // The herb the player asked to pick answers with its type; only the player's own peer asked.
    static void HerbPicked(const SEvent& e)
    {
        PersoRecords::SVisibleHerbPicked record;
        if (!e.Read(record))
            return;
        CPersonnage* pPlayer = e.self.m_pPlayer;
        // The event may reach several peers, but only the one that owns the player may credit the
        // herb.
        if (!pPlayer || !pPlayer->IsLocallyOwned())
            return e.Dropped("not a player of this peer");
        pPlayer->OnHerbPicked(record.nType);
    }

    struct SHandler
    {
        int32_t nId;
        void (*pHandle)(const SEvent&);
    };
    static const SHandler kTable[];
};

// A new event needs a row here as well as its handler. The search stops at the first matching id,
// so a second row with the same id would never run.
const CPersoVisibleInterface::SHandlers::SHandler CPersoVisibleInterface::SHandlers::kTable[] = {
    {e_EventPoint, &Point},
    {e_EventLoopSound, &LoopSound},
    {e_EventShake, &Shake},
    {e_EventShortShake, &ShortShake},
    {e_EventWeaponUse, &Nothing},
    {e_EventMaterials, &Materials},
    {e_EventNothing16, &Nothing},
    {e_EventNothing49, &Nothing},
    {e_EventRelay, &Relay},
    {e_EventTeammateSearch, &TeammateSearch},
    {e_EventEmittersOn, &Emitters},
    {e_EventEmittersOff, &Emitters},
    {e_EventTable, &Table},
    {e_EventIdleTimerStart, &IdleTimerStart},
    {e_EventIdleTimerClear, &IdleTimerClear},
    {e_EventThrow, &Throw},
    {e_EventLightOn, &LightOn},
    {e_EventLightOff, &LightOff},
    {e_EventIgnored121, &Ignored121},
    {e_EventBodyEffectStart, &BodyEffectStart},
    {e_EventBodyEffectFade, &BodyEffectFade},
    {e_EventEffectAt, &EffectAt},
    {e_EventGaugeStart, &GaugeStart},
    {e_EventGaugeStop, &GaugeStop},
    {e_EventCatchFire, &CatchFire},
    {e_EventPutOutFire, &PutOutFire},
    {e_EventSprayBurst, &SprayBurst},
    {e_EventHerbPicked, &HerbPicked},
};

void CPersoVisibleInterface::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    // The delivering peer is read once, as the event arrives, and travels with it to its handler.
    const SEvent event{*this, nEventId, pData, pData && nLength > 0 ? nLength : 0,
                       CNetworkInstanceEvent::GetDeliveringPeer()};
    for (const SHandlers::SHandler& handler : SHandlers::kTable)
        if (handler.nId == nEventId)
        {
            handler.pHandle(event);
            return;
        }
    // Ids without a row go to the base class with the pointer and length exactly as they arrived,
    // not with the length the handlers see, which is zero for a null payload.
    CInstance_Game_VisibleInterface::ProcessNetworkEvent(nEventId, pData, nLength);
}
