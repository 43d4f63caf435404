#include "core/fax_date.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace quillora {
namespace {

// Pins the default time zone and locale for one test and puts them back afterwards.
class FixedZone {
public:
    explicit FixedZone(const char* zone) : saved_(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    ~FixedZone() { icu::TimeZone::adoptDefault(saved_.release()); }

private:
    std::unique_ptr<icu::TimeZone> saved_;
};

TEST(UniqueFaxIDDate, IsMonthDayYearHourMinuteSecond) {
    const FixedZone zone("UTC");
    // 2026-12-14 09:07:05.930 UTC
    EXPECT_EQ(uniqueFaxIDDateText(1797239225930.0), "12142026090705");
}

TEST(UniqueFaxIDDate, UsesTheCalendarYearAroundNewYear) {
    const FixedZone zone("UTC");
    // 2024-12-30 belongs to the first week of 2025; the ID must still say 2024.
    EXPECT_EQ(uniqueFaxIDDateText(1735560000000.0), "12302024120000");
}

TEST(UniqueFaxIDDate, TwoFaxesInOneHourGetDifferentTexts) {
    const FixedZone zone("UTC");
    EXPECT_NE(uniqueFaxIDDateText(1797239225930.0), uniqueFaxIDDateText(1797239285930.0));
}

TEST(UniqueFaxIDDate, FollowsTheLocalTimeZone) {
    const FixedZone zone("America/New_York");
    EXPECT_EQ(uniqueFaxIDDateText(1797239225930.0), "12142026040705");
}

}  // namespace
}  // namespace quillora
