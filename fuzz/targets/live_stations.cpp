// The station list as the API server sends it.
#include "fuzz_support.h"
#include "live/live_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    const auto result = parseStations(fuzz::jsonBodyOf(data, size));
    TAMSEL_FUZZ_CHECK(result.kind != result.ignored);
    TAMSEL_FUZZ_CHECK((result.kind == result.failed) == !result.error.isEmpty());
    if (result.kind == result.failed) TAMSEL_FUZZ_CHECK(result.value.empty());
    for (const Station &station : result.value) {
        // Dropped when without id; every text trimmed.
        TAMSEL_FUZZ_CHECK(!station.id.isEmpty() && station.id == station.id.trimmed());
        TAMSEL_FUZZ_CHECK(station.streamUrl == station.streamUrl.trimmed());
    }
    return 0;
}
