/*
 * Checks which bodies may collide and how contacts are recorded per body. Some tests step a real
 * Bullet world and read the contact lists afterwards; others call the contact callback directly,
 * so that the number and order of contacts are exact. The callback notes the other body's owner,
 * with null standing for the level, and enters the touched body in a list shared by the whole
 * process. ResetContacts uses that list to empty the bodies' contacts, and a step does the same
 * before it adds new ones, so contacts must be read before the next step.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <memory>
#include <vector>

#include "engine/media/physics/PhysicsCollision.h"
#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshDataImpl.h"
#include "PhysicsTestUtil.h"

using namespace physics_test;
using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsEngineImpl;
using MorvaEngine::CPhysicsMeshData;
using MorvaEngine::CPhysicsMeshDataImpl;
using MorvaEngine::SPhysicsBody;

namespace
{
// Gives each test its own engine without gravity, so bodies move only through the velocities a
// test sets or through collisions. A test that needs falling bodies turns gravity on itself.
class PhysicsContacts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pEngine = static_cast<CPhysicsEngineImpl*>(CPhysicsEngine::Create());
        m_pEngine->SetGravity(0, 0, 0);
    }
    void TearDown() override { delete m_pEngine; }

    // Creates an unrotated object at the given position. The cast to the implementation type lets
    // tests reach the Bullet bodies and their contact counts through GetBody.
    CPhysicsMeshDataImpl* Create(const SPhysicsMeshDesc& entry, float x, float y, float z)
    {
        const float pos[3] = {x, y, z};
        return static_cast<CPhysicsMeshDataImpl*>(m_pEngine->CreateMeshData(&entry, pos, Identity9(), nullptr, nullptr));
    }

    CPhysicsEngineImpl* m_pEngine = nullptr;
};

// Calls the contact callback as the library would for a pair of objects.
void Touch(const btCollisionObject* pA, const btCollisionObject* pB, btManifoldPoint* pPoint = nullptr)
{
    btManifoldPoint point;
    btCollisionObjectWrapper w0(nullptr, pA->getCollisionShape(), pA, pA->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, pB->getCollisionShape(), pB, pB->getWorldTransform(), -1, -1);
    // Without a point from the caller a local one is used and thrown away, which is enough when
    // only the recorded contacts matter.
    OnContactAdded(pPoint ? *pPoint : point, &w0, 0, 0, &w1, 0, 0);
}
} // namespace

TEST_F(PhysicsContacts, LinkedBodiesOfOneObjectNeverCollide)
{
    // Three overlapping spheres on one object: left alone by each other whatever the pair order.
    SPhysicsMeshDesc entry;
    for (int i = 0; i < 3; ++i)
    {
        SPhysicsBodyDesc body;
        // Radius 20 with centres 5 apart: even the outer two, 10 apart, overlap deeply, so any
        // collision between them would push them away from their rest positions.
        body.m_aSpheres.push_back(Sphere(20));
        body.m_vRestOrigin[0] = 5.0f * static_cast<float>(i);
        entry.m_aBodies.push_back(body);
    }
    CPhysicsMeshDataImpl* p = Create(entry, 0, 0, 0);
    p->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    for (int nFrame = 0; nFrame < 20; ++nFrame)
    {
        Frame(m_pEngine);
        EXPECT_FALSE(p->HasContacts(-1));
    }
    for (int i = 0; i < 3; ++i)
    {
        float pos[3];
        p->GetPosition(i, pos);
        // With no gravity, a body still at its starting offset was not pushed by its neighbours.
        EXPECT_NEAR(pos[0], 5.0f * static_cast<float>(i), 1e-3f);
        EXPECT_NEAR(pos[1], 0.0f, 1e-3f);
    }
    // Asked either way round, the filter refuses every pair of the object.
    btDispatcher* pDispatcher = m_pEngine->GetWorld()->getDispatcher();
    for (int a = 0; a < 3; ++a)
    {
        for (int b = 0; b < 3; ++b)
        {
            if (a == b)
                continue;
            EXPECT_FALSE(pDispatcher->needsCollision(p->GetBody(a)->m_pBody, p->GetBody(b)->m_pBody));
        }
    }
}

TEST_F(PhysicsContacts, ContactsNameTheOtherObjectAndEmptyAtTheNextStep)
{
    CPhysicsMeshDataImpl* pA = Create(BoxEntry(10), 0, 0, 0);
    CPhysicsMeshDataImpl* pB = Create(BoxEntry(10), 60, 0, 0);
    for (CPhysicsMeshData* p : {static_cast<CPhysicsMeshData*>(pA), static_cast<CPhysicsMeshData*>(pB)})
        p->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    const float v[3] = {-500, 0, 0};
    // The boxes have half extent 10 and centres 60 apart, so the gap is 60 - 10 - 10 = 40. At 500
    // units per second it closes in about 0.08 s, well within the loop.
    pB->SetLinearVelocity(0, v);
    bool bHit = false;
    for (int nFrame = 0; nFrame < 30 && !bHit; ++nFrame)
    {
        Frame(m_pEngine);
        CPhysicsMeshData* out[4] = {};
        // The loop stops at the first frame with a contact, because another step would empty the
        // lists before they could be compared.
        if (pB->GetContacts(-1, out, 4) > 0)
        {
            EXPECT_EQ(out[0], pA);
            CPhysicsMeshData* outA[4] = {};
            ASSERT_EQ(pA->GetContacts(0, outA, 4), 1);
            EXPECT_EQ(outA[0], pB);
            bHit = true;
        }
    }
    ASSERT_TRUE(bHit);
    // Moved apart before the next step: that step adds nothing, and the lists start empty.
    const float far[3] = {5000, 0, 0}, stop[3] = {0, 0, 0};
    pB->SetPosition(0, far);
    pB->SetLinearVelocity(0, stop);
    pA->SetLinearVelocity(0, stop);
    Frame(m_pEngine);
    EXPECT_FALSE(pA->HasContacts(-1));
    EXPECT_FALSE(pB->HasContacts(-1));
    EXPECT_EQ(GetTouchedCount(), 0);
}

TEST_F(PhysicsContacts, EachOwnerOnceAtMostNinePerBody)
{
    CPhysicsMeshDataImpl* pA = Create(BoxEntry(10), 0, 0, 0);
    std::vector<CPhysicsMeshDataImpl*> apOthers;
    // The boxes stand far apart and no step is run, so the contacts come from the Touch calls
    // alone.
    for (int i = 0; i < 10; ++i)
        apOthers.push_back(Create(BoxEntry(10), 1000.0f + 100.0f * static_cast<float>(i), 0, 0));
    const btCollisionObject* pBodyA = pA->GetBody(0)->m_pBody;
    for (int k = 0; k < 4; ++k)
        Touch(pBodyA, apOthers[0]->GetBody(0)->m_pBody);  // four points with one object
    EXPECT_EQ(pA->GetBody(0)->m_nContactCount, 1);
    // The pair is passed the other way round here, so both argument orders are covered. The first
    // box is already listed and adds nothing, the next eight fill the list to nine, and the tenth
    // finds no room on A's side.
    for (CPhysicsMeshDataImpl* pOther : apOthers)
        Touch(pOther->GetBody(0)->m_pBody, pBodyA);
    EXPECT_EQ(pA->GetBody(0)->m_nContactCount, CPhysicsMeshData::kMaxContacts);
    // Larger than the limit, so the nine returned come from the body's own list and not from the
    // size of this array.
    CPhysicsMeshData* out[16];
    ASSERT_EQ(pA->GetContacts(0, out, 16), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], apOthers[static_cast<size_t>(i)]);
    // The tenth box counts too: A had no room for it, but its own list took A. That makes 1 + 10 =
    // 11.
    EXPECT_EQ(GetTouchedCount(), 11);  // A and each other body once
    ResetContacts(m_pEngine);
    EXPECT_FALSE(pA->HasContacts(-1));
    EXPECT_FALSE(apOthers[9]->HasContacts(0));
}

TEST_F(PhysicsContacts, TouchedListOverflowResetsEveryBodyOfTheEngine)
{
    CPhysicsMeshDataImpl* pA = Create(BoxEntry(10), 0, 0, 0);
    CPhysicsMeshDataImpl* pB = Create(BoxEntry(10), 100, 0, 0);
    // Body records outside the engine fill the touched list.
    std::vector<SPhysicsBody> aFillers(kTouchedListCapacity);
    btSphereShape shape(1.0f);
    btRigidBody filler(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &shape));
    filler.setCollisionFlags(btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // One Bullet body stands in for many by pointing at a different record before each call. The
    // fillers plus pB's record are one more than the list can hold, which sets the overflow mark.
    for (SPhysicsBody& record : aFillers)
    {
        filler.setUserPointer(&record);
        Touch(&filler, pB->GetBody(0)->m_pBody);
    }
    EXPECT_EQ(GetTouchedCount(), kTouchedListCapacity);
    EXPECT_TRUE(IsTouchedListOverflowed());  // pB's own record found the list full
    // The list is already full, so pA's contact is recorded without pA being entered there. Only a
    // reset that goes through all bodies of the engine can clear it.
    Touch(pA->GetBody(0)->m_pBody, pB->GetBody(0)->m_pBody);
    EXPECT_TRUE(pA->HasContacts(0));
    ResetContacts(m_pEngine);
    EXPECT_FALSE(pA->HasContacts(0));
    EXPECT_FALSE(pB->HasContacts(0));
    EXPECT_FALSE(IsTouchedListOverflowed());
    EXPECT_EQ(GetTouchedCount(), 0);
}

TEST_F(PhysicsContacts, NormalsIntoTheBackOfALevelTriangleAreMirrored)
{
    CPhysicsMeshDataImpl* pA = Create(BoxEntry(10), 0, 0, 0);
    // A triangle in the XZ plane whose front faces +Y.
    btTriangleShape triangle(btVector3(0, 0, 0), btVector3(0, 0, 1), btVector3(1, 0, 0));
    btCollisionObject level;
    level.setCollisionShape(&triangle);
    const btCollisionObject* pBody = pA->GetBody(0)->m_pBody;
    // A normal n with d = n · (0, 1, 0) not above zero becomes n - 2d · (0, 1, 0). For (0.6, -0.8,
    // 0), d is -0.8, so y becomes -0.8 + 1.6 = 0.8 while x stays 0.6.
    const struct
    {
        btVector3 m_vIn;
        btVector3 m_vOut;
    } aCases[] = {
        {btVector3(0, -1, 0), btVector3(0, 1, 0)},       // into the back: mirrored
        {btVector3(0.6f, -0.8f, 0), btVector3(0.6f, 0.8f, 0)},
        {btVector3(0, 1, 0), btVector3(0, 1, 0)},        // front side: unchanged
        {btVector3(1, 0, 0), btVector3(1, 0, 0)},        // in the plane (d = 0): mirrored onto itself
    };
    for (const auto& c : aCases)
    {
        btManifoldPoint point;
        point.m_normalWorldOnB = c.m_vIn;
        btCollisionObjectWrapper w0(nullptr, pBody->getCollisionShape(), pBody, pBody->getWorldTransform(), -1, -1);
        btCollisionObjectWrapper w1(nullptr, &triangle, &level, level.getWorldTransform(), -1, -1);
        OnContactAdded(point, &w0, 0, 0, &w1, 0, 0);
        EXPECT_NEAR(point.m_normalWorldOnB.x(), c.m_vOut.x(), 1e-5f);
        EXPECT_NEAR(point.m_normalWorldOnB.y(), c.m_vOut.y(), 1e-5f);
        EXPECT_NEAR(point.m_normalWorldOnB.z(), c.m_vOut.z(), 1e-5f);
    }
    CPhysicsMeshData* out[2];
    // Four calls against the same level give one entry: the null owner is kept once, like any
    // other.
    ASSERT_EQ(pA->GetContacts(0, out, 2), 1);
    EXPECT_EQ(out[0], nullptr);
}

TEST_F(PhysicsContacts, ObjectsWithJointsCollideWithTheLevelOnly)
{
    BuildFloor(m_pEngine);
    // The fixture switched gravity off; here the objects have to fall onto the floor.
    m_pEngine->SetGravity(0, -400, 0);
    SPhysicsMeshDesc entry;
    for (int i = 0; i < 2; ++i)
    {
        SPhysicsBodyDesc body;
        body.m_aSpheres.push_back(Sphere(10));
        body.m_vRestOrigin[0] = 25.0f * static_cast<float>(i);
        entry.m_aBodies.push_back(body);
    }
    SPhysicsJointDesc joint;
    joint.m_nBodyA = 0;
    joint.m_nBodyB = 1;
    // Puts the joint's anchor on body A at the rest position of body B, 25 units along x.
    joint.m_vFrameAOrigin[0] = 25.0f;
    entry.m_aJoints.push_back(joint);
    // Two such objects created overlapping, and a plain box beside them.
    CPhysicsMeshDataImpl* pLow = Create(entry, 0, 20, 0);
    CPhysicsMeshDataImpl* pHigh = Create(entry, 5, 30, 0);
    CPhysicsMeshDataImpl* pBox = Create(BoxEntry(30), 300, 30, 0);
    // Made dynamic first: the bodies enter the world with the object's own filter.
    for (CPhysicsMeshDataImpl* p : {pLow, pHigh, pBox})
    {
        p->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
        p->SetFlagAll(CPhysicsMeshData::e_FlagGravity, true);
    }
    for (int nFrame = 0; nFrame < 60; ++nFrame)
    {
        Frame(m_pEngine);
        for (CPhysicsMeshDataImpl* p : {pLow, pHigh})
        {
            CPhysicsMeshData* out[4];
            const int n = p->GetContacts(-1, out, 4);
            // A frame without contacts passes as well, so the height comparison at the end is
            // needed to show that both objects came down.
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(out[i], nullptr) << "frame " << nFrame;
        }
    }
    // Both rest on the floor, one through the other.
    float low[3], high[3];
    pLow->GetPosition(0, low);
    pHigh->GetPosition(0, high);
    // Had they collided, one sphere lying on the other at the starting offset of 5 would be about
    // 19.4 higher, the root of 20² - 5², far outside this tolerance.
    EXPECT_NEAR(low[1], high[1], 3.0f);
}
