/*
 * The item's definition and the object on the ground meet only in kCampTorchStubId, so a change of
 * the id must reach both the world description and the raid's content.
 */
#include "tools/sample_data/CampGroundObjects.h"

#include "tools/sample_data/SampleData.h"

namespace SampleData
{
void AddCampTorchStub(SWorldDescriptionData& world)
{
    SItemData stub{kCampTorchStubId, "", "Smouldering"};
    stub.meshes = {kTorchMesh};
    world.items.push_back(stub);
}

void LayCampTorchStub(SRaidContentData& content)
{
    SRaidContentData::SGroundObject stub;
    stub.sId = kCampTorchStubId;
    for (int32_t i = 0; i < 3; ++i)
        stub.aAt[i] = kCampTorchStubPosition[i];
    content.groundObjects.push_back(stub);
}
} // namespace SampleData
