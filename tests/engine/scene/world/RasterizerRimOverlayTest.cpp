// The skinned instance's rim overlay in the frame's batch list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/engine/scene/mesh/MeshTestFixture.h"
#include "engine/foundation/debug/PrimitiveList.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "engine/scene/world/Rasterizer.h"
#include "tests/engine/scene/instance/InstanceSkinFixture.h"

namespace
{
struct SSourceVertex  // 44 bytes: position, normal, the rest unread
{
    float p[3];
    float n[3];
    float m_aRest[5];
};
static_assert(sizeof(SSourceVertex) == 44);

class RimOverlay : public AssetTablesTest
{
protected:
    void SetUp() override
    {
        AssetTablesTest::SetUp();
        m_aRecords.resize(8);
        ResetList(4096);
        m_raster.SetBatchList(&m_list);
        PlaceInstance(m_inst, MakeBoxSkin({{{0, 0, 0}, {3, 4, 0}}}), {100, 0, 0});
        m_inst.m_vBoundCentre[0] = 100.0f;
        m_inst.m_fBoundRadius = 5.0f;
        // Every camera looks down +z.
        const float aIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int32_t n = 0; n < CKelvarCamera::kSlotCount; ++n)
            if (CKelvarCamera* pCamera = CKelvarCamera::GetActiveCamera(n))
                std::memcpy(pCamera->m_aOrientation, aIdentity, sizeof(aIdentity));
    }
    void TearDown() override
    {
        CKelvarCamera::ResetAll();
        AssetTablesTest::TearDown();
    }
    void ResetList(size_t nBytes)
    {
        m_aData.assign(nBytes, 0);
        BatchListReset(&m_list, m_aRecords.data(), m_aRecords.size(), m_aData.data(), m_aData.size());
    }
    void AddVertex(SVec3 p, SVec3 n)
    {
        SSourceVertex v{};
        v.p[0] = p.x, v.p[1] = p.y, v.p[2] = p.z;
        v.n[0] = n.x, v.n[1] = n.y, v.n[2] = n.z;
        m_aVertices.push_back(v);
    }
    static SRimBatchTrailer Trailer(const SBatchRecord* r)
    {
        SRimBatchTrailer t;
        std::memcpy(&t, r->m_pElements + size_t(r->m_nCount) * r->m_nElementSize, sizeof(t));
        return t;
    }
    const SRimVertex* Vertices(const SBatchRecord* r) const { return reinterpret_cast<const SRimVertex*>(r->m_pElements); }

    CRasterizer m_raster{64};
    std::vector<SBatchRecord> m_aRecords;
    std::vector<uint8_t> m_aData;
    SBatchList m_list;
    CInstance_Polygonal m_inst;
    std::vector<SSourceVertex> m_aVertices;
    const SVec3 m_vForward{0, 0, 1};
    const SVec3 m_vSide{1, 0, 0};  // at right angles to the cameras' forward axis
};
}

TEST_F(RimOverlay, OneBatchPerVisibleViewWithGreyByFacingAndTheSphereAfterTheVertices)
{
    // Triangle 0 faces the camera (darkest), triangle 1 is seen edge-on (brightest).
    for (int k = 0; k < 3; ++k)
        AddVertex({1000.0f + 100.0f * k, 0, 2000.0f}, m_vForward);
    for (int k = 0; k < 3; ++k)
        AddVertex({float(k), 0, 0}, m_vSide);
    const uint16_t aIndices[] = {0, 1, 2, 3, 4, 5};
    m_inst.m_nReserved = 0x5;
    EXPECT_EQ(2, m_inst.BuildRimOverlay(aIndices, 2, m_aVertices.data(), 6, -1));
    ASSERT_EQ(2u, BatchListRecordCount(&m_list));

    // The kind's chain runs from the last batch back to the first.
    const SBatchRecord* pLast = m_list.m_apLast[RIM_BATCH_KIND];
    ASSERT_NE(nullptr, pLast);
    ASSERT_NE(nullptr, pLast->m_pPrevious);
    const uint32_t aBits[2] = {0x4, 0x1};
    const SBatchRecord* r = pLast;
    for (int b = 0; b < 2; ++b, r = r->m_pPrevious)
    {
        EXPECT_EQ(RIM_BATCH_TAG, r->m_nSecond);
        EXPECT_EQ(RIM_DEFAULT_MATERIAL_KEY, r->m_nKey);  // no material
        EXPECT_EQ(nullptr, r->m_pData);
        EXPECT_EQ(24, r->m_nElementSize);
        ASSERT_EQ(6, r->m_nCount);
        const SRimBatchTrailer t = Trailer(r);
        EXPECT_EQ(aBits[b], t.m_nViewBit);
        EXPECT_EQ(100.0f, t.m_vCentre[0]);
        EXPECT_EQ(5.0f, t.m_fRadius);
    }
    const SRimVertex* v = Vertices(pLast);
    EXPECT_EQ(6, v[0].m_aColour[0]);  // (0.7 x 0 + 0.3) x 21
    EXPECT_EQ(21, v[3].m_aColour[1]); // (0.7 x 1 + 0.3) x 21
    EXPECT_EQ(127, v[3].m_aColour[3]);
    EXPECT_EQ(1.0f, v[4].m_vPosition[0]);

    // Texture coordinates: the plane across the normal (x, y for a normal along z) at 0.0015 per unit, the
    // first vertex's whole part taken away: 1.5, 1.65, 1.8 less 1.
    const float aU[3] = {0.5f, 0.65f, 0.8f};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(aU[k], v[k].m_vUV[0], 1e-5f) << k;
        EXPECT_EQ(0.0f, v[k].m_vUV[1]) << k;
    }

    // Fading darkens: half faded gives half the grey.
    ResetList(4096);
    m_inst.m_fFade = 0.5f;
    m_inst.m_nReserved = 0x1;
    EXPECT_EQ(1, m_inst.BuildRimOverlay(aIndices + 3, 1, m_aVertices.data(), 6, -1));
    EXPECT_EQ(10, Vertices(m_list.m_apLast[RIM_BATCH_KIND])[0].m_aColour[2]);  // 21 x 0.5, cut
}

