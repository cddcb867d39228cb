// The sprite batch, its quads and the 2D shader's draw callbacks.
#include "engine/render/frame/draw/SpriteBatch.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/text/FontDrawTarget.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/effects/EffectUploads.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/EngineExtensions/2DViewport/InterfaceEffects.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"

namespace
{
CSpriteBatch* s_pBatch = nullptr; // the process-wide batch (the frame-building thread's)

// The 2D effect's registrations: one vertex shader and two pixel shaders, shared by both callbacks.
CVertexShaderSlot s_vs2D{EShaderFile::e2DShader, "2DShader"};
CPixelShaderSlot s_ps2D{EShaderFile::e2DShader, "2DShader"};
CPixelShaderSlot s_psFontAlpha{EShaderFile::e2DShader, "FontAlphaShader"};

constexpr int32_t kTextureSemantic = 3;      // engine: texture handle replacing "DIFFUSEMAP" unless -1
constexpr int32_t kStencilMaskSemantic = 207; // game: stencil test when present and non-zero
constexpr int32_t kClipZoneSemantic = 4;      // engine: the fonts' fifth semantic

// Bytes a value of the semantic type stores; -1 for a type that is not stored.
int32_t ValueBytes(int32_t nType)
{
    // Zero and -1 mean different things to AddParameter: with 0 it links a node whose value
    // pointer is null, with -1 it logs the key and adds nothing.
    switch (nType)
    {
    case e_SemanticFloat:
    case e_SemanticInt:
    case e_SemanticTexture:
    case e_SemanticInt10: return 4;
    case e_SemanticFloat4: return 16;
    case e_SemanticMatrix34: return 48;
    case e_SemanticMatrix44: return 64;
    case e_SemanticVoid3:
    case e_SemanticVoid4: return 0;
    default: return -1;
    }
}

float TransparencyType(const SDrawCallbackContext* c)
{
    return EffectFloat(EngineSemantic(e_EngineTransparencyType), GetContextRenderItem(c), c->m_nIndex);
}

// Slot 0: engine semantic 3, or "DIFFUSEMAP" when that is -1 (or absent); sampler S1.
void Bind2DTexture(const SDrawCallbackContext* c)
{
    const RenderRecord* pItem = GetContextRenderItem(c);
    int32_t nTexture = EffectTexture(EngineSemantic(kTextureSemantic), pItem, c->m_nIndex);
    if (nTexture == -1)
        nTexture = EffectTexture(GameSemantic(e_GameDiffuseMap), pItem, c->m_nIndex);
    BindTextureHandle(nTexture, 0);
    SetSampler(GetSamplerRow(e_SamplerWrap), 0);
}

// The fonts' vertices into a record: a four-vertex command is a strip, others are triangle lists.

bool FillTextDraw(DynamicDraw* pDraw, const SFontDrawCommand& cmd, const SFontVertex* pVertices)
{
    // Init resets the record, so callers add their semantic values after this function. The vertex
    // count is set before the locks because those receive only the record and have no other source
    // for it.
    pDraw->Init();
    pDraw->m_nVertexCount = cmd.m_nVertexCount;
    pDraw->m_nPrimitiveType = cmd.m_nVertexCount == 4 ? 1 : 0;
    // Batched text of a clip zone is drawn by the viewport's text effect, which cuts it at the zone.
    pDraw->m_pfnCallback = cmd.m_nCallback != e_FontDrawBatched ? &Draw2DShader
                           : cmd.m_bHasFifth                   ? &Draw2DViewportFont
                                                               : &DrawFontAlphaShader;
    float* pPositions = static_cast<float*>(DynamicGeometry::LockPositions(pDraw));
    uint32_t* pColours = static_cast<uint32_t*>(DynamicGeometry::LockColors(pDraw));
    float* pTexCoords = static_cast<float*>(DynamicGeometry::LockTexCoords(pDraw, 2));
    if (!pPositions || !pColours || !pTexCoords)
        return false; // the record is marked refused and draws nothing
    for (int32_t i = 0; i < cmd.m_nVertexCount; ++i)
    {
        const SFontVertex& v = pVertices[i];
        pPositions[i * 3 + 0] = v.m_fX;
        pPositions[i * 3 + 1] = v.m_fY;
        pPositions[i * 3 + 2] = v.m_fZ;
        pColours[i] = ColourStreamWord(v.m_nColour);
        pTexCoords[i * 2 + 0] = v.m_fU;
        pTexCoords[i * 2 + 1] = v.m_fV;
    }
    return true;
}

// Looks for the command's own texture first, then for the bitmap's handle, and falls back to 0.
// The result is never negative, so text never passes the -1 that makes Bind2DTexture turn to
// "DIFFUSEMAP".
int32_t TextTextureHandle(const SFontDrawCommand& cmd)
{
    if (cmd.m_pTexture && cmd.m_pTexture->m_nTextureHandle >= 0)
        return cmd.m_pTexture->m_nTextureHandle;
    const int32_t n = cmd.m_nBitmap >= 0 ? FindTextureHandleByBitmap(cmd.m_nBitmap) : -1;
    return n >= 0 ? n : 0;
}

// A quad's four vertices (corners in 0..1 of the virtual screen, mapped through the display's 2D layout)
// into the record's dynamic geometry. False when the geometry is refused: the record then draws nothing.
bool FillQuad(DynamicDraw* pDraw, const float (*pCorners)[2], const float (*pUv)[2], const uint32_t* pColours,
              int32_t nLayoutMode)
{
    float* pPositions = static_cast<float*>(DynamicGeometry::LockPositions(pDraw));
    uint32_t* pColourStream = static_cast<uint32_t*>(DynamicGeometry::LockColors(pDraw));
    float* pTexCoords = static_cast<float*>(DynamicGeometry::LockTexCoords(pDraw, 2));
    if (!pPositions || !pColourStream || !pTexCoords)
        return false; // marked refused by the dynamic geometry

    // Corners go to the 640 x 480 virtual screen, and the centre is the mean of the four. A corner
    // at x 0.25 becomes 160.
    float aVirtual[4][2];
    float cx = 0.0f, cy = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        aVirtual[i][0] = pCorners[i][0] * 640.0f;
        aVirtual[i][1] = pCorners[i][1] * 480.0f;
        cx += aVirtual[i][0] * 0.25f;
        cy += aVirtual[i][1] * 0.25f;
    }
    const CDisplay* pDisplay = GetDisplay();
    const bool bMapped = pDisplay && pDisplay->m_nBackBufferWidth > 0 && pDisplay->m_nBackBufferHeight > 0;
    // Without a usable display the divisor is the virtual size itself, which brings the corners
    // back to the 0..1 values they came in with.
    const float fWidth = bMapped ? float(pDisplay->m_nBackBufferWidth) : 640.0f;
    const float fHeight = bMapped ? float(pDisplay->m_nBackBufferHeight) : 480.0f;
    // A rectangle's corners all lie as far from its centre: their mapped rectangle is made once.
    float fLastW = -1.0f, fLastH = -1.0f;
    SVirtualRect mapped{};
    for (int i = 0; i < 4; ++i)
    {
        const float x = aVirtual[i][0], y = aVirtual[i][1];
        SVirtualRect r{cx, cy, std::fabs(cx - x), std::fabs(cy - y)};
        if (bMapped)
        {
            // The half sizes come from fabs and are never negative, so the -1 start values force a
            // mapping at the first corner. A rotated quad has corners with different half sizes
            // and is mapped again whenever they change.
            if (r.m_fWidth != fLastW || r.m_fHeight != fLastH)
            {
                fLastW = r.m_fWidth;
                fLastH = r.m_fHeight;
                mapped = pDisplay->MapVirtualRect(cx, cy, r.m_fWidth, r.m_fHeight, nLayoutMode);
            }
            r = mapped;
        }
        // The half sizes have lost their sign, so the corner's side of the virtual centre decides
        // whether to subtract or add. Unmapped example: centre 320 and corner 160 give a half
        // width of 160, then 320 - 160 = 160, and 160 / 640 = 0.25.
        pPositions[i * 3 + 0] = (x < cx ? r.m_fX - r.m_fWidth : r.m_fX + r.m_fWidth) / fWidth;
        pPositions[i * 3 + 1] = (y < cy ? r.m_fY - r.m_fHeight : r.m_fY + r.m_fHeight) / fHeight;
        pPositions[i * 3 + 2] = 0.0f;
        pTexCoords[i * 2 + 0] = pUv[i][0];
        pTexCoords[i * 2 + 1] = pUv[i][1];
        pColourStream[i] = ColourStreamWord(pColours[i]);
    }
    return true;
}
} // namespace

