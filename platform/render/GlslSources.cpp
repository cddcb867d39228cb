// Assembly of the OpenGL programs' sources from the embedded GLSL files.
#include "platform/render/GlslSources_local.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace Gpu
{
namespace
{
// Builds a program stage's GLSL text from embedded files by pasting includes in place. GlslSource
// consults a locked, process-wide cache and on a miss calls AssembleGlsl, which writes the
// preamble and has Expand append the file recursively. Expand gets each text from FindGlslFile.
constexpr int kMaxIncludeDepth = 8;
constexpr const char kIncludeDirective[] = "#include \"";

bool Expand(const char* sFile, int nDepth, std::string* sOut, std::string* sError)
{
    // The requested file is depth 0, so eight nested includes pass and a ninth fails; this also
    // stops a file that includes itself.
    if (nDepth > kMaxIncludeDepth)
    {
        *sError = std::string("includes nest deeper than ") + std::to_string(kMaxIncludeDepth) + " at " + sFile;
        return false;
    }
    const char* sText = FindGlslFile(sFile);
    if (!sText)
    {
        *sError = std::string("no GLSL file ") + sFile;
        return false;
    }
    const char* p = sText;
    while (*p)
    {
        const char* end = std::strchr(p, '\n');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        const std::string line(p, n);
        p += n + (end ? 1 : 0);
        // Matches only at column 0; an indented directive is copied as ordinary text.
        if (line.compare(0, sizeof kIncludeDirective - 1, kIncludeDirective) == 0)
        {
            const size_t close = line.find('"', sizeof kIncludeDirective - 1);
            if (close == std::string::npos)
            {
                *sError = std::string("an unterminated include in ") + sFile;
                return false;
            }
            // For #include "A.glsl" the name starts at 10 and close is 16, giving the six
            // characters A.glsl.
            const std::string sName = line.substr(sizeof kIncludeDirective - 1, close - (sizeof kIncludeDirective - 1));
            if (!Expand(sName.c_str(), nDepth + 1, sOut, sError))
                return false;
            continue;
        }
        *sOut += line;
        *sOut += '\n';
    }
    return true;
}
} // namespace

const char* FindGlslFile(const char* sName)
{
    if (!sName)
        return nullptr;
    for (size_t i = 0; i < kGlslFileCount; ++i)
        if (std::strcmp(kGlslFiles[i].m_sName, sName) == 0)
            return kGlslFiles[i].m_sText;
    return nullptr;
}

bool AssembleGlsl(const char* sFile, const char* sDefines, std::string* sOut, std::string* sError)
{
    std::string text = "#version 450 core\n";
    // No separator follows the defines, so non-empty ones must end with a newline.
    text += sDefines ? sDefines : "";
    std::string error;
    // Expand can fail after appending part of the text, so it fills a local and sOut stays
    // untouched.
    if (!Expand(sFile ? sFile : "", 0, &text, &error))
    {
        if (sError)
            *sError = error;
        return false;
    }
    if (sOut)
        *sOut = std::move(text);
    return true;
}

const char* GlslSource(const char* sFile, const char* sDefines)
{
    // Made once per file and defines; read by whoever builds the program tables.
    static std::mutex s_Lock;
    static std::map<std::pair<std::string, std::string>, std::string> s_Sources;
    std::lock_guard<std::mutex> lock(s_Lock);
    auto [it, bNew] = s_Sources.try_emplace({sFile ? sFile : "", sDefines ? sDefines : ""});
    if (bNew)
    {
        std::string error;
        if (!AssembleGlsl(sFile, sDefines, &it->second, &error))
        {
            std::fprintf(stderr, "GLSL: %s\n", error.c_str());
            it->second.clear();
        }
    }
    // Assembled text starts with the version line, so an empty entry means a remembered failure:
    // later calls return null without retrying or logging. Entries are never erased and map nodes
    // don't move, so returned pointers survive later insertions.
    return it->second.empty() ? nullptr : it->second.c_str();
}

} // namespace Gpu