TEST_F(RimOverlay, MaterialKeyIsTheMaterialsOwnAboveKindOne)
{
    const int nPlain = MaterialCreate("plain"), nOwn = MaterialCreate("own");
    ASSERT_GE(nOwn, 0);
    GetMaterial(nPlain)->m_nKind = 1;
    GetMaterial(nOwn)->m_nKind = 2;
    for (int k = 0; k < 3; ++k)
        AddVertex({float(k), float(k * k), 0}, m_vSide);
    const uint16_t aIndices[] = {0, 1, 2};
    m_inst.m_nReserved = 0x1;
    struct SCase
    {
        int32_t m_nMaterial;
        int32_t m_nKey;
        void* m_pData;
    };
    for (const SCase& c : {SCase{nPlain, RIM_DEFAULT_MATERIAL_KEY, nullptr}, SCase{nOwn, nOwn, GetMaterial(nOwn)},
                           SCase{999, RIM_DEFAULT_MATERIAL_KEY, nullptr}})
    {
        ResetList(4096);
        ASSERT_EQ(1, m_inst.BuildRimOverlay(aIndices, 1, m_aVertices.data(), 3, c.m_nMaterial));
        EXPECT_EQ(c.m_nKey, m_list.m_apLast[RIM_BATCH_KIND]->m_nKey) << c.m_nMaterial;
        EXPECT_EQ(c.m_pData, m_list.m_apLast[RIM_BATCH_KIND]->m_pData) << c.m_nMaterial;
    }
}

TEST_F(RimOverlay, BadTrianglesShortDataAndNoListAreRefusedSafely)
{
    for (int k = 0; k < 3; ++k)
        AddVertex({float(k), 0, float(k)}, m_vSide);
    const uint16_t aIndices[] = {0, 1, 2, 0, 7, 2, 2, 1, 0};  // the second indexes past the vertices
    m_inst.m_nReserved = 0x1;
    ASSERT_EQ(1, m_inst.BuildRimOverlay(aIndices, 3, m_aVertices.data(), 3, -1));
    const SBatchRecord* r = m_list.m_apLast[RIM_BATCH_KIND];
    EXPECT_EQ(6, r->m_nCount);
    EXPECT_EQ(2.0f, Vertices(r)[3].m_vPosition[0]);
    EXPECT_EQ(0x1u, Trailer(r).m_nViewBit);

    // A data area with room for one triangle and the trailer keeps both whole (ASan watches the end).
    ResetList(3 * sizeof(SRimVertex) + sizeof(SRimBatchTrailer) + 8);
    ASSERT_EQ(1, m_inst.BuildRimOverlay(aIndices, 3, m_aVertices.data(), 3, -1));
    r = m_list.m_apLast[RIM_BATCH_KIND];
    EXPECT_EQ(3, r->m_nCount);
    EXPECT_EQ(0x1u, Trailer(r).m_nViewBit);

    // No views, no list, no triangles: nothing.
    ResetList(4096);
    m_inst.m_nReserved = 0;
    EXPECT_EQ(0, m_inst.BuildRimOverlay(aIndices, 1, m_aVertices.data(), 3, -1));
    m_inst.m_nReserved = 0xF;
    EXPECT_EQ(0, m_inst.BuildRimOverlay(aIndices, 0, m_aVertices.data(), 3, -1));
    EXPECT_EQ(0u, BatchListRecordCount(&m_list));
    m_raster.SetBatchList(nullptr);
    EXPECT_EQ(0, m_inst.BuildRimOverlay(aIndices, 1, m_aVertices.data(), 3, -1));
    // Record slots run out after the first view: the rest are dropped with a log line.
    m_aRecords.resize(1);
    ResetList(4096);
    m_raster.SetBatchList(&m_list);
    EXPECT_EQ(1, m_inst.BuildRimOverlay(aIndices, 1, m_aVertices.data(), 3, -1));
}
