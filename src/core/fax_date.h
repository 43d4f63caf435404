#pragma once

#include <string>

namespace quillora {

// The date part of a unique fax ID: "MMddyyyyHHmmss" (month, day, calendar year, hour
// 00-23, minutes, seconds) in the user's locale and time zone; `when` is milliseconds
// since 1970.
std::string uniqueFaxIDDateText(double when);

// Milliseconds since 1970, now.
double currentTimeMillis();

}  // namespace quillora
