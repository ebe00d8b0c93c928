/*
 * Grabs key combinations on the X11 root window through XCB and turns matching key presses into
 * the activated signal. The X11 class reads the keyboard and modifier maps once, when it is built.
 * It turns each binding's Qt key into keycodes and grabs every keycode under every combination of
 * lock modifiers, so a press still matches while Caps Lock or Num Lock is on. Presses reach it
 * through a native event filter, which removes those lock bits before comparing. With no Qt GUI
 * application on X11 there is no X11 object: add reports Unsupported and releaseAll does nothing.
 */
#include "tembrik/platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace tembrik::platform {

namespace {

constexpr xcb_keysym_t NumLockSym = 0xff7f;
constexpr xcb_keysym_t ScrollLockSym = 0xff14;
constexpr std::uint16_t ModifierBits = 0xff; // the state's button bits are not modifiers

// X keysyms of the keys the program grabs: function keys, letters and digits.
xcb_keysym_t KeysymOf(Qt::Key key) {
    // The function-key keysyms run in order from F1's, so F12 is 11 past it. Letters map to
    // lowercase keysyms, so Qt::Key_C gives 'c', and Qt's digit codes equal the digit keysyms. Any
    // other key gives 0, which add reports as UnknownKey.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + static_cast<xcb_keysym_t>(key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'a' + static_cast<xcb_keysym_t>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<xcb_keysym_t>(key);
    return 0;
}

// Alt is grabbed as Mod1 and Meta as Mod4; any other Qt modifier adds no bit.
std::uint16_t ModifierMask(Qt::KeyboardModifiers m) {
    std::uint16_t mask = 0;
    if (m & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (m & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (m & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (m & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

class GlobalHotKeys::X11 : public QAbstractNativeEventFilter {
public:
    // readKeyboard must run before any add, because keycodesOf and lockCombinations use what it
    // stores. It runs only here, so a keymap that changes later is not seen.
    X11(GlobalHotKeys* owner, xcb_connection_t* c) : owner_(owner), c_(c) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        readKeyboard();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        releaseAll();
    }
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    // Every grab of every binding goes out first and the answers are read after: one wait for the
    // display server for the whole set rather than one per key.
    std::vector<Result> add(std::span<const Binding> bindings) {
        struct Pending {
            Grab grab;
            std::vector<xcb_void_cookie_t> cookies;
        };
        // A binding whose key has no keysym, or no keycode on this keyboard, keeps UnknownKey and
        // sends no request.
        std::vector<Result> results(bindings.size(), Result::UnknownKey);
        std::vector<std::optional<Pending>> pending(bindings.size());
        for (std::size_t b = 0; b < bindings.size(); ++b) {
            const xcb_keysym_t sym = KeysymOf(bindings[b].keys.key());
            std::vector<xcb_keycode_t> codes = keycodesOf(sym);
            if (sym == 0 || codes.empty())
                continue;
            Pending p{{bindings[b].id, std::move(codes), ModifierMask(bindings[b].keys.keyboardModifiers())},
                      {}};
            // One grab goes out for each keycode and lock combination: a key on one keycode, with
            // Caps Lock and Num Lock as locks, sends four grabs (no lock, either one, both).
            for (xcb_keycode_t code : p.grab.codes)
                for (std::uint16_t locks : lockCombinations())
                    p.cookies.push_back(xcb_grab_key_checked(c_, 0, root_, p.grab.mods | locks, code,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            pending[b] = std::move(p);
        }
        for (std::size_t b = 0; b < bindings.size(); ++b) {
            if (!pending[b])
                continue;
            // BadAccess is the usual answer: another client holds the combination.
            bool taken = false;
            for (xcb_void_cookie_t cookie : pending[b]->cookies) {
                // xcb_request_check waits for the checked request's answer and returns either null
                // or an allocated error, which is freed here.
                if (xcb_generic_error_t* error = xcb_request_check(c_, cookie)) {
                    taken = true;
                    std::free(error);
                }
            }
            // A binding counts as taken if any one of its grabs failed; its other grabs are
            // released, so a binding is held whole or not at all.
            if (taken) {
                // Ungrabbing only ever releases our own grabs, never the other client's.
                ungrab(pending[b]->grab);
                results[b] = Result::Taken;
            } else {
                grabs_.push_back(std::move(pending[b]->grab));
                results[b] = Result::Grabbed;
            }
        }
        return results;
    }

    void releaseAll() {
        for (const Grab& g : grabs_)
            ungrab(g);
        grabs_.clear();
    }

    // Takes only key presses on the root window that match a grab exactly once the lock bits are
    // removed. True keeps such a press from Qt; any other event passes on.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The high bit of response_type marks an event sent by another client; masking it off lets
        // such presses match too.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (press->event != root_)
            return false;
        // State bits above the low eight are mouse buttons. Removing the lockMask_ bits makes
        // Control+F5 pressed with Num Lock on equal a grab of Control alone.
        const std::uint16_t mods = press->state & ModifierBits & ~lockMask_;
        for (const Grab& g : grabs_) {
            for (xcb_keycode_t code : g.codes) {
                if (code == press->detail && mods == g.mods) {
                    // The action may show boxes or raise errors: it runs from the event loop.
                    const int id = g.id;
                    QMetaObject::invokeMethod(
                        owner_, [o = owner_, id] { emit o->activated(id); }, Qt::QueuedConnection);
                    return true;
                }
            }
        }
        return false;
    }

private:
    struct Grab {
        int id;
        std::vector<xcb_keycode_t> codes;
        std::uint16_t mods;
    };

    void readKeyboard() {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        minKeycode_ = setup->min_keycode;
        // For example, min 8 and max 255 ask for 248 keycodes.
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        // Both asked at once: one wait for the display server instead of two.
        const auto mappingCookie = xcb_get_keyboard_mapping(c_, minKeycode_, count);
        const auto modmapCookie = xcb_get_modifier_mapping(c_);
        auto* mapping = xcb_get_keyboard_mapping_reply(c_, mappingCookie, nullptr);
        // Without a mapping reply perKeycode_ stays 0, so keycodesOf finds nothing and every
        // binding is UnknownKey.
        if (mapping) {
            perKeycode_ = mapping->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
            keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(mapping));
            std::free(mapping);
        }
        // Num Lock and Scroll Lock sit on whichever modifier the keyboard map gives them.
        lockMask_ = XCB_MOD_MASK_LOCK;
        auto* modmap = xcb_get_modifier_mapping_reply(c_, modmapCookie, nullptr);
        // Without a modifier map, only Caps Lock is treated as a lock.
        if (!modmap)
            return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modmap);
        const int perModifier = modmap->keycodes_per_modifier;
        // These lookups use the keysyms_ filled above, so they must come after the keyboard
        // mapping is read.
        const auto num = keycodesOf(NumLockSym);
        const auto scroll = keycodesOf(ScrollLockSym);
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                // The map holds 8 rows of perModifier keycodes each: Shift, Lock, Control, then
                // Mod1 to Mod5. Unused slots hold 0.
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                if (code == 0)
                    continue;
                for (const auto* list : {&num, &scroll})
                    for (xcb_keycode_t k : *list)
                        if (k == code && modifier > 2) // never Shift, Lock or Control
                            lockMask_ |= static_cast<std::uint16_t>(1u << modifier);
            }
        }
        std::free(modmap);
    }

    // keysyms_ holds perKeycode_ entries for each keycode in turn, so index i belongs to keycode
    // minKeycode_ + i / perKeycode_; with 7 per keycode, index 20 is minKeycode_ + 2. A keycode
    // that carries the keysym in several columns is listed once, because its entries sit together.
    std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t sym) const {
        std::vector<xcb_keycode_t> codes;
        if (sym == 0 || perKeycode_ == 0)
            return codes;
        for (std::size_t i = 0; i < keysyms_.size(); ++i)
            if (keysyms_[i] == sym) {
                const auto code = static_cast<xcb_keycode_t>(minKeycode_ + i / perKeycode_);
                if (codes.empty() || codes.back() != code)
                    codes.push_back(code);
            }
        return codes;
    }

    // Every subset of the lock modifiers, the empty one first.
    std::vector<std::uint16_t> lockCombinations() const {
        std::vector<std::uint16_t> bits;
        for (std::uint16_t b = 1; b != 0 && b <= ModifierBits; b = static_cast<std::uint16_t>(b << 1))
            if (lockMask_ & b)
                bits.push_back(b);
        std::vector<std::uint16_t> combos;
        // With Lock and Mod2 as the locks, this gives 0, Lock, Mod2 and Lock|Mod2: 2 to the power
        // of the lock-bit count, so at most 256.
        for (std::uint32_t subset = 0; subset < (1u << bits.size()); ++subset) {
            std::uint16_t mask = 0;
            for (std::size_t i = 0; i < bits.size(); ++i)
                if (subset & (1u << i))
                    mask |= bits[i];
            combos.push_back(mask);
        }
        return combos;
    }

    // Ungrab requests are unchecked, so the flush is what sends them now instead of with the next
    // request.
    void ungrab(const Grab& g) {
        for (xcb_keycode_t code : g.codes)
            for (std::uint16_t locks : lockCombinations())
                xcb_ungrab_key(c_, code, root_, g.mods | locks);
        xcb_flush(c_);
    }

    GlobalHotKeys* owner_;
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_keycode_t minKeycode_ = 0;
    // Stays 0 until a keyboard mapping is read, and keycodesOf returns nothing while it is 0.
    int perKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
    // Modifier bits treated as locks: grabbed in every combination and ignored when a press is
    // compared.
    std::uint16_t lockMask_ = 0;
    // Holds only bindings whose every grab succeeded.
    std::vector<Grab> grabs_;
};

// Only a QGuiApplication on X11 with a connection gets an X11 object; otherwise x11_ stays null
// and supported() is false.
GlobalHotKeys::GlobalHotKeys(QObject* parent) : QObject(parent) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t* c = x11->connection())
            x11_ = std::make_unique<X11>(this, c);
}

GlobalHotKeys::~GlobalHotKeys() = default;

bool GlobalHotKeys::supported() const {
    return x11_ != nullptr;
}

std::vector<GlobalHotKeys::Result> GlobalHotKeys::add(std::span<const Binding> bindings) {
    // Without X11, each binding gets Unsupported, still one result per binding.
    return x11_ ? x11_->add(bindings) : std::vector<Result>(bindings.size(), Result::Unsupported);
}

void GlobalHotKeys::releaseAll() {
    if (x11_)
        x11_->releaseAll();
}

} // namespace tembrik::platform
