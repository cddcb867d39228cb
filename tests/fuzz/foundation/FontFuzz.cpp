// A font element read on its own (element header, font header, glyph records, pages), then text measured
// and numbers turned into glyphs with it.
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/text/ZorvFont.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "tests/fuzz/FuzzTarget.h"

ROOKFIELD_FUZZ_SEEDS(Font)
{
    // The font element of a resource file, after the file's header: one page, then two with fewer glyphs.
    fuzzsupport::FuzzSeeds seeds;
    for (uint32_t nPages : {1u, 2u})
    {
        SFontElementDesc font = FontTestBank::MakeFont(nPages);
        if (nPages == 2)
            font.m_aGlyphs.resize(40);
        CResourceFileWriter w(1);
        w.AddFont(font);
        const std::vector<uint8_t> file = w.Build();
        seeds.emplace_back(file.begin() + sizeof(SResourceFileHeader), file.end());
    }
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(Font)
{
    CMemoryResourceStream stream(pData, nSize);
    CZorvFont font;
    if (!font.Load(&stream))
        return 0;
    GlyphCode aGlyphs[40];
    const char* szText = "Rookfield\n0123456789 !?";
    CZorvFont::ToGlyphs(szText, aGlyphs, 40);
    float fWidth = 0, fHeight = 0;
    font.MeasureString(aGlyphs, &fWidth, &fHeight);
    CZorvFont::GetTextSize(&font, aGlyphs, &fWidth, &fHeight, true);
    GlyphCode aDigits[11];
    CZorvFont::NumberToGlyphs(&font, 1234567, aDigits);
    for (uint32_t nCode = 0; nCode < 300; ++nCode)
    {
        float x = 0, y = 0;
        font.AdvanceCursor(nCode, &x, &y);
    }
    for (uint32_t nPage = 0; nPage < 4; ++nPage)
        (void)font.GetPage(nPage);
    return 0;
}
