/*
 * Writes the pool's two data files and appends its placement to the caller's list. The steps do
 * not depend on each other: after a failed write the other file is still tried and the placement
 * is still added, so one run can report both failures.
 */
#include "tools/sample_data/SwampPool.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <tinyxml2.h>

#include "game/data/database/EncipheredFiles.h"

namespace SampleData
{
void WriteSwampPool(const std::filesystem::path& root, std::vector<SLodGroupPlacement>* pPlacements, bool* pOk)
{
    bool bOk = true;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("group");
    doc.InsertEndChild(pRoot);
    pRoot->SetAttribute("type", "mesh");
    pRoot->SetAttribute("random", false);
    pRoot->InsertNewChildElement("mesh")->SetAttribute("file", kSwampMesh);
    const std::string sGroup = (root / kSwampGroup).string();
    if (!SaveCipheredXML(sGroup.c_str(), doc))
    {
        std::fprintf(stderr, "sample data: cannot write the group file (%s)\n", sGroup.c_str());
        bOk = false;
    }
    const std::string sLod = (root / kSwampMesh).string();
    if (!WriteLodFile(sLod.c_str(), {}))
    {
        std::fprintf(stderr, "sample data: cannot write the LOD file (%s)\n", sLod.c_str());
        bOk = false;
    }
    // The flag is only ever cleared here, so a caller can pass one flag through several writers;
    // pOk may be null, pPlacements may not.
    if (!bOk && pOk)
        *pOk = false;
    SLodGroupPlacement& placement = pPlacements->emplace_back();
    placement.sGroupFile = kSwampGroup;
    placement.instances.resize(1);
    std::copy(kSwampPosition, kSwampPosition + 3, placement.instances[0].aPosition);
}
} // namespace SampleData
