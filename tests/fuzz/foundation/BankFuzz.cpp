// A resource file (".rck" and the language files) loaded into the banks with the standard handlers
// (textures, data blocks, fonts), as start-up loads the common resources; what loaded is looked up and
// measured, then every bank is emptied again.
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/text/ZorvFont.h"
#include "tests/engine/foundation/text/FontTestBank.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_bank
{
constexpr int kBanks = 16;
constexpr int kTypes = 4;

bool RegisterHandlers()
{
    InitResourceBanks();
    for (int nBank = 0; nBank < kBanks; ++nBank)
        RegisterStandardResourceHandlers(nBank);
    return true;
}
} // namespace fuzz_bank

ROOKFIELD_FUZZ_SEEDS(Bank)
{
    // A common file (code pages, digits, a texture, data blocks, a one-page font) and a language file.
    CResourceFileWriter language(2);
    language.AddDataBlock("Bonjour", 8);
    language.AddGlyphTable({1, 2, 3});
    return {FontTestBank::MakeCommonWriter(1, 1).Build(), language.Build()};
}

ROOKFIELD_FUZZ_TARGET(Bank)
{
    static const bool s_bRegistered = fuzz_bank::RegisterHandlers();
    (void)s_bRegistered;
    CMemoryResourceStream stream(pData, nSize);
    LoadResourceStream(&stream, -1, -1);
    for (int nBank = 0; nBank < fuzz_bank::kBanks; ++nBank)
    {
        for (int nType = 0; nType < fuzz_bank::kTypes; ++nType)
            for (int i = 0; i < GetResourceCount(nBank, nType) && i < 64; ++i)
            {
                const uint32_t nId = PackResourceId(nBank, nType, i);
                uint32_t nBytes = 0;
                if (const uint8_t* p = static_cast<const uint8_t*>(GetResourceData(nId, &nBytes)); p && nBytes)
                    (void)(p[0] + p[nBytes - 1]);
                if (CZorvFont* pFont = GetResourceFont(nId))
                {
                    GlyphCode aGlyphs[32];
                    CZorvFont::ToGlyphs("Rookfield 0123 !?", aGlyphs, 32);
                    float fWidth = 0, fHeight = 0;
                    pFont->MeasureString(aGlyphs, &fWidth, &fHeight);
                    GlyphCode aDigits[11];
                    CZorvFont::NumberToGlyphs(pFont, 2026, aDigits);
                }
                (void)GetResourceTextureRecord(nId);
            }
        // Unloading restores the default handlers: the standard ones go back for the next input.
        UnloadResourceTypes(nBank, 0xFFFFFFFFu);
        RegisterStandardResourceHandlers(nBank);
    }
    return 0;
}
