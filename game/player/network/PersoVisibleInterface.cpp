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
#include "net/object/NetworkObject.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t kFieldOffsets[CPersoVisibleInterface::kFieldCount + 1] = {
    0, 4, 16, 20, 24, 28, 32, 36, 38, 40, 42, 44, 46, 47, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 68, 80, 81, 82, 83,
    87, 91, 95};
static_assert(kFieldOffsets[CPersoVisibleInterface::kFieldCount] == CPersoVisibleInterface::kRecordBytes);

constexpr float kThrowAhead = 50.0f;
constexpr float kThrowUp = 120.0f;
constexpr float kThrowSide = 25.0f;
constexpr float kThrowTilt = 1.4f;
constexpr int32_t kPointEventBytes = 16; // the point and four bytes nothing reads
constexpr size_t kIgnored121Bytes = 28;

// A field travels as elements of this many bytes, each little-endian: the 8-byte field is four 16-bit
// values, the wider ones 32-bit values (floats and ids).
constexpr int32_t FieldElementBytes(int32_t nWidth)
{
    return nWidth == 8 ? 2 : (nWidth >= 4 ? 4 : nWidth);
}

SVec3 Flat(const SVec3& v)
{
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
        CKelvarInstance* pLinked =
            g_pKelvarWorld->GetInstance(int32_t(uint32_t(nInstanceId) & INSTANCE_SLOT_MASK));
        if (pLinked && pLinked != static_cast<CKelvarInstance*>(pPlayer))
            LogPrintf("CPersoVisibleInterface: instance %d is not the player it was made for\n", nInstanceId);
    }
    // Every field defined: zero first, then the starting values the peers expect.
    std::memset(m_aRecord, 0, sizeof(m_aRecord));
    const int16_t nNone = -1;
    SetFieldValue(kFieldHeldObject, nNone);
    SetFieldValue(kFieldUnitFloat, 1.0f);
    SetFieldValue(kFieldFullByte, uint8_t(255));
    for (int32_t i = 0; i < 4; ++i)
        SetFieldValue(kFieldFourIds, nNone, i);
    m_Blower.Init();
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
    if (CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(m_nGauge))
        pGauge->SetFree(true);
}

template <class T> void CPersoVisibleInterface::SetFieldValue(int32_t nField, T value, int32_t nElement)
{
    if (nField < 1 || nField > kFieldCount || nElement < 0 ||
        (nElement + 1) * int32_t(sizeof(T)) > kFieldWidths[nField - 1])
        return;
    std::memcpy(m_aRecord + kFieldOffsets[nField - 1] + nElement * int32_t(sizeof(T)), &value, sizeof(T));
}

template <class T> T CPersoVisibleInterface::GetFieldValue(int32_t nField) const
{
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
    std::memcpy(pOut, bytes.data(), bytes.size());
}

