#pragma once
// The menu clip zones: 256 rectangles in menu design pixels (1920 x 1080) that menu elements are clipped
// to, with their soft edges and vertical alignment. The interface effects read each zone's corners in
// normalised screen coordinates, through the very transform that places the menus' quads (the GUI scale
// about the screen centre, the design width across the display, the alignment in the display's spare
// height), so a zone always covers the buttons it holds; the table installs itself as their source the
// first time it is used.
//
// The menu code fills the table and the drawing thread reads it; a zone is written before the element
// that uses it is queued, and the frame hand-off orders the two, so the table takes no lock.
#include <cstdint>

struct SClipZoneCorners;

// Vertical alignment of a zone, as the drawing transform takes it: where the design area sits in the height
// a display of another aspect leaves (any value other than centred and bottom is the top).
enum EClipZoneAlignment : int32_t
{
    e_ClipAlignCentre = 0,
    e_ClipAlignTop = 1,
    e_ClipAlignBottom = 2,
};

// One zone: a rectangle in design pixels, the width of its soft edge and its vertical alignment.
struct SClipZoneRect
{
    float m_fLeft = -1, m_fTop = -1, m_fRight = -1, m_fBottom = -1; // design pixels
    float m_fFeatherX = 0.1f, m_fFeatherY = 0.1f; // soft edge, in back-buffer pixels
    int32_t m_nAlignment = e_ClipAlignCentre;     // EClipZoneAlignment

    static void Set(SClipZoneRect* pRect, float fLeft, float fTop, float fRight, float fBottom, float fFeatherX,
                    float fFeatherY, int32_t nAlignment);
    // Back to the defaults: the rectangle (-1, -1, -1, -1), feathers 0.1.
    static void Clear(SClipZoneRect* pRect);
};

// The process-wide table of zones. Zones are added once by the screens that use them and keep their
// index for the life of the process.
class CEIHM_ClipZone
{
public:
    static constexpr int32_t kZones = 256;
    static constexpr float kDesignWidth = 1920.0f;
    static constexpr float kDesignHeight = 1080.0f;

    // Adds a zone at the end of the table: its index, or -1 (logged) when the 256 zones are taken.
    static int32_t AddZone(const SClipZoneRect& zone);
    // Replaces zone n (n below the count); false otherwise.
    static bool SetZone(int32_t n, const SClipZoneRect& zone);
    // Copies zone n into out; false with out untouched when n is negative or not below the count.
    static bool GetZone(int32_t n, SClipZoneRect* pOut);
    static int32_t GetCount();
    static void Clear();
    // The index of the zone a screen keeps in nCached: the cached index while the table still holds that
    // zone there, else the zone added anew (the table may have been cleared); -1 when the table is full.
    static int32_t Ensure(int32_t& nCached, const SClipZoneRect& zone);
    // The menu scale: the GUI scale of the menus' input status once it exists (set through either), the
    // table's own value (1.0 by default) before; a value not above 0 or not finite is refused (logged).
    static bool SetMenuScale(float fScale);
    static float GetMenuScale();
    // A zone's corners in normalised screen coordinates (x, y): CEIHM_DrawInterface::DesignToScreen with the
    // menu scale and the zone's alignment.
    static void GetZoneTopLeft(const SClipZoneRect& zone, float* pOut2);
    static void GetZoneBottomRight(const SClipZoneRect& zone, float* pOut2);
    // Makes the table the interface effects' clip-zone source (done by AddZone, SetZone and Clear as well).
    static void Install();
    // Lookups made through the installed source (a record for tests).
    static int32_t GetSourceLookups();
};

// The menu design size as the effects read it.
void GetMenuDesignSize(float* pWidth, float* pHeight);
