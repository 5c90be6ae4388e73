// The frame renderer: draws one whole frame of the interface into the back buffer, from the
// application state alone. Background, header with the row pill, the home rows of poster cards,
// the overlay of the current screen (detail page, search keyboard or update page) and the footer,
// in that order. The caller presents the frame.
//
//   render(g, app, service);
//   g.framebuffer.present();
//
// Main thread only, like all drawing. `render` keeps no state of its own and never changes the
// state; the drawing context keeps each drawn poster scaled to its card for the next frame (see
// `draw_image_rounded` with a Graphics; main thread only) and lets go, at the end of every frame,
// of the posters that the frame did not draw. Every card still looks its poster up on every frame
// and draws from the shared, never-changing thumbnail that the cache hands it.
// Its only other lasting effect is on the poster cache: cards of the selected row and its two
// neighbours ask for their posters with `get_poster` (which may queue downloads), cards of rows
// farther away only read the memory cache and the poster files (`get_cached_poster`). Either may
// add thumbnails to the cache, which makes the main loop draw again on its next pass.
#pragma once

#include <string>
#include <string_view>

#include "cinaro/service.h"
#include "graphics/graphics.h"
#include "main/app_state.h"

namespace zr {

void render(Graphics& g, const AppState& app, const CinaroService& service);

// The overlays, drawn by `render` over the header and the rows while their screen is shown. Each
// reads only its part of the state.
void draw_detail_overlay(Graphics& g, const AppState& app);
void draw_search_overlay(Graphics& g, const AppState& app);
void draw_update_overlay(Graphics& g, const AppState& app);

// The program's logo, the red rounded square with its white "C" that leads the header: a square of
// kLogoSize (ui/layout.h) pixels with its top left corner at (x, y). The launcher icon that the
// build puts into the app folder is this drawing too.
void draw_logo(Graphics& g, int x, int y);

// The label of an episode's cell on the detail page: "Tập 07" when the title, trimmed, is an
// unsigned 32-bit number (an optional "+" and digits only), else the title as it is.
std::string episode_label(std::string_view title);

}  // namespace zr
