#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/bar_strip.h"
#include "panel/engine_dials.h"
#include "panel/instrument_frame.h"

namespace zarv {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = 3.14159265358979323846;

double rad(double d) { return d * PI / 180; }
Point cluster_polar(Point c, double a, double d) {
    return {c.x + d * std::cos(rad(a)), c.y - d * std::sin(rad(a))};
}
// Angle of the direction from p to q, counterclockwise from +X with Y down.
double direction(Point p, Point q) { return std::atan2(-(q.y - p.y), q.x - p.x) * 180 / PI; }
// Difference of two angles brought into (-180, 180].
double angle_diff(double a, double b) {
    const double d = std::fmod(a - b, 360.0);
    return d > 180 ? d - 360 : (d <= -180 ? d + 360 : d);
}
double distance(Point p, Point q) { return std::hypot(q.x - p.x, q.y - p.y); }

TEST(TwinCluster, RpmNeedlesPointAtTheirScale) {
    const struct {
        double rpm;
        double a;  // left dial angle of the scale point
    } cases[] = {{0, -52}, {-400, -52}, {1500, 7}, {2700, 54.2}, {3000, 66}, {3500, 66}, {NaN, -52}};
    for (const auto& c : cases) {
        InstrumentValues v;
        v.eng1_rpm = v.eng2_rpm = c.rpm;
        const TwinNeedleTips t = twin_needle_tips(v);
        const Point left = cluster_polar(TWIN_RPM_CENTRE_LEFT, c.a, 142);
        const Point right = cluster_polar(TWIN_RPM_CENTRE_RIGHT, 180 - c.a, 142);
        EXPECT_NEAR(direction(TWIN_RPM_PIVOT_LEFT, t.rpm_left),
                    direction(TWIN_RPM_PIVOT_LEFT, left), 1e-9) << c.rpm;
        EXPECT_NEAR(direction(TWIN_RPM_PIVOT_RIGHT, t.rpm_right),
                    direction(TWIN_RPM_PIVOT_RIGHT, right), 1e-9) << c.rpm;
        EXPECT_NEAR(distance(TWIN_RPM_PIVOT_LEFT, t.rpm_left), 136, 1e-9);
        EXPECT_NEAR(distance(TWIN_RPM_PIVOT_RIGHT, t.rpm_right), 136, 1e-9);
    }
}

TEST(TwinCluster, EgtNeedlesSwingAboutTheirPivots) {
    const struct {
        double egt, a;
    } cases[] = {{0, -52}, {800, 7}, {1600, 66}, {5000, 66}, {-50, -52}, {NaN, -52}};
    for (const auto& c : cases) {
        InstrumentValues v;
        v.eng1_egt_c = v.eng2_egt_c = c.egt;
        const TwinNeedleTips t = twin_needle_tips(v);
        EXPECT_NEAR(angle_diff(direction(TWIN_EGT_PIVOT_LEFT, t.egt_left), c.a), 0, 1e-9) << c.egt;
        EXPECT_NEAR(angle_diff(direction(TWIN_EGT_PIVOT_RIGHT, t.egt_right), 180 - c.a), 0, 1e-9)
            << c.egt;
        EXPECT_NEAR(distance(TWIN_EGT_PIVOT_LEFT, t.egt_left), 136, 1e-9);
    }
}

TEST(TwinCluster, ChtNeedlesFollowTheCurvedScale) {
    const struct {
        double cht;
        bool on_scale;
        Point q;
    } cases[] = {{0, true, {202, 1400}},   {50, true, {224, 1365}},   {75, true, {235, 1342.5}},
                 {300, true, {201, 1155}}, {400, true, {201, 1155}},  {-10, true, {202, 1400}},
                 {NaN, false, {202, 1400}}};
    for (const auto& c : cases) {
        Point q{0, 0};
        ASSERT_EQ(twin_cht_scale_point(c.cht, q), c.on_scale) << c.cht;
        if (c.on_scale) {
            EXPECT_NEAR(q.x, c.q.x, 1e-9) << c.cht;
            EXPECT_NEAR(q.y, c.q.y, 1e-9) << c.cht;
        }
        InstrumentValues v;
        v.eng1_cht_c = v.eng2_cht_c = c.cht;
        const TwinNeedleTips t = twin_needle_tips(v);
        // Each needle aims 9 left of and 10 above the scale point (the right one at its mirror
        // image), from the pivot that sets its direction; not a number rests at the 0 mark.
        const Point left_target{c.q.x - 9, c.q.y - 10};
        const Point right_target{610 - c.q.x - 9, c.q.y - 10};
        EXPECT_NEAR(direction(TWIN_CHT_PIVOT_LEFT, t.cht_left),
                    direction(TWIN_CHT_PIVOT_LEFT, left_target), 1e-9) << c.cht;
        EXPECT_NEAR(direction(TWIN_CHT_PIVOT_RIGHT, t.cht_right),
                    direction(TWIN_CHT_PIVOT_RIGHT, right_target), 1e-9) << c.cht;
        EXPECT_NEAR(distance(TWIN_CHT_PIVOT_RIGHT, t.cht_right), 136, 1e-9);
    }
    // The 50-degree example: target (215, 1355).
    InstrumentValues v;
    v.eng1_cht_c = 50;
    EXPECT_NEAR(direction(TWIN_CHT_PIVOT_LEFT, twin_needle_tips(v).cht_left),
                direction(TWIN_CHT_PIVOT_LEFT, {215, 1355}), 1e-9);
}

// The cluster drawn at its design size: one design unit is one pixel.
TestFrame twin_cluster(const InstrumentValues& v, double k = 1) {
    ThreadSettings keep;
    SS_SCALE = k;
    TestFrame f(static_cast<uint64_t>(CLUSTER_W), static_cast<uint64_t>(CLUSTER_H));
    // As the panel shows it: the scales from the background, the needles over them.
    draw_twin_engine_scales(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f));
    draw_twin_engine_cluster(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f), v);
    return f;
}

