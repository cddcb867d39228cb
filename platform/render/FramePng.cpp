// Writing presented frames as PNG files.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace Gpu
{

// Writes RGBA8 texels (row after row) as an 8-bit RGB PNG: a presented frame is opaque, whatever its
// alpha channel holds (additive effects leave their own alpha there, which no display shows). False when
// the file cannot be written.
bool SaveRgba8Png(const char* sPath, const uint32_t* pTexels, uint32_t width, uint32_t height)
{
    if (!sPath || !pTexels || width == 0 || height == 0)
        return false;
    FILE* f = std::fopen(sPath, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info)
    {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(pTexels + size_t(y) * width));
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_set_filler(png, 0, PNG_FILLER_AFTER); // each texel's fourth byte is left out
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

} // namespace Gpu
