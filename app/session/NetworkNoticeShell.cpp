#include "app/session/NetworkNoticeShell.h"

#include "engine/foundation/text/GlyphText.h"
#include "net/connection/NetworkNotices.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "engine/foundation/resources/FontIds.h"

#include <cstddef>

namespace
{
// A notice text is an error message of the system (UTF-8); its glyphs fit the notice's own buffer.
constexpr size_t kNoticeGlyphs = sizeof(Network::SNetworkNotice::sText);

float MeasureNotice(const char* pText, float fSize)
{
    GlyphCode glyphs[kNoticeGlyphs];
    const int nGlyphs = Utf8TextToGlyphs(glyphs, pText, kNoticeGlyphs);
    float fWidth = 0.0f, fHeight = 0.0f;
    if (!CEIHM_DrawInterface::MeasureText(glyphs, kDefaultFontId, fSize, &fWidth, &fHeight))
        return 0.5f * fSize * static_cast<float>(nGlyphs); // no font yet: the notices' estimate
    return fWidth;
}

void DrawNotice(const char* pText, float fX, float fY, float fSize, uint32_t nColour)
{
    GlyphCode glyphs[kNoticeGlyphs];
    Utf8TextToGlyphs(glyphs, pText, kNoticeGlyphs);
    GetDrawInterface().DrawText(fX, fY, glyphs, kDefaultFontId, fSize, nColour, 0.0f, 0xFF000000u);
}
} // namespace

void InstallNetworkNoticeShell()
{
    Network::SetNetworkNoticeRenderer(&MeasureNotice, &DrawNotice);
}
