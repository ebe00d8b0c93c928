/*
 * Starts an HTTP transfer. When plainTransferCanDo accepts the request, startPlainTransfer runs it
 * and receives a callback that starts a libcurl transfer for another request with the same events;
 * otherwise the libcurl module runs it. The module is loaded on first use, and curlModule hands
 * its start function to other code.
 */
#include "tembrik/platform/HttpTransfer.h"

#include "CurlModule.h"
#include "PlainTransfer.h"
#include "tembrik/platform/ProgramModule.h"

namespace tembrik::platform {
namespace detail {
namespace {

// Found through TEMBRIK_CURL_MODULE, then beside the program, then at the build path; refused
// unless its ABI function returns kCurlModuleAbi.
constinit ModuleEntry<CurlStart> curl({"TEMBRIK_CURL_MODULE", TEMBRIK_CURL_MODULE_NAME,
                                       TEMBRIK_CURL_MODULE_BUILD_PATH},
                                      "tembrik_curl_module_abi", kCurlModuleAbi, "tembrik_curl_start",
                                      "this address needs the libcurl module");

std::unique_ptr<HttpTransfer> startCurlTransfer(const TransferRequest& request, TransferEvents& events,
                                                std::string& error) {
    const CurlStart start = curlModule(error);
    // Null when the module cannot load, with the reason left in error by get.
    return start ? std::unique_ptr<HttpTransfer>(start(request, events, error)) : nullptr;
}

} // namespace

CurlStart curlModule(std::string& error) {
    return curl.get(error);
}

} // namespace detail

std::unique_ptr<HttpTransfer> startHttpTransfer(const TransferRequest& request, TransferEvents& events,
                                                std::string& error) {
    if (!detail::plainTransferCanDo(request))
        return detail::startCurlTransfer(request, events, error);
    return detail::startPlainTransfer(request, events,
                                      [&events](const TransferRequest& next, std::string& why) {
                                          return detail::startCurlTransfer(next, events, why);
                                      });
}

} // namespace tembrik::platform
