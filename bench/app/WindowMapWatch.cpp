// Starts a program and reports when the X server mapped its window: the time a person could first
// see it, measured from outside, the same way for any toolkit.
//
//   bench_window_map TITLE_REGEX LINGER_S -- COMMAND...
//
// Watches the root window before it starts COMMAND, so no map is missed. The window is the first
// top-level one whose title (_NET_WM_NAME, else WM_NAME) matches TITLE_REGEX and that is viewable,
// that is mapped together with the frame a window manager put it in. The program then runs on for
// LINGER_S seconds (its start-up work after the window showed counts too) and is ended with
// SIGTERM. Prints one JSON line:
//   "mapped_ms"    from just before the fork to the window viewable
//   "cpu_map_ms"   the program's CPU time (user + system, all threads) when the window was viewable
//   "cpu_ms"       its CPU time when it was ended, LINGER_S seconds after the map
//   "peak_rss_mb"  its peak resident memory then
// The environment variable TEMBRIK_TIMINGS is set to the monotonic clock's nanoseconds at the fork,
// so a program that prints start-up stamps measures from the same moment.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

long long MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// User + system time of every thread the process had, dead ones included, in milliseconds.
double CpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double PeakRssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::string(name).size()), name),
                              nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

class Watch {
public:
    explicit Watch(const std::string& titlePattern) : title_(titlePattern) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            std::fputs("bench_window_map: no X display\n", stderr);
            std::exit(2);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        netWmName_ = Atom(c_, "_NET_WM_NAME");
        utf8_ = Atom(c_, "UTF8_STRING");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }
    ~Watch() { xcb_disconnect(c_); }

    // Waits until a matching window is viewable or the deadline passes; true when one is.
    bool waitForMap(long long deadlineNs) {
        while (MonotonicNs() < deadlineNs) {
            bool events = false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                Reply<xcb_generic_event_t> event(e, &std::free);
                events = true;
                handle(event.get());
                if (found_)
                    return true;
            }
            // A title set or a frame mapped after the window's own map: look at every window again.
            for (xcb_window_t w : candidates_) {
                if (events && matches(w))
                    return found_ = true;
            }
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&p, 1, 20);
        }
        return false;
    }

private:
    void handle(xcb_generic_event_t* e) {
        switch (e->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(e);
            if (created->parent != root_ || created->override_redirect)
                return;
            // Its own map is reported to it (and to the frame it is reparented into).
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c_, created->window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c_);
            candidates_.insert(created->window);
            found_ = matches(created->window);
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(e);
            if (candidates_.count(mapped->window))
                found_ = matches(mapped->window);
            return;
        }
        case XCB_DESTROY_NOTIFY:
            candidates_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
            return;
        default:
            return;
        }
    }

    bool matches(xcb_window_t w) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr), &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect)
            return false;
        return std::regex_search(titleOf(w), title_);
    }

    std::string property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name, type, 0, 1024), nullptr), &std::free);
        if (!r || xcb_get_property_value_length(r.get()) <= 0)
            return {};
        return {static_cast<const char*>(xcb_get_property_value(r.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(r.get()))};
    }

    std::string titleOf(xcb_window_t w) {
        std::string t = property(w, netWmName_, utf8_);
        return t.empty() ? property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : t;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t netWmName_, utf8_;
    std::regex title_;
    std::set<xcb_window_t> candidates_;
    bool found_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::string(argv[3]) != "--") {
        std::fputs("usage: bench_window_map TITLE_REGEX LINGER_S -- COMMAND...\n", stderr);
        return 2;
    }
    const double linger = std::atof(argv[2]);
    Watch watch(argv[1]);
    const long long start = MonotonicNs();
    setenv("TEMBRIK_TIMINGS", std::to_string(start).c_str(), 1);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    const bool mapped = watch.waitForMap(start + 60'000'000'000LL);
    const long long mappedAt = MonotonicNs();
    const double cpuAtMap = CpuMs(child);
    const timespec rest{static_cast<time_t>(linger),
                        static_cast<long>((linger - static_cast<long>(linger)) * 1e9)};
    nanosleep(&rest, nullptr);
    const double cpu = CpuMs(child);
    const double peak = PeakRssMb(child);
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(50'000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    if (!mapped) {
        std::puts("{\"mapped_ms\": null}");
        return 1;
    }
    std::printf("{\"mapped_ms\": %.1f, \"cpu_map_ms\": %.0f, \"cpu_ms\": %.0f, \"peak_rss_mb\": %.1f}\n",
                static_cast<double>(mappedAt - start) / 1e6, cpuAtMap, cpu, peak);
    return 0;
}
