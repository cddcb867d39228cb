#pragma once
// The registry of loaded animation sets: a set is read once per path and shared by every player that
// names the same file. Paths are compared by a hash that ignores letter case and slashes.
//
// Thread use: lookups take no lock and read only entries published before the count that they read;
// registration is serialised by the registry's lock once CreateLock has run. Two threads missing the same
// file at once both load it and both register it; the first entry is the one found afterwards.
#include <atomic>
#include <cstdint>

struct AnimSet;
class CKelvarMutex;

// Kept characters of a path's hash (the hash buffer holds 511 and the terminating zero).
inline constexpr int32_t kAnimPathHashMaxChars = 511;

// HashName of the path with '/' and '\' left out and the other characters lower-cased; fewer than 4 kept
// characters give 0xCD16A0B9. False (hash of the first 511 kept characters) when the path is longer.
bool PathHash(const char* szPath, uint32_t& nHash);

class ColladaFileManager
{
public:
    static constexpr int32_t kCapacity = 2048;

    struct SEntry
    {
        AnimSet* m_pSet;
        uint32_t m_nPathHash;
    };

    ColladaFileManager();
    ~ColladaFileManager();
    ColladaFileManager(const ColladaFileManager&) = delete;
    ColladaFileManager& operator=(const ColladaFileManager&) = delete;

    // The set of the first entry with the path's hash, or null. Takes no lock.
    AnimSet* Find(const char* szPath) const;
    // Appends {set, hash}; false (and the set stays unshared) when the registry is full or the path is
    // longer than the hash keeps. A full registry logs once.
    bool Register(const char* szPath, AnimSet* pSet);
    // Files registered so far stay across a level close.
    void SetResidentCount() { m_nResidentCount = m_nCount.load(std::memory_order_acquire); }
    // Forgets the entries registered after SetResidentCount (their sets lived in the level arena).
    void OnLevelClose();
    // Creates the lock once; registration takes it from then on.
    void CreateLock();

    int32_t GetCount() const { return m_nCount.load(std::memory_order_acquire); }
    int32_t GetResidentCount() const { return m_nResidentCount; }
    bool HasLock() const { return m_pLock != nullptr; }

private:
    SEntry* m_pEntries;                  // kCapacity entries, filled in order of registration
    std::atomic<int32_t> m_nCount{0};    // entries in use; published after the entry is written
    int32_t m_nResidentCount = 0;        // entries kept across a level close
    CKelvarMutex* m_pLock = nullptr;     // owned; serialises Register once created
    bool m_bFullLogged = false;          // the full message is written once (under the lock)
};

// The process-wide registry (null until created).
ColladaFileManager* GetColladaFileManager();
// Creates it, replacing (and deleting) an existing one. The registry follows the loader switches: it
// records its resident count when level-resource mode is switched on and creates its lock when threaded
// loading is (or already is) on.
ColladaFileManager* CreateColladaFileManager();
void DestroyColladaFileManager();

// The registered set of the path, or a new set (from the animation arena) read from the file and
// registered. Null only when the arena cannot hold the set record.
AnimSet* LoadAnimSetShared(const char* szPath);
