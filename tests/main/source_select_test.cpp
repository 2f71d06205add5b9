#include "main/source_select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "fake_clock.h"
#include "panel/preview.h"
#include "simconnect/simconnect.h"
#include "xplane/xplane.h"

namespace zarv {
namespace {

using testing::at_s;

bool same_record(const InstrumentValues& a, const InstrumentValues& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Step {
    double t;
    bool msfs_live, xplane_live;
    LinkId want;
    bool want_fresh;
};

void run_steps(const char* scenario, const std::vector<Step>& steps) {
    SourceSelector sel;
    for (const Step& s : steps) {
        const bool fresh = choose_source(sel, s.msfs_live, s.xplane_live, at_s(s.t));
        EXPECT_EQ(sel.current, s.want) << scenario << " at " << s.t;
        EXPECT_EQ(fresh, s.want_fresh) << scenario << " at " << s.t;
    }
}

TEST(SourceChoice, Scenarios) {
    constexpr LinkId M = LinkId::Msfs, X = LinkId::XPlane, N = LinkId::None;
    run_steps("both live: MSFS first, X-Plane only 5 s after MSFS goes",
              {{0, true, true, M, true}, {1, false, true, M, false}, {5.9, false, true, M, false},
               {6, false, true, X, true}, {7, true, true, X, true}});
    run_steps("short drop keeps the link and clears the timer",
              {{0, true, false, M, true}, {1, false, false, M, false}, {5.9, false, false, M, false},
               {6, true, false, M, true}, {7, false, false, M, false}, {11.9, false, false, M, false},
               {12, false, false, N, true}, {13, false, false, N, true}});
    run_steps("live active link kept while the other is live too",
              {{0, false, true, X, true}, {1, true, true, X, true}, {2, true, false, X, false},
               {7, true, false, M, true}});
    run_steps("X-Plane lost while MSFS live: MSFS after the grace period",
              {{0, false, true, X, true}, {1, true, false, X, false}, {6, true, false, M, true}});
    run_steps("nothing live", {{0, false, false, N, true}, {10, false, false, N, true}});
    run_steps("clock earlier than the loss keeps the link",
              {{10, true, false, M, true}, {20, false, false, M, false}, {5, false, false, M, false},
               {24.9, false, false, M, false}, {25, false, false, N, true}});
}

TEST(DisplayCase, CasesTitlesAndCaptions) {
    const InstrumentValues snap = preview_instrument_values(3.3);
    struct Case {
        const char* name;
        LinkSnapshot copy;
        LinkId current;
        bool fresh;
        DisplayCase want_case;
        bool want_live;
        const char* want_title;
        std::optional<std::string> want_caption;
    };
    const Case cases[] = {
        {"live", {true, snap, "已连接 MSFS"}, LinkId::Msfs, true, DisplayCase::Live, true,
         "ZARV Gauges - MSFS connected", std::nullopt},
        {"waiting", {true, std::nullopt, "已连接 MSFS，等待飞行数据…"}, LinkId::Msfs, true,
         DisplayCase::Waiting, false, "ZARV Gauges - 已连接 MSFS，等待飞行数据…",
         "MSFS CONNECTED - WAITING DATA"},
        {"stale", {false, snap, "X-Plane 已断开，等待重连…"}, LinkId::XPlane, false,
         DisplayCase::Stale, true, "ZARV Gauges - X-Plane connected", std::nullopt},
        {"lost, grace over", {false, snap, "X-Plane 已断开，等待重连…"}, LinkId::XPlane, true,
         DisplayCase::NoSim, false, "ZARV Gauges - 未连接 MSFS/X-Plane：X-Plane 已断开，等待重连…",
         "NO SIM"},
        {"lost before any data", {false, std::nullopt, "X-Plane 已断开，等待重连…"}, LinkId::XPlane,
         false, DisplayCase::NoSim, false,
         "ZARV Gauges - 未连接 MSFS/X-Plane：X-Plane 已断开，等待重连…", "NO SIM"},
        {"no link", {false, std::nullopt, "正在寻找 SimConnect.dll…"}, LinkId::None, true,
         DisplayCase::NoSim, false, "ZARV Gauges - 未连接 MSFS/X-Plane：正在寻找 SimConnect.dll…",
         "NO SIM"},
        // The link may turn live between the choice and the copy; the copy decides.
        {"live before chosen", {true, snap, "已连接 MSFS"}, LinkId::None, true, DisplayCase::Live,
         true, "ZARV Gauges - MSFS/X-Plane connected", std::nullopt},
        {"waiting before chosen", {true, std::nullopt, "s"}, LinkId::None, true,
         DisplayCase::Waiting, false, "ZARV Gauges - s", "MSFS/X-Plane CONNECTED - WAITING DATA"},
    };
    for (const Case& c : cases) {
        const FrameSource f = display_case(c.copy, c.current, c.fresh, true, 12.35);
        EXPECT_EQ(f.display_case, c.want_case) << c.name;
        EXPECT_EQ(f.showing_live, c.want_live) << c.name;
        EXPECT_EQ(f.title, c.want_title) << c.name;
        EXPECT_EQ(f.caption, c.want_caption) << c.name;
        EXPECT_EQ(f.status, c.copy.status) << c.name;
        EXPECT_EQ(f.link_live, c.copy.live) << c.name;
        const InstrumentValues want = c.want_live ? snap : preview_instrument_values(12.35);
        EXPECT_TRUE(same_record(f.values, want)) << c.name;
    }
}

TEST(DisplayCase, PreviewSettingOffStandsStill) {
    const LinkSnapshot none{false, std::nullopt, ""};
    for (double clock : {0.0, 7.45, 1000.0}) {
        const FrameSource f = display_case(none, LinkId::None, true, false, clock);
        EXPECT_TRUE(same_record(f.values, preview_instrument_values(0.0))) << clock;
    }
}

TEST(DisplayCase, InstallerMessage) {
    struct Case { const char* message; bool alive; const char* want; };
    const Case cases[] = {
        {"", false, "ZARV Gauges - MSFS connected"},
        {"MobiFlight 模块已安装", false, "ZARV Gauges - MSFS connected | MobiFlight 模块已安装"},
        {"MobiFlight 模块已安装", true, "ZARV Gauges - MSFS connected"},
    };
    for (const Case& c : cases) {
        FrameSource f;
        f.title = "ZARV Gauges - MSFS connected";
        add_installer_message(f, c.message, c.alive);
        EXPECT_EQ(f.title, c.want) << c.message << c.alive;
    }
}

// The loop's sequence: choice, copy of the chosen link (MSFS when none), display case.
TEST(SourceChoice, LastSnapshotShownDuringGracePeriod) {
    SourceSelector sel;
    const InstrumentValues snap = preview_instrument_values(42.0);
    LinkSnapshot msfs{true, snap, "已连接 MSFS"};
    const LinkSnapshot xplane{false, std::nullopt, "等待 X-Plane（UDP 49000）…"};
    auto frame = [&](double t) {
        const bool fresh = choose_source(sel, msfs.live, xplane.live, at_s(t));
        const LinkSnapshot& copy = sel.current == LinkId::XPlane ? xplane : msfs;
        return display_case(copy, sel.current, fresh, true, t);
    };
    EXPECT_EQ(frame(0).display_case, DisplayCase::Live);
    msfs.live = false;
    msfs.status = "MSFS 已断开";
    for (double t : {0.5, 2.0, 5.4}) {
        const FrameSource f = frame(t);
        EXPECT_EQ(f.display_case, DisplayCase::Stale) << t;
        EXPECT_TRUE(f.showing_live) << t;
        EXPECT_EQ(f.title, "ZARV Gauges - MSFS connected") << t;
        EXPECT_TRUE(same_record(f.values, snap)) << t;
    }
    const FrameSource after = frame(5.5);
    EXPECT_EQ(after.display_case, DisplayCase::NoSim);
    EXPECT_EQ(sel.current, LinkId::None);
    EXPECT_EQ(after.caption, "NO SIM");
    EXPECT_EQ(after.title, "ZARV Gauges - 未连接 MSFS/X-Plane：MSFS 已断开");
}

// The same stretch read from the links' own records.
TEST(SourceChoice, FromTheLinksRecords) {
    XPlaneShared xplane;
    SimConnectShared msfs;
    SourceSelector sel;
    msfs.status = "正在寻找 SimConnect.dll…";
    msfs.installer_message = "MobiFlight 模块已安装";
    const InstrumentValues snap = preview_instrument_values(42.0);

    struct Step {
        double t;
        bool xplane_connected, msfs_live, mobiflight_alive;
        DisplayCase want_case;
        const char* want_title;
    };
    const Step steps[] = {
        {0, false, false, false, DisplayCase::NoSim,
         "ZARV Gauges - 未连接 MSFS/X-Plane：正在寻找 SimConnect.dll… | MobiFlight 模块已安装"},
        {1, true, false, false, DisplayCase::Live,
         "ZARV Gauges - X-Plane connected | MobiFlight 模块已安装"},
        {2, true, false, true, DisplayCase::Live, "ZARV Gauges - X-Plane connected"},
        {3, false, true, true, DisplayCase::Stale, "ZARV Gauges - X-Plane connected"},
        {8, false, true, true, DisplayCase::Waiting, "ZARV Gauges - 正在寻找 SimConnect.dll…"},
    };
    for (const Step& s : steps) {
        {
            std::lock_guard<std::mutex> lock(xplane.mutex);
            xplane.connected = s.xplane_connected;
            if (s.xplane_connected) {
                xplane.snapshot = snap;
                xplane.status = "X-Plane connected";
            }
        }
        {
            std::lock_guard<std::mutex> lock(msfs.mutex);
            msfs.live = s.msfs_live;
            msfs.mobiflight_alive = s.mobiflight_alive;
        }
        const FrameSource f = choose_frame_source(sel, xplane, msfs, true, s.t, at_s(s.t));
        EXPECT_EQ(f.display_case, s.want_case) << s.t;
        EXPECT_EQ(f.title, s.want_title) << s.t;
    }
    EXPECT_EQ(sel.current, LinkId::Msfs);
}

}  // namespace
}  // namespace zarv
