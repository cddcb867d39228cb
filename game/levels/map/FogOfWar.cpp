/*
 * Keeps a grid of seen cells, marks cells as a player moves, and turns the grid into a coloured
 * triangle mesh drawn over the level map. Init must come first: it sizes the cells and the vertex
 * arrays, and it drops any saved text, so ReadXml has to follow it. Update and ReadXml change the
 * cells, while Draw and IsRevealedAt read them. Draw keeps the projected positions between frames
 * and rebuilds them only when the geometry is marked dirty, but it works out the colours anew on
 * each call. The projection is a function pointer shared by all grids, and nothing is drawn until
 * it is set.
 */
#include "game/levels/map/FogOfWar.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/effects/MaterialLibrary.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/DynamicGeometry.h"
#include "engine/scene/material/Semantic.h"
#include "game/entities/presentation/GameDrawLayers.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>

namespace
{
FFogOverlayProjection s_pfnProjection = nullptr; // main thread
constexpr int32_t kOffsetSemantic = 210;
constexpr int32_t kSpriteSemantic = 207;

// The cell index of a coordinate: truncated toward zero, as an int (any grid size).
int32_t CellOf(float fOffset)
{
    const float f = fOffset / CFogOfWar::kCellSize;
    // Converting a float outside int's range is undefined, so such values are replaced first. Half
    // the int range still lies far outside any grid and leaves room for the +2 and -2 in Update.
    // NaN fails both comparisons and gives INT32_MIN / 2.
    if (!(f > -2.0e9f && f < 2.0e9f))
        return f > 0.0f ? INT32_MAX / 2 : INT32_MIN / 2;
    return static_cast<int32_t>(f);
}
} // namespace

void SetFogOverlayProjection(FFogOverlayProjection pfnProjection)
{
    s_pfnProjection = pfnProjection;
}

// The counts are zeroed with the buffers, so GetVertexCount gives 0 and the cell tests fail
// instead of reaching freed memory.
void CFogOfWar::FreeBuffers()
{
    m_pCells.reset();
    m_pPositions.reset();
    m_pTexCoords.reset();
    m_pColours.reset();
    m_pSaved.reset();
    m_nSavedCapacity = 0;
    m_nN = 0;
    m_nBlocks = 0;
}

void CFogOfWar::Init(int32_t nBlocksPerSide)
{
    FreeBuffers();
    // New position arrays hold zeros, so the next Draw must project them before use.
    m_bGeometryDirty = true;
    if (nBlocksPerSide <= 0)
        return;
    m_nBlocks = nBlocksPerSide;
    // Three cells a block, plus one so that corners stand on both edges. With 16 blocks N is 49,
    // the origin is -16,000 and the last corner is at -16,000 + 48 x 666 = 15,968.
    m_nN = 3 * nBlocksPerSide + 1;
    const size_t nCells = size_t(m_nN) * size_t(m_nN);
    m_pCells = std::make_unique<uint8_t[]>(nCells); // all hidden
    const auto nVertices = size_t(GetVertexCount());
    m_pPositions = std::make_unique<float[]>(3 * nVertices);
    m_pTexCoords = std::make_unique<float[]>(2 * nVertices);
    m_pColours = std::make_unique<uint32_t[]>(nVertices);
    ForEachVertex([this](size_t v, int32_t ci, int32_t cj) {
        // Maps world coordinates from -32,000 to 32,000 onto 0 to 1, whatever the level's size. A
        // 16-block level starts at (-16,000 + 32,000) / 64,000 = 0.25. These depend only on the
        // grid, so they are filled once here.
        m_pTexCoords[2 * v] = (CornerX(ci) + 32000.0f) / 64000.0f;
        m_pTexCoords[2 * v + 1] = (CornerX(cj) + 32000.0f) / 64000.0f;
        return true;
    });
}

bool CFogOfWar::IsCellRevealed(int32_t i, int32_t j) const
{
    if (!m_pCells || i < 0 || j < 0 || i >= m_nN || j >= m_nN)
        return false;
    return m_pCells[size_t(i) + size_t(j) * size_t(m_nN)] != 0;
}

