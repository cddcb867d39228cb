// Texel formats of the memory device: sizes, families and conversion to and from float4.
#pragma once

#include <cstdint>

namespace Gpu
{

bool IsTypelessFormat(uint32_t format);
bool IsDepthFormat(uint32_t format);       // a depth-stencil view format (D32, D24S8)
bool IsDepthTextureFormat(uint32_t format); // a texture that may be bound as depth-stencil
bool IsRenderableFormat(uint32_t format);
bool IsVertexFormat(uint32_t format);
bool IsSampleableFormat(uint32_t format);
// Formats of one family share their texel bits; a view of another family is refused.
uint32_t FormatFamily(uint32_t format);

void DecodeTexel(uint32_t format, const uint8_t* p, float out[4]);
// Texel (x, y) of a block-compressed subresource whose rows of blocks lie rowPitch bytes apart.
void DecodeBlockTexel(uint32_t format, const uint8_t* pTexels, uint32_t rowPitch, uint32_t x, uint32_t y, float out[4]);
void EncodeTexel(uint32_t format, const float in[4], uint8_t* p);
uint32_t PackRgba8(const float c[4]);
// A depth in 0..1 as the 24-bit unsigned normalised value of a D24 texel.
uint32_t Unorm24(float z);

float HalfToFloat(uint16_t h);
uint16_t FloatToHalf(float f);

} // namespace Gpu
