#include "StationLogo.h"

#include "stations/Logo.h"

#include <QUrl>

#include <filesystem>
#include <system_error>

namespace desktop {

QString StationLogoAddress(int station) {
    const std::string path = tembrik::stations::LogoPath(station);
    std::error_code ec;
    // The error_code form never throws: a file that cannot be checked counts as missing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return {};
    return QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(path, ec).string()))
        .toString();
}

} // namespace desktop
