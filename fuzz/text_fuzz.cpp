// Any bytes as text to the two text drawers (gauge lettering and the interface's CJK text).
#include <cstdlib>
#include <vector>

#include "base/utf8.h"
#include "fuzz_input.h"
#include "render/raster.h"
#include "render/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarv;
    if (size < 1) return 0;
    // The first byte picks the size, so that small and large lettering are both tried.
    const double text_size = 4.0 + data[0] % 64;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    constexpr uint64_t W = 96, H = 48;
    std::vector<uint32_t> px(W * H, 0x202020);
    RENDER_BAND = {0, static_cast<int32_t>(H)};
    draw_gauge_text(px.data(), px.size(), W, H, W / 2.0, H / 2.0, text, text_size, data[0] * 1.5,
                    0xE0DCCF, (data[0] & 1) != 0);
    const double advance = draw_ui_text(px.data(), px.size(), W, H, 2.0, H / 2.0, text, text_size, 0xFFFFFF);
    if (!(advance >= 0.0)) std::abort();
    (void)trim_unicode(text);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t before = pos;
        if (decode_utf8_at(text, pos)) {
            if (pos <= before || pos > text.size()) std::abort();
        } else {
            if (pos != before) std::abort();  // a malformed sequence is not consumed
            ++pos;
        }
    }
    return 0;
}
