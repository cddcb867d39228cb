#pragma once
// The menu atlas put in the language bank at its real size, every texel plain white, so a test reads the colour
// a sprite of it is drawn with. The caller has made the banks and registered the standard handlers.
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/foundation/resources/ResourceBankWriter.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include <cstdint>
#include <vector>

namespace uitest
{
inline bool LoadWhiteMenuAtlas()
{
    CResourceFileWriter writer(0);
    const int16_t nSize = int16_t(MenuSprites::kAtlasSize);
    if (!writer.AddTextureAt(MenuSprites::kAtlasTexture & 0xFFFFu, nSize, nSize, 0,
                             std::vector<uint32_t>(size_t(nSize) * size_t(nSize), 0xFFFFFFFFu)))
        return false;
    const std::vector<uint8_t> bytes = writer.Build();
    CMemoryResourceStream stream(bytes.data(), bytes.size());
    return LoadResourceStream(&stream, -1, -1);
}
} // namespace uitest
