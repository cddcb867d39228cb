// The GLSL files of the OpenGL device's programs (platform/render/gl/shaders), embedded at build time, and
// the assembly of one program stage's source from them.
#pragma once

#include <cstddef>
#include <string>

namespace Gpu
{

struct SGlslFile
{
    const char* m_sName; // "DiffuseVertex.glsl"
    const char* m_sText;
};

// Generated from the shader folder (cmake/EmbedGlsl.cmake), sorted by name.
extern const SGlslFile kGlslFiles[];
extern const size_t kGlslFileCount;

// The embedded text of the named file, null when there is none.
const char* FindGlslFile(const char* sName);

// The source of a program stage: the version line, the defines, then the file's text with each line
// `#include "<file>"` replaced by that file's text (included files may include others, at most 8 deep).
// False, with the reason in sError, when a file is missing or the includes nest too deep.
bool AssembleGlsl(const char* sFile, const char* sDefines, std::string* sOut, std::string* sError);

// The assembled source of the stage, made once and kept for the process; null (logged on stderr) when it
// cannot be assembled.
const char* GlslSource(const char* sFile, const char* sDefines = "");

} // namespace Gpu
