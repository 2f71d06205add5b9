#pragma once
// The settings overlay, the two corner icons and the bottom-right update button, drawn into the
// supersampled frame (k frame pixels per window pixel; k of 0 counts as 1). Each sets this
// thread's RENDER_BAND to the whole frame and leaves it so; they run on the main thread after the
// panel's band workers have finished.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/settings_layout.h"

namespace zarv {

// The e-mail field's hint: its example address is in a domain reserved for examples.
inline constexpr const char* EMAIL_HINT = "邮箱（选填，方便回复您）如 name@example.com";

void draw_settings_overlay(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, uint64_t k,
                           const OverlayView& view);

void draw_update_button(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, uint64_t k,
                        std::string_view label, bool highlighted, double hover, double press);

void draw_corner_icons(uint32_t* pixels, uint64_t len, uint64_t width, uint64_t height, uint64_t k,
                       bool fullscreen, const WidgetFx& settings_icon, const WidgetFx& fullscreen_icon);

// The centre lines of the four information lines at the panel's foot, for a panel at Y of height
// PH (frame pixels) and the unit u; none when the panel is too short to hold them below its rows.
std::optional<std::array<double, 4>> information_lines(double Y, double PH, double u);

// Every value of the view that the overlay's drawing shows, as one text: two views give the same
// text exactly when they draw the same picture, the widgets' hover and press amounts counted in
// sixteenths.
std::string overlay_key_text(const OverlayView& view);

}  // namespace zarv
