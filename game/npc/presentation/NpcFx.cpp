/*
 * Turns messages to an NPC into effects on its body and runs the ones that last. The bone
 * component checks a message's size and number, then either starts a timed trail or spawns blood
 * or dust at once at the bone. Update counts the trail down and emits from the bone's current
 * position. The water component hands the entity to a tracker, updates it each time, and suspends
 * it while the NPC dives. Both components keep their state in their draw half.
 */
#include "game/npc/presentation/NpcFx.h"

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/blasts/FxBleeding.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/meshes/NpcMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
CGameComponent_MeshInterface* BodyMesh(CGameEntity& entity)
{
    // Null when the component found is not a mesh interface, so callers must test the result.
    return dynamic_cast<CGameComponent_MeshInterface*>(entity.GetComponent(entity.FindComponentIndex(e_ComponentKind_Mesh)));
}
} // namespace

// ---- bone effects ----

class CNpcComponent_FxBone::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass(int32_t nNumber, const char* pBone) : m_nNumber(nNumber)
    {
        // Keeps at most 63 characters of the name; a null name leaves it empty, which LookUpBone
        // treats as no bone.
        if (pBone)
            m_sBone.assign(pBone, std::min<size_t>(std::strlen(pBone), size_t(kMaxBoneName - 1)));
        const float aParked[3] = {0.0f, kParkedHeight, 0.0f};
        SFxDripTrail::Init(&m_Trail, aParked, kTrailSize, kTrailSpacing, kTrailChance, kTrailAlpha, 0, 0);
    }
    void Reset() override
    {
        m_fTrailTime = 0.0f;
        // Forgets the cached index, so the next use searches the body's mesh again.
        m_nBone = kBoneNotLooked;
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != kMessageTrail && nId != kMessageBlood && nId != kMessageBurst)
            return;
        // These are minimum sizes; a longer payload is accepted and its tail ignored.
        const int32_t nNeeded = nId == kMessageTrail ? 8 : nId == kMessageBlood ? 12 : 4;
        if (!pPayload || nLength < nNeeded)
        {
            LogPrintf("NPC fxBone: message %d of %d bytes dropped\n", nId, nLength);
            return;
        }
        int32_t nNumber = -1;
        std::memcpy(&nNumber, pPayload, 4);
        // An entity can carry several of these components, and the number picks the one that
        // answers.
        if (nNumber != m_nNumber)
            return;
        const auto* p = static_cast<const uint8_t*>(pPayload);
        if (nId == kMessageTrail)
        {
            float fSeconds = 0.0f;
            std::memcpy(&fSeconds, p + 4, 4);
            // An infinite time would never run out, and NaN would fail the <= 0 test that ends the
            // trail.
            if (!std::isfinite(fSeconds))
                return;
            // A trail that was off starts at the bone, not from where it was parked or last ran.
            if (m_fTrailTime <= 0.0f)
                m_Trail.m_bReset = 1;
            // Replaces the time left and does not add to it: a 2 second key with 0.5 left gives 2.
            // Zero or less stops the trail.
            m_fTrailTime = fSeconds;
            return;
        }
        CGameComponent_MeshInterface* pMesh = GetEntity() ? BodyMesh(*GetEntity()) : nullptr;
        if (!pMesh || !LookUpBone(*pMesh))
            return;
        if (nId == kMessageBlood)
        {
            float fTime = 0.0f;
            int32_t nKind = 0;
            std::memcpy(&fTime, p + 4, 4);
            std::memcpy(&nKind, p + 8, 4);
            if (std::isfinite(fTime))
                SpawnBleeding(pMesh->GetInstance(), m_nBone, fTime, 0, 0, nKind);
            return;
        }
        // The burst key: a puff of dust and its ring at the bone (the effects' dust burst).
        float m[12];
        // The last three of the twelve floats are used as the bone's position.
        if (pMesh->GetBoneMatrix(m_nBone, m))
            SpawnDustBurst(m + 9);
    }
    void Update() override
    {
        CGameComponent_MeshInterface* pMesh = GetEntity() ? BodyMesh(*GetEntity()) : nullptr;
        // Without a mesh or bone this returns before the countdown, so the trail's time stands
        // still until both are there.
        if (!pMesh || !LookUpBone(*pMesh) || m_fTrailTime <= 0.0f)
            return;
        // Time is taken off before emitting, so the last frame still emits: 0.01 left with a 0.03
        // frame leaves -0.02, and the next Update stops.
        m_fTrailTime -= GetGameFrameTime();
        float m[12];
        if (pMesh->GetBoneMatrix(m_nBone, m))
            SFxDripTrail::Emit(&m_Trail, m + 9, kTrailAlpha);
    }

    int32_t m_nNumber;
    std::string m_sBone;
    int32_t m_nBone = kBoneNotLooked;
    SFxDripTrail m_Trail{};
    float m_fTrailTime = 0.0f;

