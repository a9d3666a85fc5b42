#pragma once
// Users and Resources of a calendar (res file) and the per-user config records (config file).
//
// Ids: the top byte holds the type bits (0x40 User, 0x80 Resource; a Resource the program
// adds also has 0x01, so 0x81), the low 24 bits a sequence number. The setup user, the user
// the program always runs as, is 0x40000005.
//
// Names: a lookup by name matches the first record in id order whose description equals the
// name case-insensitively over the first 15 characters of each. Operations on Resources
// (add, change, delete) consider Resource records only: a User never hides a Resource, and
// the setup user can be neither renamed nor deleted through them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/resource_record.h"
#include "store/store_ops.h"
#include "store/user_config_record.h"

namespace varnola {

inline constexpr uint32_t kSetupUserId = ResourceRecord::kSetupUserId;
// Characters of a description that lookups compare and lists show.
inline constexpr size_t kShortNameLength = 15;

inline bool is_resource_id(uint32_t id) { return (id >> 24) & ResourceRecord::kTypeResource; }
inline bool is_user_id(uint32_t id) { return (id >> 24) & ResourceRecord::kTypeUser; }

// The first 15 characters of a description (never cut inside a UTF-8 sequence).
std::string short_name(const std::string& description);
// The lookup rule: equal over the first 15 characters, ignoring case.
bool names_match(const std::string& a, const std::string& b);

// Lookups by id. Each opens and closes the res set; false when the id is not there (or the
// set did not open: its message is shown).
bool read_resource(const CalendarDb& db, uint32_t id, ResourceRecord& out);
bool login_name_of(const CalendarDb& db, uint32_t id, std::string& login_name);
bool names_of(const CalendarDb& db, uint32_t id, std::string* login_name, std::string* description);
bool short_name_of(const CalendarDb& db, uint32_t id, std::string& name);

// Which records a lookup by name considers.
enum class NameScope { Any, ResourcesOnly };
// The id of the first record in id order whose description matches name; 0 when none.
uint32_t find_by_name(const CalendarDb& db, const std::string& name,
                      NameScope scope = NameScope::Any);

// Replaces the stored record with the same id (read by id first). False when it is gone.
bool rewrite_resource(const CalendarDb& db, const ResourceRecord& rec);

// A name a Resource may take: not empty, not only blanks, and without a line break (a list
// row or a lookup could never show or match it as typed).
bool valid_resource_name(const std::string& name);

enum class ResourceResult {
    Done,
    InvalidName,  // no valid name: "Invalid Resource name."
    Exists,       // "Resource already exists !"
    NotFound,     // no Resource of that name (nothing shown)
    Declined,     // the deletion was not confirmed
    Failed,       // a store failure (its message, or "New Resource not added!", was shown)
};

// Adds a Resource named description (at most 99 bytes are kept) owned by owner. Its id is one
// more than the highest sequence number used by the res file and by the Resource indexes of
// the tasks and done files, taken inside the transaction that adds it, so neither two copies
// adding at once nor the Activities kept under a deleted Resource's id can share it.
ResourceResult add_resource(const CalendarDb& db, const std::string& description, uint32_t owner,
                            uint32_t* new_id = nullptr);
// Renames the Resource named name to new_description.
ResourceResult change_resource(const CalendarDb& db, const std::string& name,
                               const std::string& new_description);
// Renames the Resource with that id; NotFound for a User's id (Users are not renamed here)
// or an id not stored.
ResourceResult change_resource_by_id(const CalendarDb& db, uint32_t id,
                                     const std::string& new_description);
// Deletes the Resource named name after asking "The following RESOURCE will be
// deleted.\n\nDescription\t: %s\n" (title "WARNING"). Its Activities stay.
ResourceResult delete_resource(const CalendarDb& db, const std::string& name);
// Deletes the Resource with that id after the same question; NotFound for a User's id.
ResourceResult delete_resource_by_id(const CalendarDb& db, uint32_t id);

// One entry of a Resource list.
struct ResourceListEntry {
    uint32_t id = 0;
    std::string name;  // the first 15 characters of the description
    uint16_t value142 = 0;
    uint32_t owner = 0;
    friend bool operator==(const ResourceListEntry&, const ResourceListEntry&) = default;
};
// The records in id order whose id has a bit of type_mask (against the id's top 16 bits) or
// of low_mask (its low 16 bits), and whose owner is owner_filter or 0 (owner_filter 0: any).
// E.g. type_mask 0x4300: Users and both kinds of Resources.
std::vector<ResourceListEntry> list_resources(const CalendarDb& db, uint16_t type_mask,
                                              uint16_t low_mask, uint32_t owner_filter);
// Every User id, ascending.
std::vector<uint32_t> list_users(const CalendarDb& db);

// What a list line shows.
enum ListShow : int { kShowId = 1, kShowDescription = 2, kShowLoginName = 4 };
// One text line per record in id order whose id has a bit of the masks and whose owner is
// owner_filter (any owner when owner_filter's top word has bit 0x2000).
std::vector<std::string> list_lines(const CalendarDb& db, uint16_t type_mask, uint16_t low_mask,
                                    uint32_t owner_filter, int show);

// Number of Resources (top bit of the id set) and of Users (type bit 0x40).
std::pair<int, int> count_kinds(const CalendarDb& db);

// Reads the user's config record into rec; false, leaving rec as it was (the defaults held
// in memory), when the user has none.
bool read_config(const CalendarDb& db, uint32_t user_id, UserConfigRecord& rec);
// Rewrites the stored config record of rec.id with rec. Writes nothing and returns false
// when the user has no config record. Id 1, the calendar record, is neither read nor written
// as a user's.
bool write_config(const CalendarDb& db, const UserConfigRecord& rec);

// Creates the setup user (id 0x40000005, empty login name, description user_name, the
// digest of the empty password, owner 0) and its config record (config, with its key set to
// the setup user's id), both in one transaction. True when both were added.
bool create_setup_user(const CalendarDb& db, const std::string& user_name,
                       UserConfigRecord& config);

enum class PasswordResult : int { Failed = 0, Changed = 1, OldWrong = 2 };
// Checks old_password (compared in upper case) against the user's stored digest and stores
// the digest of new_password.
PasswordResult change_password(const CalendarDb& db, uint32_t user_id,
                               const std::string& old_password, const std::string& new_password);

// What the user set-up must ask before it runs as user_id.
enum class LoginNeed : int {
    None,        // the stored digest is the empty password's, or the user is not stored
    Password,    // another password is set: ask for it
    Unreadable,  // the record could not be read: ask, since nothing proves there is none
};
LoginNeed login_need(const CalendarDb& db, uint32_t user_id);

enum class LoginCheck : int { Right, Wrong, Unreadable };
// Whether typed (folded to upper case) is user_id's password as stored now.
LoginCheck check_login(const CalendarDb& db, uint32_t user_id, const std::string& typed);

namespace resource_text {
inline constexpr char kInvalidName[] = "Invalid Resource name.";
inline constexpr char kExists[] = "Resource already exists !";
inline constexpr char kNotAdded[] = "New Resource not added!";
inline constexpr char kDeleteQuestion[] =
    "The following RESOURCE will be deleted.\n\nDescription\t: ";
}  // namespace resource_text

}  // namespace varnola
