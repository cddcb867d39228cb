#pragma once
// The meshes a level places by the side file of its level file ("<level>.msv", beside "<level>.zsc"): each
// a render instance of a data-relative mesh, standing at a point and turned about the vertical, with one
// script object per node of its CPU mesh (-1 for none). A node that is a polygon collision script volume
// ("poly_col_script_" names) names the trigger collision of the level's script that a character standing on
// it presses, holds and releases (the ground contact's script messages).
//
// The file is text, one mesh a line: "<mesh path> <x> <y> <z> <turn in degrees> <node count> <id>...", then
// optionally "anim <animation path>": the instance plays that file's first animation in a loop, so its nodes
// (and the collision nodes on them) move, a lift or a moving platform that carries who stands on it, and its
// nodes named "SK_Spring..." hang, in node order, as one spring chain from the first of them; lines that are empty
// or start with '#' are skipped. A line that does not read is logged and skipped, the
// others load. The level load places the meshes once the level's instances exist: each joins the world's
// instance table and its queries (where characters stand on it and walkers meet it), and the level's render
// list; the level close takes them out again. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMorvaInstance;

inline constexpr const char* kPlacedMeshesExtension = ".msv";
inline constexpr int32_t kPlacedMeshesMax = 256;      // meshes a file places at most
inline constexpr int32_t kPlacedMeshNodesMax = 1024;  // script ids a line gives at most

struct SPlacedMesh
{
    std::string sMesh; // data-relative
    float aPosition[3] = {0, 0, 0};
    float fTurnDegrees = 0.0f; // about the vertical
    std::vector<int32_t> aNodeScripts; // one per CPU-mesh node, -1 none
    std::string sAnimation;            // data-relative; empty: the mesh stands still
};

// Reads the file; false (logged) when it does not open. Lines that do not read are logged and skipped;
// past kPlacedMeshesMax meshes the rest are logged and left.
bool ReadPlacedMeshes(const char* pPath, std::vector<SPlacedMesh>* pOut);
// Writes the file; false when it cannot be written.
bool WritePlacedMeshes(const char* pPath, const std::vector<SPlacedMesh>& meshes);

class CLevelPlacedMeshes
{
public:
    CLevelPlacedMeshes();
    ~CLevelPlacedMeshes();
    CLevelPlacedMeshes(const CLevelPlacedMeshes&) = delete;
    CLevelPlacedMeshes& operator=(const CLevelPlacedMeshes&) = delete;

    // Places the meshes of the level's side file (nothing without one); the count placed. A mesh that does
    // not load, or whose script ids do not match its CPU mesh's nodes, is logged and left out.
    int32_t Load(const char* pLevelPath);
    // Takes every placed mesh out of the world, its queries and the render list, and deletes it.
    void Release();
    int32_t GetCount() const { return static_cast<int32_t>(m_aEntries.size()); }
    CMorvaInstance* GetAt(int32_t n) const;

    // The level's placed meshes, made by the level load and deleted by its close; null between levels.
    static CLevelPlacedMeshes& Create();
    static void Destroy();
    static CLevelPlacedMeshes* Get();

private:
    struct SEntry;
    std::vector<std::unique_ptr<SEntry>> m_aEntries;
};
