// The shader table of the renderer's shaders that only the OpenGL device draws: one row per shader file
// ("<name>_v" or "<name>_p"), giving its input signature, the size of its constant block and its GLSL (a
// file of platform/render/gl/shaders with the defines of its variant). Adding a shader is a row here and,
// when no source serves it yet, one GLSL file. The rows cover the G-buffer fill of the lit materials
// (diffuse and normal-mapped, rigid and skinned) and of the other mesh materials (default, layered, decal,
// leaf, scrolling, dithering, glowing, black, rain), the directional, point and spot lights with their
// shadows (casters, screen masks and the blur that softens them), the deferred composition, the bloom
// chains, the screen passes (copies, blurs, deformation, depth of field, video), the depth-aware world
// effects (volume fog, decals, explosion radius, faded sprites, rain drops), water, highlights and
// selection, and the interface sprites clipped to menu zones, placed in the 3D view or showing the
// in-game map. The memory device records their draws and draws nothing.
//
// The G-buffer they share (RGBA8 each):
//   target 0  albedo (rgb), 1 where a surface was drawn (a)
//   target 1  normal in world space, n * 0.5 + 0.5 (rgb), specular power / 256 (a)
//   target 2  specular intensity (r), glow: the part of the albedo shown unlit, which also blooms (a)
//   depth     the projected depth (0..1), read back into world positions with the inverse view-projection
// The light targets: light A the diffuse light (ambient included), light B the specular light.
#include "platform/render/GlslSources_local.h"
#include "platform/render/SoftwarePrograms_local.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace Gpu
{
namespace
{

// One member of n registers: the constant buffer's size as the listing gives it.
SListingMember Registers(const char* sName, uint32_t n)
{
    // The size is in bytes, 16 for each register of four floats. Registers("g_vParams", 14) gives
    // the text "float4 g_vParams[14]" and 14 * 16 = 224 bytes; a skinned block of 11 + 3 * 80 =
    // 251 registers comes to 4016.
    return {std::string("float4 ") + sName + "[" + std::to_string(n) + "]", 0, n * 16, false};
}

// The defines of the normal-mapped fill's vertex variants.
#define GLSL_NORMALSPEC_RIGID                                                                                   \
    "#define SKINNED 0\n#define LOC_POSITION 0\n#define LOC_NORMAL 1\n#define LOC_TANGENT 2\n"                   \
    "#define LOC_BINORMAL 3\n#define LOC_TEXCOORD 4\n#define BONE_REGISTERS 3\n"
// Weights and indices take locations 4 and 5 here, which pushes the texture coordinate from 4 in
// the rigid variant to 6. The locations have to agree with the registers in NormalMapInputs and
// SkinnedNormalMapInputs, because they are written by hand and not derived from the signature as
// in MeshVertexSource. The 240 bone registers are 80 bones of three registers each, the same 3 *
// 80 that the skinned rows add to their block size.
#define GLSL_NORMALSPEC_SKINNED                                                                                 \
    "#define SKINNED 1\n#define LOC_POSITION 0\n#define LOC_NORMAL 1\n#define LOC_TANGENT 2\n"                   \
    "#define LOC_BINORMAL 3\n#define LOC_WEIGHTS 4\n#define LOC_INDICES 5\n#define LOC_TEXCOORD 6\n"             \
    "#define BONE_REGISTERS 240\n"

// The arguments of In are the semantic, its index, the register and a component mask: 0x3 is xy,
// 0x7 is xyz and 0xF is all four. Here the texture coordinate comes before the colour.
// TexturedSpriteInputs holds the same elements the other way round, so the two lists cannot stand
// in for each other.
std::vector<SSignatureElement> SpriteInputs()
{
    return {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)};
}
// The PositionColorTex and RainPart pixel rows take this list too, although their vertex inputs
// are laid out differently. What counts here is what a vertex stage hands on, not what it reads.
std::vector<SSignatureElement> SpritePixelInputs()
{
    return {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)};
}
// The registers run from 0 to 4 and are the same numbers that GLSL_NORMALSPEC_RIGID spells out as
// LOC_ defines, so a change to one needs the same change in the other.
std::vector<SSignatureElement> NormalMapInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("TANGENT", 0, 2, 0x7), In("BINORMAL", 0, 3, 0x7),
            In("TEXCOORD", 0, 4, 0x3)};
}
// Bone weights and indices sit between the binormal and the texture coordinate, in registers 4 and
// 5, so TEXCOORD moves to 6. GLSL_NORMALSPEC_SKINNED repeats these numbers.
std::vector<SSignatureElement> SkinnedNormalMapInputs()
{
    return {In("POSITION", 0, 0, 0xF),    In("NORMAL", 0, 1, 0x7),       In("TANGENT", 0, 2, 0x7),
            In("BINORMAL", 0, 3, 0x7),    In("BLENDWEIGHT", 0, 4, 0xF),  In("BLENDINDICES", 0, 5, 0xF),
            In("TEXCOORD", 0, 6, 0x3)};
}

// The rigid mesh list. MeshVertexSource finds no BLENDWEIGHT in it and builds the unskinned
// variant, with the tangent, binormal and both colour locations at -1. The Diffuse row uses it
// with fixed defines instead.
std::vector<SSignatureElement> MeshInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("TEXCOORD", 0, 2, 0x3)};
}
// The BLENDWEIGHT element at register 2 is what makes MeshVertexSource define SKINNED as 1. A row
// with this list therefore needs room for its bones in the block, such as 11 + 3 * 80 registers
// for WorldItemsSkin or 19 + 3 * 32 for DitheringSkinNormalSpec.
std::vector<SSignatureElement> SkinnedMeshInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("BLENDWEIGHT", 0, 2, 0xF),
            In("BLENDINDICES", 0, 3, 0xF), In("TEXCOORD", 0, 4, 0x3)};
}
// Besides the rigid shadow casters, LeavesNoMove uses this list. It has no COLOR 1 and no NORMAL,
// so MeshVertexSource then gives MOVES 0 and LOC_NORMAL -1.
std::vector<SSignatureElement> CasterInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("TEXCOORD", 0, 1, 0x3)};
}
// Two kinds of row use this list. DitheringShadow has its locations derived from it by
// MeshVertexSource, while the ShadowCasterVertex.glsl rows pass no locations, so that source has
// to expect these same registers.
std::vector<SSignatureElement> SkinnedCasterInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("BLENDWEIGHT", 0, 1, 0xF), In("BLENDINDICES", 0, 2, 0xF),
            In("TEXCOORD", 0, 3, 0x3)};
}
// The vertex data is a position and nothing else, for full-screen passes and light volumes alike.
// The TEXCOORD that ScreenPixelInputs lists therefore has to be worked out by the vertex stage.
std::vector<SSignatureElement> ScreenInputs()
{
    return {In("POSITION", 0, 0, 0xF)};
}
// Not only for screen passes: the shadow caster, depth-only and DepthEffectPixel.glsl rows take it
// as well, since they too need no more than a position and one pair of coordinates.
std::vector<SSignatureElement> ScreenPixelInputs()
{
    return {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3)};
}
// Each row built by SurfaceSource takes this list, so the variants of one effect, such as Leaves,
// LeavesHole and LeavesHole4, have the same inputs. COLOR is listed even where the vertex data has
// none, as with MeshInputs; its value then has to come from the vertex stage itself.
std::vector<SSignatureElement> MeshPixelInputs()
{
    return {In("SV_POSITION", 0, 0, 0xF, 1), In("NORMAL", 0, 1, 0x7), In("TEXCOORD", 0, 2, 0x3),
            In("COLOR", 0, 3, 0xF)};
}

