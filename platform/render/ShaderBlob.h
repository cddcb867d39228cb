// Compiled shader containers ("DXBC" chunked files) and the project's stub shaders.
//
// The device checks a container's layout and reads its input signature, its program kind and, in the
// project's stub shaders, the name of the built-in software program that draws for it and the GLSL source
// of the program the OpenGL device compiles for it. A container from elsewhere has neither: the memory
// device records its draws and draws nothing, the OpenGL device skips them.
//
// WriteStubShaderFiles writes what the shader compiler would have left in a shader folder: the compiled
// file "<name>_v.bin" or "<name>_p.bin" and its text listing "<name>_v.lst" / "<name>_p.lst" (lines end
// in CR LF) with the constant-buffer block and the input-signature table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Gpu
{

struct SSignatureElement
{
    std::string m_sName;
    uint32_t m_nIndex = 0;
    uint32_t m_nSystemValue = 0;   // 0 none, 1 position, 6 vertex id, 8 instance id, 64 target
    uint32_t m_nComponentType = 3; // 3 float
    uint32_t m_nRegister = 0;
    uint8_t m_nMask = 0xF;
    uint8_t m_nUsed = 0xF;
};

struct SShaderBlobInfo
{
    bool m_bVertex = false;
    std::vector<SSignatureElement> m_aInputs;
    std::string m_sProgram; // built-in software program, "" for none
    std::string m_sGlsl;    // GLSL source of this stage for the OpenGL device, "" for none
};

// False (with the reason in sError) for anything but a well-formed container holding vertex or pixel code.
bool ParseShaderBlob(const void* pData, size_t nLength, SShaderBlobInfo* pOut, std::string* sError);
std::vector<uint8_t> WriteShaderBlob(const SShaderBlobInfo& info);

struct SListingMember
{
    std::string m_sDecl; // "float4 g_vColour"
    uint32_t m_nOffset = 0, m_nSize = 0;
    bool m_bUnused = false;
};

// The listing text for a shader (CR LF line ends). No members: the listing declares no constant buffer.
std::string WriteShaderListing(const SShaderBlobInfo& info, const std::vector<SListingMember>& members);

// Writes the compiled file and its listing for the named shader into the folder. Built-in programs, and
// the renderer's shaders that have an OpenGL program, get their own signature, constants and GLSL source;
// any other name gets a POSITION input and one float4 constant. False when a file cannot be written.
bool WriteStubShaderFiles(const char* sFolder, const char* sName, bool bVertex);
// The compiled file WriteStubShaderFiles writes for the named shader.
std::vector<uint8_t> StubShaderBlob(const char* sName, bool bVertex);
// The GLSL source of the named shader's stage (a built-in program or a renderer's shader with an OpenGL
// program), null when it has none.
const char* BuiltInGlslSource(const char* sName, bool bVertex);
// Names of the built-in software programs (vertex and pixel stages alike).
std::vector<std::string> BuiltInProgramNames();

} // namespace Gpu
