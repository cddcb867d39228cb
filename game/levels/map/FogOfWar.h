#pragma once
// The fog of war: which parts of a level the players have seen, as a square grid of cells over the level's
// block grid (3 cells of 666 units a block, N = 3 x blocks + 1 cells a side). Cells around the first player
// are revealed as it moves; the level map screen draws the grid as a dark overlay over its map and hides
// the icons of unseen places; the revealed cells are saved with the character (element "fogOfWar",
// attribute "data": "1" revealed, "0" hidden, cell (i, j) at i + j x N) and restored on the camp level
// (kind 1) only; on other levels the text read is written back unchanged. Part of the level's game map.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/world/SceneVector.h"

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
}

// The level map screen's projection of a world point (x, z) onto the fog overlay's plane: the screen's 2D
// position for it (anchor (0.5, 0.5)) taken back into 3D by the render camera at depth -1. Installed by the
// screen; false when the screen cannot place it (the overlay is then not drawn).
using FFogOverlayProjection = bool (*)(float fWorldX, float fWorldZ, SVec3* pOut);
void SetFogOverlayProjection(FFogOverlayProjection pfnProjection);

class CFogOfWar
{
public:
    static constexpr float kCellSize = 666.0f;
    static constexpr float kRevealRadius2 = 1690000.0f; // 1,300 units, squared
    static constexpr uint32_t kRevealedColour = 0xFF808080u;
    static constexpr uint32_t kHiddenColour = 0x00808080u;
    static constexpr uint32_t kMapResource = 0x1001F;

    CFogOfWar() = default;
    ~CFogOfWar() { FreeBuffers(); }
    CFogOfWar(const CFogOfWar&) = delete;
    CFogOfWar& operator=(const CFogOfWar&) = delete;

    // N from the block grid's blocks a side (0 or less: no cells); every cell hidden; the overlay's
    // vertices allocated and their texture coordinates filled. An earlier grid is freed first, the saved
    // text with it.
    void Init(int32_t nBlocksPerSide);
    void FreeBuffers();
    bool HasCells() const { return m_pCells != nullptr; }
    int32_t GetCellsPerSide() const { return m_nN; }
    int32_t GetBlocksPerSide() const { return m_nBlocks; }

    // Reveals the cells around the position (the session's first player, each frame): of the 5 x 5 cells
    // around its cell, those inside the grid whose corner lies within 1,300 units in the XZ plane.
    void Update(const SVec3& vFirstPlayer);
    bool IsRevealedAt(const SVec3& vPosition) const;
    // Cell (i, j); false outside the grid or without cells.
    bool IsCellRevealed(int32_t i, int32_t j) const;
    void SetGeometryDirty(bool bDirty) { m_bGeometryDirty = bDirty; }
    bool IsGeometryDirty() const { return m_bGeometryDirty; }

    // The overlay over the level map: a dynamic draw of the frame's draw lists (nothing without cells, a
    // projection or draw lists).
    void Draw();

    // The character save's element under the parent (or the element itself when no parent is given);
    // the level's kind decides whether its cells are restored (kind 1) or the text only kept. With the
    // developer flag set a text whose length is not N x N is refused (logged).
    void ReadXml(const tinyxml2::XMLElement* pElement, const tinyxml2::XMLElement* pParent, int32_t nLevelKind,
                 bool bDeveloper);
    // A "fogOfWar" element under the parent (the document when none): on kind 1 made from the cells,
    // elsewhere the text read. Nothing without a text.
    void WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent, int32_t nLevelKind);
    // The saved text, null when none.
    const char* GetSavedText() const { return m_pSaved.get(); }

    // The overlay's vertices (6 x (N - 1)^2 of each) for the map screen and tests.
    int32_t GetVertexCount() const { return m_nN > 1 ? 6 * (m_nN - 1) * (m_nN - 1) : 0; }
    const float* GetPositions() const { return m_pPositions.get(); }
    const float* GetTexCoords() const { return m_pTexCoords.get(); }
    const uint32_t* GetColours() const { return m_pColours.get(); }
    const SVec3& GetOffset() const { return m_vOffset; }

private:
    float Origin() const { return -1000.0f * float(m_nBlocks); }
    // The corner of cell (i, j) in the world.
    float CornerX(int32_t i) const { return Origin() + kCellSize * float(i); }
    // Calls f(vertex, corner i, corner j) for the overlay's vertices in order: quad (i, j) row by row, each
    // as its two triangles (i, j), (i + 1, j), (i, j + 1) and (i, j + 1), (i + 1, j), (i + 1, j + 1). Stops
    // (false) when f answers false.
    template <class F>
    bool ForEachVertex(F f) const
    {
        static constexpr int32_t kDi[6] = {0, 1, 0, 0, 1, 1};
        static constexpr int32_t kDj[6] = {0, 0, 1, 1, 0, 1};
        size_t v = 0;
        for (int32_t j = 0; j + 1 < m_nN; ++j)
            for (int32_t i = 0; i + 1 < m_nN; ++i)
                for (int32_t k = 0; k < 6; ++k, ++v)
                    if (!f(v, i + kDi[k], j + kDj[k]))
                        return false;
        return true;
    }

    std::unique_ptr<uint8_t[]> m_pCells; // N x N, 1 revealed
    int32_t m_nN = 0;
    int32_t m_nBlocks = 0;
    std::unique_ptr<float[]> m_pPositions; // 3 floats a vertex
    std::unique_ptr<float[]> m_pTexCoords; // 2 floats a vertex
    std::unique_ptr<uint32_t[]> m_pColours;
    SVec3 m_vOffset;
    bool m_bGeometryDirty = true;
    std::unique_ptr<char[]> m_pSaved;      // N x N + 1 characters once made or read
    size_t m_nSavedCapacity = 0;
};