// Swaps the red and blue bytes and leaves alpha and green in place: 0x80FF4010 becomes 0x801040FF.
// Applying it twice gives the first word back, so a colour must pass through it exactly once on
// its way to the stream.
uint32_t ColourStreamWord(uint32_t nArgb)
{
    return (nArgb & 0xFF00FF00u) | ((nArgb >> 16) & 0xFFu) | ((nArgb & 0xFFu) << 16);
}

// ---- [SECTION] sprites -------------------------------------------------------------------------------------

float GetSpriteWidth(const SSpriteRecord& sprite)
{
    const SResourceTexture* p = sprite.m_nResourceId == -1 ? nullptr : GetResourceTextureRecord(uint32_t(sprite.m_nResourceId));
    const float fTexels = p && p->m_nWidth > 0 ? float(p->m_nWidth) : 1.0f;
    return std::fabs(sprite.m_fRight - sprite.m_fLeft) * fTexels;
}

float GetSpriteHeight(const SSpriteRecord& sprite)
{
    const SResourceTexture* p = sprite.m_nResourceId == -1 ? nullptr : GetResourceTextureRecord(uint32_t(sprite.m_nResourceId));
    const float fTexels = p && p->m_nHeight > 0 ? float(p->m_nHeight) : 1.0f;
    return std::fabs(sprite.m_fBottom - sprite.m_fTop) * fTexels;
}

