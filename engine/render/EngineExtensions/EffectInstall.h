#pragma once
// Installs the surface, world, interface and debug effects of the library into the effect framework's
// table, so that the material chains and the passes' forced chains reach them: water and water mask,
// hidden objects, world items, the paraboloid caster, fog volumes, the explosion radius, the layered,
// decal, scrolling and leaf materials, and the coloured primitive effects. Start-up calls it once beside
// the material library's installation.
void InstallWorldAndInterfaceEffects();
// Puts the framework's stand-ins back for the same effects (tests, shutdown).
void RemoveWorldAndInterfaceEffects();

// Registers the shader slots of every effect file, once per process, in the order of EShaderFile
// (engine/render/device/ShaderRegistry.h): start-up calls it before the shaders' bulk load, as do tests that
// draw through the effects.
void RegisterEffectShaders();
