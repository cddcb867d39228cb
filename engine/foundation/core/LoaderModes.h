#pragma once
// The two process-wide loading modes that the engine's tables read.
//
// Level-resource mode: while on, the asset tables (names and hierarchies, materials, meshes, bitmaps,
// texture handles, animation files) take new records from the level arena, otherwise from the main arena.
// Threaded loading: while on, the loaders and the name dictionary serialise registration with their locks.
//
// The switches themselves (with the tables that follow them) are SetLevelResourceMode and
// SetThreadedLoading of engine/scene/assets/AssetLoaderSettings.h; the flags live here so that the foundation's
// tables can read them. On at program start: level-resource mode. Off: threaded loading.

// Written by the main thread (or the thread that starts and waits for the job workers); read by any.
bool IsLevelResourceMode();
bool IsThreadedLoading();

// Store the flags only; use the scene's switches, which also tell the tables.
void SetLevelResourceFlag(bool bOn);
void SetThreadedLoadingFlag(bool bOn);

namespace MorvaEngine
{
class CMixedAllocator;
// The arena that new asset records come from: the level arena in level-resource mode, else the main one.
CMixedAllocator* GetResourceArena();
} // namespace MorvaEngine