CSpriteBatch* GetSpriteBatch()
{
    return s_pBatch;
}

// Only the pointer is stored, so the caller keeps ownership and the batch has to outlive its use
// here. Null leaves the process without a batch.
void SetSpriteBatch(CSpriteBatch* pBatch)
{
    s_pBatch = pBatch;
}

CSpriteBatch::CSpriteBatch() : m_Arena(kArenaBytes, 1)
{
    for (DynamicDraw& d : m_aDraws)
        d.Init();
    m_Arena.Reset();
    // The first batch constructed becomes the process-wide one; a later batch leaves it alone and
    // has to be set with SetSpriteBatch.
    if (!s_pBatch)
        s_pBatch = this;
}

CSpriteBatch::~CSpriteBatch()
{
    // Clears the pointer only when it refers to this batch, so destroying a second batch does not
    // unset the one in use.
    if (s_pBatch == this)
        s_pBatch = nullptr;
}

// Starts the batch over. Parameter nodes, their values and the commands all live in the arena, so
// pointers to them, and records handed out earlier, must not be used after this. The records
// themselves are not cleared here, since NextRecord initialises each one as it hands it out.
void CSpriteBatch::Reset()
{
    m_nCount = 0;
    m_Arena.Reset();
    m_pCommands = nullptr;
    m_nRefused = 0;
}

void CSpriteBatch::Refuse(const char* szWhat)
{
    // Only the first refusal since the last Reset is logged, which keeps a full batch from filling
    // the log; the counter still counts the rest.
    if (m_nRefused++ == 0)
        LogPrintf("CSpriteBatch: %s, the quad is dropped (%d records queued)", szWhat, m_nCount);
}

DynamicDraw* CSpriteBatch::NextRecord()
{
    if (m_nCount >= m_nCapacity)
    {
        Refuse("all records in use");
        return nullptr;
    }
    DynamicDraw* pDraw = &m_aDraws[m_nCount++];
    pDraw->Init();
    return pDraw;
}

// Puts a copy of the value in the batch's arena and links it to the record, so callers may pass
// the address of a local. The number of bytes read from pValue follows from the key's registered
// type, not from the caller: a float4 semantic needs 16 readable bytes.
bool CSpriteBatch::AddParameter(int32_t nKey, const void* pValue, DynamicDraw* pDraw)
{
    if (!pDraw)
        return false;
    const int32_t nBytes = ValueBytes(GetSemanticType(nKey));
    if (nBytes < 0)
    {
        LogPrintf("CSpriteBatch: semantic %d is not registered", nKey);
        return false;
    }
    SemanticValue* pNode = m_Arena.AllocPlain<SemanticValue>(1);
    void* pCopy = nullptr;
    if (pNode && nBytes > 0)
        pCopy = m_Arena.AllocRaw(uint64_t(nBytes), 16, 0, nullptr);
    // Both allocations are checked before anything is linked, so a failure leaves the record's
    // list as it was. Bytes already taken stay used until Reset.
    if (!pNode || (nBytes > 0 && !pCopy))
    {
        Refuse("the arena is full");
        return false;
    }
    if (pCopy)
    {
        // A null pValue stores zeros of the type's size, so the semantic is present with a zero
        // value.
        if (pValue)
            std::memcpy(pCopy, pValue, size_t(nBytes));
        else
            std::memset(pCopy, 0, size_t(nBytes));
    }
    pNode->m_nId = nKey;
    pNode->m_pValue = pCopy;
    // New nodes go to the front, so a key added twice has its later value ahead of the earlier one
    // in the list.
    pNode->m_pNext = pDraw->m_pParameters;
    pDraw->m_pParameters = pNode;
    return true;
}