void CFogOfWar::Update(const SVec3& vFirstPlayer)
{
    if (!m_pCells)
        return;
    const int32_t ci = CellOf(vFirstPlayer.x - Origin());
    const int32_t cj = CellOf(vFirstPlayer.z - Origin());
    // Two cells each way are enough: the radius of 1,300 is 1.95 cells of 666. Cells are only ever
    // set here, so a place once seen stays seen.
    for (int32_t j = cj - 2; j <= cj + 2; ++j)
        for (int32_t i = ci - 2; i <= ci + 2; ++i)
        {
            if (i < 0 || j < 0 || i >= m_nN || j >= m_nN)
                continue;
            const float dx = CornerX(i) - vFirstPlayer.x;
            const float dz = CornerX(j) - vFirstPlayer.z;
            if (dx * dx + dz * dz < kRevealRadius2)
                m_pCells[size_t(i) + size_t(j) * size_t(m_nN)] = 1;
        }
}

bool CFogOfWar::IsRevealedAt(const SVec3& vPosition) const
{
    if (!m_pCells)
        return false;
    const float u = (vPosition.x - Origin()) / kCellSize;
    const float v = (vPosition.z - Origin()) / kCellSize;
    // Compared as floats first: a NaN or a far position never reaches the conversion.
    if (!(u >= 0.0f && v >= 0.0f && u <= float(m_nN - 1) && v <= float(m_nN - 1)))
        return false;
    // Rounds to the nearest corner, where Update truncates, because a cell's state is decided at
    // its corner. An offset of 1,000 is 1.50 cells, just over the half, and gives cell 2. The
    // bound above keeps the result at N - 1 or less.
    const auto i = static_cast<int32_t>(std::floor(u + 0.5f));
    const auto j = static_cast<int32_t>(std::floor(v + 0.5f));
    return IsCellRevealed(i, j);
}

void CFogOfWar::Draw()
{
    const int32_t nVertices = GetVertexCount();
    if (!m_pCells || nVertices == 0 || !s_pfnProjection)
        return;
    if (m_bGeometryDirty)
    {
        // A failure part way leaves some positions new and some old. That does no harm, since the
        // dirty flag stays set and the whole array is redone before it is drawn.
        const bool bPlaced = ForEachVertex([this](size_t v, int32_t ci, int32_t cj) {
            SVec3 p;
            if (!s_pfnProjection(CornerX(ci), CornerX(cj), &p))
                return false;
            m_pPositions[3 * v] = p.x;
            m_pPositions[3 * v + 1] = p.y;
            m_pPositions[3 * v + 2] = p.z;
            return true;
        });
        if (!bPlaced)
            return; // tried again next frame
        m_bGeometryDirty = false;
    }
    // Each vertex takes the state of its own corner's cell.
    ForEachVertex([this](size_t v, int32_t ci, int32_t cj) {
        m_pColours[v] = IsCellRevealed(ci, cj) ? kRevealedColour : kHiddenColour;
        return true;
    });
    // Panning the map moves the overlay by the offset without rebuilding it.
    SVec3 vCorner;
    if (!s_pfnProjection(CornerX(0), CornerX(0), &vCorner))
        return;
    // Vertex 0 is corner (0, 0), so the difference between where it projects now and where it was
    // stored is the shift of the whole overlay. Right after a rebuild it is zero. A change other
    // than a shift needs SetGeometryDirty.
    m_vOffset = vCorner - SVec3(m_pPositions[0], m_pPositions[1], m_pPositions[2]);

    DrawList* pLists = DrawList::Get();
    DrawCommand* pCommand = pLists ? pLists->NewCommand(1, e_DrawLayers, e_GameLayer_FogOfWar) : nullptr;
    if (!pCommand)
        return;
    auto* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nVertexCount = nVertices;
    pDraw->m_nPrimitiveType = 0;
    pDraw->m_pfnCallback = FindMaterialLibraryEntry("PositionColorTex", nullptr);
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    const int32_t nTexture = ResourceTextureHandle(kMapResource);
    const float fAlphaBlend = 1.0f, fOne = 1.0f;
    const float aOffset[4] = {m_vOffset.x, m_vOffset.y, m_vOffset.z, 1.0f};
    AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nTexture, &pDraw->m_pParameters, pArena);
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fAlphaBlend, &pDraw->m_pParameters, pArena);
    AddSemanticValue(GameSemantic(kOffsetSemantic), aOffset, &pDraw->m_pParameters, pArena);
    AddSemanticValue(GameSemantic(kSpriteSemantic), &fOne, &pDraw->m_pParameters, pArena);
    auto* pPositions = static_cast<float*>(DynamicGeometry::LockPositions(pDraw));
    auto* pColours = static_cast<uint32_t*>(DynamicGeometry::LockColors(pDraw));
    auto* pTexCoords = static_cast<float*>(DynamicGeometry::LockTexCoords(pDraw, 2));
    if (!pPositions || !pColours || !pTexCoords)
        return; // the command is marked refused and draws nothing
    std::memcpy(pPositions, m_pPositions.get(), sizeof(float) * 3 * size_t(nVertices));
    std::memcpy(pColours, m_pColours.get(), sizeof(uint32_t) * size_t(nVertices));
    std::memcpy(pTexCoords, m_pTexCoords.get(), sizeof(float) * 2 * size_t(nVertices));
}

