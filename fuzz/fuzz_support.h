#pragma once
// Shared pieces of the fuzz targets: the input as the app's HTTP seam would hand it over, and a
// check that stops the run as a finding when a reader breaks its own promise.

#include "platform/http_client.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tamsel::fuzz {

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The body text as the HTTP client decodes a JSON answer (UTF-8, bad sequences as U+FFFD).
inline QString jsonBodyOf(const std::uint8_t *data, std::size_t size) {
    return decodeBody(bytesOf(data, size), "application/json");
}

inline std::string_view viewOf(const std::uint8_t *data, std::size_t size) {
    return {reinterpret_cast<const char *>(data), size};
}

// A broken promise of the reader under test: reported like a crash, so the input is kept.
#define TAMSEL_FUZZ_CHECK(condition)                                                           \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)

}  // namespace tamsel::fuzz
