#include <sys/mman.h>

#include <benchmark/benchmark.h>

#include "framebuffer/framebuffer.h"

namespace {

// present() of a 1280 × 720 frame into an anonymous shared mapping standing in for the device.
void BM_PresentIntoMapping(benchmark::State& state) {
    zr::Framebuffer fb = zr::Framebuffer::in_memory(1280, 720);
    const size_t len = 1280 * 720 * 4;
    void* map = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    fb.mapping = static_cast<uint8_t*>(map);
    fb.mapping_len = len;
    for (auto _ : state) {
        fb.present();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * len));
    zr::Framebuffer::close(std::move(fb));  // zero-fills and unmaps
}
BENCHMARK(BM_PresentIntoMapping);

}  // namespace
