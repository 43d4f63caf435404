/*
 * Reads FTP replies off the control stream into an inbox buffer and passes it to the scanner,
 * which remembers how far it has looked, so a reply that trickles in is not rescanned from its
 * start at every read. next reads until the scanner finds a whole reply, renewing the silence
 * limit with every read that brings bytes but never going past the wait's deadline. final and
 * finalArrived step over preliminary replies, counting each in the FtpReplyWait. The inbox and the
 * scanner carry over from one wait to the next; clear drops both for a new connection.
 */
#include "net/ftp_reply_reader.h"

#include <span>
#include <utility>

namespace quillora::net {

namespace {

// Replies are short: one read of this size takes most of them whole.
constexpr std::size_t kReadChunk = 4096;

// Appends what `read` brings to `inbox`, reading straight into its end.
template <typename Read>
Stream::Received appendReceived(std::string& inbox, Read&& read) {
    const std::size_t had = inbox.size();
    inbox.resize(had + kReadChunk);
    const Stream::Received received = read(std::span(inbox.data() + had, kReadChunk));
    // Shrinks the inbox back so it holds only bytes that really arrived; a read of nothing returns
    // it to its old size.
    inbox.resize(had + received.count);
    return received;
}

}  // namespace

FtpReplyReader::FtpReplyReader(const FtpOptions& options)
    : silence_(options.replyTimeout),
      maxDuration_(options.maxReplyDuration),
      maxPreliminaries_(options.maxPreliminaryReplies),
      maxSize_(options.maxReplySize),
      scanner_(options.maxReplySize) {}

FtpReplyWait FtpReplyReader::startWait(std::string awaited) const {
    // The deadline is fixed here and not moved by later reads, so a reply whose lines keep
    // arriving still ends with the wait.
    return {std::move(awaited), Clock::now() + maxDuration_, 0};
}

void FtpReplyReader::clear() noexcept {
    inbox_.clear();
    scanner_.restart();
}

std::optional<FtpReplyOutcome> FtpReplyReader::takeReceived(const FtpReplyWait& wait) {
    FtpReplyScan scan = scanner_.scan(inbox_);
    switch (scan.state) {
        case FtpReplyScan::State::complete:
            // The scanner restarted itself when it found the reply, so its next scan begins at the
            // front of the shortened inbox.
            inbox_.erase(0, scan.consumed);
            return std::move(scan.reply);
        case FtpReplyScan::State::malformed:
            return FtpReplyFailure{"the " + wait.awaited + " is not an FTP reply"};
        case FtpReplyScan::State::tooLong:
            return FtpReplyFailure{"the " + wait.awaited + " is longer than " +
                                   std::to_string(maxSize_) + " bytes"};
        case FtpReplyScan::State::incomplete:
            break;
    }
    return std::nullopt;
}

FtpReplyFailure FtpReplyReader::tooSlow(const FtpReplyWait& wait) const {
    return {"the " + wait.awaited + " did not end within " + durationText(maxDuration_)};
}

FtpReplyOutcome FtpReplyReader::next(Stream& control, FtpReplyWait& wait) {
    for (;;) {
        if (auto taken = takeReceived(wait)) {
            return std::move(*taken);
        }
        // Every byte that arrives starts the silence again, up to the reply's bound.
        const Clock::time_point now = Clock::now();
        if (now >= wait.deadline) {
            return tooSlow(wait);
        }
        // When the deadline comes before the silence limit, the read waits only until the
        // deadline. For example, with a silence of 30 s and 10 s left, the read waits 10 s and a
        // silent end is reported as too slow rather than as 30 s of silence.
        const bool bounded = wait.deadline <= now + silence_;
        const Stream::Received received = appendReceived(inbox_, [&](std::span<char> space) {
            return control.receive(space, bounded ? wait.deadline : now + silence_);
        });
        if (received.count > 0) {
            continue;
        }
        // A read of no bytes ends the wait: silence when time ran out, otherwise the peer closed
        // or reset the connection.
        if (received.end == StreamEnd::Silent) {
            if (bounded) {
                return tooSlow(wait);
            }
            return FtpReplyFailure{"no " + wait.awaited + " within " + durationText(silence_)};
        }
        return FtpReplyFailure{std::string("the connection ") +
                                   (received.end == StreamEnd::Reset ? "broke" : "closed") +
                                   " while waiting for the " + wait.awaited,
                               true};
    }
}

std::optional<FtpReplyFailure> FtpReplyReader::countPreliminary(FtpReplyWait& wait) const {
    // Counts before comparing: with a bound of 2, the third preliminary reply makes the count 3
    // and fails.
    if (++wait.preliminaries <= maxPreliminaries_) {
        return std::nullopt;
    }
    return FtpReplyFailure{"more than " + std::to_string(maxPreliminaries_) +
                           " preliminary replies came instead of the " + wait.awaited};
}

FtpReplyOutcome FtpReplyReader::final(Stream& control, FtpReplyWait& wait) {
    for (;;) {
        FtpReplyOutcome outcome = next(control, wait);
        const auto* reply = std::get_if<FtpReply>(&outcome);
        // A failure or a final reply ends the loop; each preliminary one is counted and the next
        // is read under the same deadline.
        if (!reply || !reply->preliminary()) {
            return outcome;
        }
        if (auto failure = countPreliminary(wait)) {
            return std::move(*failure);
        }
    }
}

std::optional<FtpReplyOutcome> FtpReplyReader::finalArrived(Stream& control, FtpReplyWait& wait) {
    // What the connection says about itself shows at the next wait; only replies count here.
    appendReceived(inbox_, [&](std::span<char> space) { return control.receiveArrived(space); });
    // Several replies may have arrived together, so preliminary ones are taken one by one until a
    // final one, a failure or an incomplete rest.
    for (;;) {
        std::optional<FtpReplyOutcome> taken = takeReceived(wait);
        const auto* reply = taken ? std::get_if<FtpReply>(&*taken) : nullptr;
        if (!reply || !reply->preliminary()) {
            return taken;
        }
        if (auto failure = countPreliminary(wait)) {
            return std::move(*failure);
        }
    }
}

}  // namespace quillora::net
