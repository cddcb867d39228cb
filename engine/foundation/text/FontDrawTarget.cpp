/*
 * Holds the one target that fonts draw through, and an in-memory target whose commands index a
 * single vertex block, filled front to back until Clear.
 */
#include "engine/foundation/text/FontDrawTarget.h"

#include "engine/foundation/debug/Log.h"

namespace
{
IFontDrawTarget* s_pTarget = nullptr; // main thread
} // namespace

void SetFontDrawTarget(IFontDrawTarget* pTarget)
{
    s_pTarget = pTarget;
}

IFontDrawTarget* GetFontDrawTarget()
{
    return s_pTarget;
}

CFontDrawRecorder::CFontDrawRecorder(uint32_t nVertexCapacity) : m_aVertices(nVertexCapacity)
{
    m_aCommands.reserve(256);
}

void CFontDrawRecorder::MapVirtualPoint(float* pX, float* pY, int32_t /*nLayoutMode*/) const
{
    *pX = *pX / 640.0f;
    *pY = *pY / 480.0f;
}

SFontVertex* CFontDrawRecorder::NewCommand(const SFontDrawCommand& desc, int32_t nVertices)
{
    // The sign is tested first, since the cast would turn -1 into a huge count. With 65536
    // vertices and 65530 used, 6 more fit and 7 are refused.
    if (nVertices < 0 || uint32_t(nVertices) > m_aVertices.size() - m_nUsed)
    {
        if (m_nRefused++ == 0)
            LogPrintf("CFontDrawRecorder::NewCommand : vertex block full (%u of %zu used)\n", m_nUsed, m_aVertices.size());
        return nullptr;
    }
    SFontDrawCommand cmd = desc;
    // These two fields replace whatever the caller's description held.
    cmd.m_nVertexCount = nVertices;
    cmd.m_nFirstVertex = m_nUsed;
    m_aCommands.push_back(cmd);
    SFontVertex* p = &m_aVertices[m_nUsed];
    m_nUsed += uint32_t(nVertices);
    return p;
}

void CFontDrawRecorder::Clear()
{
    m_aCommands.clear();
    m_nUsed = 0;
    m_nRefused = 0;
}
