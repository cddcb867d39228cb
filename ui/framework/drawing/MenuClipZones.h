#pragma once
// The menu clip zones: 256 rectangles in menu design pixels (1920 x 1080) that menu elements are clipped
// to, with their margins and anchoring. The interface effects read each zone's corners in normalised
// screen coordinates (after the menu scale and the anchoring); the table installs itself as their source
// the first time it is used.
//
// The menu code fills the table and the drawing thread reads it; a zone is written before the element
// that uses it is queued, and the frame hand-off orders the two, so the table takes no lock.
#include <cstdint>

struct SClipZoneCorners;

// Anchoring: the design point that stays in place when the menu scale shrinks or grows the zone.
enum EClipZoneAnchor : int32_t
{
    e_ClipAnchorTopLeft = 0,
    e_ClipAnchorTopRight = 1,
    e_ClipAnchorBottomLeft = 2,
    e_ClipAnchorBottomRight = 3,
    e_ClipAnchorCentre = 4,
};

class CEIHM_ClipZone
{
public:
    static constexpr int32_t kZones = 256;
    static constexpr float kDesignWidth = 1920.0f;
    static constexpr float kDesignHeight = 1080.0f;

    float m_fLeft = 0, m_fTop = 0, m_fRight = kDesignWidth, m_fBottom = kDesignHeight; // design pixels
    float m_fMarginX = 0, m_fMarginY = 0;
    int32_t m_nAnchoring = e_ClipAnchorTopLeft;

    // Adds a zone at the end of the table: its index, or -1 (logged) when the 256 zones are taken.
    static int32_t Add(const CEIHM_ClipZone& zone);
    // Replaces zone n (n below the count); false otherwise.
    static bool Set(int32_t n, const CEIHM_ClipZone& zone);
    static const CEIHM_ClipZone* Get(int32_t n); // null outside the count
    static int32_t GetCount();
    static void Clear();
    // The menu scale: the GUI scale of the menus' input status once it exists (set through either), the
    // table's own value (1.0 by default) before; a value not above 0 or not finite is refused (logged).
    static bool SetMenuScale(float fScale);
    static float GetMenuScale();
    // The corners in normalised screen coordinates (x, y); false (out untouched) for a zone outside the count.
    static bool TopLeftNormalised(int32_t n, float* pOut2);
    static bool BottomRightNormalised(int32_t n, float* pOut2);
    // Makes the table the interface effects' clip-zone source (done by Add, Set and Clear as well).
    static void Install();
    // Lookups made through the installed source (a record for tests).
    static int32_t GetSourceLookups();
};

// The menu design size as the effects read it.
void GetMenuDesignSize(float* pWidth, float* pHeight);
