#include "game/entities/entity/NetworkStat.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/DebugCurvePool.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"

class CGameComponent_NetworkStat::CDrawClass : public CGC_DrawInterface
{
public:
    void Reset() override
    {
        m_bPacket = m_bLate = 0;
        m_fClockDiff = 0.0f;
        m_pPackets = m_pClock = nullptr;
    }
    void Deactivate() override { Release(); }

    int32_t ReceiveTimedState(const void*, float fTimeStamp) override
    {
        m_bPacket = 1;
        const float fPoint = GetEngineClockTime() - CEntityDataManager::GetInterpolationTime();
        m_fClockDiff = fTimeStamp - fPoint;
        m_bLate = fPoint > fTimeStamp ? 1 : 0;
        return 0;
    }

    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity || !MainGameIsNetworkDebugDisplay())
            return;
        if (pEntity->IsSimulatedHere())
        {
            Release();
            return;
        }
        EnsureCurves(*pEntity);
        const uint32_t nColour = m_bLate ? kColourLate : kColourOnTime;
        const float fNow = GetEngineClockTime();
        if (m_bPacket)
        {
            if (m_pPackets)
                DebugCurvePool::AddSample(*m_pPackets, fNow, 1.0f, nColour);
            if (m_pClock)
                DebugCurvePool::AddSample(*m_pClock, fNow, m_fClockDiff, kColourWhite);
        }
        else if (m_pClock)
            DebugCurvePool::AddSample(*m_pClock, fNow, 0.0f, nColour);
        m_bPacket = m_bLate = 0;
        if (m_pPackets)
            DebugCurvePool::UpdateCurves(*m_pPackets);
        if (m_pClock)
            DebugCurvePool::UpdateCurves(*m_pClock);
    }

    SDebugCurveSet* m_pPackets = nullptr;
    SDebugCurveSet* m_pClock = nullptr;

private:
    void EnsureCurves(CGameEntity& entity)
    {
        SEntityPosition at;
        entity.GetPosition(&at);
        const float p[3] = {at.x, at.y, at.z};
        float v[3] = {-1.0f, -1.0f, 0.0f};
        CKelvarCamera::ProjectToViewport(0, p, v);
        if (!(v[0] >= 0.0f && v[0] <= 1.0f && v[1] >= 0.0f && v[1] <= 1.0f))
        {
            Release();
            return;
        }
        if (!m_pPackets && (m_pPackets = DebugCurvePool::Take()) != nullptr)
        {
            m_pPackets->pName = "Network packets";
            m_pPackets->abDisplay[0] = m_pPackets->abDisplay[1] = m_pPackets->abDisplay[2] = 0;
        }
        if (!m_pClock && (m_pClock = DebugCurvePool::Take()) != nullptr)
        {
            m_pClock->pName = "ClockTime diff";
            m_pClock->abDisplay[0] = 0;
        }
        if (m_pPackets)
            m_pPackets->aScreen[0] = v[0], m_pPackets->aScreen[1] = v[1];
        if (m_pClock)
            m_pClock->aScreen[0] = v[0], m_pClock->aScreen[1] = v[1] + 0.1f;
    }
    void Release()
    {
        DebugCurvePool::Give(m_pPackets);
        DebugCurvePool::Give(m_pClock);
        m_pPackets = m_pClock = nullptr;
    }

    uint8_t m_bPacket = 0;
    uint8_t m_bLate = 0;
    float m_fClockDiff = 0.0f; // seconds
};

CGameComponent_NetworkStat::CGameComponent_NetworkStat()
    : CGameComponent(e_ComponentKind_Generic, nullptr, new CDrawClass)
{
}

SDebugCurveSet* CGameComponent_NetworkStat::GetPacketCurves() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_pPackets;
}

SDebugCurveSet* CGameComponent_NetworkStat::GetClockCurves() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_pClock;
}
