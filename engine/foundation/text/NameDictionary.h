#pragma once
// Name dictionary and named hierarchies.
//
// Every distinct name (bone, mesh node, dummy) gets a 16-bit name id; lookups hash once into one of 512
// buckets and compare at most 64 names before a full scan. A named hierarchy is a tree of such names
// (a skeleton, a mesh's node tree) registered once and addressed by a handle; its nodes are numbered in
// the order of the description they were built from.
//
// Texts, tables and nodes live in the engine arenas: the dictionary's arrays and texts in the main arena,
// hierarchy nodes in the level arena while level-resource mode is on (else the main arena). Registration
// is serialised by two locks (dictionary, hierarchies) while threaded loading is on.
#include <cstdint>

inline constexpr int kNameIdNone = -1;           // lookups of unknown names and bad node numbers
inline constexpr int kMaxHierarchyNodes = 10000; // larger descriptions are refused

// Drops any previous dictionary and hierarchy tables and builds empty ones with room for nMaxHierarchies
// hierarchies and nMaxNames names (1 to 65,535). False, with a log line, when the main arena cannot hold
// the tables.
bool InitNameDictionary(int nMaxHierarchies, int nMaxNames);

// The id of the text, registering it when new. When the dictionary is full the name at the next-free hint
// is evicted (logged) and its id given to the new name. -1 for a null text or when the arena is full.
int RegisterName(const char* szName);
// The id of a registered text, or -1.
int NameToId(const char* szName);
// The text of an id; null when the id holds no name.
const char* NameFromId(int nNameId);

// Where the dictionary copies its texts: the level arena when on, the main arena when off (the default,
// so names outlive levels).
void SetNameTextLevelArena(bool bOn);

// Input of RegisterHierarchy. For each node i: aNodes[i][0] = index of its name in ppNames, aNodes[i][1] =
// index of its parent's name in ppNames (any value that matches no earlier node means "no parent").
struct SHierarchyDescription
{
    int32_t m_nNodeCount;
    const char* const* m_ppNames; // m_nNameCount texts
    int32_t m_nNameCount;
    const int32_t (*m_pNodes)[2]; // m_nNodeCount pairs (name index, parent name index)
};

// A new hierarchy handle, or -1 (with a log line) when the description is invalid or has more than
// 10,000 nodes, when the hierarchy table is full, or when the arena cannot hold the nodes.
int RegisterHierarchy(const SHierarchyDescription& desc);
int HierarchyGetNodeCount(int nHandle);               // 0 for an unknown handle
int HierarchyGetParent(int nHandle, int nNode);        // parent node number, -1 for none or out of range
int HierarchyGetNodeNameId(int nHandle, int nNode);    // -1 out of range
int HierarchyFindNode(int nHandle, int nNameId);       // first node in search order with the name, or -1
int HierarchyFindNameId(int nHandle, int nNode);       // name id of the node by the tree search, or -1
int HierarchyGetParentNameId(int nHandle, int nNameId); // -1 for none or a root
// pFlags (one byte per node): 1 for the start node and every node below it, 0 for the others; a start of
// 0 or less sets every flag.
void HierarchyFlagSubtree(int nHandle, int nStart, uint8_t* pFlags);
// Checkpoint of the number of hierarchies, and rollback to it (later handles are given out again).
void HierarchySaveCount();
void HierarchyRestoreCount();
int GetHierarchyCount();

// Makes the two locks (once); the first switch-on of threaded loading calls it.
void CreateNameDictionaryLocks();

// Diagnostics: the text's 32-bit name hash, its bucket (hash AND 511) and how many names that bucket has.
uint32_t NameHash(const char* szName);
int NameBucketOf(const char* szName);
int NameBucketSize(int nBucket);
