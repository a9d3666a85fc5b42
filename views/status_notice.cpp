/*
 * Keeps one callback in a function-local static, built at first use; installing another replaces
 * it, and while it is empty texts are dropped.
 */
#include "views/status_notice.h"

namespace varnola {
namespace {
std::function<void(const std::string&)>& notice() {
    static std::function<void(const std::string&)> show;
    return show;
}
}  // namespace

void set_status_notice(std::function<void(const std::string&)> show) { notice() = std::move(show); }

void show_status_notice(const std::string& text) {
    if (notice()) notice()(text);
}

}  // namespace varnola
