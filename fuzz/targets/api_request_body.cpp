// The bodies the local network's API server reads from its clients: a posted song request, an
// armed fault and an armed stream fault.
#include "faults.h"
#include "fuzz_support.h"
#include "request_store.h"
#include "stream_faults.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>

// Hands the same bytes to validateRequest, parseFaultRequest and parseStreamFaultRequest in turn
// and checks each result on its own, so an input that one refuses still reaches the next. Where a
// fault is accepted, the body is parsed a second time and the numbers compared with that.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel::network;
    const std::string_view body = tamsel::fuzz::viewOf(data, size);

    const Validation validation = validateRequest(body);
    // Equal truth values mean exactly one of the two is present: a request without an error text,
    // or an error text without a request.
    TAMSEL_FUZZ_CHECK(validation.request.has_value() == validation.error.empty());
    if (validation.request) {
        const NewRequest &request = *validation.request;
        TAMSEL_FUZZ_CHECK(!request.artist.empty() && !request.title.empty() && !request.requester.empty());
        if (request.message) TAMSEL_FUZZ_CHECK(!request.message->empty());
        if (request.spotifyUrl) TAMSEL_FUZZ_CHECK(!request.spotifyUrl->empty());
    }

    const FaultRequest fault = parseFaultRequest(std::string(body));
    if (fault.error.empty()) {
        // Accepted: every number is the one written, inside its range (count may stop at the
        // largest int).
        const auto doc = nlohmann::json::parse(body);
        // A missing key and an explicit null both give nullopt, so the checks below put in the
        // default with value_or.
        const auto written = [&](const char *key) -> std::optional<std::int64_t> {
            const auto it = doc.find(key);
            if (it == doc.end() || it->is_null()) return std::nullopt;
            // Unsigned values count as integers too; 9223372036854775808 would turn negative in
            // the int64 read below, so it must not have been accepted.
            TAMSEL_FUZZ_CHECK(it->is_number_integer() &&
                              !(it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX));
            return it->get<std::int64_t>();
        };
        TAMSEL_FUZZ_CHECK(!fault.path.empty() && fault.path[0] == '/');
        if (fault.fault.status) TAMSEL_FUZZ_CHECK(*fault.fault.status >= 100 && *fault.fault.status <= 599);
        // Compared as optionals: a status that was not written must stay empty.
        TAMSEL_FUZZ_CHECK(fault.fault.status == written("status"));
        TAMSEL_FUZZ_CHECK(fault.fault.delayMs >= 0 && fault.fault.delayMs <= 120000);
        TAMSEL_FUZZ_CHECK(fault.fault.delayMs == written("delayMs").value_or(0));
        TAMSEL_FUZZ_CHECK(fault.fault.remaining >= 1);
        // The minimum is taken in 64 bits before comparing: a written 3000000000 is expected as
        // 2147483647, a missing count as 1.
        TAMSEL_FUZZ_CHECK(fault.fault.remaining == std::min<std::int64_t>(written("count").value_or(1), INT_MAX));
        TAMSEL_FUZZ_CHECK(fault.fault.dripMs == written("dripMs").value_or(Fault{}.dripMs));
        TAMSEL_FUZZ_CHECK(std::int64_t(fault.fault.sizeBytes) ==
                          written("sizeBytes").value_or(std::int64_t(Fault{}.sizeBytes)));
    }

    const StreamFaultRequest stream = parseStreamFaultRequest(std::string(body));
    if (stream.error.empty()) {
        const StreamFault &f = stream.fault;
        // The search starts behind the leading slash, so "/live1" passes and "/live/1" does not.
        TAMSEL_FUZZ_CHECK(stream.mount.size() > 5 && stream.mount[0] == '/' &&
                          stream.mount.find('/', 1) == std::string::npos);
        for (const auto span : {f.after, f.duration})
            TAMSEL_FUZZ_CHECK(span.count() >= 0 && span.count() <= 86'400'000);
        TAMSEL_FUZZ_CHECK(f.kind != StreamFaultKind::slow || f.bytesPerSecond >= 1);
        TAMSEL_FUZZ_CHECK(!f.perConnection || (f.kind == StreamFaultKind::garbage && f.duration.count() > 0));
        TAMSEL_FUZZ_CHECK(f.count >= 1);
    }
    return 0;
}