private:
    // Looked up once; false while the body has no such bone.
    bool LookUpBone(CGameComponent_MeshInterface& mesh)
    {
        // A failed search is stored as -1, which differs from kBoneNotLooked, so it is not
        // repeated until Reset.
        if (m_nBone == kBoneNotLooked)
            m_nBone = m_sBone.empty() ? -1 : mesh.FindBoneIndex(m_sBone.c_str());
        return m_nBone >= 0;
    }
};

CNpcComponent_FxBone::CNpcComponent_FxBone(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr),
      CNpcComponentRecord("CNpcComponent_FxBone", std::move(params))
{
    // The parameters were moved into the record base, so they are read back through GetParams().
    m_pDraw = new CDrawClass(GetParams().Int("num", -1), GetParams().Text("name"));
}

CNpcComponent_FxBone::CDrawClass* CNpcComponent_FxBone::Draw() const
{
    return static_cast<CDrawClass*>(m_pDraw);
}

int32_t CNpcComponent_FxBone::GetNumber() const
{
    return Draw()->m_nNumber;
}

int32_t CNpcComponent_FxBone::GetBone() const
{
    return Draw()->m_nBone;
}

float CNpcComponent_FxBone::GetTrailTime() const
{
    return Draw()->m_fTrailTime;
}

const SFxDripTrail& CNpcComponent_FxBone::GetTrail() const
{
    return Draw()->m_Trail;
}

// ---- water ----

class CGameComponent_FxWater::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass() { CWaterFxTracker::Init(&m_Tracker); }
    void Reset() override
    {
        CWaterFxTracker::Init(&m_Tracker);
        m_Tracker.m_nType = kTrackerType;
        CWaterFxTracker::Attach(&m_Tracker, dynamic_cast<CCharacterMessage*>(GetEntity()));
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != CGameComponent_FxWater::kMessageDiving)
            return;
        if (!pPayload || nLength < 1)
        {
            LogPrintf("NPC water effects: diving message of %d bytes dropped\n", nLength);
            return;
        }
        // Only the first byte counts; a nonzero value suspends the tracker and zero resumes it.
        CWaterFxTracker::SetSuspended(&m_Tracker, *static_cast<const uint8_t*>(pPayload) != 0);
    }
    void Update() override
    {
        // Tries again while the tracker has no owner, in case Reset could not attach one.
        if (!m_Tracker.m_pOwner)
            CWaterFxTracker::Attach(&m_Tracker, dynamic_cast<CCharacterMessage*>(GetEntity()));
        CWaterFxTracker::Update(&m_Tracker);
    }
    CWaterFxTracker m_Tracker;
};

CGameComponent_FxWater::CGameComponent_FxWater() : CGameComponent(e_ComponentKind_Generic, nullptr, new CDrawClass) {}

const CWaterFxTracker& CGameComponent_FxWater::GetTracker() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_Tracker;
}
