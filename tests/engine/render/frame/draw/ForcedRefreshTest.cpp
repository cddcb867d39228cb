// The forced refresh of a render instance under a transparency type: the instance's mesh is submitted once
// more into the layer the scene pass gives that type (the hidden-object silhouette, the world-item
// highlight), while its own draws, this frame and the next, keep their routing.
#include "tests/engine/render/FrameFixture.h"

#include "engine/foundation/resources/MaterialTable.h"
#include "engine/render/EngineExtensions/WorldItems/WorldItems.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/draw/RenderItem.h"
#include "engine/render/frame/draw/SceneMeshDraws.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"

#include <cstring>
#include <vector>

namespace
{
// Where a command of the published frame went, and the instance slot of the item it draws.
struct SQueued
{
    int32_t nList, nLayer, nHandle, nKind;
    const RenderRecord* pItem;
};

std::vector<SQueued> QueuedCommands()
{
    std::vector<SQueued> queued;
    DrawList::Get()->ForEachCommand(
        e_DrawBucket1 | e_DrawBucket2 | e_DrawBucket4 | e_DrawLayers, 0xFFFFFFFFu,
        [](const DrawCommand& c, void* p) {
            const auto* pRecord = c.m_nKind == 0 ? static_cast<const RenderDrawRecord*>(c.m_pPayload) : nullptr;
            static_cast<std::vector<SQueued>*>(p)->push_back(
                {c.m_nList, c.m_nLayer, pRecord && pRecord->m_pItem ? pRecord->m_pItem->m_nInstanceHandle : -2,
                 pRecord ? int32_t((pRecord->m_nFlags >> 1) & 0x3ffu) : -1, pRecord ? pRecord->m_pItem : nullptr});
        },
        &queued);
    return queued;
}

class ForcedRefreshTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        // Two slots: a frame handed off is read while the next one is written.
        Start(2, 2);
        SetCurrentViewMask(1);
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
        DestroyMaterialTable();
        ASSERT_TRUE(InitMaterialTable(16));
        MeshReleaseTable();
        ASSERT_TRUE(InitMeshTable(16, 4));
        SetSceneGpu(&m_Draws);
        // View 0 sees the instance (a sphere about the origin).
        const float aCentre[3] = {0.0f, 0.0f, 0.0f};
        SetViewSphere(0, aCentre, 100.0f);
        // A mesh of two sub-meshes: the first of an opaque material, the second of a material whose own
        // transparency type (1) sends it to the second bucket.
        const int nOpaque = MaterialCreate("Opaque"), nTransparent = MaterialCreate("Transparent");
        ASSERT_GE(nOpaque, 0);
        ASSERT_GE(nTransparent, 0);
        MeshRecord* p = MeshGetRecord(1);
        ASSERT_NE(nullptr, p);
        p->m_nSubMeshCount = 2;
        p->m_aSubMeshes.assign(2, SubMeshRecord());
        p->m_aSubMeshes[0].m_nMaterial = nOpaque;
        p->m_aSubMeshes[1].m_nMaterial = nTransparent;
        for (SubMeshRecord& s : p->m_aSubMeshes)
            s.m_nPassMask = 1;
        p->m_fRadius = 2.0f;
        const float fTransparent = 1.0f;
        ASSERT_TRUE(AddMaterialSemanticValue(EngineSemantic(e_EngineTransparencyType), nTransparent, &fTransparent));
        m_Instance.m_nId = 0x1000005;
        m_Instance.m_nMesh = 1;
        ASSERT_EQ(0, m_Instance.Init());
    }
    void TearDown() override
    {
        SetSceneGpu(nullptr);
        ClearViews();
        MeshClearRecords();
        MeshReleaseTable();
        DestroyMaterialTable();
        FrameFixture::TearDown();
    }
    CSceneMeshDraws m_Draws;
    CMorvaInstance m_Instance;
};


