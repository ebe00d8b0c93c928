/*
 * Downloads one HTTP or ICY audio stream on a thread from the thread group and serves its body in
 * two phases. While opening, run() drives the platform transfer, Events passes header lines and
 * body pieces to onHeader and onBody, and readers on other threads probe the kept bytes with read,
 * peekStart, rewind and readAll, blocking on dataCv_. accept() switches to playing: kept bytes are
 * replayed to the download sink, later pieces go to the sinks as they arrive, split around ICY
 * metadata, and the buffer limit pauses and resumes the transfer through roomCv_. mutex_ guards
 * the state both sides share.
 */
#include "source/HttpSource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/ThreadName.h"
#include "source/IcyDemuxer.h"
#include "source/Url.h"
#include "tembrik/audio/Trace.h"
#include "tembrik/platform/HttpTransfer.h"

namespace tembrik::audio::source {

// Named subclass of IcyDemuxer with its constructors; startBody builds one per response with the
// metadata interval it settles on.
class HttpSource::Demuxer : public IcyDemuxer {
public:
    using IcyDemuxer::IcyDemuxer;
};

// The transfer's events, on the download thread.
class HttpSource::Events final : public platform::TransferEvents {
public:
    explicit Events(HttpSource& source) : source_(source) {}

    // A zero return from onHeader, given once the header passes kMaxHeaderBytes, answers false,
    // which ends the transfer.
    bool onHeaderLine(std::string_view line) override {
        return source_.onHeader(line.data(), line.size()) != 0;
    }

