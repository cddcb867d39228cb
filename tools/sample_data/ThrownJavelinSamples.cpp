/*
 * Edits a world description in memory: one function alters items already in its list, the other
 * appends a new one.
 */
#include "tools/sample_data/ThrownJavelinSamples.h"

namespace SampleData
{
void FitJavelinForThrowing(SWorldDescriptionData& world)
{
    for (SItemData& item : world.items)
    {
        if (item.sId == "ID_JAVELIN")
            item.meshes = {kJavelinMesh};
        else if (item.sId == "ID_JAVELIN_SHAFT")
        {
            item.meshes = {kJavelinMesh};
            // These are appended, not replaced, so a second call would leave both values in the
            // list twice.
            item.ammunitionValues.emplace_back("PercentCanBeLoot", 100.0f);
            item.ammunitionValues.emplace_back("NumberOfPhysicObjects", kJavelinBodies);
        }
    }
}

void AddSupplyCrate(SWorldDescriptionData& world)
{
    SItemData crate{kSupplyCrateId, "", ""};
    crate.meshes = {kSupplyCrateMesh};
    world.items.push_back(crate);
}
} // namespace SampleData
