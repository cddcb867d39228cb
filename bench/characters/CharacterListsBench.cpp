// One frame of the character lists over 3,000 registered characters: the swap of the per-frame lists,
// 200 living registrations and a nearest-character query over the registry, against the same walk over a
// plain std::vector of positions and a plain vector of living pointers. The query walks the registry as
// the contiguous array it is (GetRegistry), as the game's walks over every character should.
#include "game/levels/level/CharacterMessage.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kCharacters = 3000;
constexpr int kLiving = 200;

class CBenchCharacter : public CCharacterMessage
{
public:
    void SetPosition(const float* p, bool) override { m_vPosition = {p[0], p[1], p[2]}; }
    void GetDirection(float* pOut) override { pOut[0] = 1.0f, pOut[1] = pOut[2] = 0.0f; }
    void SetDirection(const float*) override {}
    float GetRadius() override { return 30.0f; }
    float GetHeight() override { return 180.0f; }
};

struct SWorld
{
    SWorld()
    {
        CCharacterMessage::ResetCharacterLists();
        for (int i = 0; i < kCharacters; ++i)
        {
            characters.push_back(std::make_unique<CBenchCharacter>());
            const float p[3] = {float(i % 97) * 50.0f, 0.0f, float(i / 97) * 50.0f};
            characters.back()->SetPosition(p, false);
        }
    }
    ~SWorld() { CCharacterMessage::ResetCharacterLists(); }
    std::vector<std::unique_ptr<CBenchCharacter>> characters;
};

void BM_CharacterListsFrame(benchmark::State& state)
{
    SWorld world;
    const float aQuery[3] = {1234.0f, 0.0f, 777.0f};
    for (auto _ : state)
    {
        CCharacterMessage::SwapFrameLists();
        for (int i = 0; i < kLiving; ++i)
            world.characters[size_t(i * 13 % kCharacters)]->AddToLivingList();
        CCharacterMessage* pNearest = nullptr;
        float fBest = 1e30f;
        for (CCharacterMessage* p : CCharacterMessage::GetRegistry())
        {
            const float* v = p->GetPositionRef();
            const float dx = v[0] - aQuery[0], dz = v[2] - aQuery[2];
            const float d = dx * dx + dz * dz;
            if (d < fBest)
                fBest = d, pNearest = p;
        }
        benchmark::DoNotOptimize(pNearest);
    }
}
BENCHMARK(BM_CharacterListsFrame);

// The reference: the same frame over plain vectors.
void BM_PlainVectorFrame(benchmark::State& state)
{
    struct SPoint
    {
        float x, y, z;
    };
    std::vector<SPoint> positions;
    for (int i = 0; i < kCharacters; ++i)
        positions.push_back({float(i % 97) * 50.0f, 0.0f, float(i / 97) * 50.0f});
    std::vector<const SPoint*> back, front;
    back.reserve(kLiving);
    front.reserve(kLiving);
    for (auto _ : state)
    {
        front.assign(back.begin(), back.end());
        back.clear();
        for (int i = 0; i < kLiving; ++i)
            back.push_back(&positions[size_t(i * 13 % kCharacters)]);
        const SPoint* pNearest = nullptr;
        float fBest = 1e30f;
        for (const SPoint& p : positions)
        {
            const float dx = p.x - 1234.0f, dz = p.z - 777.0f;
            const float d = dx * dx + dz * dz;
            if (d < fBest)
                fBest = d, pNearest = &p;
        }
        benchmark::DoNotOptimize(pNearest);
        benchmark::DoNotOptimize(front.data());
    }
}
BENCHMARK(BM_PlainVectorFrame);
} // namespace
