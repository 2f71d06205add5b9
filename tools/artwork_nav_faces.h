#pragma once
// The three navigation pictures for the panel artwork: the HSI face (everything that stays
// still around and inside the compass card), the HSI compass card (north at the top) and the
// radio-altimeter face. Their geometry comes from the drawers' own constants, so the card's
// marks sit where the HSI's rotation puts them and the altimeter's scale lies under its needle
// and bug.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "panel/hsi.h"
#include "panel/nav_parts.h"
#include "panel/radio_altimeter.h"
#include "render/raster.h"
#include "render/text.h"

namespace zarv {

// How far each picture is opaque, in its instrument's radii. The radio altimeter's face fills
// the round opening the panel leaves for the slot; the HSI's reaches onto its bezel.
inline constexpr double HSI_FACE_ART_OPAQUE = 1.0;
inline constexpr double HSI_CARD_ART_OPAQUE = HSI_CARD_OUTER + 0.03;
inline constexpr double RADIO_ALT_ART_OPAQUE = 1.0 / RADIO_ALT_RADIUS_SCALE;

// A square canvas in its instrument's terms: centre (c, c), `unit` pixels per instrument radius.
struct NavArtCanvas {
    uint32_t* px;
    uint64_t len, w, h;
    double c, unit;

    Point at(double angle_deg, double distance) const { return dial_point(c, c, angle_deg, distance * unit); }
    Point off(double dx, double dy) const { return {c + dx * unit, c + dy * unit}; }
    void line(Point a, Point b, double width, uint32_t colour, double alpha = 1.0) const {
        draw_line(px, len, w, h, a.x, a.y, b.x, b.y, width * unit, colour, alpha);
    }
    void text(Point p, const std::string& s, double size, double angle = 0, uint32_t colour = 0xE0DCCF) const {
        draw_gauge_text(px, len, w, h, p.x, p.y, s, size * unit, angle, colour, true);
    }
    void disc(Point p, double r, uint32_t colour) const { fill_circle(px, len, w, h, p.x, p.y, r * unit, colour, 1.0); }
    void ring(Point p, double r, double width, uint32_t colour) const {
        draw_ring(px, len, w, h, p.x, p.y, r * unit, width * unit, colour);
    }
    // Blends colour by a coverage given per pixel by its offset from the centre, in radii.
    template <typename Coverage>
    void shade(uint32_t colour, Coverage coverage) const {
        for (uint64_t row = 0; row < h; ++row)
            for (uint64_t col = 0; col < w; ++col) {
                const double a = coverage((static_cast<double>(col) - c) / unit, (static_cast<double>(row) - c) / unit);
                if (a > 0) px[row * w + col] = blend_value(px[row * w + col], colour, std::min(a, 1.0));
            }
    }
    // Dark enamel, a little lighter towards the upper left where the light comes from.
    void enamel(double radius, uint32_t base, uint32_t light) const {
        disc(at(0, 0), radius, base);
        shade(light, [&](double x, double y) {
            const double q = std::hypot(x + 0.25 * radius, y + 0.3 * radius) / (1.4 * radius);
            return std::hypot(x, y) < radius ? 0.6 * std::clamp(1 - q, 0.0, 1.0) : 0.0;
        });
    }
};

// The HSI face: plain centre inside the card, satin rim outside it with fixed marks every 45
// degrees (the lubber pointer at the top is drawn live).
inline void paint_hsi_face(const NavArtCanvas& cv) {
    constexpr uint32_t MARKING = 0xE0DCCF;
    cv.enamel(HSI_FACE_ART_OPAQUE, 0x141518, 0x24272C);
    cv.shade(0x26282C, [](double x, double y) { return std::hypot(x, y) > HSI_CARD_OUTER - 0.01 ? 1.0 : 0.0; });
    cv.shade(0x5A5E64, [](double x, double y) {
        const double d = std::hypot(x, y);
        if (d < HSI_CARD_OUTER || d > HSI_FACE_ART_OPAQUE) return 0.0;
        const double lit = std::max(0.0, -(x + y) / (d * std::sqrt(2.0)));
        return 0.5 * lit * lit;
    });
    cv.ring(cv.at(0, 0), HSI_FACE_ART_OPAQUE - 0.006, 0.012, 0x08090A);
    for (int a = 45; a < 360; a += 45) {
        const std::vector<Point> tri{cv.at(a, HSI_CARD_OUTER + 0.002), cv.at(a - 1.6, 0.995), cv.at(a + 1.6, 0.995)};
        fill_polygon(cv.px, cv.len, cv.w, cv.h, tri, MARKING, 1.0);
    }
    cv.ring(cv.at(0, 0), HSI_CARD_INNER - 0.004, 0.008, 0x0A0B0C);
}

// The compass card, north at the top: ticks every 5 degrees on its outer edge, numerals every
// 30 degrees standing upright when they come to the top.
inline void paint_hsi_card(const NavArtCanvas& cv) {
    constexpr uint32_t MARKING = 0xE0DCCF;
    static const char* const NUMERALS[12] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
    cv.disc(cv.at(0, 0), HSI_CARD_ART_OPAQUE, 0x17181B);
    // A little lighter towards the outer edge, as a card under glass catches the light.
    cv.shade(0x26282D, [](double x, double y) {
        const double d = std::hypot(x, y);
        return std::clamp((d - HSI_CARD_INNER) / (HSI_CARD_OUTER - HSI_CARD_INNER), 0.0, 1.0) * 0.7;
    });
    const double outer = HSI_CARD_OUTER - 0.012;
    for (int a = 0; a < 360; a += 5) {
        const bool ten = a % 10 == 0, major = a % 30 == 0;
        const double inner = major ? 0.85 : ten ? 0.875 : 0.91;
        cv.line(cv.at(a, inner), cv.at(a, outer), major ? 0.012 : ten ? 0.009 : 0.006, MARKING);
    }
    for (int i = 0; i < 12; ++i) {
        cv.text(cv.at(30.0 * i, 0.755), NUMERALS[i], i % 3 == 0 ? 0.125 : 0.105, 30.0 * i);
    }
    cv.ring(cv.at(0, 0), HSI_CARD_INNER + 0.006, 0.008, 0x0C0D0E);
}

// The radio altimeter's face: the needle's scale from 0 to 2,500 ft with numerals in hundreds
// of feet, the decision-height lamp's socket and the legends.
inline void paint_radio_alt_face(const NavArtCanvas& cv) {
    constexpr uint32_t MARKING = 0xE0DCCF;
    // Every tick ends where the fixed 200 ft mark ends; the long ones start where the needle's
    // tip (0.742) ends, so the needle reaches them.
    constexpr double OUTER = 0.865, MAJOR = 0.745, MEDIUM = 0.79, MINOR = 0.815;
    cv.enamel(RADIO_ALT_ART_OPAQUE, 0x141518, 0x23262B);
    // Every 20 ft up to 500, every 100 ft above; long ticks at the numerals.
    for (int ft = 0; ft <= 2500; ft += ft < 500 ? 20 : 100) {
        const bool numbered = ft <= 500 ? ft % 100 == 0 : ft % 500 == 0;
        const bool half = ft < 500 ? ft % 50 == 0 : ft % 250 == 0;
        const double a = radio_altitude_angle(ft);
        const double inner = numbered ? MAJOR : half ? MEDIUM : MINOR;
        cv.line(cv.at(a, inner), cv.at(a, OUTER), numbered ? 0.02 : half ? 0.013 : 0.009, MARKING);
    }
    for (const RadioAltitudeMark& m : RADIO_ALTITUDE_SCALE) {
        cv.text(cv.at(m.degrees, 0.6), std::to_string(static_cast<int>(m.feet) / 100), 0.13);
    }
    // A short grey bar closes the scale beyond 2,500 ft.
    const double end = radio_altitude_angle(2500) + 4;
    cv.line(cv.at(end, 0.76), cv.at(end, OUTER), 0.012, 0x8C8A82);

    const Point lamp = cv.off(-0.274, -0.611);
    cv.disc(lamp, 0.058, 0x08090A);
    cv.ring(lamp, 0.058, 0.012, 0x3A3C41);
    cv.disc(lamp, 0.042, 0x3B2A1A);
    cv.text({lamp.x, lamp.y + 0.11 * cv.unit}, "DH", 0.07);

    cv.text(cv.off(0, -0.28), "RADIO ALT", 0.075);
    cv.text(cv.off(0.3, 0.13), "FEET", 0.06);
    cv.text(cv.off(0.3, 0.2), "X100", 0.06);
    cv.ring(cv.at(0, 0), RADIO_ALT_ART_OPAQUE - 0.006, 0.012, 0x08090A);
}

}  // namespace zarv
