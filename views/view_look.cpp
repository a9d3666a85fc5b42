/*
 * Turns an element number into a pointer to the matching ViewLook member, through one table for
 * fonts, one for their text colours and one for the other colours. Setters and getters share these
 * tables, so a number reaches the same member whether it is written or read.
 */
#include "views/view_look.h"

namespace varnola {
namespace {

// The members by element number, so that every lookup and update agrees on the numbering.
template <class Look>
auto* font_member(Look& l, int element) {
    using F = decltype(&l.month_caption);
    // Position is the element number, so the order must follow FontElementId. With a const Look, F
    // becomes a pointer to const, which lets the const getter share this table.
    const F fonts[] = {&l.month_caption,    &l.month_day_of_week,  &l.month_activities,
                       &l.week_activities,  &l.week_day_of_week,   &l.day_activities,
                       &l.chart_time_scale, &l.chart_resource_list};
    return element >= 0 && element < 8 ? fonts[element] : nullptr;
}

template <class Look>
auto* text_colour_member(Look& l, int element) {
    using C = decltype(&l.month_caption_colour);
    // Indexed by font number, not ColorElementId; the null slots keep later entries aligned, so 4
    // still reaches week_day_of_week_colour.
    const C colours[] = {&l.month_caption_colour,
                         &l.month_day_of_week_colour,
                         nullptr,
                         nullptr,
                         &l.week_day_of_week_colour,
                         nullptr,
                         &l.chart_time_scale_colour,
                         &l.chart_resource_list_colour};
    return element >= 0 && element < 8 ? colours[element] : nullptr;
}

template <class Look>
auto* colour_member(Look& l, int element) {
    using C = decltype(&l.todo_colour);
    // The order must follow ColorElementId; a new element also needs the bound below raised.
    const C colours[] = {
        &l.todo_colour,          &l.schedule_colour,  &l.event_colour,     &l.week_grid,
        &l.week_background,      &l.month_grid,       &l.month_background, &l.chart_busy,
        &l.chart_free,           &l.chart_background, &l.day_background,   &l.working_time,
        &l.popup_list_background};
    return element >= 0 && element < 13 ? colours[element] : nullptr;
}

}  // namespace

bool ViewLook::set_font(int element, const QFont& f, const QColor& text_colour) {
    QFont* target = font_member(*this, element);
    if (!target) return false;
    *target = f;
    // Null for 2, 3 and 5: the font is stored, text_colour is dropped, and the result is still
    // true.
    if (QColor* c = text_colour_member(*this, element)) *c = text_colour;
    return true;
}

bool ViewLook::set_colour(int element, const QColor& c) {
    QColor* target = colour_member(*this, element);
    if (!target) return false;
    *target = c;
    return true;
}

// The pointer refers to the live member, so a later set_font shows through it.
const QFont* ViewLook::font(int element) const { return font_member(*this, element); }
const QColor* ViewLook::colour(int element) const { return colour_member(*this, element); }

}  // namespace varnola
