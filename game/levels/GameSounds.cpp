#include "game/levels/GameSounds.h"

#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/GameSession.h"
#include "platform/CallTrace.h"

#include <cmath>
#include <memory>

namespace
{
std::unique_ptr<CSoundGameElts> s_pLevelSounds; // main thread
} // namespace

CSound::CSound(int32_t nRequests, int32_t nRecords)
    : m_aRequests(static_cast<size_t>(nRequests > 0 ? nRequests : 0)), m_nRecordCapacity(nRecords > 0 ? nRecords : 0)
{
}

void CSound::Flush()
{
    TraceCall("CSound::Flush");
    ++m_nFlushes;
    // Nothing queues a request yet, so no record is started here: the queue and the records only empty.
    m_nQueued = 0;
    m_nStarted = 0;
}

CSound* CSound::GetLevelSounds()
{
    return s_pLevelSounds.get();
}

CSoundGameElts* CSoundGameElts::Create()
{
    s_pLevelSounds = std::make_unique<CSoundGameElts>();
    return s_pLevelSounds.get();
}

void CSoundGameElts::Destroy()
{
    s_pLevelSounds.reset();
}

namespace
{
// Pan of a horizontal viewport value v (0 left edge .. 1 right edge): silent centre band 0.4..0.6, full
// side beyond the edges.
float PanOfViewportX(float v)
{
    if (v < 0.0f)
        return -1.0f;
    if (v < 0.4f)
        return -(1.0f - v / 0.4f);
    if (v > 1.0f)
        return 1.0f;
    if (v > 0.6f)
        return (v - 0.6f) / 0.4f;
    return 0.0f;
}

void ListenerPoint(float* pOut3)
{
    pOut3[0] = pOut3[1] = pOut3[2] = 0.0f;
    const CGameSession* pSession = CGameSession::Get();
    if (pSession && pSession->GetCamera())
        pSession->GetCamera()->GetFocusPosition(pOut3);
    else
        CKelvarCamera::GetPosition(0, pOut3);
}
} // namespace

void ComputeLoopSoundGain(float* pGain, float* pPan, const float* pPosition)
{
    float uv[3] = {0.5f, 0.5f, 0.0f};
    CKelvarCamera::ProjectToViewport(0, pPosition, uv);
    const float cx = 2.0f * uv[0] - 1.0f;
    const float cy = 2.0f * uv[1] - 1.0f;
    const float d = std::sqrt(cx * cx + cy * cy);
    const float v = (d < 1.0f ? cx : cx / d) * 0.5f + 0.5f;
    *pPan = PanOfViewportX(v);

    float vListener[3];
    ListenerPoint(vListener);
    const float dx = pPosition[0] - vListener[0];
    const float dy = pPosition[1] - vListener[1];
    const float dz = pPosition[2] - vListener[2];
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (l < kLoopSoundFullGainDistance)
        *pGain = 1.0f;
    else if (l < kLoopSoundSilentDistance) // a distance that is not a number falls through to silence
        *pGain = (kLoopSoundSilentDistance - l) / (kLoopSoundSilentDistance - kLoopSoundFullGainDistance);
    else
        *pGain = 0.0f;
    if (*pGain == 0.0f)
        return;

    // Behind the camera plane the projection mirrors left and right.
    float vCamera[3] = {0.0f, 0.0f, 0.0f};
    float aOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CKelvarCamera::GetPosition(0, vCamera);
    CKelvarCamera::GetCameraMatrix(0, aOrientation);
    const float* pForward = aOrientation + 6;
    const float fDepth = (pPosition[0] - vCamera[0]) * pForward[0] + (pPosition[1] - vCamera[1]) * pForward[1] +
                         (pPosition[2] - vCamera[2]) * pForward[2];
    if (fDepth < 0.0f)
        *pPan = -*pPan;
}
