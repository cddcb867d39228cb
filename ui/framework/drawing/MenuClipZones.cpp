/*
 * Keeps a fixed array of clip rectangles in design units and hands them to the interface effects
 * through registered callbacks. Screens add zones and keep the returned index; when the effects
 * ask for one, SourceZone copies it and converts its two corners to normalised screen coordinates
 * at that moment. Converting this late lets a change of menu scale reach stored zones without
 * rewriting them. AddZone, SetZone and Clear register the callbacks themselves, so no separate
 * set-up call has to come first.
 */
#include "ui/framework/drawing/MenuClipZones.h"

#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"

#include <cmath>

#include "engine/foundation/debug/Log.h"
#include "engine/render/effects/EffectWorldInputs.h"

namespace
{
SClipZoneRect s_aZones[CEIHM_ClipZone::kZones];
int32_t s_nCount = 0;
float s_fScale = 1.0f;
int32_t s_nLookups = 0;

void Normalise(const SClipZoneRect& z, float x, float y, float* pOut2)
{
    // At a menu scale of 1, x = 480 becomes 0.25, as the 1920 design units span the display's
    // width.
    CEIHM_DrawInterface::DesignToScreen(x, y, z.m_nAlignment, CEIHM_ClipZone::GetMenuScale(), &pOut2[0], &pOut2[1]);
}

int32_t SourceCount()
{
    return s_nCount;
}

bool SourceZone(int32_t n, SClipZoneCorners* pOut)
{
    ++s_nLookups;
    SClipZoneRect zone;
    if (!CEIHM_ClipZone::GetZone(n, &zone))
        return false;
    float a[2], b[2];
    CEIHM_ClipZone::GetZoneTopLeft(zone, a);
    CEIHM_ClipZone::GetZoneBottomRight(zone, b);
    pOut->m_fLeft = a[0], pOut->m_fTop = a[1], pOut->m_fRight = b[0], pOut->m_fBottom = b[1];
    // Feathers are already in back-buffer pixels, so they skip the corner transform.
    pOut->m_fMarginX = zone.m_fFeatherX;
    pOut->m_fMarginY = zone.m_fFeatherY;
    return true;
}
} // namespace

void SClipZoneRect::Set(SClipZoneRect* pRect, float fLeft, float fTop, float fRight, float fBottom, float fFeatherX,
                        float fFeatherY, int32_t nAlignment)
{
    if (!pRect)
        return;
    pRect->m_fLeft = fLeft, pRect->m_fTop = fTop, pRect->m_fRight = fRight, pRect->m_fBottom = fBottom;
    pRect->m_fFeatherX = fFeatherX, pRect->m_fFeatherY = fFeatherY;
    pRect->m_nAlignment = nAlignment;
}

void SClipZoneRect::Clear(SClipZoneRect* pRect)
{
    if (pRect)
        *pRect = SClipZoneRect{};
}

void GetMenuDesignSize(float* pWidth, float* pHeight)
{
    if (pWidth)
        *pWidth = CEIHM_ClipZone::kDesignWidth;
    if (pHeight)
        *pHeight = CEIHM_ClipZone::kDesignHeight;
}

void CEIHM_ClipZone::Install()
{
    SetClipZoneSources(&SourceCount, &SourceZone, &GetMenuDesignSize);
}

int32_t CEIHM_ClipZone::AddZone(const SClipZoneRect& zone)
{
    Install();
    if (s_nCount >= kZones)
    {
        LogPrintf("Menu clip zone refused: the %d zones are taken", kZones);
        return -1;
    }
    s_aZones[s_nCount] = zone;
    return s_nCount++;
}

bool CEIHM_ClipZone::SetZone(int32_t n, const SClipZoneRect& zone)
{
    Install();
    if (n < 0 || n >= s_nCount)
        return false;
    s_aZones[n] = zone;
    return true;
}

bool CEIHM_ClipZone::GetZone(int32_t n, SClipZoneRect* pOut)
{
    if (n < 0 || n >= s_nCount || !pOut)
        return false;
    *pOut = s_aZones[n];
    return true;
}

int32_t CEIHM_ClipZone::Ensure(int32_t& nCached, const SClipZoneRect& zone)
{
    SClipZoneRect held;
    SClipZoneRect::Clear(&held);
    // The rectangle is compared as well as the index, since after a Clear the same slot may hold
    // another screen's zone. A cached -1 fails GetZone, so a zone refused by a full table is tried
    // again on the next call.
    if (GetZone(nCached, &held) && held.m_fLeft == zone.m_fLeft && held.m_fTop == zone.m_fTop &&
        held.m_fRight == zone.m_fRight && held.m_fBottom == zone.m_fBottom && held.m_nAlignment == zone.m_nAlignment)
        return nCached;
    nCached = AddZone(zone);
    return nCached;
}

int32_t CEIHM_ClipZone::GetCount()
{
    return s_nCount;
}

void CEIHM_ClipZone::Clear()
{
    Install();
    // Old records stay in the array, but a count of 0 puts them out of reach of GetZone and
    // SetZone until AddZone overwrites them.
    s_nCount = 0;
    s_fScale = 1.0f;
    s_nLookups = 0;
}

bool CEIHM_ClipZone::SetMenuScale(float fScale)
{
    // The negated test refuses NaN too; positive infinity passes it and is caught by isfinite.
    if (!(fScale > 0.0f) || !std::isfinite(fScale))
    {
        LogPrintf("Menu scale %f refused", double(fScale));
        return false;
    }
    s_fScale = fScale;
    if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
        pInput->SetGuiScale(fScale);
    return true;
}

float CEIHM_ClipZone::GetMenuScale()
{
    // The menus' input status holds the GUI scale once it exists; the table's own value before.
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    return pInput ? pInput->GetGuiScale() : s_fScale;
}

void CEIHM_ClipZone::GetZoneTopLeft(const SClipZoneRect& zone, float* pOut2)
{
    if (pOut2)
        Normalise(zone, zone.m_fLeft, zone.m_fTop, pOut2);
}

void CEIHM_ClipZone::GetZoneBottomRight(const SClipZoneRect& zone, float* pOut2)
{
    if (pOut2)
        Normalise(zone, zone.m_fRight, zone.m_fBottom, pOut2);
}

int32_t CEIHM_ClipZone::GetSourceLookups()
{
    return s_nLookups;
}
