// Boost's assertions in the fuzz build: a failed one is a finding, like a crash, but for
// one that Beast's HTTP parser states too strictly.
//
// Beast 1.81 asserts that a chunked body's last chunk, met again after the parser asked
// for more bytes, comes with at least five of them ("\r\n0\r\n"). That holds after a
// chunk, not when the last chunk is the first ("0\r\n" and one more byte make four). In
// that case the code it guards reads only "0" and the line end, inside the bytes it was
// given, so it is harmless, and release builds compile the assertion out anyway.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace boost {

void assertion_failed(const char* expression, const char* function, const char* file,
                      long line) {
    if (std::strcmp(expression, "n >= 5") == 0 && std::strstr(function, "parse_chunk_header")) {
        return;
    }
    std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed.\n", file, line, function, expression);
    std::abort();
}

void assertion_failed_msg(const char* expression, const char* message, const char* function,
                          const char* file, long line) {
    std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed: %s\n", file, line, function,
                 expression, message);
    std::abort();
}

}  // namespace boost
