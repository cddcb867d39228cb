#pragma once
// The renderer's steps of the engine-module initialisation: the geometry record table (5000 records),
// then the sampler, blend, depth-stencil and rasterizer rows, in this order. The display must exist.
// Installs them into the foundation's module hooks; a second call changes nothing.
void InstallRenderEngineModules();
