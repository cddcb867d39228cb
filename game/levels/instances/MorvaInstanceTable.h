#pragma once
// CMorvaInstanceTable: the render instances of a loaded level by engine-instance handle (low 24 bits).
// One per loaded level, published through a global pointer: the level load creates it early (Create), its
// world load gives it its slots (Init or Reserve), and the level close destroys it (Destroy), which
// destroys every engine instance the table created (except one that is the world's own instance).
//
// The loaders create or re-initialise an engine instance from a data-relative mesh path: the mesh is
// loaded once per level and path (a failed path stays registered with mesh -1 and is not retried; only
// the first failure of the run is shown), the instance gets its defaults and, when asked, an animation
// player. Main thread, except the created list, which the table's lock guards, and the shared loading
// mutex, which serialises level loads on the job workers.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CMorvaInstance;
class CMorvaInstanceGame;
class CInstance_Game;
class CKelvarMutex;
struct SemanticValue;

// The handle of no engine instance.
constexpr uint32_t kInvalidInstanceHandle = 0x12300000;

class CMorvaInstanceTable
{
public:
    // Publishes the table and starts empty; creates the shared loading mutex when threaded loading is on
    // and it does not exist yet.
    CMorvaInstanceTable();
    // Unpublishes the table and destroys the instances it created.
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
    // The instance of the handle's low 24 bits, null when none (the invalid handle included).
    CMorvaInstance* Get(uint32_t nHandle) const;
    int32_t GetSize() const { return static_cast<int32_t>(m_apSlots.size()); }
    // The table's step in each game update, after the world instances' passes; counted.
    void FrameStep();
    int32_t GetFrameSteps() const { return m_nFrameSteps; }
    // True when the handle's low 24 bits name a slot of the table.
    bool IsInside(uint32_t nHandle) const;
    // The render values of the handle's slot (the engine's per-instance semantic list, its values in the
    // level arena, kept while the table lives): null for a handle outside the reserved slots. While the
    // table is published the engine's instance lookups of render values answer from it.
    SemanticValue** GetSemanticList(uint32_t nHandle);

    // Creates (pExisting null: a new CMorvaInstanceGame) or re-initialises an engine instance from the
    // data-relative mesh path, with an animation player of nRows x nChannels when both are positive and
    // the instance has none yet. A new instance takes pBlendProvider. Null only without a path.
    CMorvaInstance* LoadInstance(const char* pPath, int32_t nRows, int32_t nChannels, CMorvaInstance* pExisting,
                                 CInstance_Game* pBlendProvider);
    // The same for the handle's slot: the instance is stored there; a new one is linked to the world's
    // game instance of that index (when there is one) and takes its transform. The instance's handle is
    // the given one. A handle outside the table is refused (logged, nothing created): null.
    CMorvaInstance* LoadInstanceAt(uint32_t nHandle, const char* pPath, int32_t nRows, int32_t nChannels,
                                   CMorvaInstance* pExisting, bool bSkipIfRegistered);
    // Loads the data-relative mesh into an instance its caller keeps, through the published table's mesh of
    // that path (the table then neither holds it in a slot nor destroys it): the loader's defaults and, when
    // both are positive, an animation player of nRows x nChannels. Outside a level (no table) the instance
    // is prepared without a mesh, as when the mesh cannot be loaded (logged): false.
    static bool LoadOwnedInstance(CMorvaInstance* pInstance, const char* pPath, int32_t nRows, int32_t nChannels);
    // Adds the data-relative animation file to the instance's animation player.
    static void AddAnimationFile(CMorvaInstance* pInstance, const char* pPath, int32_t nBase);
    // The same for the slot's instance; logs "pas d'instance Collada pour %x" without one.
    void AddAnimationFileAt(uint32_t nHandle, const char* pPath, int32_t nBase);
    // Copies the world instance's placement of the handle's index into the slot's engine instance (when
    // both exist and are not the same object).
    void CopyTransformFromWorld(uint32_t nHandle);
    // Links the slot's engine game instance to pGame, which also answers its blend questions.
    void SetLinkedGameInstance(uint32_t nHandle, CInstance_Game* pGame);
    // Re-initialises pTarget as a copy of pTemplate's mesh with the loader's defaults and a fresh
    // animation player of the template's size; registered as created. Returns pTarget.
    CMorvaInstance* CloneEngineInstance(const CMorvaInstance* pTemplate, CMorvaInstance* pTarget);
    // An instance its owner destroys before the level closes leaves the table: its slots are emptied and it
    // is no longer in the created list (the table will not destroy it again).
    void Forget(const CMorvaInstance* pInstance);
    // The mesh already loaded for that data path (-1 when none was, or it failed), loading nothing.
    int32_t FindLoadedMesh(const char* pDataPath) const;
    // The first created instance showing that mesh (under the lock); null when none.
    CMorvaInstance* FindCreatedWithMesh(int32_t nMesh) const;
    // True when the instance is in the created list (under the lock).
    bool IsCreated(const CMorvaInstance* pInstance) const;
    int32_t GetCreatedCount() const;

    // The published table; while one exists the engine's GetMorvaInstance answers from it.
    static CMorvaInstanceTable* GetTable();
    // The shared loading mutex, null until created.
    static CKelvarMutex* GetLoadingMutex();
    // Forgets that a mesh failure was shown this run (tests).
    static void ResetMeshFailureReport();
    // The mesh at that data path, loaded; -1 when it cannot be (logged, and the run's first failure shown).
    static int32_t LoadMeshReported(const char* pDataPath);
    // What every loaded instance gets before its owner places it: the mesh, the loader's start values
    // (no handle, the turned start orientation, unit scale) and Init; flagged placed without a sector.
    static void PrepareInstance(CMorvaInstance* p, int32_t nMesh);

private:
    // Steps of creating or re-initialising an instance shared by the loaders.
    CMorvaInstance* Prepare(const char* pPath, int32_t nRows, int32_t nChannels, CMorvaInstance* pExisting,
                            bool bSkipIfRegistered, bool* pCreated);
    // The last steps: initialised, placed, flagged and listed as created.
    void Finish(CMorvaInstance* p, bool bSkipIfRegistered);
    int32_t FindMesh(const char* pDataPath);
    void Register(CMorvaInstance* pInstance, bool bSkipIfRegistered);

    std::vector<CMorvaInstance*> m_apSlots;
    std::vector<SemanticValue*> m_apSemantics; // per slot, the head of its render values
    std::vector<CMorvaInstance*> m_apCreated; // guarded by m_Lock
    mutable std::mutex m_Lock;
    std::map<std::string, int32_t> m_MeshByPath;
    int32_t m_nFrameSteps = 0; // the level's loaded meshes by full path, -1 failed
};