// The same single element as ScreenInputs, but for world geometry: the rows that use it go through
// MeshVertex, where each LOC_ define except LOC_POSITION comes out as -1.
std::vector<SSignatureElement> PositionInputs()
{
    return {In("POSITION", 0, 0, 0xF)};
}
// The colour has semantic index 0, which MeshVertexSource puts into LOC_COLOUR, 3 here. With index
// 1 the same element would turn on the leaf movement instead.
std::vector<SSignatureElement> LayeredInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("TEXCOORD", 0, 2, 0x3), In("COLOR", 0, 3, 0xF)};
}
// The colour carries semantic index 1, not 0. That index alone turns MOVES on in MeshVertexSource
// and puts its register, 2 here, into LOC_COLOUR1, while LOC_COLOUR stays at -1.
std::vector<SSignatureElement> MovingLeafInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 1, 2, 0xF)};
}
// LayeredInputs with a tangent and binormal added, which moves TEXCOORD from register 2 to 4 and
// COLOR from 3 to 5. MeshVertexSource reads the registers from the list, so no defines have to be
// kept in step.
std::vector<SSignatureElement> LayeredNormalInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("TANGENT", 0, 2, 0x7), In("BINORMAL", 0, 3, 0x7),
            In("TEXCOORD", 0, 4, 0x3), In("COLOR", 0, 5, 0xF)};
}
// MovingLeafInputs with a normal added, so TEXCOORD is in register 2 and the colour in 3. Without
// the colour this is exactly MeshInputs, which is what the LeavesWithNormalsNoMove row uses.
std::vector<SSignatureElement> MovingLeafNormalInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("TEXCOORD", 0, 2, 0x3), In("COLOR", 1, 3, 0xF)};
}
// The colour is in register 1 and the texture coordinate in 2, the reverse of SpriteInputs. The
// rows hand SpriteVertex.glsl no location defines, so this order has to match the one written in
// that source.
std::vector<SSignatureElement> TexturedSpriteInputs()
{
    return {In("POSITION", 0, 0, 0x7), In("COLOR", 0, 1, 0xF), In("TEXCOORD", 0, 2, 0x3)};
}
// The elements equal those of CasterInputs, but the list belongs to RainPartVertex.glsl, which
// gets only LIGHTED from its rows. Changing the casters' layout must not change this one.
std::vector<SSignatureElement> RainInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("TEXCOORD", 0, 1, 0x3)};
}

// Where a mesh effect's vertex block keeps each value (MeshVertex.glsl), -1 for what it does not hold.
struct SMeshBlock
{
    // The one register that defaults to 0 and not to -1, so an empty SMeshBlock{} describes a
    // block with the view-projection alone, in registers 0 to 3. ZPass and Decal use it that way
    // with a block of 4. Some rows fill this structure with designated initializers, which C++
    // requires in declaration order, so moving a field here means reordering those rows.
    int m_nViewProjection = 0;
    // The number of registers that follow depends on the effect: MaterialBlock leaves two, 4 and
    // 5, while ExplodeRadiusShader leaves one, 6, before its bones at 7.
    int m_nTint = -1;
    // The first of two registers. WaterMask shows it: the pair is in 4 and 5 and the bones begin
    // at 6.
    int m_nPair = -1;
    int m_nPair2 = -1;
    int m_nScroll = -1;
    // The first bone register, with three registers to a bone. A rigid mesh still has one such
    // matrix: LeafBlock keeps it in 0 to 2, and a 13-register MaterialBlock(10) in 10 to 12. At -1
    // the block holds none, as for ZPass.
    int m_nBones = -1;
    // Set only by the two dithering rows. In both the bones start eight registers later: 11 and 19
    // for the fill, 8 and 16 for the shadow.
    int m_nLevels = -1;
    int m_nWind = -1;
    int m_nProjection = -1; // leaves: the view rows at m_nViewProjection, the projection's here
    bool m_bScrollTimeFirst = false;
};

// The material vertex block of the lit, layered and decal effects: view-projection, tint, second colour,
// the two pairs, scrolling in 10, bones from nBones.
SMeshBlock MaterialBlock(int nBones, int nScroll = -1)
{
    // Registers 0 to 3 keep the default view-projection. MaterialBlock(10) with 13 registers puts
    // a rigid mesh's matrix in 10 to 12, and with 10 + 3 * 80 = 250 registers there is room for 80
    // bones. MaterialBlock(11, 10) puts the scrolling in 10, so the matrix takes 11 to 13 and the
    // block needs 14. MaterialBlock(11) also starts the bones at 11 but leaves scrolling at -1.
    SMeshBlock b;
    b.m_nTint = 4;
    b.m_nPair = 6;
    b.m_nPair2 = 8;
    b.m_nScroll = nScroll;
    b.m_nBones = nBones;
    return b;
}