TEST_F(ForcedRefreshTest, TheRefreshDrawsTheInstanceOnceMoreInItsTypesLayerOnly)
{
    struct SCase
    {
        int32_t nType, nLayer;
    };
    // One frame each: the second frame's own draw shows that nothing of the first refresh's type stayed.
    for (const SCase& c : {SCase{kTransparencyHiddenObject, e_DrawLayerHiddenObjects},
                           SCase{kTransparencyWorldItem, e_DrawLayerWorldItems}})
    {
        BeginRenderFrame(false);
        m_Instance.m_nBuildFrame = -1; // a frame of its own (the renderer's frame number stays here)
        m_Instance.m_nDrawFrame = -2;
        // The instance's own draw of the frame first, then the refresh (as an entity's draw update ends).
        m_Instance.SubmitDraw();
        const int32_t nDrawnIn = m_Instance.m_nDrawFrame;
        RefreshInstanceSemantic(m_Instance, c.nType);
        EXPECT_EQ(nDrawnIn, m_Instance.m_nDrawFrame) << "the frame it was drawn in is kept";
        // Submitted again in the same frame: no third draw.
        m_Instance.SubmitDraw();
        HandOffRenderFrame();
        int32_t nInLayer = 0, nOpaque = 0, nTransparent = 0, nElsewhere = 0;
        for (const SQueued& q : QueuedCommands())
        {
            EXPECT_EQ(5, q.nHandle);
            if (q.nList == 8 && q.nLayer == c.nLayer && q.nKind == c.nType)
                ++nInLayer;
            else if (q.nList == 1 && q.nKind == 0)
                ++nOpaque;
            else if (q.nList == 2 && q.nKind == 1)
                ++nTransparent;
            else
                ++nElsewhere;
        }
        EXPECT_EQ(2, nInLayer) << "both sub-meshes in layer " << c.nLayer;
        EXPECT_EQ(1, nOpaque) << c.nType;
        EXPECT_EQ(1, nTransparent) << "the material's own type still routes its own draw";
        EXPECT_EQ(0, nElsewhere) << c.nType;
    }
}

TEST_F(ForcedRefreshTest, TheRefreshBeforeTheOwnDrawLeavesThatDrawToCome)
{
    BeginRenderFrame(false);
    RefreshInstanceSemantic(m_Instance, kTransparencyHiddenObject);
    m_Instance.SubmitDraw(); // the frame's own draw still comes
    HandOffRenderFrame();
    int32_t nHidden = 0, nOwn = 0;
    for (const SQueued& q : QueuedCommands())
        ++(q.nList == 8 && q.nLayer == e_DrawLayerHiddenObjects ? nHidden : nOwn);
    EXPECT_EQ(2, nHidden);
    EXPECT_EQ(2, nOwn);
    // Faded out: nothing.
    BeginRenderFrame(false);
    m_Instance.m_fFade = 1.0f;
    RefreshInstanceSemantic(m_Instance, kTransparencyHiddenObject);
    HandOffRenderFrame();
    EXPECT_TRUE(QueuedCommands().empty());
}

// A world item's highlight inside a level zone: its draw in the world items' layer carries the dimmer light
// strength on its own item, which the item's effect takes for its turning light; the item's own draw of the
// frame carries neither that value nor the highlight's type.
TEST_F(ForcedRefreshTest, TheHighlightsOwnValueGoesWithItsDrawOnly)
{
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll();
    const int32_t nLight = GameSemantic(e_GameWorldItemLight);
    BeginRenderFrame(false);
    m_Instance.m_nBuildFrame = -1;
    m_Instance.m_nDrawFrame = -2;
    m_Instance.SubmitDraw();
    RefreshInstanceSemantic(m_Instance, kTransparencyWorldItem, SInstanceSemanticFloat{nLight, 0.3f});
    HandOffRenderFrame();
    int32_t nHighlights = 0, nOwn = 0;
    for (const SQueued& q : QueuedCommands())
    {
        ASSERT_NE(q.pItem, nullptr);
        const void* pLight = FindSemanticInList(q.pItem->m_pSemantics, nLight);
        const void* pType = FindSemanticInList(q.pItem->m_pSemantics, EngineSemantic(e_EngineTransparencyType));
        if (q.nLayer == e_DrawLayerWorldItems && q.nList == 8)
        {
            ++nHighlights;
            ASSERT_NE(pLight, nullptr);
            float fLight = 0.0f;
            std::memcpy(&fLight, pLight, sizeof(fLight));
            EXPECT_FLOAT_EQ(fLight, 0.3f);
            float aLight[4] = {};
            ComputeWorldItemLight(q.pItem, aLight);
            EXPECT_FLOAT_EQ(aLight[3], 0.3f) << "the effect's light strength";
        }
        else
        {
            ++nOwn;
            EXPECT_EQ(pLight, nullptr) << "the own draw is lit as any";
            EXPECT_EQ(pType, nullptr) << "and routed by its materials";
        }
    }
    EXPECT_EQ(nHighlights, 2);
    EXPECT_EQ(nOwn, 2);
}
} // namespace
