#pragma once
// The program's modules: shared objects beside the program (tembrik-curl.so,
// tembrik-audio-ffmpeg.so, tembrik-audio-pulse.so) that keep big libraries out of a process until it
// needs them.
#include <atomic>
#include <mutex>
#include <string>

namespace tembrik::platform {

struct ModuleFile {
    const char* overrideVariable; // an environment variable that names another file
    const char* fileName;         // looked for beside the program
    const char* buildPath;        // then where the build put it (tests and tools run from there)
};

// Loads the module (any thread; the caller keeps the result, modules are never unloaded) and
// returns its `entry` symbol once its `abiSymbol` function has returned `abi`; a module of another
// build is refused. nullptr with the reason in `error`, which names `purpose` when no file exists.
void* loadProgramModule(const ModuleFile& file, const char* abiSymbol, int abi, const char* entry,
                        const std::string& purpose, std::string& error);

// One module's entry, loaded by the first call of get() (any thread; a load under way on another
// thread is waited for) and kept: modules are never unloaded. A failure is not remembered, so a
// module installed later is found by the next call.
template <typename Entry> class ModuleEntry {
public:
    constexpr ModuleEntry(ModuleFile file, const char* abiSymbol, int abi, const char* entry,
                          const char* purpose)
        : file_(file), abiSymbol_(abiSymbol), abi_(abi), entry_(entry), purpose_(purpose) {}

    Entry get(std::string& error) {
        if (Entry loaded = loaded_.load(std::memory_order_acquire))
            return loaded;
        std::lock_guard lock(mutex_);
        if (Entry loaded = loaded_.load(std::memory_order_acquire))
            return loaded;
        auto loaded =
            reinterpret_cast<Entry>(loadProgramModule(file_, abiSymbol_, abi_, entry_, purpose_, error));
        loaded_.store(loaded, std::memory_order_release);
        return loaded;
    }

private:
    const ModuleFile file_;
    const char* const abiSymbol_;
    const int abi_;
    const char* const entry_;
    const char* const purpose_;
    std::mutex mutex_;
    std::atomic<Entry> loaded_{nullptr}; // written under mutex_
};

} // namespace tembrik::platform