// The mesh vertex stage for a signature (inputs found by semantic, at their signature registers) and a
// block of nRegisters registers.
const char* MeshVertexSource(const std::vector<SSignatureElement>& inputs, const SMeshBlock& b, uint32_t nRegisters)
{
    // Gives the register of an input, or -1 when the signature lacks it. The -1 is passed on as
    // the define's value, so each LOC_ name is defined in each variant and the source can compare
    // it with 0.
    auto location = [&inputs](const char* sName, uint32_t nIndex) {
        for (const SSignatureElement& e : inputs)
            if (e.m_sName == sName && e.m_nIndex == nIndex)
                return int(e.m_nRegister);
        return -1;
    };
    // Skinning follows from the signature and is not a separate argument, so a skinned list cannot
    // be combined with an unskinned program. Only the weights are looked at; a list that has them
    // must bring the indices too.
    const bool bSkinned = location("BLENDWEIGHT", 0) >= 0;
    // COLOR 1 marks leaves that move. LayeredInputs has COLOR 0 and gives MOVES 0;
    // MovingLeafInputs has COLOR 1 in register 2 and gives MOVES 1.
    const bool bMoves = location("COLOR", 1) >= 0;
    std::string d;
    // Adds one directive and its newline: define("REG_VP", 3) appends "#define REG_VP 3". The
    // newline is needed because a directive runs to the end of its line.
    auto define = [&d](const char* sName, int n) { d += std::string("#define ") + sName + " " + std::to_string(n) + "\n"; };
    define("REGISTERS", int(nRegisters));
    define("LOC_POSITION", location("POSITION", 0));
    define("LOC_NORMAL", location("NORMAL", 0));
    define("LOC_TANGENT", location("TANGENT", 0));
    define("LOC_BINORMAL", location("BINORMAL", 0));
    define("LOC_WEIGHTS", location("BLENDWEIGHT", 0));
    define("LOC_INDICES", location("BLENDINDICES", 0));
    define("LOC_TEXCOORD", location("TEXCOORD", 0));
    define("LOC_COLOUR", location("COLOR", 0));
    define("LOC_COLOUR1", location("COLOR", 1));
    define("SKINNED", bSkinned ? 1 : 0);
    define("MOVES", bMoves ? 1 : 0);
    define("REG_VP", b.m_nViewProjection);
    // A projection register of its own means that the register in REG_VP starts the view rows and
    // not the combined matrix. LeafBlock gives LEAF_VIEW 1, REG_VP 3 and REG_PROJECTION 7; the
    // other blocks give 0 and a projection of -1.
    define("LEAF_VIEW", b.m_nProjection >= 0 ? 1 : 0);
    define("REG_PROJECTION", b.m_nProjection);
    define("REG_TINT", b.m_nTint);
    define("REG_PAIR", b.m_nPair);
    define("REG_PAIR2", b.m_nPair2);
    define("REG_SCROLL", b.m_nScroll);
    define("SCROLL_TIME_FIRST", b.m_bScrollTimeFirst ? 1 : 0);
    define("REG_BONES", b.m_nBones);
    define("REG_LEVELS", b.m_nLevels);
    define("REG_WIND", b.m_nWind);
    // The defines live in a local string that ends with this call, so the returned source must not
    // depend on that buffer.
    return GlslSource("MeshVertex.glsl", d.c_str());
}

// What a G-buffer fill of SurfacePixel.glsl reads (see its defines); -1 for none.
struct SSurface
{
    // A texture number. DefaultNoDiffuse sets -1 to draw without the texture, and
    // DitheringSkinNormalSpec sets 1 because its diffuse map is not the first texture. The value
    // is ignored as soon as m_nLayers is set. As with SMeshBlock, the rows use designated
    // initializers, so the field order matters.
    int m_nDiffuse = 0;
    int m_nNormal = -1;
    int m_nBloom = -1;
    // The number of blended diffuse layers, 2 to 4 in the table; 0 means the single texture of
    // m_nDiffuse.
    int m_nLayers = 0;
    bool m_bLayerNormals = false;
    bool m_bBlendExponent = false;
    // A register in the constant block. The layered rows set it to 2; the others leave it out.
    int m_nMaterial = -1;
    // This register defaults to a real one, so an effect whose block lacks it has to say -1. The
    // Default rows have four registers, 0 to 3, and Black has one, so leaving the 5 in place would
    // point past the end of their blocks.
    int m_nSurface = 5;
    int m_nAlphaMask = -1;
    bool m_bAlphaTest = false;
    bool m_bDither = false;
    int m_nColour = -1;
    int m_nGlow = -1;
    int m_nWet = -1;
    // Picks one of the four floats of register m_nWet. RainMultiDiffuse uses register 22 and
    // component 3, the very last float of its 23 registers; the RainSkinDiffuseNormalSpec rows use
    // register 24 and component 0.
    int m_nWetComponent = 0;
    bool m_bDecal = false;
    int m_nHoles = 0;     // camera holes: 0 none, 1 the first player's, 4 all four
    // The blocks with holes end with these registers: from 23 the size is 23 + 10 = 33, from 25 in
    // the rain rows it is 35, and from 2 in the leaf rows it is 12. A register added in front of
    // them moves both this number and the block size.
    int m_nHoleReg = -1;  // the first of the ten hole registers
};

// Writes each option as a define, with -1 or 0 for what the variant does not use, so the source
// sees the same set of names every time. nRegisters is typed twice in a row, here and in the Pixel
// call around it, and the two must be equal; otherwise the GLSL is built for another block size
// than the one listed.
const char* SurfaceSource(const SSurface& f, uint32_t nRegisters)
{
    std::string d;
    auto define = [&d](const char* sName, int n) { d += std::string("#define ") + sName + " " + std::to_string(n) + "\n"; };
    define("REGISTERS", int(nRegisters));
    // Layers take the place of the single diffuse texture. MultiDiffuse sets four layers and
    // leaves m_nDiffuse at 0, yet gets TEX_DIFFUSE -1; without layers the field goes through
    // unchanged.
    define("TEX_DIFFUSE", f.m_nLayers ? -1 : f.m_nDiffuse);
    define("TEX_NORMAL", f.m_nNormal);
    define("TEX_BLOOM", f.m_nBloom);
    define("LAYERS", f.m_nLayers);
    define("LAYER_NORMALS", f.m_bLayerNormals ? 1 : 0);
    define("BLEND_EXPONENT", f.m_bBlendExponent ? 1 : 0);
    define("REG_MATERIAL", f.m_nMaterial);
    define("REG_SURFACE", f.m_nSurface);
    define("REG_ALPHA_MASK", f.m_nAlphaMask);
    define("ALPHA_TEST", f.m_bAlphaTest ? 1 : 0);
    define("DITHER", f.m_bDither ? 1 : 0);
    define("COLOUR_REG", f.m_nColour);
    define("GLOW_REG", f.m_nGlow);
    define("WET_REG", f.m_nWet);
    define("WET_COMPONENT", f.m_nWetComponent);
    define("DECAL", f.m_bDecal ? 1 : 0);
    define("HOLES", f.m_nHoles);
    define("HOLE_REG", f.m_nHoleReg);
    return GlslSource("SurfacePixel.glsl", d.c_str());
}

// A program of one of the sources whose variants are chosen by defines, with its block's size.
const char* Sized(const char* sFile, const char* sDefines, uint32_t nRegisters)
{
    // The size goes in front of the row's own defines: Sized("HighlightPixel.glsl", "#define
    // HIDDEN 1\n", 1) yields REGISTERS 1 and then HIDDEN 1. sDefines has to end each directive
    // with a newline. As with SurfaceSource, the number must repeat the one given to Pixel,
    // including 0 for a stage without constants.
    const std::string d = "#define REGISTERS " + std::to_string(nRegisters) + "\n" + sDefines;
    return GlslSource(sFile, d.c_str());
}

