/*
 * Keeps nested help context numbers in a vector that only grows; depth_ marks the live part, and
 * at depth 0 entry 0 still answers current().
 */
#include "shell/help_context.h"

namespace varnola {

void HelpContextStack::push(int context) {
    if (static_cast<int>(entries_.size()) <= depth_) entries_.resize(depth_ + 1);
    entries_[depth_++] = context;
}

void HelpContextStack::pop() {
    if (depth_ > 0) --depth_;
}

void HelpContextStack::reset_to(int context) {
    depth_ = 0;
    entries_[0] = context;
}

int HelpContextStack::current() const { return depth_ == 0 ? entries_[0] : entries_[depth_ - 1]; }

}  // namespace varnola
