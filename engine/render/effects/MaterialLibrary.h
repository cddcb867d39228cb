#pragma once
// Material libraries: tables that map a material type name (as material files give it) to the draw
// callback of that type. Libraries are registered into a pool of 16 static nodes; the engine's own table
// (23 types) is there from the start. The material loader reaches the libraries through the engine's
// material table once InstallMaterialLibrary has run.
//
// Registration runs at start-up on the main thread; lookups run on the main thread (material and level
// loading) and need no lock since nothing changes after start-up.
#include <cstdint>

#include "engine/render/effects/EffectFramework.h"

struct MaterialLibraryEntry
{
    const char* m_szTypeName; // null ends the table
    DrawCallback m_pfnDraw;
};

inline constexpr int kMaterialLibraryNodes = 16;
inline constexpr int kEngineMaterialTypes = 23;

// Pushes the table at the head of the registry; nothing for null. A 17th library is refused with one log
// line (false).
bool RegisterMaterialLibrary(const MaterialLibraryEntry* pTable);
// With a table: the callback of the first row whose name equals szName (case-sensitive), else null. Without
// one: the registered libraries from the most recent; "!!! No material library registered !!!\n" on the
// engine log and null when there is none.
DrawCallback FindMaterialLibraryEntry(const char* szName, const MaterialLibraryEntry* pTable);
// The engine's table (23 rows and the closing row).
const MaterialLibraryEntry* GetEngineMaterialLibrary();
int GetMaterialLibraryCount();

// Start-up: installs FindMaterialLibraryEntry as the material table's type lookup (SetMaterialLibraryLookup).
// Called by the shell before any material loads.
void InstallMaterialLibrary();

// Forgets the registered libraries, then registers the engine's own again unless bEmpty (tests).
void ResetMaterialLibrariesForTests(bool bEmpty = false);
