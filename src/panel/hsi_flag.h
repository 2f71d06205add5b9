#pragma once
// One warning flag window of the HSI: the label above, a track below into which a striped bar
// slides from the right as the flag value goes from 0 to 1, pushing the cream label out to the
// left and bringing in an orange copy.
#include <cstdint>
#include <string_view>

namespace zarv {

// (x, y, fw, fh) is the whole window box; value is clamped to 0..1.
void draw_hsi_flag(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, double x,
                   double y, double fw, double fh, double value, std::string_view label);

}  // namespace zarv
