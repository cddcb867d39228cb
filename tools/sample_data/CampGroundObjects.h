#pragma once
// The sample data of the objects lying on the camp's ground from its start: a torch stub, burnt out but
// still smouldering (an item of the smouldering kind, drawn with the torch's stick), lies ahead of the
// player's spawn; its tip smokes while the weather is dry.
#include "game/data/database/GameDataWriter.h"
#include "game/levels/level/RaidLoader.h"

namespace SampleData
{
inline constexpr const char* kCampTorchStubId = "ID_TORCH_STUB";
// Where it lies (its smouldering end 70 units further along +x).
inline constexpr float kCampTorchStubPosition[3] = {-880.0f, 0.0f, -880.0f};

// Adds the torch stub's item to the world description.
void AddCampTorchStub(SWorldDescriptionData& world);
// Lays the torch stub on the camp raid's ground.
void LayCampTorchStub(SRaidContentData& content);
} // namespace SampleData
