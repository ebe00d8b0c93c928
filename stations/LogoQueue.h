#pragma once
// Logos decoded off the GUI thread, for the cells a grid has not shown yet. The GUI thread hands over
// a catalogue's jobs (cell, file) and may move the cells in view to the front at any time; a worker
// thread decodes them in that order and keeps each picture with the generation of the catalogue it
// belongs to, for the GUI thread to take. A new catalogue (start) gives a new generation: jobs of the
// old one are dropped unstarted, and a picture of the old one that a worker was still decoding comes
// back with its old generation, which the taker throws away.
#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tembrik::stations {

// Decodes one logo file to a picture of the given size, or a null image. Called on the GUI thread
// and on the queue's worker.
using LogoDecoder = std::function<QImage(const std::string& path, QSize size)>;

// The decoder a queue made from now on uses: DecodeLogoFile, or the one tests give (an empty function
// restores DecodeLogoFile). GUI thread.
LogoDecoder CurrentLogoDecoder();
void SetLogoDecoderForTesting(LogoDecoder decoder);

struct LogoJob {
    int cell = 0;
    std::string path;
};

class LogoQueue {
public:
    struct Result {
        std::uint64_t generation = 0;
        int cell = 0;
        QImage picture;
    };

    // `ready` runs on the worker each time a picture is kept while none was waiting to be taken;
    // it should ask the GUI thread to take(). The worker starts with the first jobs.
    explicit LogoQueue(std::function<void()> ready);
    // Waits for the worker to finish the picture it is decoding, if any.
    ~LogoQueue();
    LogoQueue(const LogoQueue&) = delete;
    LogoQueue& operator=(const LogoQueue&) = delete;

    // Replaces every job with these, decoded to `size` in the order given; returns their generation.
    std::uint64_t start(std::vector<LogoJob> jobs, QSize size);
    // Drops every job waiting and every picture not yet taken; later pictures of jobs already being
    // decoded carry an old generation.
    std::uint64_t cancel();
    // Orders the jobs waiting as a scroll reveals cells: cells first..last first, in order, then those
    // below them, nearest first, then those above them, nearest first.
    void prefer(int first, int last);
    // The pictures kept since the last take, in the order they were decoded.
    std::vector<Result> take();
    // Jobs waiting or being decoded.
    int pending() const;

    const LogoDecoder& decoder() const { return decoder_; }

private:
    void run();

    const LogoDecoder decoder_;
    const std::function<void()> ready_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<LogoJob> jobs_;    // guarded by mutex_: waiting, the next one last
    QSize size_;                   // guarded by mutex_
    std::uint64_t generation_ = 0; // guarded by mutex_
    std::vector<Result> results_;  // guarded by mutex_
    bool decoding_ = false;        // guarded by mutex_
    bool stopping_ = false;        // guarded by mutex_
    std::thread worker_;           // started by the first start(); GUI thread
};

} // namespace tembrik::stations