// The true marks the row as a vertex stage, which is half of the key FindGlslProgram compares. The
// list is taken by value and moved on, so the temporaries in the table are not copied at this
// step.
SSoftwareProgram Vertex(const char* sName, std::vector<SSignatureElement> inputs, uint32_t nRegisters,
                        const char* sGlsl)
{
    std::vector<SListingMember> members;
    // A stage without constants gets no member at all, not an array of length zero. The vertex
    // rows of VolumeFogUpdate and SelectionDrawShader are such cases.
    if (nRegisters)
        members.push_back(Registers("g_vParams", nRegisters));
    return {sName, true, std::move(inputs), {}, std::move(members), 0, nullptr, nullptr, sGlsl};
}
// Differs from Vertex only in the false that marks a pixel stage, which lets both stages of an
// effect carry the same name. A change to the row layout has to be made in both functions.
SSoftwareProgram Pixel(const char* sName, std::vector<SSignatureElement> inputs, uint32_t nRegisters,
                       const char* sGlsl)
{
    std::vector<SListingMember> members;
    // CopyKeepAlpha passes 0 and lists no block; Default passes 4 and lists one of 64 bytes.
    if (nRegisters)
        members.push_back(Registers("g_vParams", nRegisters));
    return {sName, false, std::move(inputs), {}, std::move(members), 0, nullptr, nullptr, sGlsl};
}

// A mesh effect's vertex stage: its signature, its block's layout and size.
SSoftwareProgram MeshVertex(const char* sName, std::vector<SSignatureElement> inputs, const SMeshBlock& b,
                            uint32_t nRegisters)
{
    // The source is built in a statement of its own because it reads inputs, which the next line
    // moves away. Inside one call the order of the arguments is not fixed, so the list could
    // already be empty when it is read. The register count is given once and serves both the
    // define and the listing.
    const char* sGlsl = MeshVertexSource(inputs, b, nRegisters);
    return Vertex(sName, std::move(inputs), nRegisters, sGlsl);
}

// The matrix of the mesh comes first, in registers 0 to 2, then the view rows in 3 to 6, the
// projection in 7 to 10, the pairs in 11 to 12 and 13 to 14, and the wind in 15. That makes the 16
// registers of the four leaf rows. The rows without movement use the same block; only their
// signatures differ.
SMeshBlock LeafBlock()
{
    SMeshBlock b;
    b.m_nBones = 0;
    b.m_nViewProjection = 3;
    // Any value from 0 up turns LEAF_VIEW on in MeshVertexSource, which changes the meaning of the
    // registers at 3.
    b.m_nProjection = 7;
    b.m_nPair = 11;
    b.m_nPair2 = 13;
    b.m_nWind = 15;
    return b;
}

SMeshBlock WaterBlock(bool bSkinned)
{
    SMeshBlock b;
    // The rigid matrix fits in the three registers before the view-projection. The 240 registers
    // of 80 bones do not, so they follow the second pair, from 11 on. The sizes are 11 for the
    // rigid rows (the second pair ends at 10) and 11 + 3 * 80 = 251 for WaterSkin, where no field
    // points to registers 0 to 2.
    b.m_nBones = bSkinned ? 11 : 0;
    b.m_nViewProjection = 3;
    b.m_nPair = 7;
    b.m_nPair2 = 9;
    return b;
}

