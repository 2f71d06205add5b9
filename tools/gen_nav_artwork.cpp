// Draws the three navigation pictures (HSI face, HSI compass card, radio-altimeter face) with the
// program's own drawing core and writes them as PNG with transparency:
//   zarv_gen_nav_artwork <output folder>     (normally assets/art)
// The pictures are committed; run this again after changing how one of them looks.
//
// Each picture is drawn supersampled and reduced by the program's resolve. Its geometry comes
// from the drawers' own constants, so the card's marks and the altimeter's scale sit exactly
// where the drawers' rotation and needle put them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "panel/hsi.h"
#include "panel/nav_parts.h"
#include "panel/radio_altimeter.h"
#include "render/raster.h"
#include "render/resolve.h"
#include "render/text.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace zarv {
namespace {

constexpr int OUT = 1024;  // side of each picture
constexpr int SS = 3;      // supersample factor while drawing
constexpr uint32_t MARKING = 0xE0DCCF;

// A square supersampled picture; c is its centre, `unit` the instrument radius in its pixels.
struct Picture {
    uint64_t side = static_cast<uint64_t>(OUT) * SS;
    std::vector<uint32_t> px;
    double c, unit;
    Picture(uint32_t fill, double radius_per_side) : px(side * side, fill) {
        c = static_cast<double>(side) / 2;
        unit = static_cast<double>(side) * radius_per_side;
    }
    Point at(double angle_deg, double distance) const { return dial_point(c, c, angle_deg, distance * unit); }

