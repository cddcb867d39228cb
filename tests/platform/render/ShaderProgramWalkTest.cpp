// Every shader of the data folder's shader folder has an OpenGL program that glslangValidator accepts, and
// the program sources assemble from the embedded GLSL files.
#include "platform/process/ProcessPC.h"
#include "platform/render/GlslSources_local.h"
#include "platform/render/ShaderBlob.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kValidator = "/usr/bin/glslangValidator";

struct SStage
{
    std::string m_sShader; // "Water_p"
    std::string m_sFile;   // the GLSL written for the validator
};

// The names declared in the uniform blocks of a stage's GLSL (the members of blocks without an instance
// name, which are names of the whole program once its stages are linked).
std::set<std::string> BlockMembers(const std::string& sGlsl)
{
    std::set<std::string> names;
    std::istringstream in(sGlsl);
    std::string line;
    bool bInBlock = false, bOpening = false;
    while (std::getline(in, line))
    {
        if (line.find(" uniform ") != std::string::npos && line.find("sampler") == std::string::npos &&
            line.find(';') == std::string::npos)
            bOpening = true;
        else if (bOpening && line.find('{') != std::string::npos)
            bOpening = false, bInBlock = true;
        else if (bInBlock && line.find('}') != std::string::npos)
            bInBlock = false;
        else if (bInBlock)
        {
            std::istringstream words(line);
            std::string type, name;
            if (words >> type >> name && !type.empty() && type[0] != '#')
                names.insert(name.substr(0, name.find_first_of("[;")));
        }
    }
    return names;
}

std::vector<uint8_t> ReadShaderFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// glslangValidator's verdict on the files: 0 when it accepts them all.
int Validate(const std::vector<const SStage*>& stages)
{
    std::vector<const char*> args;
    for (const SStage* s : stages)
        args.push_back(s->m_sFile.c_str());
    return RunProgramAndWait(kValidator, args.data(), int(args.size()));
}
} // namespace

TEST(ShaderProgramWalk, EveryShaderOfTheDataFolderHasAnOpenGlProgramThatValidates)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    ASSERT_NE(nullptr, szData) << "ROOKFIELD_TEST_DATA names the data folder";
    const fs::path shaders = fs::path(szData) / "Shaders";
    ASSERT_TRUE(fs::is_directory(shaders)) << shaders;
    ASSERT_TRUE(fs::exists(kValidator)) << kValidator << " is missing (package glslang-tools)";
    const fs::path work = fs::path(testing::TempDir()) / ("shader-walk-" + std::to_string(std::random_device{}()));
    fs::create_directories(work);

    std::vector<SStage> stages;
    size_t nVertex = 0;
    // Each uniform block member and a stage declaring it, for each kind of stage.
    std::map<std::string, std::string> vertexMembers, pixelMembers;
    for (const fs::directory_entry& e : fs::directory_iterator(shaders))
    {
        const std::string name = e.path().stem().string();
        if (e.path().extension() != ".bin" || name.size() < 3)
            continue;
        const bool bVertex = name.compare(name.size() - 2, 2, "_v") == 0;
        const bool bPixel = name.compare(name.size() - 2, 2, "_p") == 0;
        if (!bVertex && !bPixel)
            continue;
        nVertex += bVertex;
        const std::vector<uint8_t> bytes = ReadShaderFile(e.path());
        Gpu::SShaderBlobInfo info;
        std::string error;
        if (!Gpu::ParseShaderBlob(bytes.data(), bytes.size(), &info, &error))
        {
            ADD_FAILURE() << name << ": " << error;
            continue;
        }
        EXPECT_EQ(bVertex, info.m_bVertex) << name;
        if (info.m_sGlsl.empty())
        {
            ADD_FAILURE() << name << " has no OpenGL program";
            continue;
        }
        for (const std::string& member : BlockMembers(info.m_sGlsl))
            (bVertex ? vertexMembers : pixelMembers)[member] = name;
        const std::string file = (work / (name + (bVertex ? ".vert" : ".frag"))).string();
        std::ofstream(file) << info.m_sGlsl;
        stages.push_back({name, file});
    }
    EXPECT_GE(nVertex, 80u) << "the shader folder holds the renderer's shaders";
    // A vertex and a pixel stage linked together must not declare the same block member: the program
    // would not link (or would link the two as one). No vertex stage shares a member's name with any pixel
    // stage, so that any pair the effects bind links.
    EXPECT_FALSE(vertexMembers.empty());
    for (const auto& [member, shader] : vertexMembers)
    {
        const auto it = pixelMembers.find(member);
        EXPECT_TRUE(it == pixelMembers.end())
            << member << " is a block member of both " << shader << " and " << (it == pixelMembers.end() ? "" : it->second);
    }
    std::vector<const SStage*> all;
    for (const SStage& s : stages)
        all.push_back(&s);
    // All at once; one by one only to name the ones refused.
    if (!all.empty() && Validate(all) != 0)
    {
        for (const SStage* s : all)
        {
            EXPECT_EQ(0, Validate({s})) << "glslangValidator refuses the GLSL of " << s->m_sShader;
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);
}

TEST(ShaderProgramWalk, SourcesAssembleFromTheirFilesAndIncludes)
{
    std::string source, error;
    ASSERT_TRUE(Gpu::AssembleGlsl("DiffuseVertex.glsl", "#define SKINNED 1\n", &source, &error)) << error;
    EXPECT_EQ(0u, source.find("#version 450 core\n#define SKINNED 1\n"));
    // The placement include and the skinning include it pulls in are spliced in place of their lines.
    EXPECT_NE(std::string::npos, source.find("void PlaceVertex("));
    EXPECT_NE(std::string::npos, source.find("void SkinRows("));
    EXPECT_EQ(std::string::npos, source.find("#include"));

    EXPECT_FALSE(Gpu::AssembleGlsl("NoSuchFile.glsl", "", &source, &error));
    EXPECT_NE(std::string::npos, error.find("NoSuchFile.glsl"));
    EXPECT_EQ(nullptr, Gpu::GlslSource("NoSuchFile.glsl"));
}
