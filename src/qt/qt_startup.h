#pragma once

// What the program does when it cannot start.

#include <string_view>

namespace quillora::qt {

// Tells the user why the program cannot start, on standard error and in a modal message
// box, and waits until the box is dismissed.
void reportStartFailure(std::string_view reason);

}  // namespace quillora::qt
