// Cutting the directory page into stations, on pages of growing size in three layouts: well-formed
// blocks, unclosed blocks around one real station, and blocks each holding the next one's start.
//
//   bench_import_page [largest MiB, default 16]
//
// Prints, per layout and size, the CPU time of one cut (the best of three) and the time per MiB; a
// cut that grows in step with the page keeps the time per MiB flat as the page doubles.
#include "import/StationBlocks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

namespace {

const std::string Key = "http://playlist.test/playlist/radio.m3u?station";

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string Station(int n) {
    return "<div class=\"st\"><a popup=\"500 400\"><img src=\"/l/" + std::to_string(n) +
           ".png\" class=\"logo\" alt=\"Station " + std::to_string(n) + "\" width=\"88\"></a><a href=\"" +
           Key + "=s" + std::to_string(n) + "\"><img src=\"/p.gif\"></a></div></div></div>\n";
}

std::string Page(std::size_t bytes, const std::function<std::string(int)>& block) {
    std::string page =
        "<html><h3>\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86"
        "\xD0\xB8\xD0\xB8</h3>\n";
    page.reserve(bytes + 1024);
    for (int n = 1; page.size() < bytes; ++n)
        page += block(n);
    return page + Station(0) + "<div id=\"footer-spacer\"></div></html>";
}

} // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 16;
    const struct {
        const char* name;
        std::function<std::string(int)> block;
    } layouts[] = {
        {"well-formed", Station},
        {"unclosed", [](int) { return std::string("<div class=\"st\"><a href=\"/x\">"); }},
        {"nested", [](int n) { return "<div class=\"st\"><i>" + std::to_string(n) + "</i>"; }},
    };
    std::printf("%-12s %8s %10s %10s %10s\n", "layout", "MiB", "stations", "ms", "ms/MiB");
    for (const auto& layout : layouts) {
        for (int mib = 1; mib <= largest; mib *= 2) {
            const std::string page = Page(static_cast<std::size_t>(mib) << 20, layout.block);
            double best = 1e300;
            std::size_t stations = 0;
            for (int round = 0; round < 3; ++round) {
                const double start = CpuMs();
                const PageStations found = ReadDirectoryPage(page, Key, 1000);
                best = std::min(best, CpuMs() - start);
                stations = found.stations.size() + static_cast<std::size_t>(found.leftOut);
            }
            std::printf("%-12s %8d %10zu %10.1f %10.2f\n", layout.name, mib, stations, best, best / mib);
        }
    }
    return 0;
}