// Makes a command in the batch's arena with list 1, layer 0 and view mask 1 as its defaults. Kind
// 0 has no payload; other kinds take one of the batch's own records, which therefore also counts
// in GetDrawPointers and Execute.
DrawCommand* CSpriteBatch::NewCommand(int32_t nKind)
{
    DrawCommand* pCommand = m_Arena.AllocPlain<DrawCommand>(1);
    if (!pCommand)
    {
        Refuse("the arena is full");
        return nullptr;
    }
    // Clears the whole command first, so that fields not set below, such as the payload of a kind
    // 0 command, are zero.
    std::memset(pCommand, 0, sizeof(*pCommand));
    pCommand->m_nKind = nKind;
    pCommand->m_nList = 1;
    pCommand->m_nLayer = 0;
    pCommand->m_fW = 1.0f;
    pCommand->m_nViewMask = 1;
    if (nKind != 0)
    {
        pCommand->m_pPayload = NextRecord();
        if (!pCommand->m_pPayload)
            return nullptr; // the command stays unlinked in the arena
    }
    // Linked last, once the payload is there, so the list holds only complete commands. The newest
    // command is at the head: walking from m_pCommands meets them in reverse order of creation.
    pCommand->m_pNext = m_pCommands;
    m_pCommands = pCommand;
    return pCommand;
}

DynamicDraw* CSpriteBatch::QueueQuad(const float (*pCorners)[2], const float (*pUv)[2], uint32_t nColour,
                                     int32_t nTexture, bool bAlphaBlend, int32_t nLayoutMode)
{
    if (!pCorners || !pUv)
        return nullptr;
    DynamicDraw* pDraw = NextRecord();
    if (!pDraw)
        return nullptr;
    pDraw->m_nVertexCount = 4;
    pDraw->m_nPrimitiveType = 1;
    pDraw->m_pfnCallback = &Draw2DShader;
    // The type is what Draw2DShader later reads to choose its blend row: 1 for alpha blending, 2
    // otherwise.
    const float fType = bAlphaBlend ? 1.0f : 2.0f;
    if (!AddParameter(GameSemantic(e_GameDiffuseMap), &nTexture, pDraw) ||
        !AddParameter(EngineSemantic(e_EngineTransparencyType), &fType, pDraw))
    {
        // The record is the last one taken: give it back rather than draw it without its blend mode.
        pDraw->Init();
        // AddParameter takes no record, so the one given back is still the last and lowering the
        // count frees exactly that one.
        --m_nCount;
        return nullptr;
    }
    const uint32_t aColours[4] = {nColour, nColour, nColour, nColour};
    // The geometry is filled after the parameters, so a quad given back above has locked none. A
    // refusal here is not reported: the record stays queued and is still returned.
    FillQuad(pDraw, pCorners, pUv, aColours, nLayoutMode);
    return pDraw;
}