bool near_colour(uint32_t c, uint32_t want, int tol = 10) {
    for (const int s : {16, 8, 0})
        if (std::abs(channel(c, s) - channel(want, s)) > tol) return false;
    return true;
}

TEST(TwinCluster, RpmArcsAndTicksOnBothDials) {
    InstrumentValues v;  // needles at rest, away from the arcs' upper end
    const TestFrame f = twin_cluster(v);
    for (const double side : {-1.0, 1.0}) {
        const Point c = side < 0 ? TWIN_RPM_CENTRE_LEFT : TWIN_RPM_CENTRE_RIGHT;
        const auto at = [&](double hundreds, double d) {
            const double a = twin_rpm_angle_deg(hundreds);
            return cluster_polar(c, side < 0 ? a : 180 - a, d);
        };
        // Between the ticks, which start at 150.
        EXPECT_TRUE(near_colour(f.at(at(22.5, 148)), BAND_GREEN)) << side;
        EXPECT_TRUE(near_colour(f.at(at(28.5, 148)), BAND_RED)) << side;
        EXPECT_EQ(f.at(at(15.5, 148)), TEST_GROUND) << side;  // no arc below 1700
        // Long ticks every 500 rpm reach in to 142, short ones to 150.
        EXPECT_TRUE(is_marking(f.at(at(10, 145)))) << side;
        EXPECT_FALSE(is_marking(f.at(at(11, 145)))) << side;
        EXPECT_TRUE(is_marking(f.at(at(11, 155)))) << side;
    }
}

TEST(TwinCluster, RightChtNeedleTurnsOnItsOwnHub) {
    // The right CHT hub sits 12 units left of the point its needle's direction is taken from;
    // the cap's dark centre is at 449 (probed just below its small highlight).
    const TestFrame f = twin_cluster(InstrumentValues{});
    const auto cap = [&](Point p) { return near_colour(f.at(p.x, p.y + 2), 0x1C1C1E, 4); };
    EXPECT_TRUE(cap(TWIN_CHT_HUB_RIGHT));
    EXPECT_FALSE(cap(TWIN_CHT_PIVOT_RIGHT));
    EXPECT_TRUE(cap(TWIN_CHT_PIVOT_LEFT));
    EXPECT_TRUE(cap(TWIN_EGT_PIVOT_RIGHT));
}

TEST(TwinCluster, NeedleBodyRunsFromPivotToTip) {
    InstrumentValues v;
    v.eng1_egt_c = 800;  // left EGT needle along 7 degrees
    const TestFrame f = twin_cluster(v);
    const Point mid = cluster_polar(TWIN_EGT_PIVOT_LEFT, 7, 90);
    EXPECT_TRUE(near_colour(f.at(mid), 0xD0CAB8, 40));
    EXPECT_FALSE(near_colour(f.at(cluster_polar(TWIN_EGT_PIVOT_LEFT, 7, 150)), 0xD0CAB8, 40));
    EXPECT_FALSE(near_colour(f.at(cluster_polar(TWIN_EGT_PIVOT_LEFT, -20, 90)), 0xD0CAB8, 40));
}

TEST(SingleEngineDials, ScalesToNeedleAngles) {
    const struct {
        double value, angle;
    } tach[] = {{0, -135}, {1750, 0}, {2450, 54}, {3500, 135}, {9000, 135}, {-20, -135}, {NaN, -135}},
      egt[] = {{0, -65}, {800, 0}, {400, -32.5}, {1600, 65}, {2000, 65}, {-5, -65}, {NaN, -65}},
      cht[] = {{0, 245}, {150, 180}, {60, 219}, {300, 115}, {400, 115}, {-5, 245}, {NaN, 245}};
    for (const auto& c : tach) EXPECT_NEAR(tachometer_angle_deg(c.value), c.angle, 1e-9) << c.value;
    for (const auto& c : egt) EXPECT_NEAR(egt_needle_angle_deg(c.value), c.angle, 1e-9) << c.value;
    for (const auto& c : cht) EXPECT_NEAR(cht_needle_angle_deg(c.value), c.angle, 1e-9) << c.value;
}

