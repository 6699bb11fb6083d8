// The stream statuses document: one member per station id.
#include "fuzz_support.h"
#include "live/live_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    const auto result = parseStatuses(fuzz::jsonBodyOf(data, size));
    TAMSEL_FUZZ_CHECK((result.kind == result.failed) == !result.error.isEmpty());
    if (result.kind != result.ok) TAMSEL_FUZZ_CHECK(result.value.empty());
    for (const StatusEntry &entry : result.value) {
        if (!entry.status) continue;
        const LiveStatus &status = *entry.status;
        // Placeholder texts never come through.
        for (const auto *text : {&status.streamTitle, &status.artist, &status.title, &status.serverType})
            if (*text) TAMSEL_FUZZ_CHECK(!isJunk(**text));
        if (const auto shown = status.display()) TAMSEL_FUZZ_CHECK(!shown->isEmpty());
        (void)status.formatLabel();
    }
    return 0;
}