    platform::BodyAnswer onBody(std::string_view piece) override {
        const std::size_t taken = source_.onBody(piece.data(), piece.size());
        // kPaused asks the transfer to hold this piece until resume(); any count short of the
        // whole piece, such as the 0 returned once aborted, stops the transfer.
        if (taken == kPaused)
            return platform::BodyAnswer::Pause;
        return taken == piece.size() ? platform::BodyAnswer::Take : platform::BodyAnswer::Stop;
    }

private:
    HttpSource& source_;
};

namespace {

// Bytes kept while opening; a transfer that gets this far ahead of the opener pauses.
constexpr std::uint64_t kRetainLimit = 4u << 20;
constexpr std::size_t kMaxHeaderBytes = 256 * 1024; // all lines of one response
constexpr int kBatchWaitMs = 500;                   // longest wait for a batch of the body

std::string lowerCopy(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimView(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Matches both HTTP/x and ICY status lines; onHeader uses them to drop the lines of earlier
// responses, and startBody to read the code and the ICY flag.
bool isStatusLine(std::string_view line) {
    return line.substr(0, 5) == "HTTP/" || line.substr(0, 4) == "ICY ";
}

// Maps the platform's failure kinds onto the source's coarser ones: resolve, connect and TLS
// failures all read as Refused, a stopped transfer as a network failure, and an HTTP error keeps
// its code with the detail rewritten as "HTTP " plus the number.
SourceStatus statusOf(const platform::TransferResult& r) {
    SourceStatus s;
    s.detail = r.detail;
    switch (r.failure) {
    case platform::TransferFailure::None:
        break;
    case platform::TransferFailure::BadAddress:
        s.failure = Failure::BadAddress;
        break;
    case platform::TransferFailure::Resolve:
    case platform::TransferFailure::Connect:
    case platform::TransferFailure::Tls:
        s.failure = Failure::Refused;
        break;
    case platform::TransferFailure::Timeout:
        s.failure = Failure::Timeout;
        break;
    case platform::TransferFailure::HttpStatus:
        s.failure = Failure::HttpStatus;
        s.httpStatus = static_cast<int>(r.status);
        s.detail = "HTTP " + std::to_string(r.status);
        break;
    case platform::TransferFailure::HeaderTooLarge:
        s.failure = Failure::Network;
        s.detail = "the server's header is too large";
        break;
    case platform::TransferFailure::Stopped:
    case platform::TransferFailure::Network:
        s.failure = Failure::Network;
        break;
    }
    return s;
}

} // namespace

// Returns at once. A non-http(s) address fails here with no thread and is marked stopped, so
// waitStopped() does not block; otherwise the lambda's shared reference keeps the source alive
// until run() ends.
std::shared_ptr<HttpSource> HttpSource::start(HttpRequest request,
                                              std::shared_ptr<common::ThreadGroup> threads) {
    std::shared_ptr<HttpSource> source(new HttpSource(std::move(request)));
    source->threads_ = threads;
    if (!isHttpUrl(source->request_.url)) {
        source->finish({Failure::BadAddress, 0, "not an http(s) address"});
        std::lock_guard lock(source->mutex_);
        source->stopped_ = true;
        return source;
    }
    threads->spawn([source] { source->run(); });
    return source;
}

HttpSource::HttpSource(HttpRequest request) : request_(std::move(request)) {}

HttpSource::~HttpSource() = default;

// ---------------------------------------------------------------------------------------------
// Download thread

void HttpSource::run() {
    common::nameThisThread("audio-net");
    platform::TransferRequest request;
    request.url = request_.url;
    if (request_.icyMetadata)
        request.headers.emplace_back("Icy-MetaData: 1");
    request.userAgent = request_.userAgent;
    request.proxy = request_.proxy;
    request.maxRedirects = 10;
    // The same time-out also bounds the wait for the response; see responseDeadline below.
    request.connectTimeout = std::chrono::milliseconds(request_.timeoutMs);
    Events events(*this);
    std::string startError;
    transferStart_ = Clock::now();
    std::unique_ptr<platform::HttpTransfer> transfer =
        platform::startHttpTransfer(request, events, startError);
    // No transfer: the source finishes with a network failure and stops at once, without waiting
    // for accept().
    if (!transfer) {
        finish({Failure::Network, 0, startError});
        std::lock_guard lock(mutex_);
        stopped_ = true;
        stopCv_.notify_all();
        return;
    }
    // transfer_ is used by startBody on this thread; wakeable_ is the copy under mutex_ that
    // accept() and abort() use to interrupt transfer->wait from other threads.
    transfer_ = transfer.get();
    {
        std::lock_guard lock(mutex_);
        wakeable_ = transfer.get();
    }

    const auto responseDeadline = transferStart_ + std::chrono::milliseconds(request_.timeoutMs);
    SourceStatus result;
    bool done = false;
    while (!done) {
        if (aborted_.load()) {
            result = {Failure::Aborted, 0, "aborted"};
            break;
        }
        // Replays the kept bytes as soon as accept() has come, so the sink has them before any new
        // piece.
        flushIfAccepted();
        {
            std::unique_lock lock(mutex_);
            // Paused by onBody: sleep without touching the transfer until reading makes room,
            // accept() needs a flush (looping back to do it), or abort.
            if (paused_) {
                roomCv_.wait(
                    lock, [&] { return aborted_.load() || (accepted_ && flushNeeded_) || roomToResume(); });
                if (aborted_.load() || (accepted_ && flushNeeded_))
                    continue;
                paused_ = false;
                heldBack_.store(false, std::memory_order_release);
                lock.unlock();
                lastData_ = Clock::now();
                transfer->resume(); // may deliver held-back data right here
                continue;
            }
        }
        // perform() returning true means the transfer ended; an abort wins over whatever result
        // the transfer reports.
        if (transfer->perform()) {
            done = true;
            if (aborted_.load()) {
                result = {Failure::Aborted, 0, "aborted"};
            } else {
                const platform::TransferResult r = transfer->result();
                result = statusOf(r);
                // A header rejected by onHeader ends the transfer in whatever way the platform
                // reports, so the reason is restated here when no body had begun.
                if (!bodyStartedLocal_ && headerTooLarge_)
                    result = {Failure::Network, 0, "the server's header is too large"};
            }
            break;
        }
        {
            // onBody may have paused inside perform(); go back and wait on roomCv_ instead of on
            // the socket.
            std::lock_guard lock(mutex_);
            if (paused_)
                continue;
        }
        auto now = Clock::now();
        int waitMs = 1000;
        // Before the body only the response deadline counts. The wait is capped to the time left
        // plus 1 ms so it wakes just after the deadline, not just before: with 300 ms left it
        // waits 301 ms, not 1000.
        if (!bodyStartedLocal_) {
            if (now >= responseDeadline) {
                result = {Failure::Timeout, 0, "no answer within the time-out"};
                break;
            }
            waitMs = static_cast<int>(std::min<long long>(
                waitMs,
                std::chrono::duration_cast<std::chrono::milliseconds>(responseDeadline - now).count() + 1));
        } else {
            // After the body begins, the stall time-out applies only once accepted, measured from
            // lastData_, which onBody and each resume refresh.
            int stall = 0;
            std::size_t batch = 1;
            {
                std::lock_guard lock(mutex_);
                stall = accepted_ ? stallTimeoutMs_ : 0;
                // Well stocked while playing, the stream may come in batches of an eighth of the
                // buffer: this thread then wakes a few times a second instead of at every packet,
                // and what waits in the kernel is never more than half of what waits here.
                if (accepted_ && !eagerRefill_ && buffered_ >= bufferLimit_ / 4)
                    batch = static_cast<std::size_t>(bufferLimit_ / 8);
            }
            if (stall > 0 && now - lastData_ > std::chrono::milliseconds(stall)) {
                result = {Failure::Network, 0, "the stream stalled"};
                break;
            }
            // Set on every pass, so once the buffer falls below a quarter the reads go back to
            // batches of 1.
            transfer->batchReads(batch);
            if (batch > 1)
                waitMs = kBatchWaitMs; // a slow station's bytes wait no longer than this
        }
        transfer->wait(waitMs);
    }
    // A successful response with no body still gets a Response and bodyStarted_, so waitForBody
    // and readAll see a finished body rather than a missing answer.
    if (!bodyStartedLocal_ && result.failure == Failure::None)
        startBody(); // empty body
    {
        // Cleared under the lock before the transfer is destroyed, so accept() and abort() never
        // wake a freed transfer.
        std::lock_guard lock(mutex_);
        wakeable_ = nullptr;
    }
    transfer_ = nullptr;
    transfer.reset();
    // Sets finished_ and wakes readers, who then see the end once buffered_ drains.
    finish(result);

    // Stay until the opener decides, so that an accepted source always gets its calls on this thread.
    {
        std::unique_lock lock(mutex_);
        roomCv_.wait(lock, [&] { return accepted_ || aborted_.load(); });
    }
    // An accept() that came after the transfer ended still gets the kept bytes replayed here; then
    // a null, zero-length call marks the end of the stream for the sink.
    flushIfAccepted();
    if (delivering_ && downloadSink_) {
        common::ThreadGroup::CallbackScope scope(*threads_);
        downloadSink_(nullptr, 0);
    }
    // The sinks are dropped before stopped_ is set, so nothing calls them after waitStopped()
    // returns.
    downloadSink_ = nullptr;
    metadataSink_ = nullptr;
    std::lock_guard lock(mutex_);
    stopped_ = true;
    stopCv_.notify_all();
}

// Called per header line, with its line ending. A status line begins a new response, so a
// redirect's lines and their byte count are discarded and only the final response's lines reach
// startBody; more than kMaxHeaderBytes in one response returns 0.
std::size_t HttpSource::onHeader(const char* data, std::size_t length) {
    std::string_view line(data, length);
    if (isStatusLine(line)) {
        headerLines_.clear();
        headerBytes_ = 0;
    }
    headerBytes_ += length;
    if (headerBytes_ > kMaxHeaderBytes) {
        headerTooLarge_ = true;
        return 0; // ends the transfer
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (!line.empty())
        headerLines_.emplace_back(line);
    return length;
}

// Runs once, on the first body piece or after the loop for an empty body. Builds the Response from
// the kept header lines, preferring the transfer's status and final address and falling back to
// the status line and the requested address.
void HttpSource::startBody() {
    bodyStartedLocal_ = true;
    lastData_ = Clock::now();
    Response r;
    if (transfer_) {
        if (const auto connected = transfer_->connectedAt())
            ::tembrik::audio::detail::trace("connected", *connected);
        ::tembrik::audio::detail::trace("answer and first bytes", lastData_);
        r.status = static_cast<int>(transfer_->status());
        r.effectiveUrl = transfer_->effectiveUrl();
    }
    if (r.effectiveUrl.empty())
        r.effectiveUrl = request_.url;
    for (const auto& line : headerLines_) {
        r.headerText += line;
        r.headerText += "\r\n";
        if (isStatusLine(line)) {
            r.icy = line.substr(0, 4) == "ICY ";
            // A status line without a space ("HTTP/1.0") carries no code.
            if (const std::size_t space = line.find(' '); r.status == 0 && space != std::string::npos)
                r.status = static_cast<int>(
                    std::clamp(std::strtol(line.c_str() + space + 1, nullptr, 10), 0L, 999L));
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = lowerCopy(trimView(std::string_view(line).substr(0, colon)));
        std::string_view value = trimView(std::string_view(line).substr(colon + 1));
        if (name == "content-type") {
            r.contentType = std::string(value);
        } else if (name == "icy-metaint") {
            long v = std::strtol(std::string(value).c_str(), nullptr, 10);
            // The interval is kept only between 1 and 2^24-1 bytes; any other value, including
            // text strtol reads as 0, turns metadata off.
            r.metaint = v > 0 && v < (1 << 24) ? static_cast<std::size_t>(v) : 0;
        } else if (name == "content-length") {
            r.contentLength = std::strtoll(std::string(value).c_str(), nullptr, 10);
        } else if (name == "icy-br") {
            r.bitrateKbps = std::atoi(std::string(value).c_str());
        }
    }
    if (r.icy || r.metaint > 0)
        r.contentLength = -1; // a radio stream, whatever it claims
    // Zeroed after the content length check above, so a station announcing an interval is still
    // treated as a radio stream even when metadata was not asked for.
    if (!request_.icyMetadata)
        r.metaint = 0;
    demuxer_ = std::make_unique<Demuxer>(r.metaint);
    // Publishing under the lock with bodyStarted_ wakes waitForBody.
    std::lock_guard lock(mutex_);
    response_ = std::move(r);
    bodyStarted_ = true;
    dataCv_.notify_all();
}

// Takes each body piece on the download thread; returns the whole length when taken, kPaused when
// the buffer is full, and 0 once aborted.
std::size_t HttpSource::onBody(const char* data, std::size_t length) {
    if (aborted_.load())
        return 0;
    if (!bodyStartedLocal_)
        startBody();
    flushIfAccepted();
    {
        std::lock_guard lock(mutex_);
        // Before accept() the limit is kRetainLimit on everything kept, read or not, since the
        // opener may rewind; after it, bufferLimit_ on the unread bytes, with 0 meaning no limit.
        bool full = accepted_ ? (bufferLimit_ > 0 && buffered_ >= bufferLimit_) : retained_ >= kRetainLimit;
        if (full) {
            paused_ = true;
            heldBack_.store(true, std::memory_order_release);
            return kPaused;
        }
    }
    lastData_ = Clock::now();
    const std::uint64_t first = downloaded(); // the stream byte of this piece's first audio byte
    audioScratch_.clear();
    metaScratch_.clear();
    // Each metadata block is tagged with the stream byte of the audio that follows it:
    // downloaded() plus the audio already split out of this piece.
    demuxer_->feed(
        data, length, [&](const char* a, std::size_t n) { audioScratch_.append(a, n); },
        [&](std::string_view text) { metaScratch_.emplace_back(text, downloaded() + audioScratch_.size()); });
    bool deliverNow = false;
    {
        std::lock_guard lock(mutex_);
        if (!audioScratch_.empty()) {
            // downloaded_ advances only here, after this piece's metadata positions were computed
            // from its old value.
            chunks_.push_back(audioScratch_);
            buffered_ += audioScratch_.size();
            retained_ += audioScratch_.size();
            downloaded_.store(downloaded_.load() + audioScratch_.size(), std::memory_order_release);
        }
        // Until the stream has taken the transfer, blocks wait for accept(); from then on the
        // metadata routine has them (accept() may have come just now: flush first, then deliver).
        deliverNow = delivering_ || accepted_;
        if (!deliverNow)
            earlyMetadata_.insert(earlyMetadata_.end(), metaScratch_.begin(), metaScratch_.end());
        dataCv_.notify_all();
    }
    // If accept() came after the check at the top, flush the kept bytes first so the sink sees
    // them before this piece.
    if (deliverNow && !delivering_)
        flushIfAccepted();
    if (deliverNow) {
        common::ThreadGroup::CallbackScope scope(*threads_);
        // Each block between the audio bytes before it and those after it, so that a routine keeping
        // the bytes knows where a title begins.
        std::size_t sent = 0;
        for (const auto& [text, byte] : metaScratch_) {
            // For example, with first = 1000 and a block at byte 1200 in a 500-byte piece, 200
            // bytes go out, then the block, then the remaining 300.
            const auto before = static_cast<std::size_t>(byte - first);
            if (before > sent && downloadSink_)
                downloadSink_(audioScratch_.data() + sent, before - sent);
            sent = std::max(sent, before);
            if (metadataSink_)
                metadataSink_(text, byte);
        }
        if (sent < audioScratch_.size() && downloadSink_)
            downloadSink_(audioScratch_.data() + sent, audioScratch_.size() - sent);
    }
    return length;
}

// Runs once after accept(), on the download thread; delivering_ stays true afterwards. Takes the
// sinks and the queued chunks under the lock, then calls the sink without it: a zero-length call
// pointing at the header text first, then every kept block in order, including those the opener
// had read.
void HttpSource::flushIfAccepted() {
    if (delivering_)
        return;
    std::vector<std::string> pending;
    std::string header;
    {
        std::lock_guard lock(mutex_);
        if (!accepted_ || !flushNeeded_)
            return;
        flushNeeded_ = false;
        pending.swap(pendingDelivery_);
        header = response_.headerText;
        downloadSink_ = acceptedDownload_;
        metadataSink_ = acceptedMetadata_;
    }
    delivering_ = true;
    // With no download sink, delivering_ still switches on, so later metadata goes straight to the
    // metadata sink.
    if (!downloadSink_)
        return;
    common::ThreadGroup::CallbackScope scope(*threads_);
    downloadSink_(header.c_str(), 0);
    for (const auto& block : pending)
        downloadSink_(block.data(), block.size());
}

// Records the final status; readers waiting on dataCv_ then stop on finished_.
void HttpSource::finish(SourceStatus status) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status);
    finished_.store(true, std::memory_order_release);
    dataCv_.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Readers

bool HttpSource::waitForBody(std::size_t minBytes, Clock::time_point deadline) {
    // Blocks until minBytes are kept, the transfer finishes, abort or the deadline. On time-out
    // with no response the status becomes Timeout; with some bytes kept it still returns true so
    // the opener can probe a slow stream.
    std::unique_lock lock(mutex_);
    bool ready = dataCv_.wait_until(lock, deadline, [&] {
        return aborted_.load() || finished_.load() || (bodyStarted_ && retained_ >= minBytes);
    });
    if (aborted_.load())
        return false;
    if (!ready) {
        if (!bodyStarted_)
            status_ = {Failure::Timeout, 0, "no answer within the time-out"};
        return bodyStarted_ && retained_ > 0 ? true : false;
    }
    if (bodyStarted_ && retained_ >= minBytes)
        return true;
    // Finished: fine when a body came (even a short one) and no error.
    return bodyStarted_ && status_.failure == Failure::None;
}

Response HttpSource::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

SourceStatus HttpSource::status() const {
    std::lock_guard lock(mutex_);
    // An abort with no earlier failure reads as Aborted even before the download thread records a
    // status.
    if (aborted_.load() && status_.failure == Failure::None)
        return {Failure::Aborted, 0, "aborted"};
    return status_;
}

// Copies up to n bytes from the start of the kept chunks without moving the read position; after
// accept() the start is only the unread rest.
std::string HttpSource::peekStart(std::size_t n) const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& chunk : chunks_) {
        if (out.size() >= n)
            break;
        out.append(chunk, 0, std::min(chunk.size(), n - out.size()));
    }
    return out;
}

// Waits for unread bytes, the end or abort; kTimedOut only when a deadline passes first. Copies
// across chunk boundaries with readChunk_ and readOffset_ as the position; before accept() read
// chunks stay for rewind(), afterwards they are freed and retained_ shrinks with them.
long HttpSource::read(char* dst, std::size_t n, std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return aborted_.load() || buffered_ > 0 || finished_.load(); };
    if (deadline) {
        if (!dataCv_.wait_until(lock, *deadline, ready))
            return kTimedOut;
    } else {
        dataCv_.wait(lock, ready);
    }
    if (aborted_.load())
        return kAborted;
    // Nothing buffered after the wait means finished: end of stream.
    if (buffered_ == 0)
        return kEnd;
    std::size_t copied = 0;
    while (copied < n && readChunk_ < chunks_.size()) {
        const std::string& chunk = chunks_[readChunk_];
        std::size_t take = std::min(n - copied, chunk.size() - readOffset_);
        std::memcpy(dst + copied, chunk.data() + readOffset_, take);
        copied += take;
        readOffset_ += take;
        if (readOffset_ == chunk.size()) {
            ++readChunk_;
            readOffset_ = 0;
        }
    }
    if (accepted_) {
        while (readChunk_ > 0) {
            retained_ -= chunks_.front().size();
            chunks_.pop_front();
            --readChunk_;
        }
    }
    buffered_ -= copied;
    consumed_.store(consumed_.load() + copied, std::memory_order_release);
    // Wakes the paused download thread once reading has made room.
    if (paused_ && roomToResume())
        roomCv_.notify_all();
    return static_cast<long>(copied);
}

// Before accept() only: restarts reading at the first kept byte. After accept() read bytes are
// gone, so it does nothing.
void HttpSource::rewind() {
    std::lock_guard lock(mutex_);
    if (accepted_)
        return;
    readChunk_ = 0;
    readOffset_ = 0;
    buffered_ = retained_;
    consumed_.store(0, std::memory_order_release);
}

// Collects the whole body. Fails on time-out, abort, a failed transfer, or once more than limit
// bytes are kept; the read position is not moved.
bool HttpSource::readAll(std::string& out, std::size_t limit, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    bool ready = dataCv_.wait_until(lock, deadline,
                                    [&] { return aborted_.load() || finished_.load() || retained_ > limit; });
    if (!ready || aborted_.load() || retained_ > limit)
        return false;
    if (status_.failure != Failure::None)
        return false;
    out.clear();
    for (const auto& chunk : chunks_)
        out += chunk;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Playing phase

std::vector<std::pair<std::string, std::uint64_t>> HttpSource::accept(DownloadSink download,
                                                                      MetadataSink metadata,
                                                                      std::uint64_t bufferLimit,
                                                                      int stallTimeoutMs) {
    // Switches to playing. All kept chunks, read or not, are queued for replay to the download
    // sink on the download thread; the bytes the opener already read, including a partly read
    // first chunk, then leave the read queue so retained_ matches buffered_. Wakes the download
    // thread from a pause or socket wait and returns the metadata gathered so far.
    std::lock_guard lock(mutex_);
    accepted_ = true;
    flushNeeded_ = true;
    acceptedDownload_ = std::move(download);
    acceptedMetadata_ = std::move(metadata);
    bufferLimit_ = bufferLimit;
    stallTimeoutMs_ = stallTimeoutMs;
    pendingDelivery_.assign(chunks_.begin(), chunks_.end());
    // Drop what the opener has read already; only the unread rest stays queued.
    while (readChunk_ > 0) {
        retained_ -= chunks_.front().size();
        chunks_.pop_front();
        --readChunk_;
    }
    if (readOffset_ > 0 && !chunks_.empty()) {
        retained_ -= readOffset_;
        chunks_.front().erase(0, readOffset_);
        readOffset_ = 0;
    }
    roomCv_.notify_all();
    if (wakeable_)
        wakeable_->wake();
    auto early = std::move(earlyMetadata_);
    earlyMetadata_.clear();
    return early;
}

// Hysteresis: with a 1 MiB limit a paused download resumes at 512 KiB or less, or below 1 MiB in
// eager refill. Never before accept().
bool HttpSource::roomToResume() const {
    if (!accepted_)
        return false;
    return eagerRefill_ ? buffered_ < bufferLimit_ : buffered_ <= bufferLimit_ / 2;
}

// Takes effect at once: switching to eager may release a paused download.
void HttpSource::setEagerRefill(bool eager) {
    std::lock_guard lock(mutex_);
    eagerRefill_ = eager;
    if (paused_ && roomToResume())
        roomCv_.notify_all();
}

void HttpSource::abort() {
    // Set before taking the lock, so onBody, which checks it without the lock, stops taking data
    // at once.
    aborted_.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    if (wakeable_)
        wakeable_->wake();
    roomCv_.notify_all();
    dataCv_.notify_all();
}

// Returns once the download thread has ended, or at once if start() or the transfer failed to
// begin.
void HttpSource::waitStopped() {
    std::unique_lock lock(mutex_);
    stopCv_.wait(lock, [&] { return stopped_; });
}

} // namespace tembrik::audio::source
