/*
 * Prepares what an effect's draw callback looks up, so that a test can call the callback directly
 * and inspect the device state it leaves. SetUp rebuilds the tables on top of RenderFixture's
 * display and points the shader search at a folder of the test's own; TearDown releases the
 * shaders and that folder before the display goes. In between, a test writes stub shaders, puts
 * semantic values on the one shared item and runs callbacks on it. A derived fixture calls this
 * SetUp before its own steps and this TearDown after them.
 */
#pragma once
// A headless display with the scene tables the effects read: names, materials, meshes, bitmaps, texture
// handles, the game semantics, and a shader folder into which a test writes the stub shaders it wants.
#include "RenderTestFixture.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/texture/BitmapTable.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/texture/TextureHandle.h"
#include "platform/render/ShaderBlob.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

class EffectFixture : public RenderFixture
{
protected:
    std::filesystem::path m_Dir;
    RenderRecord m_Item;

    void SetUp() override
    {
        RenderFixture::SetUp();
        ASSERT_TRUE(MorvaEngine::CreateLevelArena(4u << 20));
        // The old table goes first, so that no material of an earlier test is found in this one.
        DestroyMaterialTable();
        ASSERT_TRUE(InitMaterialTable(16));
        ASSERT_TRUE(InitNameDictionary(64, 4096));
        MeshReleaseTable();
        ASSERT_TRUE(InitMeshTable(16, 4));
        ASSERT_TRUE(InitBitmapTable(16));
        ASSERT_TRUE(InitTextureHandleTable(16));
        ClearGlobalSemantics();
        // A negative base means that the game semantics are not registered yet; once they are,
        // later tests in the same process skip this.
        if (GetGameSemanticBase() < 0)
            GetGameSemanticList()->RegisterAll();
        m_Dir = std::filesystem::path(::testing::TempDir()) /
                ("effects_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Dir / "empty");
        // Two folders so that missing files are looked for.
        SetShaderFolder(0, (m_Dir.string() + "/empty/").c_str());
        // Stub writes into this second folder. The first one stays empty, so a stub is found only
        // by going on after a miss.
        SetShaderFolder(1, (m_Dir.string() + "/").c_str());
        ResetLibraryEffectStandInCalls();
        SetMessageBoxesEnabled(false);
        m_Item = RenderRecord();
        m_Item.m_nInstanceId = 0;
        m_Item.m_nMesh = 0;
        m_Item.m_pArena = MorvaEngine::GetFrameArena();
    }
    void TearDown() override
    {
        // Shaders and input layouts are released while the device still exists, and the folders
        // are unset before the directory is deleted.
        SetMessageBoxesEnabled(true);
        ReleaseRegisteredShaders();
        ResetInputLayoutCache();
        SetShaderFolder(0, nullptr);
        SetShaderFolder(1, nullptr);
        MeshClearRecords();
        std::error_code ec;
        // With the error code a failed removal does not throw out of TearDown.
        std::filesystem::remove_all(m_Dir, ec);
        RenderFixture::TearDown();
    }
    void Stub(const char* szName, bool bVertex)
    {
        ASSERT_TRUE(Gpu::WriteStubShaderFiles(m_Dir.string().c_str(), szName, bVertex));
    }
    // Mesh 0 with one sub-mesh of nPalette bones (material 0).
    void MakeMesh(int32_t nPalette)
    {
        MeshRecord* p = MeshGetRecord(0);
        ASSERT_NE(nullptr, p);
        p->m_nSubMeshCount = 1;
        p->m_aSubMeshes.assign(1, SubMeshRecord());
        // The palette maps each bone to itself: nPalette = 3 gives 0, 1, 2.
        for (int32_t i = 0; i < nPalette; ++i)
            p->m_aSubMeshes[0].m_aPalette.push_back(i);
    }
    template <class T>
    void SetOnItem(int32_t nId, T value)
    {
        // A failed ASSERT leaves only this helper; the test is marked as failed but carries on
        // after the call.
        ASSERT_TRUE(SetSemanticValue(nId, &m_Item, &value));
    }
    // The handle of the first registration of that name.
    static VertexShaderRecord* Vs(const char* szName)
    {
        // The result is null both for a name that is not registered and for a registered shader
        // whose handle is still null.
        for (VertexShaderRegistration* p = GetVertexShaderRegistrations(); p; p = p->m_pNext)
            if (std::strcmp(p->m_szName, szName) == 0)
                return *p->m_ppHandle;
        return nullptr;
    }
    static PixelShaderRecord* Ps(const char* szName)
    {
        for (PixelShaderRegistration* p = GetPixelShaderRegistrations(); p; p = p->m_pNext)
            if (std::strcmp(p->m_szName, szName) == 0)
                return *p->m_ppHandle;
        return nullptr;
    }
    static VertexShaderRecord* BoundVs() { return GetCurrentDeviceState()->m_pVertexShader; }
    static PixelShaderRecord* BoundPs() { return GetCurrentDeviceState()->m_pPixelShader; }
    // Calls the callback without the renderer's queue and hands back its result. In the tests 1
    // means drawn, 0 declined (for example for want of a shader), and -1 a pass that does not
    // exist or an input that is missing.
    int Run(DrawCallback pfn, uint32_t nPass = 0)
    {
        SDrawCallbackContext c;
        c.m_pData = &m_Item;
        c.m_nPass = int32_t(nPass);
        c.m_nIndex = 0;
        c.m_pfnDraw = pfn;
        return pfn(&c);
    }
};
