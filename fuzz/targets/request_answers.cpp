// The answers to a posted request and to a link lookup. The first byte picks the status of the
// answer (or no answer at all); the rest is the body.
#include "fuzz_support.h"
#include "requests/link_resolution.h"
#include "requests/request_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    if (size == 0) return 0;
    static const int statuses[] = {200, 201, 400, 404, 500, 0};
    const int status = statuses[data[0] % std::size(statuses)];
    const QString body = fuzz::jsonBodyOf(data + 1, size - 1);
    const HttpResponse response =
        status == 0 ? HttpResponse::failure(QStringLiteral("no answer: ") + body) : HttpResponse::answer(status, body);

    const ResolveResult resolved = resolveResult(response);
    TAMSEL_FUZZ_CHECK(!resolved.message.text.isEmpty() || resolved.kind == ResolveResult::refused);
    TAMSEL_FUZZ_CHECK(resolved.logError.has_value() == (resolved.kind == ResolveResult::failed));
    if (resolved.kind == ResolveResult::resolved) TAMSEL_FUZZ_CHECK(status == 200);

    const SubmitResult submitted = submitResult(response);
    TAMSEL_FUZZ_CHECK(!submitted.message.text.isEmpty() || submitted.kind == SubmitResult::refused);
    if (submitted.kind == SubmitResult::sent) TAMSEL_FUZZ_CHECK(status == 201);
    return 0;
}
