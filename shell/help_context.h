#pragma once
// The help context stack: every modal dialog pushes its number while it is open, message
// boxes push 10, and menu selection resets the depth and stores the menu's or item's number.

#include <vector>

namespace varnola {

class HelpContextStack {
  public:
    void push(int context);
    // Pops one entry; an empty stack stays empty.
    void pop();
    // Depth 0 with `context` stored in entry 0 (menu selection); 0 clears it.
    void reset_to(int context);
    // The entry at depth - 1, or entry 0 at depth 0.
    int current() const;
    // Depth 0, entry 0 kept (a menu closing).
    void reset_depth() { depth_ = 0; }
    int depth() const { return depth_; }

  private:
    std::vector<int> entries_{0};
    int depth_ = 0;
};

// Pushes a context for the lifetime of the guard (a modal dialog or a help call).
class HelpContextGuard {
  public:
    HelpContextGuard(HelpContextStack& stack, int context) : stack_(stack) { stack_.push(context); }
    ~HelpContextGuard() { stack_.pop(); }
    HelpContextGuard(const HelpContextGuard&) = delete;
    HelpContextGuard& operator=(const HelpContextGuard&) = delete;

  private:
    HelpContextStack& stack_;
};

}  // namespace varnola