void CFogOfWar::ReadXml(const tinyxml2::XMLElement* pElement, const tinyxml2::XMLElement* pParent, int32_t nLevelKind,
                        bool bDeveloper)
{
    // The parent wins when both are given; the element itself is searched only without one.
    const tinyxml2::XMLElement* pFrom = pParent ? pParent : pElement;
    const tinyxml2::XMLElement* pFog = pFrom ? pFrom->FirstChildElement("fogOfWar") : nullptr;
    if (!pFog)
        return;
    const char* pData = pFog->Attribute("data");
    if (!pData)
        pData = "";
    // One save per level: a text read or made already stays.
    if (m_pSaved)
        return;
    const size_t nLength = std::strlen(pData);
    const size_t nCells = size_t(m_nN) * size_t(m_nN);
    if (bDeveloper && nLength != nCells)
    {
        LogPrintf("Fog of war: a saved text of %zu characters for %zu cells is refused\n", nLength, nCells);
        return;
    }
    // Room for the whole grid whatever the text's length, so that writing it back never overruns.
    m_nSavedCapacity = (nLength > nCells ? nLength : nCells) + 1;
    m_pSaved = std::make_unique<char[]>(m_nSavedCapacity);
    std::memcpy(m_pSaved.get(), pData, nLength + 1);
    if (nLevelKind != 1 || !m_pCells)
        return;
    // A short text leaves the remaining cells hidden, and a character other than '1' counts as
    // hidden. The length is tested first so that nothing past the text's end is read.
    for (size_t k = 0; k < nCells; ++k)
        m_pCells[k] = k < nLength && pData[k] == '1' ? 1 : 0;
}

void CFogOfWar::WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent, int32_t nLevelKind)
{
    if (!pDocument)
        return;
    const size_t nCells = size_t(m_nN) * size_t(m_nN);
    if (nLevelKind == 1 && m_pCells)
    {
        // A text kept by ReadXml is reused when it has room. Otherwise, as when no save was read,
        // the buffer is made here.
        if (!m_pSaved || m_nSavedCapacity < nCells + 1)
        {
            m_nSavedCapacity = nCells + 1;
            m_pSaved = std::make_unique<char[]>(m_nSavedCapacity);
        }
        for (size_t k = 0; k < nCells; ++k)
            m_pSaved[k] = m_pCells[k] ? '1' : '0';
        // Ends the text at N x N characters even when the text read was longer.
        m_pSaved[nCells] = '\0';
    }
    if (!m_pSaved)
        return;
    // The document owns the new element, and tinyxml2 copies the attribute's text, so m_pSaved may
    // change afterwards. The parent has to belong to the same document.
    tinyxml2::XMLElement* pFog = pDocument->NewElement("fogOfWar");
    pFog->SetAttribute("data", m_pSaved.get());
    if (pParent)
        pParent->InsertEndChild(pFog);
    else
        pDocument->InsertEndChild(pFog);
}
