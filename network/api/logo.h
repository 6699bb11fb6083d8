// The network logo, drawn in code: a rounded square in the network's violet-to-rose gradient with
// a white transmitter dot sending three radio waves to each side. Served as /fm-logo.png.
#pragma once

#include <string>

namespace tamsel::network {

// A PNG file (RGBA, size x size pixels) as bytes.
std::string renderLogoPng(int size);

}  // namespace tamsel::network
