#pragma once
// A haptics double that records every feedback it is asked for. Header only.

#include "platform/haptics.h"

#include <algorithm>
#include <vector>

namespace tamsel {

class RecordingHaptics final : public Haptics {
public:
    void feedback(HapticKind kind) override { kinds.push_back(kind); }
    int count(HapticKind kind) const { return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind)); }
    std::vector<HapticKind> kinds;
};

}  // namespace tamsel
