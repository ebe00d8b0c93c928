// Whether the compositor draws title bars: asked of a compositor made here with libwayland-server,
// which offers the decoration manager or not.
#include "tembrik/platform/WindowDecorations.h"

#include <gtest/gtest.h>
#include <wayland-server-core.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using tembrik::platform::MayRunOnWayland;
using tembrik::platform::WaylandCompositorDecorates;

// Only the name matters to a client that lists globals: an interface without requests or events.
const wl_interface kDecorationManager = {"zxdg_decoration_manager_v1", 1, 0, nullptr, 0, nullptr};
const wl_interface kOther = {"wl_seat_like_thing", 1, 0, nullptr, 0, nullptr};

void bindNothing(wl_client*, void*, std::uint32_t, std::uint32_t) {}

// A compositor on a socket of its own in a private runtime directory, run on a thread until the
// end of the test. The environment points at it while it lives.
class FakeCompositor {
public:
    explicit FakeCompositor(std::initializer_list<const wl_interface*> globals) {
        char dir[] = "/tmp/tembrik-wayland-XXXXXX";
        runtimeDir_ = mkdtemp(dir);
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        display_ = wl_display_create();
        for (const wl_interface* g : globals)
            wl_global_create(display_, g, 1, nullptr, bindNothing);
        const char* socket = wl_display_add_socket_auto(display_);
        if (!socket)
            ADD_FAILURE() << "the test compositor has no socket in " << runtimeDir_;
        setenv("WAYLAND_DISPLAY", socket ? socket : "tembrik-no-socket", 1);
        thread_ = std::thread([this] { wl_display_run(display_); });
    }
    ~FakeCompositor() {
        wl_display_terminate(display_);
        thread_.join();
        wl_display_destroy(display_);
        std::filesystem::remove_all(runtimeDir_);
    }

private:
    std::string runtimeDir_;
    wl_display* display_ = nullptr;
    std::thread thread_;
};

// Sets (or unsets, with nullopt) an environment variable for the test's length.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowDecorations, AsksTheCompositorWhetherItDrawsTitleBars) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv display("WAYLAND_DISPLAY", std::nullopt);
    {
        FakeCompositor withManager({&kOther, &kDecorationManager});
        EXPECT_TRUE(WaylandCompositorDecorates());
    }
    {
        FakeCompositor without({&kOther});
        EXPECT_FALSE(WaylandCompositorDecorates());
    }
    // No compositor at the name: no answer, and Qt keeps its own title bars.
    setenv("WAYLAND_DISPLAY", "tembrik-no-such-display", 1);
    EXPECT_FALSE(WaylandCompositorDecorates());
}

TEST(WindowDecorations, AsksOnlyWhereQtMayPickWayland) {
    struct Case {
        std::optional<std::string> platform, display, session;
        bool may;
    };
    const Case cases[] = {
        {std::nullopt, "wayland-0", std::nullopt, true},
        {std::nullopt, std::nullopt, "wayland", true},
        {std::nullopt, std::nullopt, "x11", false},
        {std::nullopt, std::nullopt, std::nullopt, false},
        {"wayland", std::nullopt, std::nullopt, true},
        {"wayland-egl", std::nullopt, std::nullopt, true},
        {"xcb", "wayland-0", "wayland", false}, // the user chose X11
        {"offscreen", "wayland-0", std::nullopt, false},
        {"", "wayland-0", std::nullopt, true}, // empty: Qt chooses as if unset
    };
    for (const Case& c : cases) {
        ScopedEnv platform("QT_QPA_PLATFORM", c.platform);
        ScopedEnv display("WAYLAND_DISPLAY", c.display);
        ScopedEnv session("XDG_SESSION_TYPE", c.session);
        EXPECT_EQ(MayRunOnWayland(), c.may)
            << c.platform.value_or("(unset)") << " / " << c.display.value_or("(unset)") << " / "
            << c.session.value_or("(unset)");
    }
}

TEST(WindowDecorations, TheUsersOwnSettingStands) {
    {
        ScopedEnv user("QT_WAYLAND_DISABLE_WINDOWDECORATION", "0");
        tembrik::platform::LeaveTitleBarsToCompositor();
        EXPECT_STREQ(std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION"), "0");
    }
    ScopedEnv unset("QT_WAYLAND_DISABLE_WINDOWDECORATION", std::nullopt);
    tembrik::platform::LeaveTitleBarsToCompositor();
    EXPECT_STREQ(std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION"), "1");
}

} // namespace
