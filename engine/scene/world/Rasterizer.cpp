// The scene's frame context: frame counter, clocks, the bone-matrix buffer and the zone view masks.
#include "engine/scene/world/Rasterizer.h"

#include <algorithm>
#include <iterator>

#include "platform/process/CallTrace.h"

#include <cmath>

#include "engine/foundation/debug/Log.h"

// Keeps the scene's per-frame state behind one process-wide pointer, which the constructor sets
// and the destructor clears. AdvanceFrame opens a frame: it moves the clocks, empties the matrix
// buffer and zeroes the statistics. AllocMatrices then hands out runs by moving a single mark
// forward, and GetMatrix turns an index from such a run into its floats. Zone masks are stored by
// SetZoneViews and read back by zone index.
CRasterizer* g_pRasterizer = nullptr;

namespace
{
constexpr int32_t kMaxZones = 65536;

float SaneSeconds(float f) { return std::isfinite(f) && f > 0.0f ? f : 0.0f; }
}

CRasterizer::CRasterizer(int32_t nMatrixCapacity)
    : m_nMatrixCapacity(nMatrixCapacity > 0 ? nMatrixCapacity : 0)
{
    // Sized once here and not resized by the other methods, so pointers from GetMatrix stay valid
    // while the context lives.
    m_aMatrices.assign(static_cast<size_t>(m_nMatrixCapacity) * 12u, 0.0f);
    g_pRasterizer = this;
}

CRasterizer::~CRasterizer()
{
    if (g_pRasterizer == this)
        g_pRasterizer = nullptr;
}

void CRasterizer::Reset()
{
    m_fFrameTime = 1.0f / 30.0f;
    m_fGameTime = 0.0f;
    m_dGameTime = 0.0;
    m_dRealTime = 0.0;
    m_nMatricesUsed = 0;
}

void CRasterizer::AdvanceFrame(float fFrameSeconds, float fGameSeconds)
{
    fFrameSeconds = SaneSeconds(fFrameSeconds);
    ++m_nFrameCounter;
    m_fFrameTime = fFrameSeconds;
    m_dRealTime += fFrameSeconds;
    m_dGameTime += SaneSeconds(fGameSeconds);
    // The sums run in double and the floats are rounded copies, so float rounding does not build
    // up from frame to frame.
    m_fRealTime = static_cast<float>(m_dRealTime);
    m_fGameTime = static_cast<float>(m_dGameTime);
    EmptyMatrixBuffer();
    std::fill(std::begin(m_anStatistics), std::end(m_anStatistics), 0);
}

void CRasterizer::EmptyMatrixBuffer() { m_nMatricesUsed = 0; }

void CRasterizer::MessageStep() { TraceCall("CRasterizer::MessageStep"); }

int32_t CRasterizer::AllocMatrices(int32_t nCount)
{
    // Comparing with the room left avoids a sum that could overflow. With 2000 of 2048 used, 64 is
    // refused since 64 > 48; the mark stays put, so a later request for 48 still fits.
    if (nCount <= 0 || nCount > m_nMatrixCapacity - m_nMatricesUsed)
    {
        if (m_nRefusedFrame != m_nFrameCounter)
        {
            m_nRefusedFrame = m_nFrameCounter;
            LogPrintf("CRasterizer::AllocMatrices: %d matrices refused (%d of %d used) in frame %d\n", nCount,
                      m_nMatricesUsed, m_nMatrixCapacity, m_nFrameCounter);
        }
        return -1;
    }
    const int32_t nFirst = m_nMatricesUsed;
    m_nMatricesUsed += nCount;
    return nFirst;
}

float* CRasterizer::GetMatrix(int32_t n)
{
    // Bounded by the capacity, not by the matrices used, so an index from an earlier frame still
    // yields a pointer.
    if (n < 0 || n >= m_nMatrixCapacity)
        return nullptr;
    return &m_aMatrices[static_cast<size_t>(n) * 12u];
}

uint32_t CRasterizer::GetSphereViewMask(const SVec3& vCentre, float fRadius) const
{
    return m_pViews ? m_pViews->GetSphereViewMask(vCentre, fRadius) : RASTERIZER_ALL_VIEWS;
}

void CRasterizer::SetZoneViews(int32_t nZone, uint32_t nMask, uint32_t nStamp)
{
    if (nZone < 0 || nZone >= kMaxZones)
        return;
    // Grows to the highest zone written; zones skipped over get mask 0 and stamp ~0u.
    if (static_cast<size_t>(nZone) >= m_aZones.size())
        m_aZones.resize(static_cast<size_t>(nZone) + 1);
    m_aZones[static_cast<size_t>(nZone)] = {nMask, nStamp};
}

uint32_t CRasterizer::GetZoneViewMask(int32_t nZone) const
{
    return nZone >= 0 && static_cast<size_t>(nZone) < m_aZones.size() ? m_aZones[static_cast<size_t>(nZone)].m_nMask
                                                                        : 0u;
}

uint32_t CRasterizer::GetZoneStamp(int32_t nZone) const
{
    return nZone >= 0 && static_cast<size_t>(nZone) < m_aZones.size() ? m_aZones[static_cast<size_t>(nZone)].m_nStamp
                                                                        : ~0u;
}
