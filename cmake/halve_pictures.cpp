// Run by the build: writes each picture of the assets folder halved
// (DecodedImage::halve, the program's own halving) as an 8-bit RGBA PNG, so
// that a display at one pixel a point decodes a quarter of the pixels and
// gets the very pixels it would have halved itself.
// Usage: halve_pictures ASSETS-DIR OUT-DIR RELATIVE-PATH...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "common/png_image.hpp"

namespace {

bool halve_one(const std::filesystem::path& in, const std::filesystem::path& out) {
    std::ifstream file(in, std::ios::binary);
    const std::vector<unsigned char> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) return false;
    auto image = trelmar::decode_png(png);
    if (!image) {
        std::fprintf(stderr, "halve_pictures: %s: %s\n", in.c_str(), image.error().c_str());
        return false;
    }
    image->halve();
    std::error_code ec;
    std::filesystem::create_directories(out.parent_path(), ec);
    const int w = static_cast<int>(image->width()), h = static_cast<int>(image->height());
    if (stbi_write_png(out.c_str(), w, h, 4, image->rgba().data(), w * 4) == 0) {
        std::fprintf(stderr, "halve_pictures: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: halve_pictures ASSETS-DIR OUT-DIR RELATIVE-PATH...\n", stderr);
        return 2;
    }
    const std::filesystem::path assets = argv[1], out = argv[2];
    for (int i = 3; i < argc; ++i)
        if (!halve_one(assets / argv[i], out / argv[i])) return 1;
    return 0;
}
