// The replication record of a physic prop as a peer sends it: the first byte says whether it is the full
// state (the broken flag first) or a turn of bodies; the rest is the record, read by an intact prop of
// seven bodies with a debris set of three, which then steps a frame and writes its own record.
#include <memory>
#include <vector>

#include "game/levels/objects/props/PhysicInstance.h"
#include "tests/game/levels/objects/PhysicsTestBodies.h"
#include "net/object/NetworkObject.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_physic_instance
{
constexpr int kIntactBodies = 7, kDebrisBodies = 3;

struct SProp
{
    levelstest::CMemoryBodies intact{kIntactBodies};
    levelstest::CMemoryBodies debris{kDebrisBodies};
    CPhysicInstance prop;
    SProp()
    {
        prop.Reset();
        prop.AttachBodySets(&intact, nullptr, &debris, nullptr);
    }
};

std::vector<uint8_t> Written(SProp& from, bool bFull, uint32_t nCapacity)
{
    Network::CNetworkStream stream(nCapacity);
    from.prop.WriteRecord(stream, bFull);
    std::vector<uint8_t> seed = {uint8_t(bFull ? 1 : 0)};
    seed.insert(seed.end(), stream.GetBytes().begin(), stream.GetBytes().end());
    return seed;
}
} // namespace fuzz_physic_instance

ROOKFIELD_FUZZ_SEEDS(PhysicInstance)
{
    using namespace fuzz_physic_instance;
    // The writer's turns of bodies (room for three, then for all) and its full state, intact and broken.
    SProp from;
    for (int i = 0; i < kIntactBodies; ++i)
    {
        from.intact.position[size_t(i)] = {float(i + 1), 2.0f, 3.0f};
        from.intact.linear[size_t(i)] = {0.0f, float(i), 0.0f};
    }
    fuzzsupport::FuzzSeeds seeds = {Written(from, false, 8 + 3 * kPhysicBodyRecordBytes),
                                    Written(from, false, 1400), Written(from, true, 1400)};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    from.prop.Explode(1.0f, zero, 0.0f);
    seeds.push_back(Written(from, true, 1400));
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(PhysicInstance)
{
    using namespace fuzz_physic_instance;
    if (nSize == 0)
        return 0;
    auto pTo = std::make_unique<SProp>();
    Network::CNetworkStream stream;
    stream.SetBytes(std::vector<uint8_t>(pData + 1, pData + nSize));
    if (pTo->prop.ReadRecord(stream, (pData[0] & 1) != 0))
    {
        pTo->prop.Update();
        Network::CNetworkStream out;
        pTo->prop.WriteRecord(out, true);
    }
    return 0;
}
