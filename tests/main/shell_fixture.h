// A shell for in-process tests of the main loop: a catalogue service on the loopback test server
// (home list with posters on the server itself) and a temporary cache, an in-memory screen, the
// input channel, and the frames presented, each recorded as a copy of the state it showed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cinaro/service.h"
#include "cinaro/cinaro_fixtures.h"
#include "framebuffer/framebuffer.h"
#include "graphics/graphics.h"
#include "main/app_state.h"
#include "main/main_loop.h"
#include "main/shell.h"

namespace zr::test {

class ShellFixture {
public:
    // `width` × `height` screen; poster downloads held back (the URLs stay pending) unless `download`.
    explicit ShellFixture(size_t width = 1024, size_t height = 768, bool download = false)
        : server("../main/home_posters.json"),
          service(CinaroService::create(server.base_url(), cache.file("cache"))),
          fb(Framebuffer::in_memory(width, height)),
          graphics(Graphics::create(fb)),
          channel(make_channel<Button>()),
          shell{.graphics = graphics,
                .service = *service,
                .history_path = cache.file("history.json"),
                .input = channel.second,
                .updates = std::nullopt,
                .store_url = server.base_url() + "/store/newer",
                .on_present = nullptr,
                .install_paths = {}} {
        service->paused->store(!download, std::memory_order_release);
        shell.on_present = [this](const AppState& shown) {
            frames.push_back(shown);
            if (on_frame) on_frame(frames.size());
        };
        load_home_screen(*service, app, load_history(shell.history_path));
    }

    void press(std::initializer_list<Button> buttons) {
        for (Button b : buttons) channel.first.send(b);
    }

    // Runs the loop until it ends; `script` is called after each frame with the frame's number.
    void run(std::function<void(size_t)> script = nullptr) {
        on_frame = std::move(script);
        auto [ctx, crx] = make_channel<CategoryBatch>();
        auto [utx, urx] = make_channel<UpdateEvent>();
        shell.updates = utx;
        category_tx = std::make_unique<Sender<CategoryBatch>>(ctx);
        run_main_loop(shell, app, crx, urx);
    }

    bool pending(const std::string& url) const {
        std::lock_guard lock(service->pending_urls->mutex);
        return service->pending_urls->urls.count(url) > 0;
    }

    std::string poster(int card) const {
        const char* names[] = {"poster_300x450.png", "poster_600x900.jpg", "poster_1280x720.webp"};
        return server.base_url() + "/posters/" + names[(card - 1) % 3] + "?card=" + std::to_string(card);
    }

    LocalServer server;
    TempDir cache;
    std::shared_ptr<CinaroService> service;
    Framebuffer fb;
    Graphics graphics;
    std::pair<Sender<Button>, Receiver<Button>> channel;
    Shell shell;
    AppState app;
    std::vector<AppState> frames;
    std::function<void(size_t)> on_frame;
    std::unique_ptr<Sender<CategoryBatch>> category_tx;
};

}  // namespace zr::test
