// zr-app-icon OUTPUT.png: draws the launcher icon of the app folder, the header's logo square with
// its "C", with the program's own drawing code, on a transparent background so that the rounded
// corners show whatever the launcher draws beneath.
#include <algorithm>
#include <cstdio>
#include <string>

#include "framebuffer/screenshot.h"
#include "graphics/graphics.h"
#include "ui/layout.h"
#include "ui/render.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argc > 0 ? argv[0] : "zr-app-icon");
        return 2;
    }
    zr::Framebuffer fb = zr::Framebuffer::in_memory(zr::kLogoSize, zr::kLogoSize);
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0u);
    {
        zr::Graphics g = zr::Graphics::create(fb);
        zr::draw_logo(g, 0, 0);
    }
    if (zr::Status saved = zr::save_screenshot(fb, argv[1]); !saved) {
        std::fprintf(stderr, "zr-app-icon: %s: %s\n", argv[1], saved.error().c_str());
        return 1;
    }
    return 0;
}
