#pragma once
// Which of the six views (ViewMode numbers 1 Day ... 6 Chart) the program has. The View menu,
// the view picker, the function-key list, the view container and the VIEW read at start-up
// all ask here, so a view becomes available everywhere at once when its number is added.

namespace varnola {

bool view_offered(int view);

// The view a start or a request shows for a number: the number itself when that view is
// offered, the Month view otherwise (a missing VIEW, 0, or a view the program lacks).
int offered_view_or_month(int view);

}  // namespace varnola
