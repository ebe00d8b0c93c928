/*
 * Runs one GET through the platform transfer by polling it on the calling thread, and checks the
 * cancel flag and both time-outs between polls. A Receiver takes the transfer's header and body
 * events. It records when the last byte arrived and counts the body against the size limit before
 * it hands each piece to the sink. When the loop ends, the outcome becomes one HttpResult, checked
 * in this order: a cancel or time-out, then a refusal from the receiver, then the transfer's own
 * failure, then a status outside 2xx. httpGet is httpTransfer with a sink that appends each piece
 * to a string.
 */
#include "tembrik/net/Http.h"

#include <algorithm>
#include <memory>

#include "tembrik/platform/HttpTransfer.h"

namespace tembrik::net {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting transfer looks at its cancel flag and its read time-out.
constexpr int PollMs = 50;

// The transfer's events, on the calling thread.
class Receiver final : public platform::TransferEvents {
public:
    // The sink is held by reference, so it must outlive the receiver; httpTransfer's own parameter
    // does.
    Receiver(const BodySink& sink, std::size_t limit) : sink_(sink), limit_(limit) {}

    bool onHeaderLine(std::string_view) override {
        lastActivity = Clock::now();
        return true;
    }

    platform::BodyAnswer onBody(std::string_view piece) override {
        lastActivity = Clock::now();
        // The count includes the piece at hand, and a piece that crosses the limit never reaches
        // the sink: with a limit of 10 and pieces of 6 and 6, the second makes 12 and stops the
        // transfer.
        received_ += piece.size();
        if (received_ > limit_) {
            sinkError = "the answer is larger than " + std::to_string(limit_) + " bytes";
            tooLarge = true;
            return platform::BodyAnswer::Stop;
        }
        if (!sink_(piece)) {
            if (sinkError.empty())
                sinkError = "the answer could not be stored";
            return platform::BodyAnswer::Stop;
        }
        return platform::BodyAnswer::Take;
    }

    // Set when the receiver is built and moved up to the connection time, so the read time-out
    // never counts the time spent connecting.
    Clock::time_point lastActivity = Clock::now();
    std::string sinkError;
    bool tooLarge = false;

private:
    const BodySink& sink_;
    const std::size_t limit_;
    std::size_t received_ = 0;
};

} // namespace

HttpResult httpTransfer(const std::string& url, const HttpOptions& options, const BodySink& sink,
                        const CancelFlag* cancel) {
    HttpResult result;
    platform::TransferRequest request;
    request.url = url;
    request.userAgent = options.userAgent;
    request.proxy = options.proxy;
    request.maxRedirects = options.maxRedirects;
    request.connectTimeout = options.connectTimeout;
    Receiver receiver(sink, options.maxBodyBytes);
    std::unique_ptr<platform::HttpTransfer> transfer =
        platform::startHttpTransfer(request, receiver, result.error);
    // On a failed start, result.error holds startHttpTransfer's reason and ok stays false.
    if (!transfer)
        return result;

    // The read time-out counts from the moment a connection stands (the connect time-out covers the
    // time before) and starts again with every byte that arrives; the deadline counts from here.
    const Clock::time_point started = Clock::now();
    bool connected = false;
    std::string stopped;
    for (;;) {
        // True means the transfer has ended, well or not; what happened is read from result()
        // after the loop.
        if (transfer->perform())
            break;
        if (cancel && cancel->load()) {
            stopped = "cancelled";
            break;
        }
        if (!connected && transfer->connectedAt()) {
            connected = true;
            // max keeps a header or body byte that arrived before the connection time was noticed
            // from being counted as older.
            receiver.lastActivity = std::max(receiver.lastActivity, *transfer->connectedAt());
        }
        if (connected && options.readTimeout.count() > 0 &&
            Clock::now() - receiver.lastActivity >= options.readTimeout) {
            stopped =
                "timed out after " + std::to_string(options.readTimeout.count()) + " ms without an answer";
            break;
        }
        // This check does not wait for a connection, so the total deadline also covers connecting.
        if (options.totalTimeout.count() > 0 && Clock::now() - started >= options.totalTimeout) {
            stopped =
                "timed out: no whole answer within " + std::to_string(options.totalTimeout.count()) + " ms";
            break;
        }
        // Waits up to PollMs, so a cancel or a passed time-out is noticed within about 50 ms.
        transfer->wait(PollMs);
    }
    const platform::TransferResult outcome = transfer->result();
    // Read on failure too, so a failed answer still reports the status it carried.
    result.status = transfer->status();

    // A cancel or time-out also ends the transfer as failed, so it is checked first. The
    // receiver's error explains only a Stopped outcome, and only when the receiver set one.
    if (!stopped.empty())
        result.error = stopped;
    else if (outcome.failure == platform::TransferFailure::Stopped && !receiver.sinkError.empty()) {
        result.error = receiver.sinkError;
        result.tooLarge = receiver.tooLarge;
    } else if (outcome.failure != platform::TransferFailure::None)
        result.error = outcome.detail.empty() ? std::string("the transfer failed") : outcome.detail;
    else if (result.status < 200 || result.status >= 300)
        result.error = "HTTP " + std::to_string(result.status);
    else
        result.ok = true;
    return result;
}

HttpResult httpGet(const std::string& url, const HttpOptions& options, const CancelFlag* cancel) {
    std::string body;
    const BodySink keep = [&body](std::string_view piece) {
        body.append(piece);
        return true;
    };
    HttpResult result = httpTransfer(url, options, keep, cancel);
    // On failure the partial body is dropped and result.body stays empty.
    if (result.ok)
        result.body = std::move(body);
    return result;
}

} // namespace tembrik::net
