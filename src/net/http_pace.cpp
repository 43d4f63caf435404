/*
 * Keeps a reply's time bounds beyond the reader's silence limit. Until the head is in, bound()
 * gives the head deadline fixed at construction. From the first update that reports the head done,
 * it gives the end of the current body window. A window is judged at the first update on or after
 * its end, then restarted.
 */
#include "net/http_pace.h"

namespace quillora::net {

ReplyPace::ReplyPace(const HttpOptions& options, Clock::time_point connected)
    : options_(options), headBound_(connected + options.maxHeadDuration) {}

Clock::time_point ReplyPace::bound() const {
    return headDone_ ? windowStart_ + options_.bodyRateWindow : headBound_;
}

std::optional<std::string> ReplyPace::update(std::size_t count, bool headDone,
                                             Clock::time_point now) {
    if (!headDone_) {
        if (!headDone) {
            if (now >= headBound_) {
                return "the reply's head did not come within " +
                       durationText(options_.maxHeadDuration);
            }
            return std::nullopt;
        }
        // The bytes that ended the head may hold the body's first: they count for it.
        headDone_ = true;
        windowStart_ = now;
    }
    windowBytes_ += count;
    if (now < windowStart_ + options_.bodyRateWindow) {
        return std::nullopt;
    }
    // The rate is judged over the real time elapsed, which may run past the window. With 1024
    // bytes a second, a window judged 30.5 s after it began needs 31232 bytes.
    const auto seconds = std::chrono::duration<double>(now - windowStart_).count();
    if (static_cast<double>(windowBytes_) <
        static_cast<double>(options_.minBodyBytesPerSecond) * seconds) {
        return "the body came slower than " + std::to_string(options_.minBodyBytesPerSecond) +
               " bytes a second over " + durationText(options_.bodyRateWindow);
    }
    windowStart_ = now;
    windowBytes_ = 0;
    return std::nullopt;
}

}  // namespace quillora::net
