#pragma once
// The run of the program: the state every part reads (today, the current date and user, the
// user's config record, the calendar in use, the view mode, the help context stack), the
// start-up in its fixed order (settings, record store, calendar, current user, windows) and
// the shutdown that keeps what the next run needs.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/record_store.h"
#include "dates/cal_types.h"
#include "dates/date_text.h"
#include "shell/help_context.h"
#include "shell/settings.h"
#include "store/calendar_settings.h"
#include "store/user_config_record.h"

namespace varnola {

struct Session {
    CalDate today;                   // the date at start, from the program's clock
    int today_weekday = 1;           // 1 = Sunday
    CalDate current_date;            // what the views show; starts as today
    uint32_t current_user = 0;       // always the setup user once a calendar is open
    std::string current_user_name;   // first 15 characters of the user's description
    std::string current_login_name;
    // Read at start, written back at exit; while the main window exists, the view container's
    // state holds the run's record (set up from this one) and the exit takes it back.
    UserConfigRecord user_config;
    // Whether user_config was read from the calendar. A record that could not be read (the
    // file locked by another copy, a read error) holds the defaults, and writing those back
    // at exit would replace the user's stored preferences.
    bool user_config_read = false;
    bool embedded = false;           // started with -Embedding or /Embedding
    int view_mode = 2;
    HelpContextStack help;
    CalendarEntry calendar;          // the calendar in use
    Settings settings;
    RegionalSettings intl;
};

// True when the command line asks for an embedded start: from the first '-' or '/', the
// word up to the first blank is exactly "-Embedding" or "/Embedding" (case matters).
bool is_embedding_command_line(const std::string& command_line);

// "VARNOLA FOR WINDOWS (user)", or "VARNOLA FOR WINDOWS" for an empty name.
std::string main_window_title(const std::string& user_name);

// Steps 13 and 14 of the start (and message 1025): the current user becomes the setup user,
// with its names and config record (or the defaults when it has none) read from the calendar,
// and the selected Resources hold only that user.
void set_up_current_user(Session& session, RecordStore& store);

// The whole run: start-up, message loop, shutdown. Returns the exit code: 0 after a normal
// run or Cancel on "No Calendar !", non-zero after a start-up that failed.
int run_varnola(int argc, char** argv);

}  // namespace varnola