// Builds the sprite's rotated rectangle about its centre and queues it as a quad. The position is
// in a 960 x 720 space: x 480 becomes X 640, which is 0.5 of the width. Size comes from the
// sprite's texels times the scales, and a positive angle (in radians) moves the right edge towards
// smaller y.
DynamicDraw* CSpriteBatch::DrawSprite(float x, float y, const SSpriteRecord& sprite, float fScaleX, float fScaleY,
                                      uint32_t nColour, float fAngle, bool bAlphaBlend, int32_t nLayoutMode)
{
    // The width is reduced by 4/3 here and regained by the stretch below. Unrotated, 128 texels at
    // scale 1 give 96, which is 0.075 of 1280 and 0.1 after the stretch, the same as 128 / 1280.
    const float fWv = GetSpriteWidth(sprite) * fScaleX / (4.0f / 3.0f);
    const float fHv = GetSpriteHeight(sprite) * fScaleY;
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    // Corners in a 1280 x 720 space.
    const float X = x * 4.0f / 3.0f, w0 = -fWv * 0.5f, h0 = -fHv * 0.5f;
    float aCorners[4][2];
    // Corner 0 is the centre plus the rotated half extents; the others follow by adding the
    // rotated width and height edges. The order is top left, top right, bottom left, bottom right,
    // as the four-vertex strip and the texture coordinates below need it.
    aCorners[0][0] = X + w0 * c + h0 * s;
    aCorners[0][1] = y - w0 * s + h0 * c;
    aCorners[1][0] = aCorners[0][0] + fWv * c;
    aCorners[1][1] = aCorners[0][1] - fWv * s;
    aCorners[2][0] = aCorners[0][0] + fHv * s;
    aCorners[2][1] = aCorners[0][1] + fHv * c;
    aCorners[3][0] = aCorners[1][0] + fHv * s;
    aCorners[3][1] = aCorners[1][1] + fHv * c;
    float F = 0.0f;
    for (float(&p)[2] : aCorners)
    {
        p[0] /= 1280.0f;
        p[1] /= 720.0f;
        // Sums a quarter of each x into the mean, which the stretch keeps fixed, so the sprite
        // widens without moving.
        F += p[0] * 0.25f;
    }
    // Stretched horizontally about the corners' mean.
    for (float(&p)[2] : aCorners)
        p[0] = (p[0] - F) * (4.0f / 3.0f) + F;
    const float aUv[4][2] = {{sprite.m_fLeft, sprite.m_fTop},
                             {sprite.m_fRight, sprite.m_fTop},
                             {sprite.m_fLeft, sprite.m_fBottom},
                             {sprite.m_fRight, sprite.m_fBottom}};
    // A sprite without a resource uses texture handle 0. The -1 test has to come before the cast,
    // which would turn it into a very large id.
    const int32_t nTexture = sprite.m_nResourceId == -1 ? 0 : ResourceTextureHandle(uint32_t(sprite.m_nResourceId));
    return QueueQuad(aCorners, aUv, nColour, nTexture, bAlphaBlend, nLayoutMode);
}

// Queues the recorder's commands in order and returns how many were taken. Commands without
// vertices are skipped and not counted; the first one that finds no record or no room for its
// parameters ends the loop, so the queued text is a leading part of the whole.
int32_t CSpriteBatch::QueueText(const CFontDrawRecorder& text)
{
    int32_t nQueued = 0;
    for (const SFontDrawCommand& cmd : text.Commands())
    {
        if (cmd.m_nVertexCount <= 0)
            continue;
        DynamicDraw* pDraw = NextRecord();
        if (!pDraw)
            break;
        // Comes before the parameters, the reverse of QueueQuad, because it initialises the record
        // and would drop values already linked.
        FillTextDraw(pDraw, cmd, text.Vertices(cmd));
        const int32_t nTexture = TextTextureHandle(cmd);
        bool bOk = AddParameter(EngineSemantic(kTextureSemantic), &nTexture, pDraw) &&
                   AddParameter(EngineSemantic(e_EngineTransparencyType), &cmd.m_fParameter, pDraw);
        if (bOk && cmd.m_bHasFifth)
            bOk = AddParameter(EngineSemantic(kClipZoneSemantic), &cmd.m_fFifth, pDraw);
        if (!bOk)
        {
            pDraw->Init();
            --m_nCount;
            break;
        }
        ++nQueued;
    }
    return nQueued;
}

// Refills the pointer array on each call. Only the first m_nCount entries are current, and the
// array belongs to the batch, so a later call overwrites it.
DynamicDraw* const* CSpriteBatch::GetDrawPointers()
{
    for (int32_t i = 0; i < m_nCount; ++i)
        m_apPointers[i] = &m_aDraws[i];
    return m_apPointers;
}

// Runs the records in the order they were taken and keeps them: a second call without a Reset runs
// the same ones again.
void CSpriteBatch::Execute()
{
    for (int32_t i = 0; i < m_nCount; ++i)
        m_aDraws[i].Execute();
}

