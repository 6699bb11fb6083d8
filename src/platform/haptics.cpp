/*
 * Routes haptic calls to one replaceable, program-wide object.
 */
#include "platform/haptics.h"

namespace tamsel {

namespace {
// Not owned: it must outlive its installation.
Haptics *installed = nullptr;
}

Haptics &appHaptics() {
    static NoHaptics none;
    return installed ? *installed : none;
}

void setAppHaptics(Haptics *haptics) { installed = haptics; }

}  // namespace tamsel
