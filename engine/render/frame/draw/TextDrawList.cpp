#include "engine/render/frame/draw/TextDrawList.h"

#include "engine/render/device/Display.h"

int32_t CTextDrawList::GetDisplayWidth() const
{
    const CDisplay* pDisplay = GetDisplay();
    return pDisplay && pDisplay->m_nBackBufferWidth > 0 ? pDisplay->m_nBackBufferWidth : CFontDrawRecorder::GetDisplayWidth();
}

int32_t CTextDrawList::GetDisplayHeight() const
{
    const CDisplay* pDisplay = GetDisplay();
    return pDisplay && pDisplay->m_nBackBufferHeight > 0 ? pDisplay->m_nBackBufferHeight
                                                         : CFontDrawRecorder::GetDisplayHeight();
}

void CTextDrawList::MapVirtualPoint(float* pX, float* pY, int32_t nLayoutMode) const
{
    const CDisplay* pDisplay = GetDisplay();
    if (!pDisplay || pDisplay->m_nBackBufferWidth <= 0 || pDisplay->m_nBackBufferHeight <= 0)
    {
        CFontDrawRecorder::MapVirtualPoint(pX, pY, nLayoutMode);
        return;
    }
    // A rectangle of no size maps its corner: the mapping is affine per axis.
    const SVirtualRect r = pDisplay->MapVirtualRect(*pX, *pY, 0.0f, 0.0f, nLayoutMode);
    *pX = r.m_fX / float(pDisplay->m_nBackBufferWidth);
    *pY = r.m_fY / float(pDisplay->m_nBackBufferHeight);
}

void InstallTextDrawList(CTextDrawList* pList)
{
    SetFontDrawTarget(pList);
}
