#pragma once
// The mesh, CPU mesh, bitmap and texture-handle tables' steps of the engine-module initialisation and their part in
// the level-resource switch. InstallSceneEngineModules runs it; a second call changes nothing.
void InstallAssetTableHooks();
// What the level-resource switch does to these tables (on: record the level starts).
void AssetTablesFollowLevelMode(bool bOn);
// Level close: the tables forget what the level added.
void ReleaseLevelAssetTables();