// The table is built on the first call, and C++ makes other threads that arrive meanwhile wait
// until it is complete. Building it calls GlslSource for the rows of both stages, so the first
// lookup costs far more than later ones.
const std::vector<SSoftwareProgram>& Programs()
{
    // A name usually has a row for each stage, but either may stand alone: DiffuseScrollNormalSpec
    // has only a vertex row, Diffuse_Transparency only a pixel row. Where the defines are written
    // out, they must agree with the block size. Shadow has FIRST_BONE 8 and BONE_REGISTERS 240,
    // hence 8 + 3 * 80 = 248 registers; ShadowLeafAlphaTestNoSkin has FIRST_BONE 9 and 3 bone
    // registers, hence 12. Change such numbers together.
    static const std::vector<SSoftwareProgram> s_aPrograms = {
        Vertex("Diffuse", MeshInputs(), 14, GlslSource("DiffuseVertex.glsl", "#define SKINNED 0\n#define BONE_REGISTERS 3\n")),
        Pixel("Diffuse", MeshPixelInputs(), 33, GlslSource("DiffusePixel.glsl", "#define TRANSPARENCY 0\n")),
        Pixel("Diffuse_Transparency", MeshPixelInputs(), 33, GlslSource("DiffusePixel.glsl", "#define TRANSPARENCY 1\n")),
        Pixel("Diffuse_Shadow", MeshPixelInputs(), 33, GlslSource("DiffusePixel.glsl", "#define TRANSPARENCY 2\n")),
        Vertex("DiffuseSkin", SkinnedMeshInputs(), 11 + 3 * 80, GlslSource("DiffuseVertex.glsl", "#define SKINNED 1\n#define BONE_REGISTERS 240\n")),
        Pixel("DiffuseSkin", MeshPixelInputs(), 33, GlslSource("DiffusePixel.glsl", "#define TRANSPARENCY 0\n")),
        Vertex("DiffuseNormalSpec", NormalMapInputs(), 14, GlslSource("NormalSpecVertex.glsl", GLSL_NORMALSPEC_RIGID "#define SCROLLING 0\n")),
        Vertex("DiffuseScrollNormalSpec", NormalMapInputs(), 14, GlslSource("NormalSpecVertex.glsl", GLSL_NORMALSPEC_RIGID "#define SCROLLING 1\n")),
        Vertex("DiffuseSkinNormalSpec", SkinnedNormalMapInputs(), 11 + 3 * 80, GlslSource("NormalSpecVertex.glsl", GLSL_NORMALSPEC_SKINNED "#define SCROLLING 0\n")),
        Pixel("DiffuseNormalSpec", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 0\n#define HOLES 0\n")),
        Pixel("DiffuseNormalSpecHole", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 0\n#define HOLES 1\n#define HOLE_REG 23\n")),
        Pixel("DiffuseNormalSpecHole4", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 0\n#define HOLES 4\n#define HOLE_REG 23\n")),
        Pixel("DiffuseNormalSpec_Mask", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 1\n#define BLOOM 0\n#define HOLES 0\n")),
        Pixel("DiffuseNormalSpec_Mask_Hole", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 1\n#define BLOOM 0\n#define HOLES 1\n#define HOLE_REG 23\n")),
        Pixel("DiffuseNormalSpec_Mask_Hole4", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 1\n#define BLOOM 0\n#define HOLES 4\n#define HOLE_REG 23\n")),
        Pixel("DiffuseNormalSpecBloom", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 1\n#define HOLES 0\n")),
        Pixel("DiffuseNormalSpecBloom_Hole", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 1\n#define HOLES 1\n#define HOLE_REG 23\n")),
        Pixel("DiffuseNormalSpecBloom_Hole4", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 1\n#define HOLES 4\n#define HOLE_REG 23\n")),
        Pixel("DiffuseSkinNormalSpec", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 0\n#define HOLES 0\n")),
        Pixel("DiffuseSkinNormalSpec_Hole", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 0\n#define HOLES 1\n#define HOLE_REG 23\n")),
        Pixel("DiffuseSkinNormalSpec_Hole4", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 0\n#define HOLES 4\n#define HOLE_REG 23\n")),
        Pixel("DiffuseSkinNormalSpecBloom", MeshPixelInputs(), 33, GlslSource("NormalSpecPixel.glsl", "#define MASK 0\n#define BLOOM 1\n#define HOLES 0\n")),
        Vertex("DirLightShader", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("DirLightShader", ScreenPixelInputs(), 14, GlslSource("DirLightPixel.glsl", "#define SHADOW 0\n")),
        Vertex("DirLightShadowShader", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("DirLightShadowShader", ScreenPixelInputs(), 14, GlslSource("DirLightPixel.glsl", "#define SHADOW 1\n")),
        Vertex("ShadowQuadShader", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("ShadowQuadShader", ScreenPixelInputs(), 12, GlslSource("ShadowQuadPixel.glsl", "#define CASCADE 0\n")),
        Pixel("ShadowQuadCascadeShader", ScreenPixelInputs(), 20, GlslSource("ShadowQuadPixel.glsl", "#define CASCADE 1\n")),
        Vertex("Shadow", SkinnedCasterInputs(), 8 + 3 * 80, GlslSource("ShadowCasterVertex.glsl", "#define SKINNED 1\n#define PARABOLOID 0\n#define BONE_REGISTERS 240\n#define FIRST_BONE 8\n")),
        Vertex("ShadowAlphatest", SkinnedCasterInputs(), 8 + 3 * 80, GlslSource("ShadowCasterVertex.glsl", "#define SKINNED 1\n#define PARABOLOID 0\n#define BONE_REGISTERS 240\n#define FIRST_BONE 8\n")),
        Vertex("ShadowAlphatestNoSkin", CasterInputs(), 11, GlslSource("ShadowCasterVertex.glsl", "#define SKINNED 0\n#define PARABOLOID 0\n#define BONE_REGISTERS 3\n#define FIRST_BONE 8\n")),
        Vertex("ShadowLeafAlphatest", SkinnedCasterInputs(), 9 + 3 * 80, GlslSource("ShadowCasterVertex.glsl", "#define SKINNED 1\n#define PARABOLOID 0\n#define BONE_REGISTERS 240\n#define FIRST_BONE 9\n")),
        Vertex("ShadowLeafAlphaTestNoSkin", CasterInputs(), 12, GlslSource("ShadowCasterVertex.glsl", "#define SKINNED 0\n#define PARABOLOID 0\n#define BONE_REGISTERS 3\n#define FIRST_BONE 9\n")),
        Pixel("Shadow", ScreenPixelInputs(), 0, GlslSource("ShadowCasterPixel.glsl")),
        Pixel("ShadowAlphatest", ScreenPixelInputs(), 1, GlslSource("ShadowCasterAlphaTestPixel.glsl")),
        Vertex("ShadowParaboloid", SkinnedCasterInputs(), 8 + 3 * 80, GlslSource("ShadowCasterVertex.glsl", "#define SKINNED 1\n#define PARABOLOID 1\n#define BONE_REGISTERS 240\n#define FIRST_BONE 8\n")),
        Vertex("ShadowParaboloidAlphatest", CasterInputs(), 11, GlslSource("ShadowCasterVertex.glsl", "#define SKINNED 0\n#define PARABOLOID 1\n#define BONE_REGISTERS 3\n#define FIRST_BONE 8\n")),
        Pixel("ShadowParaboloid", ScreenPixelInputs(), 1, GlslSource("ShadowCasterPixel.glsl")),
        Pixel("ShadowParaboloidAlphatest", ScreenPixelInputs(), 1, GlslSource("ShadowCasterAlphaTestPixel.glsl")),
        Vertex("ShadowShader", ScreenInputs(), 4, GlslSource("VolumeVertex.glsl")),
        Pixel("ShadowShader", ScreenPixelInputs(), 13, GlslSource("LocalShadowMaskPixel.glsl", "#define PARABOLOID 0\n")),
        Pixel("ShadowParaboloidShader", ScreenPixelInputs(), 13, GlslSource("LocalShadowMaskPixel.glsl", "#define PARABOLOID 1\n")),
        Vertex("BlurVertical", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("BlurVertical", ScreenPixelInputs(), 1, GlslSource("BlurPixel.glsl", "#define HORIZONTAL 0\n")),
        Vertex("BlurHorizontal", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("BlurHorizontal", ScreenPixelInputs(), 1, GlslSource("BlurPixel.glsl", "#define HORIZONTAL 1\n")),
        Vertex("PointLightShader", ScreenInputs(), 4, GlslSource("VolumeVertex.glsl")),
        Pixel("PointLightShader", ScreenPixelInputs(), 8, GlslSource("PointLightPixel.glsl", "#define SHADOWED 0\n")),
        Vertex("PointLightShadowShader", ScreenInputs(), 4, GlslSource("VolumeVertex.glsl")),
        Pixel("PointLightShadowShader", ScreenPixelInputs(), 8, GlslSource("PointLightPixel.glsl", "#define SHADOWED 1\n")),
        Vertex("SpotLightShader", ScreenInputs(), 4, GlslSource("VolumeVertex.glsl")),
        Pixel("SpotLightShader", ScreenPixelInputs(), 14, GlslSource("SpotLightPixel.glsl", "#define TEXTURED 0\n#define SHADOWED 0\n")),
        Pixel("SpotLightTexturedShader", ScreenPixelInputs(), 14, GlslSource("SpotLightPixel.glsl", "#define TEXTURED 1\n#define SHADOWED 0\n")),
        Vertex("SpotLightShadowShader", ScreenInputs(), 4, GlslSource("VolumeVertex.glsl")),
        Pixel("SpotLightShadowShader", ScreenPixelInputs(), 14, GlslSource("SpotLightPixel.glsl", "#define TEXTURED 0\n#define SHADOWED 1\n")),
        Pixel("SpotLightTexturedShadowShader", ScreenPixelInputs(), 14, GlslSource("SpotLightPixel.glsl", "#define TEXTURED 1\n#define SHADOWED 1\n")),
        Vertex("Fog", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("Fog", ScreenPixelInputs(), 7, GlslSource("FogPixel.glsl")),
        Pixel("FogClassic", ScreenPixelInputs(), 7, GlslSource("FogPixel.glsl")),
        Vertex("DeferredShader", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("DeferredShader", ScreenPixelInputs(), 1, GlslSource("DeferredPixel.glsl")),
        Vertex("CopyKeepAlpha", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("CopyKeepAlpha", ScreenPixelInputs(), 0, GlslSource("CopyKeepAlphaPixel.glsl")),
        Vertex("DownScale", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("DownScale", ScreenPixelInputs(), 0, GlslSource("DownScalePixel.glsl")),
        Vertex("SeparableGaussian", ScreenInputs(), 9, GlslSource("GaussianVertex.glsl")),
        Pixel("SeparableGaussian", ScreenPixelInputs(), 4, GlslSource("GaussianPixel.glsl")),
        Vertex("BloomMerge", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("BloomMerge", ScreenPixelInputs(), 1, GlslSource("BloomMergePixel.glsl")),
        Vertex("2DMapInGame", SpriteInputs(), 1, GlslSource("2DViewportVertex.glsl", "#define MAP_OFFSET 1\n")),
        Pixel("2DMapInGame", SpritePixelInputs(), 2, GlslSource("InterfacePixel.glsl", "#define FONT 0\n#define CLIP 1\n#define MAP_TRANSPARENCY 1\n")),
        Vertex("Map2DShader", SpriteInputs(), 4, GlslSource("Map2DVertex.glsl")),
        Pixel("Map2DShader", SpritePixelInputs(), 0, GlslSource("Map2DPixel.glsl")),
        Vertex("2D_Interface3D", SpriteInputs(), 4, GlslSource("Interface3DVertex.glsl")),
        Vertex("2D_Interface3D_Viewport", SpriteInputs(), 4, GlslSource("Interface3DVertex.glsl")),
        Pixel("2D_Interface3D", SpritePixelInputs(), 0, GlslSource("InterfacePixel.glsl", "#define FONT 0\n#define CLIP 0\n")),
        Pixel("2D_Interface3D_Font", SpritePixelInputs(), 0, GlslSource("InterfacePixel.glsl", "#define FONT 1\n#define CLIP 0\n")),
        Pixel("2D_Interface3D_Viewport", SpritePixelInputs(), 5, GlslSource("InterfacePixel.glsl", "#define FONT 0\n#define CLIP 1\n")),
        Pixel("2D_Interface3D_Viewport_Additive", SpritePixelInputs(), 5, GlslSource("InterfacePixel.glsl", "#define FONT 0\n#define CLIP 1\n")),
        Pixel("2D_Interface3D_Viewport_Font", SpritePixelInputs(), 5, GlslSource("InterfacePixel.glsl", "#define FONT 1\n#define CLIP 1\n")),

        // The default effect: what a material gets when its own effect cannot draw; lit, its tint alone
        // without a diffuse texture.
        MeshVertex("Default", MeshInputs(), MaterialBlock(10), 10 + 3 * 80),
        Pixel("Default", MeshPixelInputs(), 4, SurfaceSource(SSurface{.m_nSurface = -1}, 4)),
        Pixel("DefaultNoDiffuse", MeshPixelInputs(), 4, SurfaceSource(SSurface{.m_nDiffuse = -1, .m_nSurface = -1}, 4)),
        Pixel("DefaultLighted", MeshPixelInputs(), 4, SurfaceSource(SSurface{.m_nSurface = -1}, 4)),
        Pixel("DefaultLightedNoDiffuse", MeshPixelInputs(), 4, SurfaceSource(SSurface{.m_nDiffuse = -1, .m_nSurface = -1}, 4)),

        // Lit material effects besides the diffuse fill.
        MeshVertex("Black", MeshInputs(), MaterialBlock(10), 10 + 3 * 80),
        Pixel("Black", MeshPixelInputs(), 1, SurfaceSource(SSurface{.m_nSurface = -1, .m_nColour = 0}, 1)),
        MeshVertex("OstrelLight", MeshInputs(), MaterialBlock(10), 10 + 3 * 80),
        Pixel("OstrelLight", MeshPixelInputs(), 23, SurfaceSource(SSurface{.m_nNormal = 1, .m_nGlow = 2}, 23)),
        MeshVertex("DitheringSkinNormalSpec", SkinnedMeshInputs(), SMeshBlock{.m_nTint = 4, .m_nPair = 6, .m_nPair2 = 8, .m_nBones = 19, .m_nLevels = 11}, 19 + 3 * 32),
        Pixel("DitheringSkinNormalSpec", MeshPixelInputs(), 25, SurfaceSource(SSurface{.m_nDiffuse = 1, .m_nNormal = 2, .m_nAlphaMask = 20, .m_bDither = true}, 25)),
        MeshVertex("DitheringShadow", SkinnedCasterInputs(), SMeshBlock{.m_nPair = 4, .m_nPair2 = 6, .m_nBones = 16, .m_nLevels = 8}, 16 + 3 * 32),
        Pixel("DitheringShadow", ScreenPixelInputs(), 1, GlslSource("DitherCasterPixel.glsl")),
        Pixel("RainSkinDiffuseNormalSpec", MeshPixelInputs(), 35, SurfaceSource(SSurface{.m_nNormal = 1, .m_nWet = 24}, 35)),
        Pixel("RainSkinDiffuseNormalSpec_Hole", MeshPixelInputs(), 35, SurfaceSource(SSurface{.m_nNormal = 1, .m_nWet = 24, .m_nHoles = 1, .m_nHoleReg = 25}, 35)),
        Pixel("RainSkinDiffuseNormalSpec_Hole4", MeshPixelInputs(), 35, SurfaceSource(SSurface{.m_nNormal = 1, .m_nWet = 24, .m_nHoles = 4, .m_nHoleReg = 25}, 35)),

        // Layered, decal, scrolling and leaf materials.
        MeshVertex("MultiDiffuse", LayeredInputs(), MaterialBlock(10), 13),
        MeshVertex("MultiDiffuseNormalSpec", LayeredNormalInputs(), MaterialBlock(10), 13),
        Pixel("MultiDiffuse", MeshPixelInputs(), 23, SurfaceSource(SSurface{.m_nLayers = 4, .m_nMaterial = 2}, 23)),
        Pixel("MultiDiffuseNormalSpec", MeshPixelInputs(), 23, SurfaceSource(SSurface{.m_nLayers = 4, .m_bLayerNormals = true, .m_nMaterial = 2}, 23)),
        Pixel("MultiDiffuse2NormalSpec", MeshPixelInputs(), 23, SurfaceSource(SSurface{.m_nLayers = 2, .m_bLayerNormals = true, .m_nMaterial = 2}, 23)),
        Pixel("MultiDiffuse2NormalSpecBloom", MeshPixelInputs(), 23, SurfaceSource(SSurface{.m_nLayers = 2, .m_bLayerNormals = true, .m_nMaterial = 2}, 23)),
        Pixel("MultiDiffuse3NormalSpec", MeshPixelInputs(), 23, SurfaceSource(SSurface{.m_nLayers = 3, .m_bLayerNormals = true, .m_nMaterial = 2}, 23)),
        MeshVertex("DoubleDiffuseExp", LayeredInputs(), MaterialBlock(10), 13),
        Pixel("DoubleDiffuseExp", MeshPixelInputs(), 33, SurfaceSource(SSurface{.m_nLayers = 2, .m_bBlendExponent = true, .m_nMaterial = 2, .m_nHoles = 1, .m_nHoleReg = 23}, 33)),
        Pixel("DoubleDiffuseExp4", MeshPixelInputs(), 33, SurfaceSource(SSurface{.m_nLayers = 2, .m_bBlendExponent = true, .m_nMaterial = 2, .m_nHoles = 4, .m_nHoleReg = 23}, 33)),
        Pixel("DoubleDiffuseExp0", MeshPixelInputs(), 33, SurfaceSource(SSurface{.m_nLayers = 2, .m_bBlendExponent = true, .m_nMaterial = 2}, 33)),
        MeshVertex("RainMultiDiffuse", LayeredInputs(), MaterialBlock(10), 13),
        Pixel("RainMultiDiffuse", MeshPixelInputs(), 23, SurfaceSource(SSurface{.m_nLayers = 4, .m_nMaterial = 2, .m_nWet = 22, .m_nWetComponent = 3}, 23)),
        MeshVertex("DiffuseDecals", MeshInputs(), MaterialBlock(11, 10), 14),
        Pixel("DiffuseDecals", MeshPixelInputs(), 33, SurfaceSource(SSurface{.m_nNormal = 1, .m_bDecal = true}, 33)),
        Pixel("DiffuseDecalsHole4", MeshPixelInputs(), 33, SurfaceSource(SSurface{.m_nNormal = 1, .m_bDecal = true, .m_nHoles = 4, .m_nHoleReg = 23}, 33)),
        MeshVertex("ScrollShader", MeshInputs(), SMeshBlock{.m_nPair = 4, .m_nPair2 = 6, .m_nScroll = 8, .m_nBones = 9, .m_bScrollTimeFirst = true}, 12),
        Pixel("ScrollShader", MeshPixelInputs(), 0, Sized("HighlightPixel.glsl", "#define SCROLL 1\n#define ADDITIVE 0\n", 0)),
        Pixel("ScrollShaderAdditive", MeshPixelInputs(), 0, Sized("HighlightPixel.glsl", "#define SCROLL 1\n#define ADDITIVE 1\n", 0)),
        MeshVertex("Leaves", MovingLeafInputs(), LeafBlock(), 16),
        MeshVertex("LeavesNoMove", CasterInputs(), LeafBlock(), 16),
        MeshVertex("LeavesWithNormals", MovingLeafNormalInputs(), LeafBlock(), 16),
        MeshVertex("LeavesWithNormalsNoMove", MeshInputs(), LeafBlock(), 16),
        Pixel("Leaves", MeshPixelInputs(), 12, SurfaceSource(SSurface{.m_nSurface = -1, .m_bAlphaTest = true}, 12)),
        Pixel("LeavesHole", MeshPixelInputs(), 12, SurfaceSource(SSurface{.m_nSurface = -1, .m_bAlphaTest = true, .m_nHoles = 1, .m_nHoleReg = 2}, 12)),
        Pixel("LeavesHole4", MeshPixelInputs(), 12, SurfaceSource(SSurface{.m_nSurface = -1, .m_bAlphaTest = true, .m_nHoles = 4, .m_nHoleReg = 2}, 12)),
        Pixel("LeavesWithNormals", MeshPixelInputs(), 2, SurfaceSource(SSurface{.m_nSurface = -1, .m_bAlphaTest = true}, 2)),

        // Hidden objects, world items, water.
        MeshVertex("HiddenObj", MeshInputs(), MaterialBlock(11), 14),
        Pixel("HiddenObj", MeshPixelInputs(), 1, Sized("HighlightPixel.glsl", "#define HIDDEN 1\n", 1)),
        MeshVertex("WorldItems", MeshInputs(), MaterialBlock(11), 14),
        MeshVertex("WorldItemsSkin", SkinnedMeshInputs(), MaterialBlock(11), 11 + 3 * 80),
        Pixel("WorldItems", MeshPixelInputs(), 2, Sized("HighlightPixel.glsl", "#define WORLD_ITEM 1\n", 2)),
        MeshVertex("Water", MeshInputs(), WaterBlock(false), 11),
        MeshVertex("WaterSwamp", MeshInputs(), WaterBlock(false), 11),
        MeshVertex("WaterSkin", SkinnedMeshInputs(), WaterBlock(true), 11 + 3 * 80),
        Pixel("Water", MeshPixelInputs(), 19, GlslSource("WaterPixel.glsl")),
        Pixel("WaterSwamp", MeshPixelInputs(), 19, GlslSource("WaterPixel.glsl")),
        MeshVertex("WaterMask", PositionInputs(), SMeshBlock{.m_nPair = 4, .m_nBones = 6}, 9),
        Pixel("WaterMask", ScreenPixelInputs(), 0, GlslSource("DepthOnlyPixel.glsl")),
        MeshVertex("ZPass", PositionInputs(), SMeshBlock{}, 4),
        Pixel("ZPass", ScreenPixelInputs(), 0, GlslSource("DepthOnlyPixel.glsl")),

        // Depth-aware world effects.
        MeshVertex("VolumeFogDraw", PositionInputs(), SMeshBlock{.m_nPair = 4, .m_nBones = 6}, 9),
        MeshVertex("VolumeFogDrawDecor", PositionInputs(), SMeshBlock{.m_nPair = 4, .m_nBones = 6}, 9),
        Pixel("VolumeFogDraw", ScreenPixelInputs(), 12, Sized("DepthEffectPixel.glsl", "#define VOLUME_FOG 1\n", 12)),
        Vertex("VolumeFogUpdate", ScreenInputs(), 0, GlslSource("ScreenVertex.glsl")),
        Pixel("VolumeFogUpdate", ScreenPixelInputs(), 0, Sized("ScreenPassPixel.glsl", "#define FOG_UPDATE 1\n", 0)),
        MeshVertex("ExplodeRadiusShader", PositionInputs(), SMeshBlock{.m_nTint = 6, .m_nPair = 4, .m_nBones = 7}, 10),
        Pixel("ExplodeRadiusShader", ScreenPixelInputs(), 7, Sized("DepthEffectPixel.glsl", "#define EXPLODE 1\n", 7)),
        MeshVertex("Decal", PositionInputs(), SMeshBlock{}, 4),
        Pixel("Decal", ScreenPixelInputs(), 10, Sized("DepthEffectPixel.glsl", "#define DECAL 1\n", 10)),
        Pixel("DecalGeneric", ScreenPixelInputs(), 10, Sized("DepthEffectPixel.glsl", "#define DECAL 1\n", 10)),
        Vertex("PositionColorTex", TexturedSpriteInputs(), 4, GlslSource("SpriteVertex.glsl")),
        Vertex("PositionColorTexZFade", TexturedSpriteInputs(), 4, GlslSource("SpriteVertex.glsl")),
        Pixel("PositionColorTex", SpritePixelInputs(), 0, GlslSource("SpritePixel.glsl", "#define ZFADE 0\n#define ADDITIVE 0\n")),
        Pixel("PositionColorTexAdditive", SpritePixelInputs(), 0, GlslSource("SpritePixel.glsl", "#define ZFADE 0\n#define ADDITIVE 1\n")),
        Pixel("PositionColorTexZFadeAlpha", SpritePixelInputs(), 5, GlslSource("SpritePixel.glsl", "#define ZFADE 1\n#define ADDITIVE 0\n")),
        Pixel("PositionColorTexZFadeAdditive", SpritePixelInputs(), 5, GlslSource("SpritePixel.glsl", "#define ZFADE 1\n#define ADDITIVE 1\n")),
        Vertex("RainPart", RainInputs(), 10, GlslSource("RainPartVertex.glsl", "#define LIGHTED 0\n")),
        Vertex("RainPartLighted", RainInputs(), 10, GlslSource("RainPartVertex.glsl", "#define LIGHTED 1\n")),
        Pixel("RainPart", SpritePixelInputs(), 0, GlslSource("RainPartPixel.glsl")),

        // The single-purpose point lights.
        Vertex("PointLightAmbientShader", ScreenInputs(), 4, GlslSource("VolumeVertex.glsl")),
        Pixel("PointLightAmbientShader", ScreenPixelInputs(), 7, Sized("LocalLightPixel.glsl", "#define AMBIENT 1\n", 7)),
        Vertex("PointLightDiffuseShader", ScreenInputs(), 4, GlslSource("VolumeVertex.glsl")),
        Pixel("PointLightDiffuseShader", ScreenPixelInputs(), 7, Sized("LocalLightPixel.glsl", "#define DIFFUSE 1\n", 7)),
        Vertex("PointLightSpecularShader", ScreenInputs(), 4, GlslSource("VolumeVertex.glsl")),
        Pixel("PointLightSpecularShader", ScreenPixelInputs(), 8, Sized("LocalLightPixel.glsl", "#define SPECULAR 1\n", 8)),

        // Screen passes: bloom selection and separable bloom, copies, blurs, the video.
        Vertex("BloomFogSelectShader", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("BloomFogSelectShader", ScreenPixelInputs(), 0, Sized("ScreenPassPixel.glsl", "#define BLOOM_SELECT 1\n", 0)),
        Pixel("BloomFogSelectGradShader", ScreenPixelInputs(), 0, Sized("ScreenPassPixel.glsl", "#define BLOOM_SELECT 1\n#define GRADIENT 1\n", 0)),
        Vertex("BloomSeparable15TapHorizontal", ScreenInputs(), 4, GlslSource("ScreenVertex.glsl")),
        Pixel("BloomSeparable15TapHorizontal", ScreenPixelInputs(), 3, Sized("ScreenPassPixel.glsl", "#define BLOOM15 1\n#define HORIZONTAL 1\n", 3)),
        Vertex("BloomSeparable15TapVertical", ScreenInputs(), 4, GlslSource("ScreenVertex.glsl")),
        Pixel("BloomSeparable15TapVertical", ScreenPixelInputs(), 3, Sized("ScreenPassPixel.glsl", "#define BLOOM15 1\n#define HORIZONTAL 0\n", 3)),
        Vertex("FinalRenderBloom", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("FinalRenderBloom", ScreenPixelInputs(), 1, Sized("ScreenPassPixel.glsl", "#define FINAL_BLOOM 1\n", 1)),
        Vertex("CopyReduce", ScreenInputs(), 8, GlslSource("ScreenVertex.glsl")),
        Pixel("CopyReduce", ScreenPixelInputs(), 8, Sized("ScreenPassPixel.glsl", "#define COPY_REDUCE 1\n", 8)),
        Vertex("BlurContrastDeform", ScreenInputs(), 1, GlslSource("ScreenVertex.glsl")),
        Pixel("BlurContrastDeform", ScreenPixelInputs(), 1, Sized("ScreenPassPixel.glsl", "#define CONTRAST_DEFORM 1\n", 1)),
        Vertex("BlurZ", ScreenInputs(), 7, GlslSource("ScreenVertex.glsl")),
        Pixel("BlurZ", ScreenPixelInputs(), 7, Sized("ScreenPassPixel.glsl", "#define BLUR_Z 1\n", 7)),

        // Selection: the selected object in its colour, then its outline over the screen.
        MeshVertex("SelectionShader", MeshInputs(), MaterialBlock(11), 14),
        MeshVertex("SelectionSkinShader", SkinnedMeshInputs(), MaterialBlock(11), 11 + 3 * 80),
        Pixel("SelectionShader", MeshPixelInputs(), 1, Sized("HighlightPixel.glsl", "#define SELECTION 1\n", 1)),
        Vertex("SelectionDrawShader", ScreenInputs(), 0, GlslSource("ScreenVertex.glsl")),
        Pixel("SelectionDrawShader", ScreenPixelInputs(), 1, Sized("ScreenPassPixel.glsl", "#define SELECTION_DRAW 1\n", 1)),
    };
    // The vector is const and lives until the program ends, so references and pointers to its rows
    // stay valid after the call.
    return s_aPrograms;
}

} // namespace

// Looks a program up by name and stage, without the "_v" or "_p" of the file name. "Diffuse" with
// bVertex true gives the row with 14 registers, with false the one with 33. The caller gets a
// pointer into the shared table and must not free it.
const SSoftwareProgram* FindGlslProgram(const char* sName, bool bVertex)
{
    if (!sName)
        return nullptr;
    // The comparison is exact and respects case, so a second name for the same shader needs its
    // own row, as Fog and FogClassic or Water and WaterSwamp have. The stage is tested first,
    // which skips the string comparison for rows of the other stage. If a name appeared twice for
    // one stage, the earlier row would win.
    for (const SSoftwareProgram& p : Programs())
        if (p.m_bVertex == bVertex && std::strcmp(p.m_sName, sName) == 0)
            return &p;
    // Null means that this table has no such stage, which is also the answer when only the other
    // stage exists: "Diffuse_Transparency" asked for as a vertex shader ends here.
    return nullptr;
}

} // namespace Gpu
