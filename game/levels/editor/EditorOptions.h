#pragma once
// Two small panel elements of the level editor: the options element, which lends its rectangle to the
// selected item so that the item draws and edits its own options there, and the gameplay-surfaces page,
// which lists every gameplay-surface type coloured by what the level holds of it and shows the surfaces of
// the chosen type as small boxes. Main thread only.
#include <cstdint>
#include <vector>

#include "game/levels/editor/DisplayList.h"

class CBlockGrid;
class CEditorItem;

class CItemOptionsList : public CDisplayListElement
{
public:
    CItemOptionsList() { SetName("Options"); }
    void SetTarget(CEditorItem* pItem) { m_pTarget = pItem; }
    CEditorItem* GetTarget() const { return m_pTarget; }
    // The target's options in the element's rectangle; nothing without a target.
    void Draw() override;
    // The target's click in its options; always -1.
    int32_t OnInput(int32_t nInput, bool bPressed) override;

private:
    CEditorItem* m_pTarget = nullptr;
};

class CGameplaySurfacesList : public CDisplayListElement
{
public:
    static constexpr int32_t kMaxTypes = 512;
    static constexpr int32_t kMaxSurfaces = 8192;
    static constexpr int32_t kMaxPerBlock = 256;
    static constexpr uint32_t kSpawnColour = 0x00ffff;
    static constexpr uint32_t kSurfaceColour = 0xff00ff;

    struct SSurface
    {
        SVec3 vPosition;
        uint32_t nColour = 0;
    };
    struct SType
    {
        const char* pName = nullptr; // the gameplay names table's text
        std::vector<SSurface> surfaces;
        uint8_t bSpawn = 0;
    };

    CGameplaySurfacesList();
    // The level's grid whose blocks hold the surfaces (null: none).
    void SetGrid(const CBlockGrid* pGrid) { m_pGrid = pGrid; }
    // The editor's clock, in seconds.
    void SetTime(double fSeconds) { m_fNow = fSeconds; }

    void ReadTypes();
    void CollectSurfaces(int32_t nType);
    void Refresh(bool bAll);
    void Draw() override;
    // Wheel: three rows; left click: the row under the pointer (when there is one) is chosen, and the
    // chosen type is refreshed. Always -1.
    int32_t OnInput(int32_t nInput, bool bPressed) override;

    int32_t GetTypeCount() const { return m_nTypes; }
    const SType& GetType(int32_t n) const { return m_Types[size_t(n)]; }
    int32_t GetSelected() const { return m_nSelected; }
    int32_t GetFirstVisible() const { return m_nFirstVisible; }
    double GetLastRefresh() const { return m_fLastRefresh; }
    bool WasRefreshed() const { return m_bRefreshed; }

private:
    std::vector<SType> m_Types; // kMaxTypes records
    int32_t m_nTypes = 0;
    int32_t m_nSelected = 0;
    int32_t m_nFirstVisible = 0;
    double m_fLastRefresh = 0.0;
    bool m_bRefreshed = false;
    double m_fNow = 0.0;
    float m_fRefreshPeriod = 3.0f;
    float m_fLineHeight = 0.05f;
    const CBlockGrid* m_pGrid = nullptr;
    std::vector<CEditorItem*> m_Found; // per-block query room
};
