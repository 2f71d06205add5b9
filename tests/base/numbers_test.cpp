#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/numbers.h"

namespace zarv {
namespace {

// The one reader of whole numbers from settings, the environment (ZARV_SS, ZARV_THREADS), the
// update manifest and curl's headers: it must turn down everything but the plain form.
TEST(ParseUnsignedDecimal, OnlyThePlainFormWithoutOverflow) {
    struct Case {
        std::string text;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"+0", 0},
        {"42", 42},
        {"+42", 42},
        {"007", 7},
        {"0000000000000000000000000001", 1},  // more digits than fit, but not more value
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"18446744073709551625", std::nullopt},  // the last digit alone would still fit
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-0", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1\t", std::nullopt},
        {"1 2", std::nullopt},
        {"1x", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
        {"\xD9\xA1", std::nullopt},  // a digit, but not an ASCII one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_unsigned_decimal(c.text), c.value) << testing::PrintToString(c.text);
    }
}

template <class Int>
struct Trunc {
    double in;
    Int out;
};

template <class Int>
void expect_truncs(std::initializer_list<Trunc<Int>> cases) {
    for (const Trunc<Int>& c : cases) EXPECT_EQ(trunc_saturating<Int>(c.in), c.out) << c.in;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Each end from both sides: the largest double that still converts, and the first that would
// not. A conversion past the end is undefined, so a wrong bound shows as a wrong value here or
// as a fault in the sanitizer build.
TEST(TruncSaturating, EndsNotANumberAndSigns) {
    expect_truncs<int32_t>({
        {NaN, 0}, {-NaN, 0}, {INF, INT32_MAX}, {-INF, INT32_MIN},
        {-0.0, 0}, {3.7, 3}, {-3.7, -3},
        {2147483646.9, 2147483646}, {2147483647.0, INT32_MAX}, {1e300, INT32_MAX},
        {-2147483647.9, -2147483647}, {-2147483648.0, INT32_MIN}, {-2147483648.5, INT32_MIN},
    });
    expect_truncs<uint32_t>({
        {NaN, 0}, {-1.0, 0}, {-0.5, 0}, {0.9, 0},
        {4294967294.5, 4294967294u}, {4294967295.0, UINT32_MAX}, {4294967296.0, UINT32_MAX},
    });
    expect_truncs<int64_t>({
        {NaN, 0}, {-INF, INT64_MIN}, {-2.5, -2},
        {9223372036854774784.0, 9223372036854774784}, {9223372036854775808.0, INT64_MAX},
        {-9223372036854774784.0, -9223372036854774784}, {-9223372036854775808.0, INT64_MIN},
        {-1e19, INT64_MIN},
    });
    expect_truncs<uint64_t>({
        {NaN, 0}, {-INF, 0}, {-1.0, 0}, {0.9, 0}, {1.5, 1},
        {18446744073709549568.0, 18446744073709549568u}, {18446744073709551616.0, UINT64_MAX},
        {INF, UINT64_MAX},
    });
}

}  // namespace
}  // namespace zarv