DrawCommand* SubmitTextCommandToDrawLists(const SFontDrawCommand& cmd, const SFontVertex* pVertices, DrawCommand* pMark)
{
    DrawList* pLists = DrawList::Get();
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    if (!pLists || !pArena || !pVertices || cmd.m_nVertexCount <= 0)
        return nullptr;
    DrawCommand* pCommand = nullptr;
    if (pMark)
    {
        // With a mark, the command takes its place from the mark, and the text command's own
        // bucket and layer are not consulted.
        pCommand = pLists->NewCommandAt(pMark, 1);
    }
    else
    {
        // The layer matters only in the layers bucket; other buckets get 0.
        const bool bLayer = cmd.m_nBucket == e_DrawLayers;
        pCommand = pLists->NewCommand(1, bLayer ? int32_t(e_DrawLayers) : cmd.m_nBucket, bLayer ? TextCommandLayer(cmd) : 0);
    }
    if (!pCommand)
        return nullptr; // refused and logged by the draw lists
    DynamicDraw* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    // Initialises the payload, so the semantic values have to follow it. They come from the frame
    // arena here, not from a batch's arena as in QueueText.
    FillTextDraw(pDraw, cmd, pVertices);
    const int32_t nTexture = TextTextureHandle(cmd);
    AddSemanticValue(EngineSemantic(kTextureSemantic), &nTexture, &pDraw->m_pParameters, pArena);
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &cmd.m_fParameter, &pDraw->m_pParameters, pArena);
    if (cmd.m_bHasFifth)
        AddSemanticValue(EngineSemantic(kClipZoneSemantic), &cmd.m_fFifth, &pDraw->m_pParameters, pArena);
    return pCommand;
}

// A layer outside 0 to kLayers - 1 falls back to layer 8, so -1 gives 8 and the text is still
// drawn. Quads differ: SubmitQuadCommandToDrawLists refuses such a layer.
int32_t TextCommandLayer(const SFontDrawCommand& cmd)
{
    return cmd.m_nLayer >= 0 && cmd.m_nLayer < DrawList::kLayers ? cmd.m_nLayer : 8;
}

int32_t SubmitTextToDrawLists(const CFontDrawRecorder& text)
{
    if (!DrawList::Get() || !MorvaEngine::GetFrameArena())
        return 0;
    // Counts the submitted commands only, so a result below the number of recorded commands can
    // mean empty commands as well as a refusal.
    int32_t nSubmitted = 0;
    for (const SFontDrawCommand& cmd : text.Commands())
    {
        if (cmd.m_nVertexCount <= 0)
            continue;
        if (!SubmitTextCommandToDrawLists(cmd, text.Vertices(cmd), nullptr))
            break; // refused and logged by the draw lists
        ++nSubmitted;
    }
    return nSubmitted;
}

DynamicDraw* SubmitQuadToDrawLists(const float (*pCorners)[2], const float (*pUv)[2], uint32_t nColour,
                                   int32_t nTexture, bool bAlphaBlend, int32_t nLayer, int32_t nLayoutMode)
{
    const uint32_t aColours[4] = {nColour, nColour, nColour, nColour};
    DrawCommand* pCommand = SubmitQuadCommandToDrawLists(pCorners, pUv, aColours, nTexture, bAlphaBlend ? 1.0f : 2.0f,
                                                         nLayer, nLayoutMode);
    return pCommand ? static_cast<DynamicDraw*>(pCommand->m_pPayload) : nullptr;
}

// Takes one colour per corner, in the corners' order, and any transparency type, where
// SubmitQuadToDrawLists offers one colour and types 1 or 2. Null input, absent draw lists or
// arena, and a layer out of range return null before a command is made.
DrawCommand* SubmitQuadCommandToDrawLists(const float (*pCorners)[2], const float (*pUv)[2], const uint32_t* pColours,
                                          int32_t nTexture, float fTransparencyType, int32_t nLayer,
                                          int32_t nLayoutMode)
{
    DrawList* pLists = DrawList::Get();
    MorvaEngine::CMixedAllocator* pArena = MorvaEngine::GetFrameArena();
    if (!pCorners || !pUv || !pColours || !pLists || !pArena || nLayer < 0 || nLayer >= DrawList::kLayers)
        return nullptr;
    DrawCommand* pCommand = pLists->NewCommand(1, e_DrawLayers, nLayer);
    if (!pCommand)
        return nullptr; // refused and logged by the draw lists
    // There is no Init here, so this relies on the payload arriving initialised: only three fields
    // are set, and the values below are added to whatever parameter list it has.
    DynamicDraw* pDraw = static_cast<DynamicDraw*>(pCommand->m_pPayload);
    pDraw->m_nVertexCount = 4;
    pDraw->m_nPrimitiveType = 1;
    pDraw->m_pfnCallback = &Draw2DShader;
    AddSemanticValue(GameSemantic(e_GameDiffuseMap), &nTexture, &pDraw->m_pParameters, pArena);
    AddSemanticValue(EngineSemantic(e_EngineTransparencyType), &fTransparencyType, &pDraw->m_pParameters, pArena);
    FillQuad(pDraw, pCorners, pUv, pColours, nLayoutMode);
    return pCommand;
}

