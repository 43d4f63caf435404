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

TEST(UniqueFaxIDDate, IsMonthDayYearHourMinuteSecondOnATwentyFourHourClock) {
    const FixedZone zone("UTC");
    const struct {
        const char* moment;
        double when;
        const char* text;
    } cases[] = {
        {"2026-12-14 09:07:05.930", 1797239225930.0, "12142026090705"},
        // A twelve-hour clock would give these two the hour of the morning's faxes.
        {"2026-12-14 16:07:05.930", 1797264425930.0, "12142026160705"},
        {"2026-12-14 00:07:05.930", 1797206825930.0, "12142026000705"},
        {"2026-12-14 04:07:05.930", 1797221225930.0, "12142026040705"},
        // 2024-12-30 belongs to the first week of 2025; the ID must still say 2024.
        {"2024-12-30 12:00:00", 1735560000000.0, "12302024120000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uniqueFaxIDDateText(c.when), c.text) << c.moment << " UTC";
    }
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
