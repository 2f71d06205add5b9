/*
 * Checks that a panel drawn in row bands by worker threads equals the same panel drawn in one
 * pass. The tests climb in steps: the plan made from a thread setting and a frame height, then
 * which thread gets which rows and settings, then the pixels themselves. Probe passes stand in for
 * the real drawing where only the scheduling matters. A pass learns its rows and factor from
 * RENDER_BAND and SS_SCALE of the thread it runs on, so tests that change them hold a
 * ThreadSettings, while layout flags, environment and pass records are shared by the whole
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "panel/instrument_parts.h"
#include "drawing_settings.h"
#include "panel/panel.h"
#include "panel/preview.h"
#include "platform/paths.h"
#include "render/raster.h"

namespace zarv {
namespace {

// Takes the flags' values when constructed and puts them back on leaving the scope, also when an
// assertion returns early. Declare it before the first change to a flag, or the changed value is
// what gets restored.
struct LayoutFlags {
    bool twin = TWIN_LAYOUT.load();
    bool hsi = NAV_HSI_LAYOUT.load();
    ~LayoutFlags() {
        TWIN_LAYOUT = twin;
        NAV_HSI_LAYOUT = hsi;
    }
};

TEST(PanelThreads, PlanFromEnvironmentAndHeight) {
    struct Case {
        std::optional<std::string> env;
        uint64_t processors;
        uint64_t height;
        BandPlan plan;
        RenderBand last_band;  // only checked for the parallel path
    };
    // A plan reads threads, bands, workers. Bands are 128 rows high, so 1080 rows need 9, and
    // workers are the smaller of threads and bands. Below two threads or 512 rows there is one
    // band and no worker. The text may have one leading plus; spaces, a minus, other characters or
    // a number beyond 64 bits fall back to the processor count, capped at four, as an unset or
    // empty variable does.
    const Case cases[] = {
        {std::nullopt, 8, 1080, {4, 9, 4}, {1024, 1080}},  // processors capped at four
        {std::nullopt, 3, 1000, {3, 8, 3}, {896, 1000}},
        {std::nullopt, 0, 1000, {0, 1, 0}, {}},  // no processor count: calling thread
        {std::nullopt, 1, 1000, {1, 1, 0}, {}},
        {"0", 8, 1080, {0, 1, 0}, {}},
        {"1", 8, 1080, {1, 1, 0}, {}},
        {"+3", 8, 1080, {3, 9, 3}, {1024, 1080}},
        {"16", 8, 1080, {16, 9, 9}, {1024, 1080}},  // not capped: one worker per band
        {"abc", 2, 1080, {2, 9, 2}, {1024, 1080}},
        {"", 8, 1080, {4, 9, 4}, {1024, 1080}},
        {"16", 8, 511, {16, 1, 0}, {}},  // small frames always on the calling thread
        {"2", 8, 512, {2, 4, 2}, {384, 512}},
        {"4", 1, 1000, {4, 8, 4}, {896, 1000}},
        {"9", 8, 1000, {9, 8, 8}, {896, 1000}},
        {"-2", 2, 1000, {2, 8, 2}, {896, 1000}},
        {" 3", 2, 1000, {2, 8, 2}, {896, 1000}},
        {"3 ", 2, 1000, {2, 8, 2}, {896, 1000}},
        {"++3", 2, 1000, {2, 8, 2}, {896, 1000}},
        {"+", 2, 1000, {2, 8, 2}, {896, 1000}},
        {"3.0", 2, 1000, {2, 8, 2}, {896, 1000}},
        {"\xC3\xA9", 2, 1000, {2, 8, 2}, {896, 1000}},
        {"18446744073709551616", 2, 1000, {2, 8, 2}, {896, 1000}},  // overflows
        {"18446744073709551615", 2, 1000, {UINT64_MAX, 8, 8}, {896, 1000}},
    };
    for (const Case& c : cases) {
        const std::string name = c.env ? "'" + *c.env + "'" : "unset";
        const BandPlan plan =
            plan_panel_bands(panel_thread_count(c.env, c.processors), c.height);
        EXPECT_EQ(plan, c.plan) << name << " h=" << c.height << " got " << plan.threads << "/"
                                << plan.bands << "/" << plan.workers;
        if (plan.workers > 0) {
            // The last band takes what is left: with 1000 rows, band 7 starts at 7 * 128 = 896 and
            // ends at 1000, not 1024.
            const RenderBand last = panel_band_rows(plan.bands - 1, c.height);
            EXPECT_EQ(last.y0, c.last_band.y0) << name;
            EXPECT_EQ(last.y1, c.last_band.y1) << name;
        }
    }
}

// An empty string means unset on both platforms; setenv would instead keep a variable with an
// empty value. The pointer is dereferenced, so it must not be null.
void set_zarv_threads(const char* value) {
#ifdef _WIN32
    _putenv_s("ZARV_THREADS", value);  // an empty value removes it
#else
    if (*value == '\0') {
        unsetenv("ZARV_THREADS");
    } else {
        setenv("ZARV_THREADS", value, 1);
    }
#endif
}

// The variable changes between draws within one process, so a setting cached at the first draw
// would fail here. Mismatches do not end the test, so the line restoring the old value is still
// reached.
TEST(PanelThreads, EnvironmentReadOnEveryDraw) {
    ThreadSettings keep;  // the draw leaves this thread's band ending at the frame's height
    const std::optional<std::string> before = get_env("ZARV_THREADS");
    std::vector<uint32_t> frame(8 * 1080, 0);
    // The fallback depends on the machine, so its plans are computed rather than written out. The
    // count may be 0 when unknown, which gives the calling thread's plan.
    const uint64_t capped = std::min<uint64_t>(std::thread::hardware_concurrency(), 4);
    struct Case {
        const char* env;
        BandPlan plan;
    };
    const Case cases[] = {
        {"16", {16, 9, 9}},
        {"+3", {3, 9, 3}},
        {"1", {1, 1, 0}},
        {"abc", plan_panel_bands(capped, 1080)},
        {"", plan_panel_bands(capped, 1080)},  // unset
    };
    for (const Case& c : cases) {
        set_zarv_threads(c.env);
        EXPECT_EQ(render_panel_parallel(frame.data(), frame.size(), 8, 1080, {}, {}), c.plan)
            << "'" << c.env << "'";
    }
    set_zarv_threads(before ? before->c_str() : "");
}

// What one pass saw: its thread, band and factor.
struct PassRecord {
    std::thread::id thread;
    RenderBand band;
    double scale;
};
// A pass has no parameter for a caller's own data, so records go through globals. Workers append
// concurrently and need the lock; the tests clear and read without it, outside the draw.
std::mutex g_records_mutex;
std::vector<PassRecord> g_records;

void recording_pass(uint32_t*, uint64_t, uint64_t, uint64_t, const LayoutRect&,
                    const InstrumentValues&) {
    std::lock_guard<std::mutex> lock(g_records_mutex);
    g_records.push_back({std::this_thread::get_id(), RENDER_BAND, SS_SCALE});
}

TEST(PanelBands, EveryRowDrawnOnceByWorkersWithWholeFactor) {
    struct Case {
        uint64_t threads, height;
        double caller_scale, worker_scale;
    };
    // Workers get the whole part of the caller's factor, 2.7 becoming 2; a negative factor or NaN
    // becomes 0.
    const Case cases[] = {
        {2, 512, 2.0, 2.0}, {4, 1000, 2.7, 2.0}, {16, 1080, 3.0, 3.0},
        {3, 1000, -1.0, 0.0}, {9, 1000, std::nan(""), 0.0}, {4, 640, 1.0, 1.0},
    };
    std::vector<uint32_t> frame(4 * 1080, 0);
    for (const Case& c : cases) {
        ThreadSettings keep;
        RENDER_BAND = {7, 99};
        SS_SCALE = c.caller_scale;
        g_records.clear();
        const BandPlan plan = render_panel_bands(frame.data(), frame.size(), 4, c.height, {},
                                                 {}, c.threads, recording_pass);
        ASSERT_GT(plan.workers, 0u);
        // One counter per row: a gap between bands leaves a 0, an overlap a 2.
        std::vector<int> drawn(c.height, 0);
        std::set<std::thread::id> threads;
        for (const PassRecord& r : g_records) {
            EXPECT_NE(r.thread, std::this_thread::get_id());
            threads.insert(r.thread);
            EXPECT_EQ(r.scale, c.worker_scale) << c.caller_scale;
            EXPECT_EQ(r.band.y0 % 128, 0);
            for (int32_t y = r.band.y0; y < r.band.y1; ++y) ++drawn[y];
        }
        EXPECT_EQ(g_records.size(), plan.bands);
        // An upper bound only, since a thread may draw several bands: 512 rows make four bands for
        // two workers.
        EXPECT_LE(threads.size(), plan.workers);
        EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](int n) { return n == 1; }))
            << "threads " << c.threads << " height " << c.height;
        // The caller's band keeps its start and ends at the frame's bottom; its factor stays.
        EXPECT_EQ(RENDER_BAND.y0, 7);
        EXPECT_EQ(RENDER_BAND.y1, static_cast<int32_t>(c.height));
        // NaN is unequal even to itself, so this comparison would fail although the factor was
        // kept.
        if (!std::isnan(c.caller_scale)) {
            EXPECT_EQ(SS_SCALE, c.caller_scale);
        }
    }
}

TEST(PanelBands, SingleThreadPathDrawsOnCaller) {
    struct Case {
        uint64_t threads, height;
    };
    // Each case rules out workers by height or by thread count. The caller's factor stays 2.5
    // here, not cut to a whole number. At height 1 the band becomes 5 to 1, which holds no rows,
    // yet the pass still runs once.
    const Case cases[] = {{16, 511}, {1, 1080}, {0, 1080}, {4, 1}};
    std::vector<uint32_t> frame(4 * 1080, 0);
    for (const Case& c : cases) {
        ThreadSettings keep;
        RENDER_BAND = {5, 50};
        SS_SCALE = 2.5;
        g_records.clear();
        render_panel_bands(frame.data(), frame.size(), 4, c.height, {}, {}, c.threads,
                           recording_pass);
        ASSERT_EQ(g_records.size(), 1u);
        EXPECT_EQ(g_records[0].thread, std::this_thread::get_id());
        EXPECT_EQ(g_records[0].band.y0, 5);
        EXPECT_EQ(g_records[0].band.y1, static_cast<int32_t>(c.height));
        EXPECT_EQ(g_records[0].scale, 2.5);
    }
}

// One small polygon per band: enough to give every worker the drawing state a real pass has.
void polygon_pass(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, const LayoutRect&,
                  const InstrumentValues&) {
    const double y = RENDER_BAND.y0 + 10.0;
    fill_polygon(px, len, w, h, {{2, y}, {30, y + 3}, {8, y + 20}}, 0xFFFFFF, 0.5);
}

// Workers start and end in every frame; none of that may fail, however often it happens.
TEST(PanelBands, WorkersStartAndEndEveryFrame) {
    ThreadSettings keep;
    std::vector<uint32_t> frame(32 * 512, 0);
    for (int i = 0; i < 2000; ++i) {
        render_panel_bands(frame.data(), frame.size(), 32, 512, {}, {}, 4, polygon_pass);
    }
    // In the first band the triangle has corners (2, 10), (30, 13) and (8, 30); at row 20 it spans
    // columns 5 to about 20, so column 10 is inside.
    EXPECT_NE(frame[20 * 32 + 10], 0u);
}

// A pass of shared instrument parts placed so that each of them crosses band borders.
void parts_pass(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, const LayoutRect& rect,
                const InstrumentValues& v) {
    const double rh = static_cast<double>(rect.h);
    const double rw = static_cast<double>(rect.w);
    // At 512 rows the needle centres lie at rows 128 and 256, exactly on band borders, and the
    // windows and the pointer straddle rows 128 or 384. Changed fractions must keep such
    // crossings, or the comparison proves little.
    const double r = 0.15 * rh;
    draw_needle(px, len, w, h, 0.2 * rw, 0.25 * rh, r, v.ias_kt, 0.84, true);
    draw_needle(px, len, w, h, 0.45 * rw, 0.5 * rh, r, v.bank_deg, 0.8, false);
    draw_needle(px, len, w, h, 0.45 * rw, 0.5 * rh, r, v.bank_deg + 120, 0.55, false);
    draw_needle_hub(px, len, w, h, 0.45 * rw, 0.5 * rh, r * 0.8 / 90);
    const double fw = 0.2 * rh, fh = 0.14 * rh;
    draw_flag_window(px, len, w, h, 0.7 * rw, 0.2 * rh, fw, fh, v.nav1_tofrom,
                     {"TO_PANEL", "FROM_PANEL", "RAOFF"});
    shade_window_well(px, len, w, h, 0.7 * rw, 0.2 * rh, fw, fh);
    draw_flag_window(px, len, w, h, 0.7 * rw, 0.7 * rh, fw, fh, v.ra_off_flag, {"", "RAOFF"});
    shade_window_well(px, len, w, h, 0.7 * rw, 0.7 * rh, fw, fh);
    const std::vector<Point> pointer = {
        {0.2 * rw, 0.6 * rh}, {0.3 * rw, 0.95 * rh}, {0.1 * rw, 0.9 * rh}};
    // The shadow comes first so that the opaque polygon covers the part beneath it.
    polygon_drop_shadow(px, len, w, h, pointer, r);
    fill_polygon(px, len, w, h, pointer, 0x17181B, 1.0);
}

std::vector<uint32_t> patterned_frame(uint64_t w, uint64_t h) {
    std::vector<uint32_t> f(w * h);
    for (uint64_t y = 0; y < h; ++y) {
        for (uint64_t x = 0; x < w; ++x) {
            // The colour depends on both coordinates, so blending shows the background it used.
            // Pixel (10, 20) gets red 70, green 60, blue 30.
            f[y * w + x] = static_cast<uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 |
                                                 ((x + y) & 0xFF));
        }
    }
    return f;
}

// Counts the pixels where two pictures differ.
size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// The reference is one pass over the full height on this thread; each thread count then starts
// from the same background. The heights lie on both sides of the 512-row limit, and 1000 adds a
// short last band. Keep the factors whole: workers drop the fraction, so 2.5 would draw
// differently in bands.
void expect_bands_match_one_pass(PanelPass pass, const InstrumentValues& values) {
    for (const uint64_t height : {511u, 512u, 1000u}) {
        const uint64_t width = height * 16 / 9;
        const LayoutRect rect{0, 0, width, height};
        for (const double k : {1.0, 2.0, 3.0}) {
            ThreadSettings keep;
            SS_SCALE = k;
            RENDER_BAND = {0, static_cast<int32_t>(height)};
            std::vector<uint32_t> whole = patterned_frame(width, height);
            const std::vector<uint32_t> background = whole;
            pass(whole.data(), whole.size(), width, height, rect, values);
            // Two untouched pictures would also match. A failure here leaves only this helper, not
            // the test that called it.
            ASSERT_NE(differing(whole, background), 0u) << "the pass drew nothing";
            for (const uint64_t threads : {1u, 2u, 3u, 4u, 9u}) {
                std::vector<uint32_t> banded = background;
                render_panel_bands(banded.data(), banded.size(), width, height, rect, values,
                                   threads, pass);
                EXPECT_EQ(differing(banded, whole), 0u)
                    << "height " << height << " k " << k << " threads " << threads;
            }
        }
    }
}

TEST(PanelBands, SharedPartsInBandsMatchOnePass) {
    InstrumentValues v;
    // The fractional values stop the drums between two cells, for example at 0.5 and 1.7.
    for (const double t : {0.0, 0.5, 1.7}) {
        v.ias_kt = 40 + 100 * t;
        v.bank_deg = -70 + 30 * t;
        v.nav1_tofrom = t;
        v.ra_off_flag = t / 2;
        expect_bands_match_one_pass(parts_pass, v);
    }
}

// The whole panel: grows with every instrument that draw_panel calls.
void panel_with_marker(uint32_t* px, uint64_t len, uint64_t w, uint64_t h, const LayoutRect& rect,
                       const InstrumentValues& v) {
    draw_panel(px, len, w, h, rect, v);
    // Keeps the comparison meaningful while few instruments draw anything.
    draw_needle(px, len, w, h, 0.5 * rect.w, 0.5 * rect.h, 0.3 * rect.h, 33, 0.9, true);
}

TEST(PanelBands, PanelInBandsMatchesOnePassInEveryLayout) {
    LayoutFlags keep;
    // The readings are taken once, so the layouts differ only in their flags.
    const InstrumentValues v = preview_instrument_values(3.7);
    for (const bool twin : {false, true}) {
        for (const bool hsi : {false, true}) {
            TWIN_LAYOUT = twin;
            NAV_HSI_LAYOUT = hsi;
            expect_bands_match_one_pass(panel_with_marker, v);
        }
    }
}

}  // namespace
}  // namespace zarv