// ---- [SECTION] the 2D shader -------------------------------------------------------------------------------

int Draw2DShader(SDrawCallbackContext* pContext)
{
    // Pass 0 sets up the state and returns 1; later passes return -1, so the effect has a single
    // pass.
    if (!pContext || pContext->m_nPass > 0)
        return -1;
    if (!BindShaderPair(s_vs2D, s_ps2D))
        return -1;
    Bind2DTexture(pContext);
    // Compared exactly: a value between two modes (or above them) keeps the blend state as it is.
    const float fType = TransparencyType(pContext);
    // The range test also keeps the conversion to int within bounds. 2.0 selects mode 2, while 1.5
    // differs from its floor and changes nothing.
    if (fType >= 0.0f && fType <= 6.0f && fType == std::floor(fType))
    {
        const int32_t nRow = BlendRowOfTransparencyType(int32_t(fType), 6);
        if (nRow >= 0)
            SetBlendState(GetBlendRow(nRow));
    }
    float fMask = 0.0f;
    const RenderRecord* pItem = GetContextRenderItem(pContext);
    // The value is read only when the semantic is present, and the assignment inside the condition
    // lets zero count as absent: both end with depth testing off.
    if (IsSemanticSet(GameSemantic(kStencilMaskSemantic), pItem, pContext->m_nIndex) &&
        (fMask = EffectFloat(GameSemantic(kStencilMaskSemantic), pItem, pContext->m_nIndex)) != 0.0f)
        SetDepthStencilState(GetDepthStencilRow(e_StencilEqual), 32);
    else
        SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    return 1;
}

// Chooses by range where Draw2DShader compares exactly. Below 1 uses the plain pixel shader with
// blend row 1, 1 up to 2 the font alpha shader with row 5, 2 up to 3 the plain shader with row 2.
// So 1.5 gives row 5 here, but leaves the blend state alone there.
int DrawFontAlphaShader(SDrawCallbackContext* pContext)
{
    if (!pContext || pContext->m_nPass > 0)
        return -1;
    const float b = TransparencyType(pContext);
    CPixelShaderSlot* pPixel = &s_ps2D;
    int32_t nBlend = 1;
    if (b < 1.0f)
        nBlend = 1;
    else if (b < 2.0f)
        pPixel = &s_psFontAlpha, nBlend = 5;
    else if (b < 3.0f)
        nBlend = 2;
    else
        return -1;
    // Comes after the choice, so a type of 3 or more has returned without binding shaders or
    // changing state.
    if (!BindShaderPair(s_vs2D, *pPixel))
        return -1;
    SetBlendState(GetBlendRow(nBlend));
    Bind2DTexture(pContext);
    SetDepthStencilState(GetDepthStencilRow(e_DepthOff), -1);
    SetRasterizerState(GetRasterizerRow(e_RasterSolid));
    return 1;
}

// Registers only the 2D shader in the effect library. The font callbacks need no entry for text,
// since FillTextDraw stores their addresses in the records directly.
void InstallSpriteBatchEffects()
{
    SetLibraryEffect(e_Effect2DShader, &Draw2DShader);
}

void RemoveSpriteBatchEffects()
{
    SetLibraryEffect(e_Effect2DShader, nullptr);
}

SShaderSlotList SpriteBatchShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vs2D};
    // The slots are listed by hand, so one added at the top of the file has to be added here too.
    // The arrays are static and outlive the call.
    static CPixelShaderSlot* const s_apPixel[] = {&s_ps2D, &s_psFontAlpha};
    return {s_apVertex, s_apPixel};
}
