// The profile box lists its folder every frame, so listing must stay far
// below a frame's time even for a full button box (255 slots).
#include <benchmark/benchmark.h>

#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace {

void fill_button_box(const std::filesystem::path& root) {
    const std::string text(builtin_profile_text(DeviceKind::ButtonBox));
    for (int slot = 1; slot <= 254; ++slot)  // with 255-Default: 255 names
        (void)save_profile(root, DeviceKind::ButtonBox, std::to_string(slot) + "-Profile " + std::to_string(slot),
                           text);
}

void BM_ListButtonBox255(benchmark::State& state) {
    TempDir tmp;
    fill_button_box(tmp.path());
    for (auto _ : state) benchmark::DoNotOptimize(list_profiles(tmp.path(), DeviceKind::ButtonBox));
    state.counters["names"] = static_cast<double>(list_profiles(tmp.path(), DeviceKind::ButtonBox).size());
}
BENCHMARK(BM_ListButtonBox255)->Unit(benchmark::kMicrosecond);

void BM_LoadPedalsProfile(benchmark::State& state) {
    TempDir tmp;
    PedalsProfile p = default_pedals_profile();
    p.name = "Race";
    (void)save_profile(tmp.path(), DeviceKind::Pedals, "Race", *pedals_profile_text(p));
    for (auto _ : state) benchmark::DoNotOptimize(load_pedals_profile(tmp.path(), "Race"));
}
BENCHMARK(BM_LoadPedalsProfile)->Unit(benchmark::kMicrosecond);

void BM_LoadButtonBoxProfile(benchmark::State& state) {
    TempDir tmp;
    fill_button_box(tmp.path());
    for (auto _ : state) benchmark::DoNotOptimize(load_button_box_profile(tmp.path(), "7-Profile 7"));
}
BENCHMARK(BM_LoadButtonBoxProfile)->Unit(benchmark::kMicrosecond);

// Each save is written whole, fsync'ed and renamed into place.
void BM_SavePedalsProfile(benchmark::State& state) {
    TempDir tmp;
    const std::string text = *pedals_profile_text(default_pedals_profile());
    for (auto _ : state) benchmark::DoNotOptimize(save_profile(tmp.path(), DeviceKind::Pedals, "Race", text));
}
BENCHMARK(BM_SavePedalsProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
