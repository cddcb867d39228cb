#pragma once
// CMorvaInstanceTable: the render instances of a loaded level by engine-instance handle (low 24 bits).
// One per loaded level, published through a global pointer: the level load creates it early (Create), its
// world load gives it its slots (Init or Reserve), and the level close destroys it (Destroy).
// Main thread, except the shared loading mutex, which serialises level loads on the job workers.
#include <cstdint>
#include <vector>

class CMorvaInstance;
class CKelvarMutex;

class CMorvaInstanceTable
{
public:
    // Publishes the table and starts empty; creates the shared loading mutex when threaded loading is on
    // and it does not exist yet.
    CMorvaInstanceTable();
    ~CMorvaInstanceTable();
    CMorvaInstanceTable(const CMorvaInstanceTable&) = delete;
    CMorvaInstanceTable& operator=(const CMorvaInstanceTable&) = delete;

    static constexpr int32_t kCapacity = 9000; // the slots of a level's table

    // The level's table, made empty (no slots) and published; an existing one is deleted first.
    static CMorvaInstanceTable& Create();
    // Deletes the published table (nothing without one); the global pointer is cleared.
    static void Destroy();

    // kCapacity empty slots.
    void Init() { Reserve(kCapacity); }
    // Slots for nCount handles, every slot empty (the level load reserves 9,000).
    void Reserve(int32_t nCount);
    // False (logged) for a handle outside the reserved slots.
    bool Set(uint32_t nHandle, CMorvaInstance* pInstance);
    // The instance of the handle's low 24 bits, null when none.
    CMorvaInstance* Get(uint32_t nHandle) const;
    int32_t GetSize() const { return static_cast<int32_t>(m_apSlots.size()); }
    // The table's step in each game update, after the world instances' passes (its instances' per-frame
    // bookkeeping comes with the level layer); counted.
    void FrameStep();
    int32_t GetFrameSteps() const { return m_nFrameSteps; }

    static CMorvaInstanceTable* GetTable();
    // The shared loading mutex, null until created.
    static CKelvarMutex* GetLoadingMutex();

private:
    std::vector<CMorvaInstance*> m_apSlots;
    int32_t m_nFrameSteps = 0;
};
