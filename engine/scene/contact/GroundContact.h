#pragma once
// Ground contact: where a character stands, on the world's polygons or on a point of an instance's node
// (a lift, a moving platform, an animated object). Each frame the owner first moves the character by the
// distance that point travelled (GetDisplacement), then refreshes the contact (Update). Standing on a node
// that is a script volume sends the volume's script object enter, stay and leave messages.
//
// The contact keeps the id of the instance stood on and resolves it through the world's instance table
// whenever it reads it: an instance destroyed or replaced since Attach is never read, and the contact is
// cleared instead.
//
// Main thread only (the world queries are).
#include <cstdint>

#include "engine/scene/world/SceneVector.h"

class CKelvarInstance;

enum EGroundContactState : int32_t
{
    e_GroundContact_Free = 0,     // free or on world polygons
    e_GroundContact_OnNode = 2,   // on an instance's node
    e_GroundContact_Held = 3,     // set by the owner: Update leaves the attachment unchanged
};

// Script messages of the ground contact.
enum EGroundScriptMessage : int32_t
{
    e_GroundScript_Enter = 10,
    e_GroundScript_Stay = 11,
    e_GroundScript_Leave = 12,
};

// The script machine links the scene, so it registers its message dispatch at start-up: a handler that
// hands message 10, 11 or 12 to its ScriptSendEnter, ScriptSendStay or ScriptSendLeave. Without one the
// messages are only counted (GetGroundScriptMessageCount).
using GroundScriptHandler = void (*)(int32_t nMessage, int32_t nScriptObject, int32_t nArgument);
void SetGroundScriptHandler(GroundScriptHandler pHandler);
int32_t GetGroundScriptMessageCount();

// The script object of a render instance's part; consulted only for parts whose CPU-mesh node is a polygon
// script volume. Without a lookup the instance's own per-node script volume ids (m_pScriptVolumeIds, set by
// the level that places it) answer; without those such parts have no script object.
class CMorvaInstance;
using RenderPartScriptLookup = int32_t (*)(const CMorvaInstance& instance, int32_t nPart);
void SetRenderPartScriptLookup(RenderPartScriptLookup pLookup);

// Three axes and an origin.
struct SContactFrame
{
    SVec3 m_vAxis[3];
    SVec3 m_vOrigin;
};

struct SGroundContact
{
    int32_t m_nState = e_GroundContact_Free;       // EGroundContactState
    CKelvarInstance* m_pInstance = nullptr;         // compared, never read, until resolved by id
    int32_t m_nInstanceId = -1;                     // id of the instance stood on, -1 none
    int32_t m_nPart = -1;                           // instance part hit (the query's m_nHitPart)
    SVec3 m_vLocalPoint;                            // contact point in the node's frame
    SVec3 m_vWorldPoint;                            // contact point when attached
    SVec3 m_vLocalNormal;
    SVec3 m_vWorldNormal{0, 1, 0};
    SVec3 m_vLocalFacing;
    SVec3 m_vWorldFacing;
    int32_t m_nScriptObject = -1;                   // script volume stood on, -1 none
    SVec3 m_vGravity{0, -1, 0};                     // the direction the owner falls in; kept by Clear

    // The owner's gravity: its first ground probe runs along it (Update's pDown is the gravity reversed).
    void SetGravityDirection(const SVec3& vGravity) { m_vGravity = vGravity; }

    // State 0, no instance, world normal (0, 1, 0).
    void Clear();
    // Clear, and no script object.
    void Reset();
    // Remembers the instance (null for world polygons), part, world point and the plane's normal (4 floats,
    // normal then distance); for an instance, the point and normal in the node's frame.
    void Attach(CKelvarInstance* pInstance, int32_t nPart, const SVec3& vPoint, const float* pPlane);
    // Refreshes the contact at the point (height offset fHeight above the feet); pDown, when given, is the
    // direction the first probe runs against and is set to (0, 1, 0) on plain ground. True when standing.
    bool Update(const SVec3& vPoint, float fHeight, int32_t nArgument, SVec3* pDown);
    // The vector the contact point travelled since Attach; (0, 0, 0) without an instance.
    void GetDisplacement(SVec3* pOut);
    void GetFrame(SContactFrame* pOut);
    // Turns the facing into the surface, keeping the direction's horizontal part.
    void AlignFacing(const SVec3& vDirection);

    // The instance stood on, when it is still the one attached; otherwise the contact is cleared and null.
    CKelvarInstance* ResolveInstance();
};