bool CPersoVisibleInterface::WriteState(Network::CNetworkStream& stream) const
{
    if (stream.GetRoom() < kStateBytes)
        return false;
    SVec3 vPosition = m_vPosition;
    const float* pOrientation = m_aOrientation;
    if (m_pPlayer)
    {
        vPosition = m_pPlayer->m_vPosition;
        pOrientation = m_pPlayer->m_mOrientation;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(kStateBytes);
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
    if (nSender != m_nOwner || m_nOwner >= Network::kPeerUnassigned)
    {
        LogPrintf("CPersoVisibleInterface: state from peer %d for a player owned by %d dropped\n", nSender, m_nOwner);
        return false;
    }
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
    m_fBurnTimer = kBurnTime;
}

void CPersoVisibleInterface::UpdateBurning(float fDt)
{
    if (!(m_fBurnTimer > 0.0f))
        return;
    m_fBurnTimer -= fDt;
    if (m_fBurnTimer <= 0.0f)
    {
        m_fBurnTimer = 0.0f;
        SendEvent(GetNetworkInstanceId(), e_EventPutOutFire, nullptr);
    }
}

bool CPersoVisibleInterface::FromOwner(int32_t nEventId, int32_t nLength) const
{
    const uint8_t nSender = CNetworkInstanceEvent::GetDeliveringPeer();
    if (m_nOwner >= Network::kPeerUnassigned || nSender == m_nOwner)
        return true;
    Dropped(nEventId, nLength, "not from the player's owner");
    return false;
}

void CPersoVisibleInterface::SetWeaponEffect(int32_t nEffect, int32_t nFireBone)
{
    const bool bKnown = nEffect == e_WeaponEffectFlamethrower || nEffect == e_WeaponEffectBlower;
    m_nWeaponEffect = bKnown ? nEffect : e_WeaponEffectNone;
    m_nFireBone = nFireBone < 0 ? -1 : nFireBone;
}

void CPersoVisibleInterface::SetTriggerHeld(bool bHeld)
{
    if ((m_bTriggerHeld != 0) == bHeld)
        return;
    m_bTriggerHeld = bHeld ? 1 : 0;
    SendEvent(GetNetworkInstanceId(), uint16_t(bHeld ? e_EventEmittersOn : e_EventEmittersOff), nullptr);
}

void CPersoVisibleInterface::UpdateWeaponEffects()
{
    const bool bArmed = m_pPlayer && m_nFireBone >= 0;
    const bool bFiring = bArmed && m_bEmittersRun != 0;
    float aFire[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    if (bArmed)
        m_pPlayer->GetWeaponTracker().GetFireMatrix(aFire);
    // The flamethrower: a stream every frame while firing; the release resets it so that the next press
    // starts with one particle of each kind.
    if (bFiring && m_nWeaponEffect == e_WeaponEffectFlamethrower)
    {
        float vNozzle[3] = {aFire[9], aFire[10], aFire[11]};
        m_Flamethrower.Emit(vNozzle, aFire, m_pPlayer->m_nId, GetHeldObject());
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
    const CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(m_nGauge);
    if (!pGauge || pGauge->IsFree())
        m_nGauge = CHudProgressGauge::TakeFree();
    if (m_nGauge < 0 || !m_pPlayer)
        return;
    CHudProgressGauge::Show(m_nGauge, &m_pPlayer->GetLogicalPosition().x, 0.0f, m_fGaugeElapsed / m_fGaugeDuration,
                            kGaugeSpeed, m_nGaugeColour, kGaugeMode);
}

void CPersoVisibleInterface::ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (!pData || nLength < 0)
        nLength = 0;
    // Fields in wire order: the one added last to the sender's pack list comes first.
    LittleEndian::CReader in = NetworkRecord::Payload(pData, nLength);
    switch (nEventId)
    {
    case e_EventPoint:
    {
        // The point, then four bytes nothing reads.
        float a[3];
        NetworkRecord::Get(in, a);
        if (nLength < kPointEventBytes || in.Short())
            return Dropped(nEventId, nLength, "short");
        if (!AllFinite(a, 3))
            return Dropped(nEventId, nLength, "not finite");
        m_vPoint = SVec3(a[0], a[1], a[2]);
        return;
    }
    case e_EventLoopSound:
    {
        float fVolume = 0.0f;
        int32_t nSound = -1;
        if (!in.ReadF32(fVolume) || !in.ReadI32(nSound))
            return Dropped(nEventId, nLength, "short");
        if (!std::isfinite(fVolume))
            return Dropped(nEventId, nLength, "not finite");
        PlaySoundLooped(nSound, fVolume, 1.0f, 0.0f);
        return;
    }
    case e_EventShake:
    case e_EventShortShake:
    {
        float fDuration = kShakeTime, fIntensity = kShakeStrength;
        if (nEventId == e_EventShake)
        {
            if (!in.ReadF32(fIntensity) || !in.ReadF32(fDuration))
                return Dropped(nEventId, nLength, "short");
            if (!std::isfinite(fIntensity) || !std::isfinite(fDuration))
                return Dropped(nEventId, nLength, "not finite");
        }
        if (const auto pfnShake = CInstance_Game::GetKeyEffects().pfnCameraShake)
            pfnShake(nullptr, fIntensity, fDuration, 0.0f);
        return;
    }
    case e_EventWeaponUse:   // idle: no weapon mesh is held in play (field 9 stays -1)
    case e_EventMaterials:   // the info file lists no material overrides
    case e_EventNothing16:
    case e_EventNothing49: return;
    case e_EventRelay:
    {
        uint16_t nValue = 0;
        if (!in.ReadU16(nValue))
            return Dropped(nEventId, nLength, "short");
        if (!IsHostPeerOrOffline())
            return;
        std::vector<uint8_t> bytes;
        LittleEndian::PutU16(bytes, nValue);
        Network::PackList list;
        Network::SPackField node;
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, bytes.data(), uint32_t(bytes.size()), &node);
        for (int32_t i = 0; i < CPersonnage::GetPlayerCount(); ++i)
            if (const CPersonnage* pTo = CPersonnage::GetPlayerAt(i))
                if (const CInstance_Game_VisibleInterface* pVisible = pTo->GetVisibleInterface())
                    SendEvent(pVisible->GetNetworkInstanceId(), e_EventRelayed, &list);
        return;
    }
    case e_EventTeammateSearch: m_bTeammateSearch = 1; return;
    case e_EventEmittersOn:
    case e_EventEmittersOff:
        // The owner's trigger.
        if (FromOwner(nEventId, nLength))
            m_bEmittersRun = nEventId == e_EventEmittersOn ? 1 : 0;
        return;
    case e_EventTable:
    {
        uint8_t nValue = 0, nIndex = 0;
        if (!in.ReadU8(nValue) || !in.ReadU8(nIndex))
            return Dropped(nEventId, nLength, "short");
        if (nIndex >= kTableSize)
            return Dropped(nEventId, nLength, "index outside the table");
        m_anTable[nIndex] = nValue;
        return;
    }
    case e_EventIdleTimerStart: m_bIdleTimer = 1; return;
    case e_EventIdleTimerClear: m_bIdleTimer = 0; return;
    case e_EventThrow:
    {
        if (!m_pPlayer)
            return;
        const SVec3 vFrom = m_pPlayer->GetLogicalPosition();
        const SVec3 vAhead = Flat(m_pPlayer->GetAimPoint() - vFrom);
        const SVec3 vSide(vAhead.z, 0.0f, -vAhead.x);
        m_vThrowStart = vFrom + vAhead * kThrowAhead + SVec3(0.0f, kThrowUp, 0.0f) + vSide * kThrowSide;
        const SVec3 vTilted = vAhead + SVec3(0.0f, kThrowTilt, 0.0f);
        const float fLength = std::sqrt(vTilted.x * vTilted.x + vTilted.y * vTilted.y + vTilted.z * vTilted.z);
        m_vThrowDirection = vTilted * (1.0f / fLength);
        m_fThrowTimer = kThrowTime;
        ++m_nEffects;
        return;
    }
    case e_EventLightOn: m_bLightOn = 1; return;
    case e_EventLightOff: m_bLightOn = 0; return;
    case e_EventIgnored121:
        if (!in.Skip(kIgnored121Bytes))
            Dropped(nEventId, nLength, "short");
        return;
    case e_EventBodyEffectStart:
        m_nBodyEffect = e_BodyOn;
        m_fBodyLevel = 1.0f;
        return;
    case e_EventBodyEffectFade:
        if (m_nBodyEffect == e_BodyOn)
            m_nBodyEffect = e_BodyFading;
        return;
    case e_EventEffectAt:
    {
        // A fire bottle of this player broke there: its fire shows on every peer.
        float a[3];
        NetworkRecord::Get(in, a);
        if (in.Short())
            return Dropped(nEventId, nLength, "short");
        if (!AllFinite(a, 3))
            return Dropped(nEventId, nLength, "not finite");
        m_vEffectPoint = SVec3(a[0], a[1], a[2]);
        ++m_nEffects;
        SpawnMolotovFire(a);
        return;
    }
    case e_EventGaugeStart:
    {
        uint32_t nColour = 0;
        float fDuration = 0.0f;
        if (!in.ReadU32(nColour) || !in.ReadF32(fDuration))
            return Dropped(nEventId, nLength, "short");
        if (!std::isfinite(fDuration) || fDuration <= 0.0f)
            return Dropped(nEventId, nLength, "no duration");
        m_fGaugeDuration = fDuration;
        m_nGaugeColour = nColour;
        m_fGaugeElapsed = 0.0f;
        return;
    }
    case e_EventGaugeStop:
        m_fGaugeElapsed = -1.0f;
        if (CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(m_nGauge))
            pGauge->SetFree(true);
        m_nGauge = -1;
        return;
    case e_EventCatchFire:
        if (!FromOwner(nEventId, nLength))
            return;
        AddBodyFlames();
        m_FlameSet.Ignite();
        return;
    case e_EventPutOutFire:
        if (FromOwner(nEventId, nLength) && m_FlameSet.m_bBurning)
            m_FlameSet.PutOut();
        return;
    case e_EventSprayBurst:
    {
        if (!m_pPlayer)
            return;
        const SVec3& f = m_pPlayer->GetMover().GetFacing();
        const SVec3 vAt = m_pPlayer->GetLogicalPosition() + Flat(f) * kSprayAhead + SVec3(0.0f, kSprayHeight, 0.0f);
        const SVec3 vAhead = Flat(f);
        SpawnSprayBurst(&vAt.x, &vAhead.x);
        return;
    }
    default: CInstance_Game_VisibleInterface::ProcessNetworkEvent(nEventId, pData, nLength); return;
    }
}