TEST(SingleEngineDials, ClockHands) {
    const struct {
        double t, hour, minute, second;
    } cases[] = {{36630, 305.25, 63, 180},  {0, 0, 0, 0},        {43200, 0, 0, 0},
                 {86400, 0, 0, 0},          {-60, 359.5, 354, 0}, {45015, 15.125, 181.5, 90},
                 {NaN, 0, 0, 0}};
    for (const auto& c : cases) {
        const ClockHands h = clock_hand_angles(c.t);
        EXPECT_NEAR(h.hour, c.hour, 1e-9) << c.t;
        EXPECT_NEAR(h.minute, c.minute, 1e-9) << c.t;
        EXPECT_NEAR(h.second, c.second, 1e-9) << c.t;
    }
}

TEST(SingleEngineDials, HourMeterText) {
    const struct {
        double hours;
        const char* text;
    } cases[] = {{123.4, "00123.4"}, {0, "00000.0"},   {7.06, "00007.1"},
                 {99999.9, "99999.9"}, {123456.7, "123456.7"}, {NaN, "00000.0"}};
    for (const auto& c : cases) EXPECT_EQ(hour_meter_text(c.hours), c.text) << c.hours;
}

TEST(SingleEngineDials, NeedlesStandOnTheirDials) {
    constexpr uint64_t W = 1920, H = 1080;
    ThreadSettings keep;
    SS_SCALE = 1;
    TestFrame f(W, H);
    InstrumentValues v;
    v.eng1_rpm = 2450;   // 54 degrees
    v.eng1_egt_c = 400;  // -32.5
    v.eng1_cht_c = 60;   // 219
    v.local_time_s = 36630;
    draw_single_engine_dials(f.px.data(), f.px.size(), W, H, whole_frame(f), SINGLE_PANEL_LAYOUT, v);
    const auto on = [&](const DialPlacement& p, double angle, double along) {
        const DialGeometry g = dial_geometry(whole_frame(f), p);
        return f.at(g.cx + along * g.r * std::sin(rad(angle)), g.cy - along * g.r * std::cos(rad(angle)));
    };
    const struct {
        const DialPlacement* dial;
        double angle, along;
        uint32_t colour;
    } cases[] = {{&SINGLE_PANEL_LAYOUT.left2, 54, 0.5, 0xD0CAB8},
                 {&SINGLE_PANEL_LAYOUT.left3, -32.5, 0.4, 0xD0CAB8},
                 {&SINGLE_PANEL_LAYOUT.left3, 219, 0.4, 0xD0CAB8},
                 {&SINGLE_PANEL_LAYOUT.left1, 305.25, 0.4, 0xD0CAB8},
                 {&SINGLE_PANEL_LAYOUT.left1, 63, 0.6, 0xD0CAB8},
                 {&SINGLE_PANEL_LAYOUT.left1, 180, 0.7, 0xE87B24}};
    // The thin second hand is orange at its middle and lit along one edge.
    const auto looks = [](uint32_t got, uint32_t want) {
        if (want == 0xE87B24) return channel(got, 16) > 0xD0 && channel(got, 0) < 0x80;
        return near_colour(got, want, 40);
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(looks(on(*c.dial, c.angle, c.along), c.colour)) << c.angle;
        EXPECT_FALSE(looks(on(*c.dial, c.angle + 30, c.along), c.colour)) << c.angle;
    }
    // The hour meter stands in its window below the hub.
    const DialGeometry tach = dial_geometry(whole_frame(f), SINGLE_PANEL_LAYOUT.left2);
    int lit = 0;
    for (double y = tach.cy + 0.47 * tach.r; y < tach.cy + 0.6 * tach.r; ++y)
        for (double x = tach.cx - 0.3 * tach.r; x < tach.cx + 0.3 * tach.r; ++x)
            lit += is_marking(f.at(x, y));
    EXPECT_GT(lit, 40);
}

TEST(EngineDials, DrawnInBandsEqualsDrawnWhole) {
    InstrumentValues v;
    v.eng1_rpm = 2700;
    v.eng2_rpm = NaN;
    v.eng1_egt_c = 1400;
    v.eng2_egt_c = 300;
    v.eng1_cht_c = 220;
    v.eng2_cht_c = NaN;
    v.hobbs_hours = 42.42;
    v.local_time_s = 50000;
    for (const double k : {1.0, 2.0}) {
        EXPECT_TRUE(same_in_bands(960, 540, 9, [&](TestFrame& f) {
            SS_SCALE = k;
            draw_twin_engine_scales(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f));
            draw_twin_engine_cluster(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f), v);
        })) << k;
        EXPECT_TRUE(same_in_bands(960, 540, 9, [&](TestFrame& f) {
            SS_SCALE = k;
            draw_single_engine_dials(f.px.data(), f.px.size(), f.w, f.h, whole_frame(f),
                                     SINGLE_PANEL_LAYOUT, v);
        })) << k;
    }
}

}  // namespace
}  // namespace zarv
