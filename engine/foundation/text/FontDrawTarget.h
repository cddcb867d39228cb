// Where fonts send their quads: draw commands of textured 2D vertices, each naming its page texture and
// its shader values. The renderer's 2D layer implements the target over the display (engine/render/
// TextDrawList.h); CFontDrawRecorder keeps the commands in memory for headless runs and tests.
//
// A target is used from the thread that builds the frame. Vertex memory is one fixed block per frame: a
// command that does not fit is refused (null) with one log line, and the frame's draws go on without it.
#pragma once

#include <cstdint>
#include <vector>

struct SResourceTexture;

struct SFontVertex
{
    float m_fX, m_fY, m_fZ;   // display coordinates 0 to 1
    uint32_t m_nColour;       // 0xAARRGGBB
    float m_fU, m_fV;
};

enum EFontDrawCallback
{
    e_FontDraw2D = 0,        // the 2D draw callback that start-up registers
    e_FontDrawBatched = 1,   // the batched-text settings' callback
};

struct SFontDrawCommand
{
    int32_t m_nKind = 1;
    int32_t m_nBucket = 8;
    int32_t m_nLayer = 8;
    uint32_t m_nLayerBits = 0;     // batched text: 1 << layer number
    int32_t m_nFlag = 1;
    int32_t m_nCallback = e_FontDraw2D;
    const SResourceTexture* m_pTexture = nullptr;  // the page or icon texture (fourth semantic)
    int32_t m_nBitmap = -1;                        // its bitmap handle
    float m_fParameter = 2.0f;                     // first semantic
    bool m_bHasFifth = false;                      // fifth semantic set from the renderer's value
    float m_fFifth = 0.0f;
    int32_t m_nVertexCount = 0;
    uint32_t m_nFirstVertex = 0;                   // into the target's vertex block
};

class IFontDrawTarget
{
public:
    virtual ~IFontDrawTarget() = default;
    // Back-buffer size in pixels.
    virtual int32_t GetDisplayWidth() const = 0;
    virtual int32_t GetDisplayHeight() const = 0;
    // A point of the 640 x 480 virtual screen mapped with the 2D layout mode, divided by the display size.
    virtual void MapVirtualPoint(float* pX, float* pY, int32_t nLayoutMode) const = 0;
    // The renderer's 2D zoom and its current value for the fifth semantic (negative: none).
    virtual float Get2DZoom() const = 0;
    virtual float GetFifthSemanticValue() const = 0;
    // Opens a command of nVertices vertices and returns where to write them; null when they do not fit.
    virtual SFontVertex* NewCommand(const SFontDrawCommand& desc, int32_t nVertices) = 0;
};

// The target fonts draw to; null draws nothing (measuring still works). Main thread.
void SetFontDrawTarget(IFontDrawTarget* pTarget);
IFontDrawTarget* GetFontDrawTarget();

// Keeps every command and vertex of the frame in memory. The display size is set by the owner; the
// virtual screen is stretched over the whole display (2D layout mode 1) whatever the mode.
class CFontDrawRecorder : public IFontDrawTarget
{
public:
    explicit CFontDrawRecorder(uint32_t nVertexCapacity = 65536);
    int32_t GetDisplayWidth() const override { return m_nWidth; }
    int32_t GetDisplayHeight() const override { return m_nHeight; }
    void MapVirtualPoint(float* pX, float* pY, int32_t nLayoutMode) const override;
    float Get2DZoom() const override { return m_fZoom; }
    float GetFifthSemanticValue() const override { return m_fFifth; }
    SFontVertex* NewCommand(const SFontDrawCommand& desc, int32_t nVertices) override;

    void SetDisplaySize(int32_t nWidth, int32_t nHeight) { m_nWidth = nWidth; m_nHeight = nHeight; }
    void Set2DZoom(float fZoom) { m_fZoom = fZoom; }
    void SetFifthSemanticValue(float f) { m_fFifth = f; }
    // Starts a new frame: no commands, the vertex block empty.
    virtual void Clear();

    const std::vector<SFontDrawCommand>& Commands() const { return m_aCommands; }
    const SFontVertex* Vertices(const SFontDrawCommand& cmd) const { return &m_aVertices[cmd.m_nFirstVertex]; }
    uint32_t GetRefusedCount() const { return m_nRefused; }

private:
    std::vector<SFontDrawCommand> m_aCommands;
    std::vector<SFontVertex> m_aVertices;  // fixed capacity: pointers stay valid for the frame
    uint32_t m_nUsed = 0;
    uint32_t m_nRefused = 0;
    int32_t m_nWidth = 1280;
    int32_t m_nHeight = 720;
    float m_fZoom = 1.0f;
    float m_fFifth = -1.0f;
};
