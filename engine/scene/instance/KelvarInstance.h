#pragma once
// CKelvarInstance: the base of everything that lives in the world (skinned instances, render
// instances, lights). The world's instance table addresses instances by id; an instance links
// itself into the sector under its position so that the world finds the instances near a point.

#include <atomic>
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

struct SPolyline;
struct SWorldEvent;

// Instance id: the low 24 bits give the slot in the world's instance table; negative = none.
constexpr uint32_t INSTANCE_SLOT_MASK = 0xFFFFFF;

// Bits of m_nFlags.
enum EInstanceFlags : uint32_t
{
    e_InstanceKind_Mask = 0x1F,
    e_InstanceKind_Skinned = 1,
    e_InstanceKind_Light = 2,
    e_InstanceKind_Render = 4,
    e_InstanceFlag_Dynamic = 0x20,     // gathered each frame into the queries' dynamic list
    e_InstanceFlag_NoCollision = 0x40, // takes no part in collision queries
};

// The flag word of an instance. Worker threads may set or clear bits of it (the rain hides the camera and
// pathfinding collisions) while the main thread reads it, so every access is atomic; relaxed, since no
// other data is published through it. It reads and assigns as a plain 32-bit word, and the bit operations
// are single atomic steps, so concurrent changes to other bits are never lost.
class CInstanceFlags
{
public:
    CInstanceFlags(uint32_t nBits = 0) : m_nBits(nBits) {}
    CInstanceFlags(const CInstanceFlags& other) : m_nBits(other.Load()) {}
    CInstanceFlags& operator=(const CInstanceFlags& other)
    {
        Store(other.Load());
        return *this;
    }
    CInstanceFlags& operator=(uint32_t nBits)
    {
        Store(nBits);
        return *this;
    }
    operator uint32_t() const { return Load(); }
    CInstanceFlags& operator|=(uint32_t nBits)
    {
        m_nBits.fetch_or(nBits, std::memory_order_relaxed);
        return *this;
    }
    CInstanceFlags& operator&=(uint32_t nBits)
    {
        m_nBits.fetch_and(nBits, std::memory_order_relaxed);
        return *this;
    }
    CInstanceFlags& operator^=(uint32_t nBits)
    {
        m_nBits.fetch_xor(nBits, std::memory_order_relaxed);
        return *this;
    }
    uint32_t Load() const { return m_nBits.load(std::memory_order_relaxed); }
    void Store(uint32_t nBits) { m_nBits.store(nBits, std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_nBits;
};

class CKelvarInstance
{
public:
    // A linked instance takes itself out of its sector's list first.
    virtual ~CKelvarInstance();

    // Puts the instance in the unlinked state (a linked one leaves its sector's list first): floor zone,
    // sector and query stamp -1, sector link and reserved field 0. Returns 0.
    virtual int Init();

    // Query hooks, called by the world with the query's arguments and an id argument (slot in the
    // low 16 bits, filter mask in the high 16 bits). A hook that finds a nearer hit than
    // WorldQueryResult holds overwrites the record. The base does nothing.
    virtual void CollideSegment(const SVec3& vStart, const SVec3& vEnd, uint32_t nIdArg) {}
    virtual void FindGround(const SVec3& vPoint, uint32_t nIdArg) {}
    // Volume hooks: true on contact, with the push split into its positive and negative parts.
    virtual bool CollideEllipsoid(const SVec3& vCentre, float fRadius, float fUp, float fDown, SVec3* pPositive,
                                  SVec3* pNegative, uint32_t nIdArg, const float* pTransform)
    {
        return false;
    }
    virtual bool CollideSphere(const SVec3& vCentre, float fRadius, SVec3* pPositive, SVec3* pNegative,
                               uint32_t nIdArg)
    {
        return false;
    }

    // A world event addressed to the instance. False: finished with; true: offer it again later.
    virtual bool HandleMessage(const SWorldEvent* pEvent) { return false; }

    virtual void GetPositionPtr(SVec3** ppPosition) { *ppPosition = &m_vPosition; }

    // Render instances refresh their bounding sphere here; the base does nothing.
    virtual void UpdateBounds() {}

    // The frame update's per-instance steps, by operation slot (EUpdateSlot; the skeleton slot takes a
    // phase, ESkeletonPhase). The base does nothing; the game objects give them their behaviour.
    enum EUpdateSlot : int32_t
    {
        e_UpdateSlot_Skeleton = 3, // the skeleton, in a phase
        e_UpdateSlot_Lights = 4,   // the instance's lights and visible interface
        e_UpdateSlot_Unpaused = 5, // a step run only while the game is not paused
        e_UpdateSlot_Overlays = 6, // what is drawn over the instance
        e_UpdateSlot_Playback = 7, // the per-frame playback
    };
    // The skeleton slot's phases (the skeleton update's flags).
    enum ESkeletonPhase : int32_t
    {
        e_SkeletonPhase_Build = 1,  // place the render instance and build its pose
        e_SkeletonPhase_Submit = 4, // submit the render instance for drawing
    };
    virtual void UpdateSlot(int32_t nSlot, int32_t nPhase) {}

    // False for an instance that something else owns (a player character): the world's destructor leaves
    // it to its owner, only taking it out of the world.
    virtual bool IsOwnedByWorld() const { return true; }

    int32_t GetKind() const { return static_cast<int32_t>(m_nFlags & e_InstanceKind_Mask); }

    // Links into the sector under pPoint (own position when null) unless already linked.
    void LinkToCell(const SVec3* pPoint = nullptr);
    // Removes the instance from its sector's list; -1 when it was not linked, else 0.
    int UnlinkFromCell();
    // Unlinks when linked, then links at pPoint (own position when null).
    void Relink(const SVec3* pPoint = nullptr);

    int32_t m_nId = -1;
    CInstanceFlags m_nFlags = 0;
    SVec3 m_vPosition;
    int32_t m_nFloorZone = -1;   // floor zone at the last link, -1 when unlinked
    int32_t m_nSector = -1;      // sector linked into, -1 when unlinked
    uint32_t m_nQueryStamp = ~0u; // last world query that already tested this instance
    int32_t m_nReserved = 0;
    CKelvarInstance* m_pNextInSector = nullptr;
    CKelvarInstance* m_pNextActive = nullptr;
    SPolyline* m_pPolyline = nullptr; // the path the level placed with the instance; not owned, null: none
};
