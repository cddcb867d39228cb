#pragma once
// Puts the scene's steps of the engine-module initialisation (the XML parser, the animation composer
// pools and the scene's asset tables) into the hooks that InitEngineModules calls. Start-up runs it once,
// before InitEngineModules.
void InstallSceneEngineModules();
