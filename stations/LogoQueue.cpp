/*
 * Runs one worker thread, started by the first start() that has jobs. The worker pops jobs from
 * the back of jobs_, decodes each one and appends the picture to results_. The GUI thread refills,
 * reorders or empties the jobs and drains the results with take(). Every field the two threads
 * share is touched only under mutex_, and the worker lets go of it only around the decoder and the
 * ready callback.
 */
#include "stations/LogoQueue.h"

#include "stations/Logo.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace tembrik::stations {

namespace {
// Empty until a test sets one; CurrentLogoDecoder then falls back to DecodeLogoFile.
LogoDecoder testingDecoder; // GUI thread
} // namespace

LogoDecoder CurrentLogoDecoder() {
    return testingDecoder ? testingDecoder : LogoDecoder(&DecodeLogoFile);
}

void SetLogoDecoderForTesting(LogoDecoder decoder) {
    testingDecoder = std::move(decoder);
}

// The decoder is fixed here, so a later SetLogoDecoderForTesting reaches only queues made after
// it; being const, the worker reads it without the mutex.
LogoQueue::LogoQueue(std::function<void()> ready)
    : decoder_(CurrentLogoDecoder()), ready_(std::move(ready)) {}

// Clearing the jobs under the lock before waking means run() sees stopping_ and returns once any
// picture in progress is stored, without calling ready_.
LogoQueue::~LogoQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

std::uint64_t LogoQueue::start(std::vector<LogoJob> jobs, QSize size) {
    std::uint64_t generation = 0;
    const bool any = !jobs.empty();
    {
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        // Kept with the next job last, so taking one is a pop_back.
        jobs_.assign(std::make_move_iterator(jobs.rbegin()), std::make_move_iterator(jobs.rend()));
        size_ = size;
        // Pictures of earlier generations not yet taken are dropped here.
        results_.clear();
    }
    if (!worker_.joinable() && any)
        worker_ = std::thread([this] { run(); });
    wake_.notify_one();
    return generation;
}

std::uint64_t LogoQueue::cancel() {
    return start({}, {});
}

void LogoQueue::prefer(int first, int last) {
    // A lower rank is decoded sooner, and the descending sort leaves the lowest last for pop_back.
    // With first 10 and last 14, cell 12 ranks 2, cell 16 ranks 2^20+2 and cell 8 ranks 2^40+2.
    auto rank = [first, last](int cell) -> long long {
        if (cell >= first && cell <= last)
            return cell - first;
        if (cell > last)
            return (1LL << 20) + (cell - last);
        return (1LL << 40) + (first - cell);
    };
    std::lock_guard lock(mutex_);
    std::stable_sort(jobs_.begin(), jobs_.end(),
                     [&](const LogoJob& a, const LogoJob& b) { return rank(a.cell) > rank(b.cell); });
}

std::vector<LogoQueue::Result> LogoQueue::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(results_, {});
}

int LogoQueue::pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(jobs_.size()) + (decoding_ ? 1 : 0);
}

void LogoQueue::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        LogoJob job = std::move(jobs_.back());
        jobs_.pop_back();
        // Read when the job is taken, so a start() during the decode leaves this picture tagged
        // with the old generation.
        const std::uint64_t generation = generation_;
        const QSize size = size_;
        decoding_ = true;
        lock.unlock();
        QImage picture = decoder_(job.path, size);
        lock.lock();
        decoding_ = false;
        // ready_ fires only when results_ goes from empty to non-empty, so once per batch the GUI
        // takes. It runs unlocked so that it can lock mutex_ itself, for instance through take().
        const bool first = results_.empty();
        results_.push_back({generation, job.cell, std::move(picture)});
        if (first && !stopping_) {
            lock.unlock();
            ready_();
            lock.lock();
        }
    }
}

} // namespace tembrik::stations
