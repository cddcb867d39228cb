/*
 * Checks how physics objects built from descriptions behave on top of Bullet: their shapes,
 * masses, frames, flags, joints, contact lists and material values. Each test has the engine
 * create an object, changes it through the object's interface and reads the result back from there
 * or straight from the Bullet body. Flag, velocity and transform changes are queued, so the tests
 * call Frame before expecting them to show. Each test gets an engine of its own.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <memory>

#include "engine/media/physics/PhysicsCollision.h"
#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshDataImpl.h"
#include "PhysicsTestUtil.h"

using namespace physics_test;
using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsEngineImpl;
using MorvaEngine::CPhysicsMeshData;
using MorvaEngine::CPhysicsMeshDataImpl;

namespace
{
// Gravity is zero, so a velocity or a shift in position can only come from what the test itself
// does.
class PhysicsBodies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests reach into bodies and the Bullet world through the implementation class, which
        // the interface pointer from Create doesn't expose.
        m_pEngine = static_cast<CPhysicsEngineImpl*>(CPhysicsEngine::Create());
        m_pEngine->SetGravity(0, 0, 0);
    }
    void TearDown() override { delete m_pEngine; }

    // Places the object unrotated, with its origin at the given point. The tests use the returned
    // pointer without deleting it.
    CPhysicsMeshDataImpl* Create(const SPhysicsMeshDesc& entry, float x = 0, float y = 0, float z = 0)
    {
        const float pos[3] = {x, y, z};
        return static_cast<CPhysicsMeshDataImpl*>(m_pEngine->CreateMeshData(&entry, pos, Identity9(), nullptr, nullptr));
    }

    // Two bodies (bones 1 and 2) joined by one joint of the given kind.
    static SPhysicsMeshDesc JointedEntry(int nKind)
    {
        SPhysicsMeshDesc entry;
        for (int i = 0; i < 2; ++i)
        {
            SPhysicsBodyDesc body;
            body.m_aSpheres.push_back(Sphere(10));
            body.m_nNode = i + 1;
            body.m_vRestOrigin[0] = 30.0f * static_cast<float>(i);
            entry.m_aBodies.push_back(body);
        }
        SPhysicsJointDesc joint;
        joint.m_nBodyA = 0;
        joint.m_nBodyB = 1;
        // Body 1 rests at x = 30, so the joint frame given relative to body A lies on body 1's
        // origin.
        joint.m_vFrameAOrigin[0] = 30.0f;
        joint.m_nKind = nKind;
        entry.m_aJoints.push_back(joint);
        return entry;
    }

    CPhysicsEngineImpl* m_pEngine = nullptr;
};

// Bullet gives a body a broadphase handle when it joins the world and clears it on removal, so a
// null handle means the body is out.
bool InWorld(CPhysicsMeshDataImpl* p, int i)
{
    return p->GetBody(i)->m_pBody->getBroadphaseHandle() != nullptr;
}
} // namespace

TEST_F(PhysicsBodies, QueuedVelocityIsAppliedAtTheStepStartScaled)
{
    CPhysicsMeshDataImpl* p = Create(BoxEntry(10));
    // Queued like the velocity below; the single Frame call applies both.
    p->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    const float v[3] = {10, 0, 0};
    p->SetLinearVelocity(0, v);
    float out[3];
    p->GetLinearVelocity(0, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);  // still queued
    Frame(m_pEngine);
    p->GetLinearVelocity(0, out);
    // The 10 that was set arrives as 4, a factor of 0.4. Zero gravity and the default zero damping
    // leave it there.
    EXPECT_NEAR(out[0], 4.0f, 1e-4f);
    EXPECT_NEAR(out[1], 0.0f, 1e-4f);
}

TEST_F(PhysicsBodies, ShapesAndMassesFromTheDescription)
{
    SPhysicsMeshDesc single;
    SPhysicsBodyDesc sphereBody;
    sphereBody.m_aSpheres.push_back(Sphere(12));
    single.m_aBodies.push_back(sphereBody);
    CPhysicsMeshDataImpl* pSingle = Create(single);
    // A lone shape is used directly, without a compound around it.
    EXPECT_EQ(pSingle->GetBody(0)->m_pShape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_FLOAT_EQ(pSingle->GetBody(0)->m_fMass, 1.0f);
    EXPECT_FALSE(pSingle->GetBody(0)->m_bCompound);

    SPhysicsMeshDesc both;
    SPhysicsBodyDesc mixed;
    mixed.m_aBoxes.push_back(Box(10, 0, 20, 0));
    mixed.m_aSpheres.push_back(Sphere(5, 0, -20, 0));
    both.m_aBodies.push_back(mixed);
    CPhysicsMeshDataImpl* pCompound = Create(both, 100, 0, 0);
    EXPECT_EQ(pCompound->GetBody(0)->m_pShape->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    // One sphere alone weighs 1; a box and a sphere together weigh 2.
    EXPECT_FLOAT_EQ(pCompound->GetBody(0)->m_fMass, 2.0f);
    EXPECT_TRUE(pCompound->GetBody(0)->m_bCompound);
    // The bone frame is where the instance put it; the centre of mass lies between the children.
    float bone[3], com[3];
    // GetPosition reports the bone frame and GetSimPosition the centre of mass. They agree here
    // because the children at y = 20 and y = -20 balance at 0.
    pCompound->GetPosition(0, bone);
    pCompound->GetSimPosition(0, com);
    EXPECT_NEAR(bone[0], 100.0f, 1e-4f);
    EXPECT_NEAR(bone[1], 0.0f, 1e-4f);
    EXPECT_NEAR(com[0], 100.0f, 1e-3f);
    EXPECT_NEAR(com[1], 0.0f, 1e-3f);

    // A box off the bone's origin: the body sits at the box's centre.
    SPhysicsMeshDesc offset;
    SPhysicsBodyDesc offsetBody;
    offsetBody.m_aBoxes.push_back(Box(10, 0, 0, 25));
    offset.m_aBodies.push_back(offsetBody);
    CPhysicsMeshDataImpl* pOffset = Create(offset, 0, 50, 0);
    // The instance's y = 50 and the box's own offset of z = 25 add up to the body's position.
    pOffset->GetSimPosition(0, com);
    EXPECT_NEAR(com[1], 50.0f, 1e-4f);
    EXPECT_NEAR(com[2], 25.0f, 1e-4f);
}

TEST_F(PhysicsBodies, CapsuleFrames)
{
    // Each case gives the two end points and the axis expected in the first row of the body's
    // rotation.
    const struct
    {
        float m_vEnd1[3];
        float m_vEnd2[3];
        float m_vAxis[3];
    } aCases[] = {
        {{0, -10, 0}, {0, 30, 0}, {0, 1, 0}},  // along Y: built with the world X axis
        {{-20, 0, 0}, {20, 0, 0}, {1, 0, 0}},
        {{5, 5, 5}, {5, 5, 5}, {1, 0, 0}},     // both ends at one point: a valid frame along X
    };
    for (const auto& c : aCases)
    {
        SPhysicsMeshDesc entry;
        SPhysicsBodyDesc body;
        SPhysicsCapsuleDesc capsule{};
        std::copy(c.m_vEnd1, c.m_vEnd1 + 3, capsule.m_vEnd1);
        std::copy(c.m_vEnd2, c.m_vEnd2 + 3, capsule.m_vEnd2);
        capsule.m_fRadius = 4;
        body.m_aCapsules.push_back(capsule);
        entry.m_aBodies.push_back(body);
        CPhysicsMeshDataImpl* p = Create(entry);
        EXPECT_EQ(p->GetBody(0)->m_pShape->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
        float rows[9], com[3];
        p->GetSimRotation(0, rows);
        p->GetSimPosition(0, com);
        // The first row must run from end 1 to end 2 and the body must sit halfway: ends at y =
        // -10 and y = 30 give the axis +Y and a centre at y = 10. The other two rows are only
        // checked for NaN, which normalising a zero-length vector would produce.
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(rows[i], c.m_vAxis[i], 1e-5f);
            EXPECT_NEAR(com[i], 0.5f * (c.m_vEnd1[i] + c.m_vEnd2[i]), 1e-4f);
            EXPECT_FALSE(std::isnan(rows[3 + i]) || std::isnan(rows[6 + i]));
        }
    }
}

TEST_F(PhysicsBodies, FlagsMoveBodiesBetweenOutKinematicSleepingAndDynamic)
{
    // A placed object: gravity, kinematic, not colliding: out of the world.
    CPhysicsMeshDataImpl* pPlaced = Create(BoxEntry(10));
    pPlaced->SetFlagAll(CPhysicsMeshData::e_FlagGravity, true);
    pPlaced->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, false);
    pPlaced->SetFlagAll(CPhysicsMeshData::e_FlagCollides, false);
    EXPECT_FALSE(InWorld(pPlaced, 0));  // nothing before the replay
    Frame(m_pEngine);
    EXPECT_FALSE(InWorld(pPlaced, 0));
    // A body out of the world is also switched off in Bullet's own activation state.
    EXPECT_EQ(pPlaced->GetBody(0)->m_pBody->getActivationState(), DISABLE_SIMULATION);
    EXPECT_FALSE(pPlaced->GetFlag(CPhysicsMeshData::e_FlagCollides));
    EXPECT_TRUE(pPlaced->GetFlag(CPhysicsMeshData::e_FlagGravity));

    // Colliding again: kinematic, in the world.
    pPlaced->SetFlagAll(CPhysicsMeshData::e_FlagCollides, true);
    Frame(m_pEngine);
    EXPECT_TRUE(InWorld(pPlaced, 0));
    // Bullet doesn't put a body in this state to sleep, so a kinematic body stays active even
    // while nothing moves it.
    EXPECT_EQ(pPlaced->GetBody(0)->m_pBody->getActivationState(), DISABLE_DEACTIVATION);

    // Dynamic and static: in the world, sleeping, zero mass, joints out of the world.
    CPhysicsMeshDataImpl* pJointed = Create(JointedEntry(0));
    EXPECT_EQ(pJointed->GetCollisionMask(), btBroadphaseProxy::StaticFilter);
    pJointed->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    Frame(m_pEngine);
    // The joint entered the world only with the frame that made its bodies dynamic.
    EXPECT_EQ(m_pEngine->GetWorld()->getNumConstraints(), 1);
    pJointed->SetFlagAll(CPhysicsMeshData::e_FlagStatic, true);
    Frame(m_pEngine);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(InWorld(pJointed, i));
        EXPECT_TRUE(pJointed->IsAsleep(i));
        // Bullet treats an inverse mass of zero as immovable.
        EXPECT_EQ(pJointed->GetBody(i)->m_pBody->getInvMass(), 0.0f);
    }
    // Index -1 asks about the object as a whole, here with both bodies asleep.
    EXPECT_TRUE(pJointed->IsAsleep(-1));
    EXPECT_EQ(m_pEngine->GetWorld()->getNumConstraints(), 0);

    // Dynamic again: simulated with the recorded mass, the joint back in the world once.
    pJointed->SetFlagAll(CPhysicsMeshData::e_FlagStatic, false);
    pJointed->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    Frame(m_pEngine);
    // The inverse mass is 1 because the sphere's recorded mass is 1; the static phase must not
    // have overwritten that record.
    EXPECT_FLOAT_EQ(pJointed->GetBody(0)->m_pBody->getInvMass(), 1.0f);
    EXPECT_EQ(m_pEngine->GetWorld()->getNumConstraints(), 1);
    pJointed->DisableJoint(0);
    Frame(m_pEngine);
    EXPECT_EQ(m_pEngine->GetWorld()->getNumConstraints(), 0);
    pJointed->EnableJoint(0);
    // Enabling twice must not add the constraint twice, so the count below is 1 and not 2.
    pJointed->EnableJoint(0);
    Frame(m_pEngine);
    EXPECT_EQ(m_pEngine->GetWorld()->getNumConstraints(), 1);
}

TEST_F(PhysicsBodies, ContactListsMergeWithoutRepeatsAndRespectMax)
{
    SPhysicsMeshDesc entry;
    for (int i = 0; i < 3; ++i)
    {
        SPhysicsBodyDesc body;
        body.m_aSpheres.push_back(Sphere(5));
        entry.m_aBodies.push_back(body);
    }
    CPhysicsMeshDataImpl* p = Create(entry);
    CPhysicsMeshDataImpl* pOther = Create(BoxEntry(5));
    // A null owner stands for the level, so it counts as a contact and must be kept in the merged
    // list.
    CPhysicsMeshData* const owners[] = {pOther, nullptr, pOther};
    // Body 0 touched the other object and the level, body 2 the other object again.
    p->GetBody(0)->m_apContacts[0] = owners[0];
    p->GetBody(0)->m_apContacts[1] = owners[1];
    p->GetBody(0)->m_nContactCount = 2;
    p->GetBody(2)->m_apContacts[0] = owners[2];
    p->GetBody(2)->m_nContactCount = 1;
    CPhysicsMeshData* out[8] = {};
    // Three entries, other, null and other, merge into two in the order of first appearance. The
    // array starts out null, so it is the returned count that shows the level was listed.
    EXPECT_EQ(p->GetContacts(-1, out, 8), 2);
    EXPECT_EQ(out[0], pOther);
    EXPECT_EQ(out[1], nullptr);
    // The limit holds for the merged list as well as for a single body's list on the next line.
    EXPECT_EQ(p->GetContacts(-1, out, 1), 1);
    EXPECT_EQ(p->GetContacts(0, out, 1), 1);
    EXPECT_EQ(p->GetContacts(1, out, 8), 0);
    EXPECT_TRUE(p->HasContacts(-1));
    EXPECT_FALSE(p->HasContacts(1));
    EXPECT_TRUE(p->HasContacts(2));
    // Filled by hand here: clear them before the engine's reset walks its touched list.
    for (int i = 0; i < 3; ++i)
        p->GetBody(i)->m_nContactCount = 0;
}

TEST_F(PhysicsBodies, EmptyObjectsAndBadIndicesDoNothing)
{
    CPhysicsMeshData* pEmpty = m_pEngine->CreateEmptyMeshData(nullptr, 0);
    EXPECT_EQ(pEmpty->GetBodyCount(), 0);
    // With no bodies, the object as a whole counts as asleep and as touching nothing.
    EXPECT_TRUE(pEmpty->IsAsleep(-1));
    EXPECT_FALSE(pEmpty->HasContacts(-1));

    CPhysicsMeshDataImpl* p = Create(BoxEntry(10), 7, 8, 9);
    // Filled with ones, so the zeros read below prove that a bad index clears the output instead
    // of leaving it alone.
    float out[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    p->GetPosition(5, out);
    EXPECT_EQ(out[0], 0.0f);
    p->GetRotation(-3, out);
    EXPECT_EQ(out[8], 0.0f);
    const float v[3] = {1, 2, 3};
    // Each of these names a body or joint that the one-box object doesn't have. The frame further
    // down lets anything wrongly queued take effect before the position is checked again.
    p->SetPosition(4, v);
    p->SetFlag(9, CPhysicsMeshData::e_FlagDynamic, true);
    p->DisableJoint(0);
    p->ApplyForce(2, v, CPhysicsMeshData::kForceModeCentral);
    p->SetMass(-2, 3.0f);
    p->SetJointSpring(0, 1, 1, 1.0f, 1.0f);
    // Reads with a bad index fall back to 0 and false. For IsAsleep this differs from -1, which is
    // a valid request for the whole object.
    EXPECT_EQ(p->GetRestitution(1), 0.0f);
    EXPECT_FALSE(p->IsAsleep(1));
    Frame(m_pEngine);
    p->GetPosition(0, out);
    EXPECT_FLOAT_EQ(out[0], 7.0f);
    EXPECT_FLOAT_EQ(out[2], 9.0f);

    // A null entry gives an object without bodies rather than a crash.
    CPhysicsMeshData* pNull = m_pEngine->CreateMeshData(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(pNull->GetBodyCount(), 0);
}

TEST_F(PhysicsBodies, SpringSettingsOnlyOnSpringJoints)
{
    CPhysicsMeshDataImpl* pPlain = Create(JointedEntry(0));
    CPhysicsMeshDataImpl* pSpring = Create(JointedEntry(1), 200, 0, 0);
    pPlain->SetJointSpring(0, 3, 1, 50.0f, 0.5f);  // not a spring joint: ignored
    pSpring->SetJointSpring(0, 3, 1, 50.0f, 0.5f);
    // Bullet numbers the axes of such a joint 0 to 2 for translation and 3 to 5 for rotation, so 3
    // is the first rotation axis and 7 lies outside the range.
    pSpring->SetJointSpring(0, 7, 1, 50.0f, 0.5f); // no such axis: ignored
    MorvaEngine::SPhysicsBody* pBody = pSpring->GetBody(0);
    ASSERT_NE(pBody, nullptr);
    ASSERT_EQ(pBody->m_pBody->getNumConstraintRefs(), 0);  // joints join the world later
    // The spring values were set while the joint was still outside the world, and they must
    // survive its joining.
    pSpring->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    Frame(m_pEngine);
    ASSERT_EQ(pBody->m_pBody->getNumConstraintRefs(), 1);
    // The cast is unchecked and relies on kind 1 building a spring constraint. The assertion
    // before it makes sure that reference 0 exists.
    auto* pJoint = static_cast<btGeneric6DofSpringConstraint*>(pBody->m_pBody->getConstraintRef(0));
    EXPECT_TRUE(pJoint->isSpringEnabled(3));
    EXPECT_FLOAT_EQ(pJoint->getStiffness(3), 50.0f);
    EXPECT_FLOAT_EQ(pJoint->getDamping(3), 0.5f);
}

TEST_F(PhysicsBodies, RotationsCrossTheInterfaceAsAxisRows)
{
    // A quarter turn about Y: the local X axis points to world -Z, the local Z axis to world +X.
    const float quarter[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    SPhysicsMeshDesc entry;
    SPhysicsBodyDesc body;
    body.m_aBoxes.push_back(Box(5, 0, 0, 25));  // box 25 along the bone's Z
    body.m_vRestOrigin[0] = 10.0f;               // bone 10 along the instance's X
    entry.m_aBodies.push_back(body);
    const float pos[3] = {100, 0, 0};
    auto* p = static_cast<CPhysicsMeshDataImpl*>(m_pEngine->CreateMeshData(&entry, pos, quarter, nullptr, nullptr));
    float bone[3], com[3], rows[9];
    p->GetPosition(0, bone);
    // The bone's offset of 10 along the instance's X turns to world -Z, which gives (100, 0, -10).
    EXPECT_NEAR(bone[0], 100.0f, 1e-4f);
    EXPECT_NEAR(bone[2], -10.0f, 1e-4f);
    p->GetRotation(0, rows);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rows[i], quarter[i], 1e-6f) << i;
    p->GetSimPosition(0, com);
    // The box's 25 along the bone's Z turns to world +X, so x is 100 + 25 = 125. A transposed
    // matrix would give 75.
    EXPECT_NEAR(com[0], 125.0f, 1e-4f);
    EXPECT_NEAR(com[2], -10.0f, 1e-4f);

    // Turned back and moved through the queued setters.
    const float p2[3] = {0, 50, 0};
    // Both calls address the bone frame, not the centre of mass. With the bone at (0, 50, 0) and
    // no rotation, the box offset puts the body at (0, 50, 25).
    p->SetRotation(0, Identity9());
    p->SetPosition(0, p2);
    Frame(m_pEngine);
    p->GetRotation(0, rows);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rows[i], Identity9()[i], 1e-6f) << i;
    p->GetSimPosition(0, com);
    EXPECT_NEAR(com[1], 50.0f, 1e-4f);
    EXPECT_NEAR(com[2], 25.0f, 1e-4f);
}

TEST_F(PhysicsBodies, OnlyTheCentralForceModePushes)
{
    CPhysicsMeshDataImpl* pPushed = Create(BoxEntry(10));
    // Placed 500 away, so the two boxes can't touch and pass motion to each other.
    CPhysicsMeshDataImpl* pIgnored = Create(BoxEntry(10), 500, 0, 0);
    for (CPhysicsMeshDataImpl* p : {pPushed, pIgnored})
        p->SetFlagAll(CPhysicsMeshData::e_FlagDynamic, true);
    // Makes both bodies dynamic before any force is given, so the force mode is the only
    // difference between them.
    Frame(m_pEngine);
    const float f[3] = {0, 0, 600};
    pPushed->ApplyForce(0, f, CPhysicsMeshData::kForceModeCentral);
    pIgnored->ApplyForce(0, f, 1);
    Frame(m_pEngine);
    float v[3];
    pPushed->GetLinearVelocity(0, v);
    // Only a lower bound is checked, so the test doesn't depend on the exact step length or
    // scaling.
    EXPECT_GT(v[2], 1.0f);
    pIgnored->GetLinearVelocity(0, v);
    EXPECT_EQ(v[2], 0.0f);
}

TEST_F(PhysicsBodies, MaterialParametersFromTheEntryWithDefaults)
{
    SPhysicsMeshDesc defaults = BoxEntry(10);
    CPhysicsMeshDataImpl* p = Create(defaults);
    // Fetched once and used to the end: SetBodyParams changes this same Bullet body rather than
    // building a new one.
    btRigidBody* pBody = p->GetBody(0)->m_pBody;
    EXPECT_FLOAT_EQ(pBody->getFriction(), 0.5f);
    EXPECT_FLOAT_EQ(pBody->getRestitution(), 0.0f);
    EXPECT_FLOAT_EQ(pBody->getLinearDamping(), 0.0f);
    // Continuous collision from the smallest side of the body's bounds (20 plus the shape margin).
    EXPECT_NEAR(pBody->getCcdMotionThreshold(), 0.5f * 20.0f, 0.5f * 2.0f * 5.0f + 1e-3f);
    // The swept sphere needs a radius above zero for Bullet's continuous collision to work along
    // with the threshold. The threshold check accepts roughly 5 to 15 around half of 20, which
    // leaves room for the shape margin.
    EXPECT_GT(pBody->getCcdSweptSphereRadius(), 0.0f);

    SPhysicsMeshDesc corpse = BoxEntry(10);
    corpse.m_fLinearDamping = 0.8f;
    corpse.m_fAngularDamping = 0.8f;
    corpse.m_fFriction = 0.5f;
    corpse.m_fRollingFriction = 0.9f;
    corpse.m_fRestitution = 1.5f;  // clamped
    // Material values take effect at once: no Frame call stands between this and the checks.
    p->SetBodyParams(&corpse);
    EXPECT_FLOAT_EQ(pBody->getLinearDamping(), 0.8f);
    EXPECT_FLOAT_EQ(pBody->getAngularDamping(), 0.8f);
    EXPECT_FLOAT_EQ(pBody->getRollingFriction(), 0.9f);
    // Restitution is held between 0 and 1: the 1.5 in the description becomes 1, and the -2 set
    // below becomes 0.
    EXPECT_FLOAT_EQ(pBody->getRestitution(), 1.0f);
    p->SetRestitution(0, -2.0f);
    EXPECT_FLOAT_EQ(p->GetRestitution(0), 0.0f);
    // Bullet sets linear and angular damping in one call, so this setter has to pass the current
    // angular value along; the last check sees that 0.8 is kept.
    p->SetLinearDamping(0, 0.25f);
    EXPECT_FLOAT_EQ(pBody->getLinearDamping(), 0.25f);
    EXPECT_FLOAT_EQ(pBody->getAngularDamping(), 0.8f);
}