    void line(Point a, Point b, double w, uint32_t colour, double alpha = 1.0) {
        draw_line(px.data(), px.size(), side, side, a.x, a.y, b.x, b.y, w * unit, colour, alpha);
    }
    void text(Point p, const std::string& s, double size, double angle = 0, uint32_t colour = MARKING) {
        draw_gauge_text(px.data(), px.size(), side, side, p.x, p.y, s, size * unit, angle, colour, true);
    }
    void disc(Point p, double r, uint32_t colour, double alpha = 1.0) {
        fill_circle(px.data(), px.size(), side, side, p.x, p.y, r * unit, colour, alpha);
    }
    void ring(Point p, double r, double w, uint32_t colour) {
        draw_ring(px.data(), px.size(), side, side, p.x, p.y, r * unit, w * unit, colour);
    }
    // Blends colour by a coverage given for each pixel by its position in instrument radii
    // from the centre (x right, y down).
    void shade(uint32_t colour, const std::function<double(double, double)>& coverage) {
        for (uint64_t row = 0; row < side; ++row)
            for (uint64_t col = 0; col < side; ++col) {
                const double a = coverage((static_cast<double>(col) - c) / unit,
                                          (static_cast<double>(row) - c) / unit);
                if (a > 0) px[row * side + col] = blend_value(px[row * side + col], colour, std::min(a, 1.0));
            }
    }
};

double coverage_inside(double radius_px, double d_px) { return std::clamp(radius_px - d_px + 0.5, 0.0, 1.0); }

// Reduces the picture and writes it with the opacity of a disc of `opaque` instrument radii.
bool write_picture(const Picture& pic, double opaque, const std::string& path) {
    std::vector<uint32_t> out(static_cast<size_t>(OUT) * OUT);
    resolve_supersampled(pic.px.data(), pic.px.size(), pic.side, out.data(), out.size(), OUT, OUT, SS);
    std::vector<uint8_t> rgba(out.size() * 4);
    const double centre = OUT / 2.0, r = opaque * pic.unit / SS;
    for (int y = 0; y < OUT; ++y)
        for (int x = 0; x < OUT; ++x) {
            const size_t i = static_cast<size_t>(y) * OUT + x;
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            const auto a = static_cast<uint8_t>(std::lround(255 * coverage_inside(r, d)));
            for (int ch = 0; ch < 3; ++ch) rgba[i * 4 + ch] = a ? (out[i] >> (16 - 8 * ch)) & 0xFF : 0;
            rgba[i * 4 + 3] = a;
        }
    stbi_write_png_compression_level = 9;
    if (!stbi_write_png(path.c_str(), OUT, OUT, 4, rgba.data(), OUT * 4)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("wrote %s (%d x %d)\n", path.c_str(), OUT, OUT);
    return true;
}

// Dark enamel, a little lighter towards the upper left where the light comes from.
void enamel(Picture& pic, double radius, uint32_t light) {
    pic.shade(light, [&](double x, double y) {
        const double q = std::hypot(x + 0.25 * radius, y + 0.3 * radius) / (1.4 * radius);
        return std::hypot(x, y) < radius ? 0.6 * std::clamp(1 - q, 0.0, 1.0) : 0.0;
    });
}

// ---------------------------------------------------------------------------------------------
// HSI face: everything that stays still around and inside the compass card. The card covers
// the ring between its inner and outer radius; the face shows inside it and at the rim.

constexpr double HSI_FACE_OPAQUE = 1.0;

bool make_hsi_face(const std::string& path) {
    SS_SCALE = SS;
    Picture pic(0x141518, 1.0 / HSI_ARTWORK_SIZE);
    enamel(pic, HSI_FACE_OPAQUE, 0x24272C);
    // The rim outside the card: satin black with a lit upper-left edge.
    pic.shade(0x26282C, [](double x, double y) {
        const double d = std::hypot(x, y);
        return d > HSI_CARD_OUTER - 0.01 ? 1.0 : 0.0;
    });
    pic.shade(0x5A5E64, [](double x, double y) {
        const double d = std::hypot(x, y);
        if (d < HSI_CARD_OUTER || d > HSI_FACE_OPAQUE) return 0.0;
        const double lit = std::max(0.0, -(x + y) / (d * std::sqrt(2.0)));
        return 0.5 * lit * lit;
    });
    pic.ring({pic.c, pic.c}, HSI_FACE_OPAQUE - 0.006, 0.012, 0x08090A);
    // Fixed index marks every 45 degrees; the lubber pointer at the top is drawn by the program.
    for (int a = 45; a < 360; a += 45) {
        const std::vector<Point> tri{pic.at(a, HSI_CARD_OUTER + 0.002), pic.at(a - 1.6, 0.995),
                                     pic.at(a + 1.6, 0.995)};
        fill_polygon(pic.px.data(), pic.px.size(), pic.side, pic.side, tri, MARKING, 1.0);
    }
    // Inside the card: the centre face is plain; a faint ring where the card's edge meets it.
    pic.ring({pic.c, pic.c}, HSI_CARD_INNER - 0.004, 0.008, 0x0A0B0C);
    return write_picture(pic, HSI_FACE_OPAQUE, path);
}

// ---------------------------------------------------------------------------------------------
// HSI compass card, north at the top: ticks every 5 degrees on its outer edge, numerals every
// 30 degrees standing upright when they come to the top.

const char* card_numeral(int deg) {
    static const char* const NAMES[] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
    return NAMES[deg / 30];
}

bool make_hsi_card(const std::string& path) {
    SS_SCALE = SS;
    Picture pic(0x17181B, 1.0 / HSI_ARTWORK_SIZE);
    // Slightly lighter towards the outer edge, as a card under glass catches light.
    pic.shade(0x26282D, [](double x, double y) {
        const double d = std::hypot(x, y);
        return std::clamp((d - HSI_CARD_INNER) / (HSI_CARD_OUTER - HSI_CARD_INNER), 0.0, 1.0) * 0.7;
    });
    const double outer = HSI_CARD_OUTER - 0.012;
    for (int a = 0; a < 360; a += 5) {
        const bool ten = a % 10 == 0, major = a % 30 == 0;
        const double inner = major ? 0.85 : ten ? 0.875 : 0.91;
        pic.line(pic.at(a, inner), pic.at(a, outer), major ? 0.012 : ten ? 0.009 : 0.006, MARKING);
    }
    for (int a = 0; a < 360; a += 30) {
        const bool cardinal = a % 90 == 0;
        pic.text(pic.at(a, 0.755), card_numeral(a), cardinal ? 0.125 : 0.105, a);
    }
    // The card's inner edge.
    pic.ring({pic.c, pic.c}, HSI_CARD_INNER + 0.006, 0.008, 0x0C0D0E);
    return write_picture(pic, HSI_CARD_OUTER + 0.03, path);
}

// ---------------------------------------------------------------------------------------------
// Radio-altimeter face: the scale of the needle from 0 to 2,500 ft, numerals in hundreds of
// feet, the decision-height lamp's socket and the legends.

// The face disc matches the round opening that the panel background leaves for the instrument.
constexpr double RADIO_FACE_OPAQUE = 1.0 / RADIO_ALT_RADIUS_SCALE;
constexpr double SCALE_OUTER = 0.865;   // outer end of every tick, as the fixed 200 ft mark
constexpr double SCALE_MAJOR = 0.745;   // the needle's tip (0.742) just reaches the long ticks
constexpr double SCALE_MEDIUM = 0.79;
constexpr double SCALE_MINOR = 0.815;

bool make_radio_alt_face(const std::string& path) {
    SS_SCALE = SS;
    Picture pic(0x141518, 1.0 / RADIO_ALT_FACE_SIZE);
    enamel(pic, RADIO_FACE_OPAQUE, 0x23262B);

    // Ticks: every 20 ft up to 500, every 100 ft above; long ones at each numeral.
    const auto tick = [&](double feet, double inner, double w) {
        const double a = radio_altitude_angle(feet);
        pic.line(pic.at(a, inner), pic.at(a, SCALE_OUTER), w, MARKING);
    };
    for (int ft = 0; ft <= 2500; ft += ft < 500 ? 20 : 100) {
        const bool numbered = ft <= 500 ? ft % 100 == 0 : ft % 500 == 0;
        const bool half = ft < 500 ? ft % 50 == 0 : ft % 250 == 0;
        if (numbered) tick(ft, SCALE_MAJOR, 0.02);
        else if (half) tick(ft, SCALE_MEDIUM, 0.013);
        else tick(ft, SCALE_MINOR, 0.009);
    }
    for (const RadioAltitudeMark& m : RADIO_ALTITUDE_SCALE) {
        pic.text(pic.at(m.degrees, 0.6), std::to_string(static_cast<int>(m.feet) / 100), 0.13);
    }
    // The end of the scale: a short bar closing it beyond 2,500 ft.
    pic.line(pic.at(radio_altitude_angle(2500) + 4, 0.76), pic.at(radio_altitude_angle(2500) + 4, SCALE_OUTER),
             0.012, 0x8C8A82);

    // Lamp socket where the program lights the lamp, with its legend.
    const Point lamp{pic.c - 0.274 * pic.unit, pic.c - 0.611 * pic.unit};
    pic.disc({lamp.x, lamp.y}, 0.058, 0x08090A);
    pic.ring({lamp.x, lamp.y}, 0.058, 0.012, 0x3A3C41);
    pic.disc({lamp.x, lamp.y}, 0.042, 0x3B2A1A);
    pic.text({lamp.x, lamp.y + 0.11 * pic.unit}, "DH", 0.07);

    pic.text({pic.c, pic.c - 0.28 * pic.unit}, "RADIO ALT", 0.075);
    pic.text({pic.c + 0.3 * pic.unit, pic.c + 0.13 * pic.unit}, "FEET", 0.06);
    pic.text({pic.c + 0.3 * pic.unit, pic.c + 0.2 * pic.unit}, "X100", 0.06);

    pic.ring({pic.c, pic.c}, RADIO_FACE_OPAQUE - 0.006, 0.012, 0x08090A);
    return write_picture(pic, RADIO_FACE_OPAQUE, path);
}

}  // namespace
}  // namespace zarv

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: zarv_gen_nav_artwork <output folder>\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = zarv::make_hsi_face(dir + "/hsi_face.png") && zarv::make_hsi_card(dir + "/hsi_card.png") &&
                    zarv::make_radio_alt_face(dir + "/radio_alt_face.png");
    return ok ? 0 : 1;
}
