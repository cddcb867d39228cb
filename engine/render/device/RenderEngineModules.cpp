// The renderer's engine-module steps.
#include "engine/render/device/RenderEngineModules.h"

#include "engine/foundation/core/EngineModules.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/DeviceStateTables.h"
#include "engine/render/device/GeometryRecords.h"

namespace
{
// Puts four function pointers into fixed slots of the foundation's table of renderer steps; the
// geometry records and sampler states share slot 0, where && leaves the samplers uncreated and
// reports failure when the geometry table cannot be made.
bool GeometryAndSamplers() { return CreateGeometryTable(kGeometryRecords) && CreateAllSamplerStates(); }
} // namespace

void InstallRenderEngineModules()
{
    SEngineModuleHooks& h = GetEngineModuleHooks();
    h.apfnInitRendererTables[0] = &GeometryAndSamplers;
    h.apfnInitRendererTables[1] = &CreateAllBlendStates;
    h.apfnInitRendererTables[2] = &CreateAllDepthStencilStates;
    h.apfnInitRendererTables[3] = &CreateAllRasterizerStates;
}
