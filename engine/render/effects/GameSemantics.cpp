// The game semantic list.
//
// [SECTION] name table
// [SECTION] types and defaults
// [SECTION] list operations
#include "engine/render/effects/GameSemantics.h"

#include <cstring>

namespace
{
// ---------------------------------------------------------------------------------------------------
// [SECTION] name table
// ---------------------------------------------------------------------------------------------------
struct SGameName
{
    const char* m_szName;
    // Counted from the list's base id, so the table holds good wherever the list is linked.
    int32_t m_nOffset;
};
// Aliases of one offset are tried in table order; one name may stand at two offsets of different types.
// The swamp water's second colour (offset 119) has a name of its own so that a material can give it; without
// one (its default has a negative first component) the water takes the day and night colour.
const SGameName s_aNames[] = {
    {"AMBIENT", 0}, {"MATERIAL_AMBIENT", 0}, {"DIFFUSE", 1}, {"MATERIAL_DIFFUSE", 1}, {"SPECULAR", 2},
    {"MATERIAL_SPECULAR", 2}, {"SPECULAR_ALPHA", 3}, {"EMISSION", 4}, {"TRANSPARENT", 5}, {"REFLECTIVE", 6},
    {"MATERIAL_REFLECTION", 6}, {"SHININESS", 7}, {"SPECULAR_EXPONENT", 7}, {"BLOOM LIMIT", 8},
    {"MODULATELEVEL", 8}, {"BLOOM_LIMIT", 8}, {"BLOOM INTENSITY", 9}, {"BLOOM_INTENSITY", 9},
    {"MODULATEFACTOR", 9}, {"ALPHADISTANCEFACTOR", 10}, {"BUMP HEIGHT", 11}, {"BUMP_HEIGHT", 11},
    {"SELF SHADOW FACTOR", 12}, {"SELF_SHADOW_FACTOR", 12}, {"CAST SHADOW", 13}, {"CAST_SHADOW", 13},
    {"RECEIVE SHADOW", 14}, {"SELF_ILLUMINATION", 15}, {"CAST_SHADOW_ONLY", 16}, {"AMBIENT", 17}, {"DIFFUSE", 18},
    {"DIFFUSEMAP", 18}, {"SPECULAR", 19}, {"SPECULARMAP", 19}, {"EMISSION", 20}, {"TRANSPARENT", 21},
    {"REFLECTIVE", 22}, {"SHININESS", 23}, {"MODULATEMAP", 24}, {"BLOOMMAP", 24}, {"NORMALMAP1", 25},
    {"NORMALMAP", 25}, {"LIGHTMAP", 26}, {"SHADOWMAP", 27}, {"SHADOWMAP2", 28}, {"SHADOWMAP3", 29},
    {"ILLUMINATIONMAP", 30}, {"DIFFUSEMAP2", 31}, {"DIFFUSEMAP3", 32}, {"DIFFUSEMAP4", 33}, {"SPECULARMAP2", 34},
    {"SPECULARMAP3", 35}, {"SPECULARMAP4", 36}, {"NORMALMAP2", 37}, {"NORMALMAP3", 38}, {"NORMALMAP4", 39},
    {"DEFORMMAP", 40}, {"SHADOWMAP POSITION", 49}, {"SHADOWMAP DIRECTION", 50}, {"SHADOWMAP NEAR", 51},
    {"SHADOWMAP NEAR2", 52}, {"SHADOWMAP FAR", 53}, {"SHADOWMAP FAR2", 54}, {"SHADOWMAP MATRIX", 55},
    {"SHADOWMAP2 MATRIX", 56}, {"SHADOW DELTA POS", 57}, {"SHADOW MID Z START", 58}, {"SHADOW MID Z END", 59},
    {"SHADOW_TYPE", 60}, {"BACKLIGHT COLOR", 61}, {"BACKLIGHT LIMIT", 62}, {"BACKLIGHT POW", 63},
    {"BACKLIGHT SCALE", 64}, {"BACKLIGHT UP", 65}, {"ENVMAP", 82}, {"SCENEAMBIENT", 83}, {"DIR_LIGHT_COLOR", 84},
    {"DIR_LIGHT_INTENSITY", 85}, {"DIR_LIGHT_ANGLEXZ", 86}, {"DIR_LIGHT_ANGLEY", 87}, {"DIR_LIGHT_DIRECTION", 88},
    {"GSPEED", 90}, {"GAMPLITUDE", 91}, {"GSPEED2", 92}, {"GAMPLITUDE2", 93}, {"GWAVEDIR", 94}, {"GWAVESIZE", 95},
    {"GWAVEDIR2", 96}, {"GWAVESIZE2", 97}, {"GSPEED3", 98}, {"GAMPLITUDE3", 99}, {"GBUMPSPEED", 100},
    {"GBUMPAMPLITUDE", 101}, {"GWAVEDIR3", 102}, {"GWAVESIZE3", 103}, {"GBUMPDIR", 104}, {"GBUMPSIZE", 105},
    {"GBUMPSPEED2", 106}, {"GBUMPAMPLITUDE2", 107}, {"GDIRSPEED", 108}, {"GDIRAMPLITUDE", 109}, {"GBUMPDIR2", 110},
    {"GBUMPSIZE2", 111}, {"GDIRSIZE", 112}, {"GSIZE", 112}, {"GWATERCOLOR", 113}, {"GSUNDIR", 114},
    {"GSPECULARCOLOR", 115}, {"GTRANSPARENCY", 116}, {"EPSILON", 117}, {"WATER_OVERWRITE_MASK", 118},
    {"GWATERCOLOR2", 119},
    {"OSTREL_LIGHT_PERCENT", 126}, {"OSTREL_LIGHT_COLOR", 127}, {"OSTREL_LIGHT_BLOOM_PERCENT", 128},
    {"GUSPEED", 132}, {"GVSPEED", 133}, {"TAILLETEXTURE", 134}, {"TAILLEIMAGE", 135}, {"IMAGESSEC", 136},
    {"NBRIMAGES", 137}, {"PING_PONG", 138}, {"DECALAGE", 139}, {"Z_FADE_DIST", 149}, {"RAIN_NORMAL", 152},
    {"VOLUME_FOG_TEX_3D", 153}, {"VOLUME_FOG_TEX_HEIGHT", 154}, {"VOLUME_FOG_HEIGHT", 155},
    {"VOLUME_FOG_COLOR_DOWN", 156}, {"VOLUME_FOG_COLOR_UP", 157}, {"VOLUME_FOG_COORD_SIZE", 158},
    {"VOLUME_FOG_COORD_SPEED_X", 159}, {"VOLUME_FOG_COORD_SPEED_Y", 160}, {"VOLUME_FOG_COORD_SPEED_Z", 161},
    {"VOLUME_FOG_ALPHA_EXPONENT", 162}, {"VOLUMEFOG_NO_LUMINOSITY_ADJUSTMENT", 163}, {"LAVA_LAYER1_SPEED", 164},
    {"LAVA_LAYER2_SPEED", 165}, {"LAVA_LAYER3_SPEED", 166}, {"LAVA_DEFORM_FACTOR", 167}, {"DITHER_TEXTURE", 172},
    {"LOD_BIAS_PS4", 178}, {"LOD_BIAS_XONE", 179}, {"LOD_BIAS_PC", 180}, {"CAMERA_HOLE_TEXTURE", 181},
    {"CAMERA_HOLE_TEXTURE_NOISE", 182}, {"CAMERA_HOLE_TEST", 184}, {"BLEND_OFFSET", 185}, {"BLEND_EXPONENT", 186},
    {"DIFFUSEMAP_RANDOM_01", 187}, {"DIFFUSEMAP_RANDOM_02", 188}, {"DIFFUSEMAP_RANDOM_03", 189},
    {"DIFFUSEMAP_RANDOM_04", 190}, {"DIFFUSEMAP_RANDOM_05", 191}, {"DIFFUSEMAP_RANDOM_06", 192},
    {"DIFFUSEMAP_RANDOM_07", 193}, {"DIFFUSEMAP_RANDOM_08", 194}, {"DIFFUSEMAP_RANDOM_09", 195},
    {"DIFFUSEMAP_RANDOM_10", 196}, {"DIFFUSEMAP_RANDOM_11", 197}, {"DIFFUSEMAP_RANDOM_12", 198},
    {"DIFFUSEMAP_RANDOM_13", 199}, {"DIFFUSEMAP_RANDOM_14", 200}, {"DIFFUSEMAP_RANDOM_15", 201},
    {"DIFFUSEMAP_RANDOM_16", 202}, {"DIFFUSEMAP_RANDOM_17", 203}, {"DIFFUSEMAP_RANDOM_18", 204},
    {"DIFFUSEMAP_RANDOM_19", 205}, {"DIFFUSEMAP_RANDOM_20", 206},
    {nullptr, 0},
};
// The extra row is the closing null one. Adding or dropping a name without changing
// kGameSemanticNameRows stops the build.
static_assert(sizeof(s_aNames) / sizeof(s_aNames[0]) == kGameSemanticNameRows + 1);

// ---------------------------------------------------------------------------------------------------
// [SECTION] types and defaults
// ---------------------------------------------------------------------------------------------------
// The scene's value types. The list's plain 32-bit values (offsets 89, 140 and 141) are e_SemanticInt.
// Offset 148, the decal box, is the scene's 3 x 4 matrix of twelve floats: the decal emitters write the
// world-to-decal box there and the decal effect reads it as three rows of four floats, which a 32-bit
// value could not hold.
const float s_v0001[4] = {0, 0, 0, 1}, s_vHalfGrey[4] = {0.5f, 0.5f, 0.5f, 1}, s_v000Half[4] = {0, 0, 0, 0.5f};
// The range table stores the addresses of these constants, so they need static storage.
const float s_vZero[4] = {0, 0, 0, 0}, s_vOne[4] = {1, 1, 1, 1}, s_vMinusOne[4] = {-1, -1, -1, -1};
// About 0.51 in each of the first three components, the default of offset 84.
const float s_vDirLight[4] = {130.0f / 255.0f, 130.0f / 255.0f, 130.0f / 255.0f, 0};
const float s_f0 = 0, s_f1 = 1, s_f20 = 20, s_f001 = 0.01f, s_fHalf = 0.5f, s_f01 = 0.1f, s_f06 = 0.6f,
            s_f90 = 90;
const int32_t s_nNone = -1, s_nZero = 0;
// Serves both matrix types: the 3 x 4 one needs only the first twelve floats. The default matrix
// is therefore all zeros, not identity.
const float s_mZero[16] = {};

// A run of neighbouring offsets, both ends included, that share one type and one default: {13, 15,
// F, &s_f1} makes offsets 13, 14 and 15 floats that start at 1.
struct SGameRange
{
    int32_t m_nFirst, m_nLast;
    int32_t m_nType;
    // Untyped, so m_nType alone says how to read it. The two must agree: a float range pointing at
    // s_nNone would take the bits of the integer -1 for a float.
    const void* m_pDefault;
};
constexpr int32_t F = e_SemanticFloat, F4 = e_SemanticFloat4, M = e_SemanticMatrix44, T = e_SemanticTexture,
                  T10 = e_SemanticInt10, I = e_SemanticInt,
                  M34 = e_SemanticMatrix34;
// The ranges ascend without overlap from 0 to 211, and the one gap is offset 17. Nothing checks
// this at build time, so after an edit make sure that each offset is still covered once and that
// the last one stays below kGameSemanticCount. The second "AMBIENT" row of the name table points
// into the gap and so never matches in a lookup by name.
const SGameRange s_aRanges[] = {
    {0, 0, F4, s_v0001},       {1, 2, F4, s_vHalfGrey},   {3, 3, F, &s_f1},          {4, 5, F4, s_v0001},
    {6, 6, F4, s_v000Half},    {7, 7, F, &s_f20},         {8, 8, F, &s_f0},          {9, 9, F, &s_f1},
    {10, 10, F, &s_f001},      {11, 11, F, &s_fHalf},     {12, 12, F, &s_f01},       {13, 15, F, &s_f1},
    {16, 16, F, &s_f0},        {18, 40, T, &s_nNone},     {41, 48, T10, &s_nNone},   {49, 50, F4, s_vZero},
    {51, 54, F, &s_fHalf},     {55, 56, M, s_mZero},      {57, 60, F, &s_f0},        {61, 61, F4, s_vOne},
    {62, 64, F, &s_f0},        {65, 65, F4, s_v0001},     {66, 66, T, &s_nNone},     {67, 73, F4, s_vOne},
    {74, 77, F, &s_f0},        {78, 79, M, s_mZero},      {80, 80, T, &s_nNone},     {81, 81, F, &s_f1},
    {82, 82, T, &s_nNone},     {83, 83, F4, s_vZero},     {84, 84, F4, s_vDirLight}, {85, 85, F, &s_f1},
    {86, 86, F, &s_f06},       {87, 87, F, &s_fHalf},     {88, 88, F4, s_vZero},     {89, 89, I, &s_nNone},
    {90, 93, F, &s_f0},        {94, 94, F4, s_vZero},     {95, 95, F, &s_f0},        {96, 96, F4, s_vZero},
    {97, 101, F, &s_f0},       {102, 102, F4, s_vZero},   {103, 103, F, &s_f0},      {104, 104, F4, s_vZero},
    {105, 109, F, &s_f0},      {110, 110, F4, s_vZero},   {111, 112, F, &s_f0},      {113, 115, F4, s_vZero},
    {116, 118, F, &s_f0},      {119, 119, F4, s_vMinusOne}, {120, 120, F, &s_f0},    {121, 121, F4, s_vZero},
    {122, 124, F, &s_f0},      {125, 125, T10, &s_nNone}, {126, 126, F, &s_f0},      {127, 127, F4, s_vZero},
    {128, 128, F, &s_f1},      {129, 139, F, &s_f0},      {140, 141, I, &s_nZero},     {142, 145, F4, s_vZero},
    {146, 146, F4, s_v0001},   {147, 147, F4, s_vZero},   {148, 148, M34, s_mZero},   {149, 149, F, &s_f90},
    {150, 150, F, &s_f0},      {151, 151, F4, s_vZero},   {152, 152, T10, &s_nNone}, {153, 154, T, &s_nNone},
    {155, 155, F, &s_f0},      {156, 157, F4, s_vZero},   {158, 161, F, &s_f0},      {162, 162, F, &s_f1},
    {163, 163, F, &s_f0},      {164, 167, F4, s_vZero},   {168, 171, M, s_mZero},    {172, 172, T, &s_nNone},
    {173, 174, F4, s_vZero},   {175, 180, F, &s_f0},      {181, 182, T, &s_nNone},   {183, 183, F, &s_f0},
    {184, 184, F, &s_f1},      {185, 185, F, &s_f0},      {186, 186, F, &s_f1},      {187, 206, T, &s_nNone},
    {207, 209, F, &s_f0},      {210, 210, F4, s_vOne},    {211, 211, F, &s_f0},
};

// Linked into the semantic chain by RegisterAll, so it has to live as long as the program.
SSemanticListGameSemantics s_gameList;
// Negative means not linked yet, and the lookups test for that first. RegisterAll sets it once and
// nothing here sets it back.
int32_t s_nGameBase = -1;

// Turns an id into an offset of this list and tells whether it belongs here. With the base at 21,
// id 39 gives 18, while ids 20 and 233 give -1 and 212 and are refused. Use *pOffset only when the
// result is true: it can hold an offset out of range, or nothing at all before registration.
bool OffsetOf(int32_t nId, int32_t* pOffset)
{
    // Without this test a base of -1 would turn id 0 into offset 1 and accept it.
    if (s_nGameBase < 0)
        return false;
    *pOffset = nId - s_nGameBase;
    return *pOffset >= 0 && *pOffset < kGameSemanticCount;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] list operations
// ---------------------------------------------------------------------------------------------------
void SSemanticListGameSemantics::ForEachSemanticNamed(const char* szName, int32_t nType, SemanticRule pfnRule,
                                                      void* pContext)
{
    // Walks the name table and lets the requested type choose between rows of the same name. With
    // the base at 21, "DIFFUSE" asked for as a four-float value gives id 22 (offset 1), and asked
    // for as a texture gives id 39 (offset 18). With kSemanticAnyType the earlier row wins, which
    // is id 22.
    if (!szName || !pfnRule || s_nGameBase < 0)
        return;
    for (const SGameName& row : s_aNames)
    {
        if (!row.m_szName)
            break;
        if (std::strcmp(row.m_szName, szName) != 0)
            continue;
        const int32_t nId = s_nGameBase + row.m_nOffset;
        const int32_t nRegistered = GetSemanticType(nId);
        // Type 0 stands for an id that is not registered. It is ruled out before the type is
        // compared, so kSemanticAnyType cannot match such an id either.
        if (nRegistered != 0 && (nType == kSemanticAnyType || nRegistered == nType))
        {
            pfnRule(nId, pContext, nullptr);
            // Stopping here limits the rule to one call, even where a later row has the same name
            // and would also fit.
            return;
        }
    }
}

// Begins the walk over an id's aliases that NextSemanticNameAfter continues. Offset 9 gives "BLOOM
// INTENSITY", then "BLOOM_INTENSITY", then "MODULATEFACTOR", then null.
const char* SSemanticListGameSemantics::NameOfSemanticId(int32_t nId)
{
    int32_t nOffset;
    if (!OffsetOf(nId, &nOffset))
        return nullptr;
    // The closing row carries offset 0, a real offset, so the name is tested along with it.
    for (const SGameName& row : s_aNames)
        if (row.m_szName && row.m_nOffset == nOffset)
            return row.m_szName;
    return nullptr;
}

// Scans from the top on each call and keeps no position between calls, so walks over different ids
// can be interleaved.
const char* SSemanticListGameSemantics::NextSemanticNameAfter(int32_t nId, const char* szName)
{
    int32_t nOffset;
    if (!szName || !OffsetOf(nId, &nOffset))
        return nullptr;
    bool bPassed = false;
    for (const SGameName& row : s_aNames)
    {
        if (!row.m_szName)
            break;
        // Skipping other offsets before comparing names keeps the walk within one id. After
        // "AMBIENT" at offset 0 comes "MATERIAL_AMBIENT", and the "AMBIENT" row of offset 17 plays
        // no part.
        if (row.m_nOffset != nOffset)
            continue;
        // Tested before the comparison below, so the row that matches szName is not itself
        // returned, only the next one of the same offset.
        if (bPassed)
            return row.m_szName;
        bPassed = std::strcmp(row.m_szName, szName) == 0;
    }
    return nullptr;
}

// May be called again: the base stays as it is, the list is not linked twice, and the same ids are
// defined anew with their types and defaults.
void SSemanticListGameSemantics::RegisterAll()
{
    // Linking takes the chain's busy flag (registering the engine list first when needed).
    if (s_nGameBase < 0)
        s_nGameBase = RegisterSemanticList(this);
    else
        RegisterSemanticList(nullptr);
    // Each range unrolls into consecutive ids. With the base at 21, {18, 40} defines ids 39 to 61.
    for (const SGameRange& range : s_aRanges)
        for (int32_t k = range.m_nFirst; k <= range.m_nLast; ++k)
            DefineSemantic(s_nGameBase + k, range.m_nType, range.m_pDefault, range.m_pDefault, range.m_pDefault);
    // Closes the registration that either branch above opened, so no path may return before it.
    EndSemanticRegistration();
}

// The pointer is valid from the start, but lookups through it find nothing until RegisterAll has
// run.
SSemanticListGameSemantics* GetGameSemanticList()
{
    return &s_gameList;
}

int32_t GetGameSemanticBase()
{
    return s_nGameBase;
}

// Only the base is tested, so the caller keeps nOffset within 0 to 211. With the base at 21,
// e_GameOutputBitmap (45) becomes id 66. Do not store the result before RegisterAll has run, since
// the stored -1 would not change afterwards.
int32_t GameSemantic(int32_t nOffset)
{
    return s_nGameBase < 0 ? -1 : s_nGameBase + nOffset;
}
