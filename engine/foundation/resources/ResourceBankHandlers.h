// The standard handlers of the resource banks: textures (type 1), data blocks (type 2) and fonts (type 3),
// each with one context record per bank, and the start-up loading of the common, language, logo and debug
// resource files.
//
// Data blocks of one file share one allocation, in file order; each block's length is kept so readers
// (code pages, digit tables) never read past it. Main thread only, like the bank table.
#pragma once

#include <cstdint>

#include "engine/foundation/resources/FontIds.h"
#include "engine/foundation/resources/ResourceBank.h"

class CZorvFont;
struct SResourceTexture;

constexpr int kLogoBank = 15;
constexpr int kDebugBank = 4;
// Shown when the common resources give no default font; start-up then ends with exit code 1.
inline constexpr const char* kMissingDefaultFontMessage = "Pas de font dans votre common.rck...";

// Registers the texture, data-block and font handlers of a bank with that bank's context records.
void RegisterStandardResourceHandlers(int nBank);

// A data block's payload and its length in bytes (null for an absent block or one that is not a block).
const void* GetResourceData(uint32_t nPackedId, uint32_t* pSize);
// The font of a packed id, null when absent.
CZorvFont* GetResourceFont(uint32_t nPackedId);
// The texture record of a packed id, null when absent.
SResourceTexture* GetResourceTextureRecord(uint32_t nPackedId);

// Start-up steps (the application shell calls them in this order). The folder is the layer folder that
// "/Layer1/..." follows; false with a log line when a file cannot be loaded.
// Registers the handlers for bank 15 and loads "/Layer1/Logo_PC.rck".
bool LoadLogoResources(const char* pLayerFolder);
// Registers the handlers for banks 0 and 1.
void RegisterCommonResourceHandlers();
// Loads "/Layer1/Common_PC.rck", then "/Layer1/Local_PC" with the language suffix (".eng", ".fra" ...),
// each into the bank its header names, then sets the current code page to 0x1020001.
bool LoadLanguageResourceFiles(const char* pLayerFolder, const char* pLanguageSuffix);
// Registers the handlers for bank 4 and loads "/Layer1/DebugRes.rck" into it.
bool LoadDebugResources(const char* pLayerFolder);
// True when the default font 0x1030000 is loaded; otherwise reports kMissingDefaultFontMessage through
// MessageBoxPrintf and returns false (the caller then exits with code 1).
bool CheckDefaultFont();
