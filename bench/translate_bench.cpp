// Interface texts are looked up every frame for every label on screen.
#include <benchmark/benchmark.h>

#include "translations/translate.hpp"

namespace trelmar {
namespace {

void BM_LookupExact(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(translate("zh-TW", "settings.software_update.check_btn"));
}
BENCHMARK(BM_LookupExact);

void BM_LookupCutToShorterCode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(translate("en-x-test", "settings.software_update.check_btn"));
}
BENCHMARK(BM_LookupCutToShorterCode);

// The whole per-label path: current locale, lookup, the caller's own copy.
void BM_TranslateCurrentLocale(benchmark::State& state) {
    set_current_locale("de");
    for (auto _ : state) benchmark::DoNotOptimize(translate("toolbar.device.calibrate_hover"));
    set_current_locale("en");
}
BENCHMARK(BM_TranslateCurrentLocale);

void BM_TranslateWithPlaceholder(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(translate("sidebar.version", {{"V", "2.1.0"}}));
}
BENCHMARK(BM_TranslateWithPlaceholder);

}  // namespace
}  // namespace trelmar
