#pragma once
// Haptic feedback of four kinds. Desktops have no haptic engine, so the app's haptics do nothing;
// the seam keeps the calls where a device with one would give feedback, and lets tests count them.

namespace tamsel {

enum class HapticKind { selection, light, medium, heavy };

class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void feedback(HapticKind kind) = 0;
};

// Does nothing (the desktop).
class NoHaptics final : public Haptics {
public:
    void feedback(HapticKind) override {}
};

// The haptics the app uses; a no-op unless a test installs another (nullptr restores it).
Haptics &appHaptics();
void setAppHaptics(Haptics *haptics);
inline void haptic(HapticKind kind) { appHaptics().feedback(kind); }

}  // namespace tamsel
