#include "core/fax_date.h"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace quillora {

std::string uniqueFaxIDDateText(double when) {
    UErrorCode status = U_ZERO_ERROR;
    // Default locale and time zone; under a C locale ICU falls back to root with a
    // warning, which is not a failure.
    icu::SimpleDateFormat formatter(icu::UnicodeString(u"MMddyyyyHHmmss"), status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString text;
    formatter.format(static_cast<UDate>(when), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

double currentTimeMillis() {
    return static_cast<double>(icu::Calendar::getNow());
}

}  // namespace quillora
