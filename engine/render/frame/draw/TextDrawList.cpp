#include "engine/render/frame/draw/TextDrawList.h"

#include "engine/render/device/Display.h"
#include "engine/render/frame/draw/DrawList.h"
#include "engine/render/frame/draw/SpriteBatch.h"

namespace
{
CTextDrawList* s_pInstalled = nullptr; // main thread
constexpr int32_t kPlacedTextLayer = 8; // the frame's 2D list

// Whether a command draws text in the given layer of the frame's layered lists.
bool IsTextOfLayer(const SFontDrawCommand& cmd, int32_t nLayer)
{
    return cmd.m_nVertexCount > 0 && cmd.m_nBucket == e_DrawLayers && TextCommandLayer(cmd) == nLayer;
}

// Whether a command of a placed run is filled in at the run's mark: text of the mark's layer.
bool IsPlacedAtMark(const SFontDrawCommand& cmd, const CTextDrawList::SPlacedRun& run)
{
    return IsTextOfLayer(cmd, run.m_pMark->m_nLayer);
}
} // namespace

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

void CTextDrawList::Clear()
{
    CFontDrawRecorder::Clear();
    m_aRuns.clear();
    m_nRunFirst = 0;
    m_bInScreen = false;
}

void CTextDrawList::ClearPlacedRuns()
{
    m_aRuns.clear();
}

void CTextDrawList::BeginPlacedText()
{
    if (m_bInScreen)
        EndPlacedText(); // a screen drawn from within another's drawing: the outer run ends here
    m_nRunFirst = Commands().size();
    m_bInScreen = true;
}

void CTextDrawList::EndPlacedText()
{
    if (!m_bInScreen)
        return;
    m_bInScreen = false;
    const size_t nEnd = Commands().size();
    bool bLayerText = false;
    for (size_t n = m_nRunFirst; n < nEnd && !bLayerText; ++n)
        bLayerText = IsTextOfLayer(Commands()[n], kPlacedTextLayer);
    DrawList* pLists = DrawList::Get();
    if (!bLayerText || !pLists)
        return;
    // The mark draws nothing: a dynamic draw without a callback.
    DrawCommand* pMark = pLists->NewCommand(1, e_DrawLayers, kPlacedTextLayer);
    if (pMark)
        m_aRuns.push_back({pMark, m_nRunFirst, nEnd});
}

void InstallTextDrawList(CTextDrawList* pList)
{
    s_pInstalled = pList;
    SetFontDrawTarget(pList);
}

void BeginInstalledPlacedText()
{
    if (s_pInstalled && GetFontDrawTarget() == s_pInstalled)
        s_pInstalled->BeginPlacedText();
}

void EndInstalledPlacedText()
{
    if (s_pInstalled && GetFontDrawTarget() == s_pInstalled)
        s_pInstalled->EndPlacedText();
}

int32_t SubmitTextDrawList(CTextDrawList& text)
{
    if (!DrawList::Get() || !MorvaEngine::GetFrameArena())
        return 0;
    const std::vector<SFontDrawCommand>& commands = text.Commands();
    int32_t nSubmitted = 0;
    bool bRefused = false;
    const auto submit = [&](const SFontDrawCommand& cmd, DrawCommand* pMark) {
        if (bRefused)
            return;
        if (SubmitTextCommandToDrawLists(cmd, text.Vertices(cmd), pMark))
            ++nSubmitted;
        else
            bRefused = true; // the frame arena is full: the draw lists logged it
    };
    // The runs' text of the marks' list at the marks; every other command, in the order recorded, after the
    // draws of its bucket or layer. The runs are in command order and apart, so the second pass finds the run
    // a command falls in by walking them alongside (nothing is allocated on the frame's path).
    const std::vector<CTextDrawList::SPlacedRun>& runs = text.PlacedRuns();
    for (const CTextDrawList::SPlacedRun& run : runs)
        for (size_t n = run.m_nFirst; n < run.m_nEnd && n < commands.size(); ++n)
            if (IsPlacedAtMark(commands[n], run))
                submit(commands[n], run.m_pMark);
    size_t nRun = 0;
    for (size_t n = 0; n < commands.size(); ++n)
    {
        while (nRun < runs.size() && runs[nRun].m_nEnd <= n)
            ++nRun;
        const bool bPlaced = nRun < runs.size() && runs[nRun].m_nFirst <= n && IsPlacedAtMark(commands[n], runs[nRun]);
        if (!bPlaced && commands[n].m_nVertexCount > 0)
            submit(commands[n], nullptr);
    }
    // The marks live until the frame arena moves on: a second submission places nothing.
    text.ClearPlacedRuns();
    return nSubmitted;
}
