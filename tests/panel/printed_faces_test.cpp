// The faces printed in the panel artwork against the angles the drawers use: every needle must
// point at the printed mark of its value.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "embedded_assets.h"
#include "panel/altimeter.h"
#include "panel/panel_layout.h"
#include "panel/vertical_speed_indicator.h"
#include "render/image_decoder.h"

namespace zarv {
namespace {

// The panel pictures as the program carries them; the twin one is optional.
const std::optional<RgbaImage>& panel_picture(bool twin) {
    static const std::optional<RgbaImage> pictures[2] = {decode_image(embedded_asset("art/panel_default.png")),
                                                         decode_image(embedded_asset("art/panel_twin.png"))};
    return pictures[twin];
}

// Brightness of the panel picture at dial angle a and distance d x r from a dial's centre.
struct Face {
    const RgbaImage& img;
    DialPlacement place;
    int brightness(double a_deg, double d) const {
        const double w = static_cast<double>(img.width), h = static_cast<double>(img.height);
        const double a = a_deg * 3.14159265358979323846 / 180, r = place.r * h;
        const auto x = static_cast<uint64_t>(std::lround(place.cx * w + d * r * std::sin(a)));
        const auto y = static_cast<uint64_t>(std::lround(place.cy * h - d * r * std::cos(a)));
        const uint8_t* p = &img.rgba[(y * img.width + x) * 4];
        return (p[0] + p[1] + p[2]) / 3;
    }
};

struct Picture {
    const char* name;
    const RgbaImage* img;
    const PanelLayout* layout;
};

std::vector<Picture> pictures() {
    EXPECT_TRUE(panel_picture(false).has_value());
    std::vector<Picture> out;
    if (panel_picture(false)) out.push_back({"default", &*panel_picture(false), &SINGLE_PANEL_LAYOUT});
    if (panel_picture(true)) out.push_back({"twin", &*panel_picture(true), &TWIN_PANEL_LAYOUT});
    return out;
}

// Just inside the ticks' outer end, where short and long ticks both reach.
constexpr double kTickRing = 0.93;

TEST(PrintedFaces, AltimeterTicksSitAtTheHandAngles) {
    for (const Picture& p : pictures()) {
        const Face face{*p.img, p.layout->altimeter};
        for (int ft = 0; ft < 1000; ft += 20) {
            EXPECT_GT(face.brightness(altimeter_hand_angle(ft, 1000), kTickRing), 150) << p.name << " " << ft << " ft";
            EXPECT_LT(face.brightness(altimeter_hand_angle(ft + 10, 1000), kTickRing), 60)
                << p.name << " between " << ft << " and " << ft + 20 << " ft";
        }
        // The long marks of the hundreds reach further in than the others.
        EXPECT_GT(face.brightness(altimeter_hand_angle(300, 1000), 0.83), 150) << p.name;
        EXPECT_LT(face.brightness(altimeter_hand_angle(320, 1000), 0.83), 60) << p.name;
    }
}

TEST(PrintedFaces, VerticalSpeedTicksSitAtTheNeedleAngles) {
    for (const Picture& p : pictures()) {
        const Face face{*p.img, p.layout->vsi};
        for (int fpm = -1900; fpm <= 2000; fpm += 100) {
            EXPECT_GT(face.brightness(vsi_dial_angle(fpm), kTickRing), 150) << p.name << " " << fpm << " ft/min";
            EXPECT_LT(face.brightness(vsi_dial_angle(fpm - 50), kTickRing), 60) << p.name << " before " << fpm;
        }
        for (int fpm : {-1500, -1000, -500, 0, 500, 1000, 1500, 2000})
            EXPECT_GT(face.brightness(vsi_dial_angle(fpm), 0.82), 150) << p.name << " long mark " << fpm;
        EXPECT_LT(face.brightness(vsi_dial_angle(1700), 0.82), 60) << p.name;
    }
}

}  // namespace
}  // namespace zarv
