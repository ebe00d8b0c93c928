/*
 * Runs the program's HTTP transfers on a background task while the GUI thread spins a local event
 * loop, so the window keeps handling events during a transfer. HttpGet and DownloadList build
 * their options from the agent and proxy texts in State() and hand their work to
 * RunWhileResponsive. Through the busy flag, that function allows only one wait at a time. A
 * shared Wakeup lets the task's completion callback quit the loop from another thread without
 * reaching it after it is gone.
 */
#include "NetClient.h"

#include "app/PlayerState.h"
#include "tembrik/net/BackgroundTask.h"
#include "tembrik/net/DownloadList.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QScopeGuard>

#include <memory>
#include <mutex>

namespace {

// Besides guarding against concurrent use, this rejects a nested wait started from an event that
// the local loop handles.
bool busy = false; // GUI thread

// The loop a finished task wakes; cleared before the loop goes, under the mutex, so a late
// task never posts to a loop that no longer exists.
struct Wakeup {
    std::mutex mutex;
    QEventLoop* loop = nullptr; // guarded by mutex
};

} // namespace

tembrik::net::HttpOptions ProgramHttpOptions(std::chrono::milliseconds connectTimeout,
                                             std::chrono::milliseconds readTimeout,
                                             std::chrono::milliseconds deadline) {
    const PlayerState& s = State();
    tembrik::net::HttpOptions o;
    o.connectTimeout = connectTimeout;
    o.readTimeout = readTimeout;
    o.totalTimeout = deadline;
    o.userAgent = s.AgentText.data();
    const std::string proxy = s.ProxyText.data();
    if (!proxy.empty() && proxy.front() != '.')
        o.proxy = proxy;
    return o;
}

bool NetworkBusy() {
    return busy;
}

void RunWhileResponsive(const std::function<void(const tembrik::net::CancelFlag&)>& work) {
    if (busy)
        throw NetError("another transfer is running");
    busy = true;
    // The guard clears busy on every exit, including the NetCancelled and rethrown errors below.
    const auto notBusy = qScopeGuard([] { busy = false; });

    QEventLoop loop;
    // Held by both this frame and the completion callback, so it outlives the function if the task
    // finishes late.
    auto wakeup = std::make_shared<Wakeup>();
    wakeup->loop = &loop;
    // The callback may run on the task's thread, so quit is queued to the loop's own thread
    // instead of being called directly.
    tembrik::net::BackgroundTask task(work, [wakeup] {
        std::lock_guard lock(wakeup->mutex);
        if (wakeup->loop)
            QMetaObject::invokeMethod(wakeup->loop, "quit", Qt::QueuedConnection);
    });
    // The loop also ends when the application quits, before the task is done.
    if (!task.done())
        loop.exec();
    {
        // From here on, a late completion finds no loop and posts nothing. The QEventLoop itself
        // is destroyed only when the function returns.
        std::lock_guard lock(wakeup->mutex);
        wakeup->loop = nullptr;
    }
    // Not done here means the loop ended for another reason, the application quitting. The task is
    // cancelled and its result is dropped.
    if (!task.done()) {
        task.cancel();
        throw NetCancelled();
    }
    // An exception thrown by work on the task's thread is carried back and raised again here, on
    // the GUI thread.
    if (const std::exception_ptr error = task.error())
        std::rethrow_exception(error);
}

HttpTimeouts& NetClientTimeouts() {
    // Starts at 30 s each. Whatever a caller stores here is kept for every later DownloadList of
    // the run.
    static HttpTimeouts timeouts; // GUI thread
    return timeouts;
}

std::string HttpGet(const std::string& url, std::chrono::milliseconds connectTimeout,
                    std::chrono::milliseconds readTimeout, std::chrono::milliseconds deadline) {
    const tembrik::net::HttpOptions options = ProgramHttpOptions(connectTimeout, readTimeout, deadline);
    tembrik::net::HttpResult result;
    // result is written on the task's thread and read only after RunWhileResponsive has returned
    // normally.
    RunWhileResponsive([&](const tembrik::net::CancelFlag& cancel) {
        result = tembrik::net::httpGet(url, options, &cancel);
    });
    // A transfer that ran but failed becomes a NetError carrying the library's error text.
    if (!result.ok)
        throw NetError(result.error);
    return std::move(result.body);
}

std::vector<std::string> DownloadList(const std::vector<std::string>& urls,
                                      const std::vector<std::string>& names,
                                      const std::filesystem::path& folder,
                                      std::chrono::milliseconds deadline) {
    const HttpTimeouts& t = NetClientTimeouts();
    const tembrik::net::HttpOptions options = ProgramHttpOptions(t.connect, t.read, deadline);
    std::vector<std::string> errors;
    RunWhileResponsive([&](const tembrik::net::CancelFlag& cancel) {
        errors = tembrik::net::downloadList(urls, names, folder, options, &cancel);
    });
    return errors;
}
