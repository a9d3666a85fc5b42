/*
 * Looks up, lists, adds, renames and deletes the Users and Resources of the res set, and reads and
 * writes users' preferences in the config set. Operations on a calendar open the sets they need
 * through OpenSets, find records by id or by a scan in id order, and hand out copies. Changes run
 * inside locked_write, where an existing record is read before it is rewritten or deleted, and
 * they succeed only if sets.close() does too. Names are compared in their short form, so lookup,
 * add and rename agree on which name is taken. The login checks compare a typed password with the
 * stored digest.
 */
#include "store/resources.h"

#include <QString>
#include <QStringDecoder>

#include "platform/prompter.h"
#include "platform/store_files.h"
#include "platform/string_table.h"
#include "store/calendar_record.h"
#include "store/password_digest.h"

namespace varnola {

namespace {

constexpr uint32_t kSequenceMask = 0x00FFFFFF;
// The first sequence number handed out when the res file is empty.
constexpr uint32_t kEmptyHighest = 1;

// Length of the UTF-8 sequence starting at s[i] (1 for a byte that starts none).
size_t char_length(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the string counts as one byte, so an index advanced by the
    // result never passes s.size(). A lone 0xC3 as the last byte asks for 2 and gets 1.
    if (i + n > s.size()) return 1;
    // Each following byte must have the form 10xxxxxx; otherwise the lead byte stands alone and
    // the next byte is looked at afresh.
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

bool decode_utf8(const std::string& s, QString& out) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion takes place in this assignment, so hasError() has to be asked after it.
    out = decoder.decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    return !decoder.hasError();
}

// Folds a to z only and leaves bytes from 0x80 up as they are, independent of the locale.
std::string ascii_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Reads the record of `id` from the open res set.
int read_by_id(RecordStore& store, uint32_t id, ResourceRecord& out) {
    ResourceRecord::Bytes bytes{};
    const KeyBytes key = key_of(store, kResIdIndex, id);
    const int r = store.read_equal(kResIdIndex, key.bytes, bytes.data());
    // The store's code is passed on unchanged, so callers can tell kNoRecord from other failures.
    if (r != 0) return r;
    return decode_resource(bytes, out) ? 0 : kErrRecordDamaged;
}

// Every record of the open res set in id order; each that decodes is passed to step.
int scan_resources(RecordStore& store, const std::function<bool(const ResourceRecord&)>& step) {
    ResourceRecord::Bytes bytes{};
    return scan_all(store, kResIdIndex, bytes.data(), [&] {
        ResourceRecord rec;
        // A record that does not decode is stepped over and the scan goes on. Here, as in step,
        // true means continue and false means stop.
        if (!decode_resource(bytes, rec)) return true;
        return step(rec);
    });
}

// Gives the id of the first match in id order, or 0 for none. The caller has the res set open
// already, which lets add_resource run this inside its lock.
uint32_t find_in_open(RecordStore& store, const std::string& name, NameScope scope) {
    uint32_t found = 0;
    scan_resources(store, [&](const ResourceRecord& rec) {
        if (scope == NameScope::ResourcesOnly && !is_resource_id(rec.id)) return true;
        if (!names_match(rec.description, name)) return true;
        found = rec.id;
        return false;
    });
    return found;
}

// The highest id used as a Resource id so far: in the res file and in the Resource
// indexes of the tasks and done files. 0 when a read failed.
uint32_t highest_used_id(RecordStore& store) {
    // Ids are compared whole, type byte included, so a Resource id (top bit set) ranks above a
    // User id such as 0x40000005.
    uint32_t highest = highest_serial(store, kResIdIndex);
    if (highest == 0) return 0;
    // Deleting a Resource touches only the res set, so Activities may still carry its id. Counting
    // their indexes keeps a new Resource from receiving that id and appearing in those old
    // Activities.
    for (int index : {kTaskResourceIndex, kDoneResourceIndex}) {
        uint32_t value = 0;
        const int r = store.highest_key(index, &value);
        // An index without entries adds nothing to the maximum. Any other error gives 0, which
        // makes the add stop instead of choosing an id from a partial view.
        if (r == kNoRecord) continue;
        if (r != 0) return 0;
        highest = std::max(highest, value);
    }
    return highest;
}

}  // namespace

// Counts characters, not bytes, and advances by whole UTF-8 sequences, so the cut never splits a
// valid one: a two-byte letter uses up one of the kShortNameLength places. An embedded NUL ends
// the name early.
std::string short_name(const std::string& description) {
    size_t i = 0;
    for (size_t chars = 0; i < description.size() && chars < kShortNameLength; ++chars) {
        if (description[i] == '\0') break;
        i += char_length(description, i);
    }
    return description.substr(0, i);
}

// Only the short forms count: two descriptions that differ after the first kShortNameLength
// characters are the same name here.
bool names_match(const std::string& a, const std::string& b) {
    const std::string sa = short_name(a), sb = short_name(b);
    QString qa, qb;
    if (decode_utf8(sa, qa) && decode_utf8(sb, qb))
        return QString::compare(qa, qb, Qt::CaseInsensitive) == 0;
    // Bytes that are not UTF-8 would all decode to the same replacement character: compare
    // such names byte by byte, folding only ASCII letters.
    return ascii_upper(sa) == ascii_upper(sb);
}

// False stands alike for a set that did not open, an id that is not stored and a damaged record.
bool read_resource(const CalendarDb& db, uint32_t id, ResourceRecord& out) {
    OpenSets sets(db, {kResFile});
    return sets.ok() && read_by_id(db.store, id, out) == 0;
}

bool login_name_of(const CalendarDb& db, uint32_t id, std::string& login_name) {
    return names_of(db, id, &login_name, nullptr);
}

// Either pointer may be null when that name is not wanted. On false neither string has been
// changed.
bool names_of(const CalendarDb& db, uint32_t id, std::string* login_name,
              std::string* description) {
    ResourceRecord rec;
    if (!read_resource(db, id, rec)) return false;
    if (login_name) *login_name = rec.login_name;
    if (description) *description = rec.description;
    return true;
}

bool short_name_of(const CalendarDb& db, uint32_t id, std::string& name) {
    std::string description;
    if (!names_of(db, id, nullptr, &description)) return false;
    name = short_name(description);
    return true;
}

// 0 means that no name matched or that the set did not open.
uint32_t find_by_name(const CalendarDb& db, const std::string& name, NameScope scope) {
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return 0;
    return find_in_open(db.store, name, scope);
}

// Replaces the whole stored record with rec. The caller's copy therefore wins over any field
// changed in the store since it was read; change_resource_by_id and change_password avoid this by
// altering a fresh copy under the lock.
bool rewrite_resource(const CalendarDb& db, const ResourceRecord& rec) {
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return false;
    const ResourceRecord::Bytes bytes = encode_resource(rec);
    const int r = locked_write(db.store, [&] {
        ResourceRecord stored;
        // The read makes the rewrite depend on the record still being there: its error ends the
        // write.
        const int rr = read_by_id(db.store, rec.id, stored);
        return rr != 0 ? rr : db.store.rec_rewrite(kResFile, bytes.data());
    });
    return r == 0 && sets.close();
}

ResourceResult add_resource(const CalendarDb& db, const std::string& description, uint32_t owner,
                            uint32_t* new_id) {
    if (!valid_resource_name(description)) {
        error_box_text(resource_text::kInvalidName);
        return ResourceResult::InvalidName;
    }
    // The Activity files are opened first, in the order every operation opens them.
    OpenSets sets(db, {kTasksFile, kDoneFile, kResFile});
    if (!sets.ok()) return ResourceResult::Failed;
    // Returned from the lambda beside the store's own codes, so these two must stay different from
    // every store code tested below.
    constexpr int kNameTaken = -1;
    constexpr int kNoSequence = -2;
    ResourceRecord rec;
    rec.description = description;
    rec.value142 = 2;
    rec.owner = owner;
    // The name check and the id are taken under the exclusive lock of the add, so another
    // copy adding at the same moment sees this Resource or waits for it.
    const int r = locked_write(db.store, [&] {
        if (find_in_open(db.store, description, NameScope::ResourcesOnly) != 0) return kNameTaken;
        const uint32_t highest = highest_used_id(db.store);
        if (highest == 0) return kNoSequence;
        // Only the low 24 bits count upward. With just the setup user stored, 0x40000005 gives 5,
        // and the new sequence number is 6.
        const uint32_t sequence = (highest & kSequenceMask) + 1;
        // After 0xFFFFFF the next number would run into the type byte, so the add is refused.
        if (sequence > kSequenceMask) return kNoSequence;
        // value142 is 2 here, its low bit is clear, and kind becomes 0x01. The top byte is then
        // 0x80 | 0x01 = 0x81, and sequence 6 gives the id 0x81000006.
        const uint32_t kind = (rec.value142 & 1) ? 0x02 : 0x01;
        rec.id = sequence | ((ResourceRecord::kTypeResource | kind) << 24);
        const ResourceRecord::Bytes bytes = encode_resource(rec);
        return db.store.rec_add(kResFile, bytes.data());
    });
    if (r == kNameTaken) {
        error_box_text(resource_text::kExists);
        return ResourceResult::Exists;
    }
    if (r == kNoSequence) return ResourceResult::Failed;
    if (r != 0) {
        error_box_text(resource_text::kNotAdded);
        return ResourceResult::Failed;
    }
    // The new id is handed out only after the close has succeeded, so on any failure *new_id keeps
    // its old value.
    if (!sets.close()) return ResourceResult::Failed;
    if (new_id) *new_id = rec.id;
    return ResourceResult::Done;
}

// Refuses a line break anywhere, and a name that is empty or holds nothing but spaces and tabs.
// Blanks around other text are accepted and kept.
bool valid_resource_name(const std::string& name) {
    if (name.find_first_of("\r\n") != std::string::npos) return false;
    return name.find_first_not_of(" \t") != std::string::npos;
}

ResourceResult change_resource(const CalendarDb& db, const std::string& name,
                               const std::string& new_description) {
    uint32_t id = 0;
    {
        // The inner block ends the life of this OpenSets before change_resource_by_id opens the
        // set again. When several names match, the lowest id is taken.
        OpenSets sets(db, {kResFile});
        if (!sets.ok()) return ResourceResult::Failed;
        id = find_in_open(db.store, name, NameScope::ResourcesOnly);
    }
    if (id == 0) return ResourceResult::NotFound;
    return change_resource_by_id(db, id, new_description);
}

ResourceResult change_resource_by_id(const CalendarDb& db, uint32_t id,
                                     const std::string& new_description) {
    if (!valid_resource_name(new_description)) {
        error_box_text(resource_text::kInvalidName);
        return ResourceResult::InvalidName;
    }
    if (!is_resource_id(id)) return ResourceResult::NotFound;
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return ResourceResult::Failed;
    // Another Resource answering to the new name would hide this one, or be hidden by it,
    // from every lookup by name.
    const uint32_t other = find_in_open(db.store, new_description, NameScope::ResourcesOnly);
    // A match with the Resource itself is allowed, so a change of case alone, such as "room a" to
    // "Room A", goes through.
    if (other != 0 && other != id) {
        error_box_text(resource_text::kExists);
        return ResourceResult::Exists;
    }
    const int r = locked_write(db.store, [&] {
        ResourceRecord rec;
        // Read again under the lock and changed in one field only, so the owner, digest and
        // value142 are written back as they stand at that moment.
        const int rr = read_by_id(db.store, id, rec);
        if (rr != 0) return rr;
        rec.description = new_description;
        const ResourceRecord::Bytes bytes = encode_resource(rec);
        return db.store.rec_rewrite(kResFile, bytes.data());
    });
    if (r == kNoRecord) return ResourceResult::NotFound;
    if (r != 0) return ResourceResult::Failed;
    return sets.close() ? ResourceResult::Done : ResourceResult::Failed;
}

ResourceResult delete_resource(const CalendarDb& db, const std::string& name) {
    uint32_t id = 0;
    {
        OpenSets sets(db, {kResFile});
        if (!sets.ok()) return ResourceResult::Failed;
        id = find_in_open(db.store, name, NameScope::ResourcesOnly);
    }
    if (id == 0) return ResourceResult::NotFound;
    return delete_resource_by_id(db, id);
}

ResourceResult delete_resource_by_id(const CalendarDb& db, uint32_t id) {
    if (!is_resource_id(id)) return ResourceResult::NotFound;
    ResourceRecord rec;
    {
        OpenSets sets(db, {kResFile});
        if (!sets.ok()) return ResourceResult::Failed;
        // The record is needed here for its description in the question; what is deleted is looked
        // up again afterwards.
        if (read_by_id(db.store, id, rec) != 0) return ResourceResult::NotFound;
    }
    // No set is open and no lock held while the user decides.
    const std::string question = resource_text::kDeleteQuestion + rec.description + "\n";
    if (message_box(nullptr, question, "WARNING", mb::kYesNo | mb::kIconExclamation) !=
        mb::kAnswerYes)
        return ResourceResult::Declined;
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return ResourceResult::Failed;
    const int r = locked_write(db.store, [&] {
        ResourceRecord stored;
        // The Resource may have been deleted while the question was on screen; that ends as
        // NotFound. rec_delete is given no id, so this read is also what selects the record to
        // delete.
        const int rr = read_by_id(db.store, rec.id, stored);
        return rr != 0 ? rr : db.store.rec_delete(kResFile);
    });
    if (r == kNoRecord) return ResourceResult::NotFound;
    if (r != 0) return ResourceResult::Failed;
    return sets.close() ? ResourceResult::Done : ResourceResult::Failed;
}

std::vector<ResourceListEntry> list_resources(const CalendarDb& db, uint16_t type_mask,
                                              uint16_t low_mask, uint32_t owner_filter) {
    std::vector<ResourceListEntry> out;
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return out;
    scan_resources(db.store, [&](const ResourceRecord& rec) {
        // type_mask is tested against the upper 16 bits of the id and low_mask against the lower
        // 16; one common bit in either is enough. For 0x81000006 the upper half is 0x8100, so a
        // type_mask of 0x8000 takes it and 0x4000 does not.
        const bool kind = ((rec.id >> 16) & type_mask) || ((rec.id & 0xFFFF) & low_mask);
        // A filter of 0 takes every owner, and records whose owner is 0 pass whatever the filter
        // is.
        const bool owner = owner_filter == 0 || rec.owner == owner_filter || rec.owner == 0;
        if (kind && owner)
            out.push_back({rec.id, short_name(rec.description), rec.value142, rec.owner});
        return true;
    });
    return out;
}

// The ids come in ascending order. An empty list can also mean that the set did not open.
std::vector<uint32_t> list_users(const CalendarDb& db) {
    std::vector<uint32_t> out;
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return out;
    scan_resources(db.store, [&](const ResourceRecord& rec) {
        if (is_user_id(rec.id)) out.push_back(rec.id);
        return true;
    });
    return out;
}

std::vector<std::string> list_lines(const CalendarDb& db, uint16_t type_mask, uint16_t low_mask,
                                    uint32_t owner_filter, int show) {
    std::vector<std::string> out;
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return out;
    // Unlike list_resources, the owner must be equal here, and owner 0 gets no exception. Bit
    // 0x20000000 in the filter turns the test off: shifted down it is 0x2000, while a filter of
    // 0x40000005 gives 0x4000 and stays exact.
    const bool any_owner = (owner_filter >> 16) & 0x2000;
    scan_resources(db.store, [&](const ResourceRecord& rec) {
        const bool kind = ((rec.id >> 16) & type_mask) || ((rec.id & 0xFFFF) & low_mask);
        if (!kind || (!any_owner && rec.owner != owner_filter)) return true;
        // The text depends on the width of long: 0x81000006 reads 2164260870 where long has 64
        // bits and -2130706426 where it has 32.
        const std::string id = std::to_string(static_cast<long>(rec.id));
        const std::string& login = rec.login_name;
        const std::string& desc = rec.description;
        std::string line;
        // Other bits in show are masked off. With none of the three set the line stays empty but
        // is still added, so there is one line for each record taken.
        switch (show & (kShowId | kShowDescription | kShowLoginName)) {
            case kShowLoginName | kShowDescription | kShowId:
                line = login + " (" + desc + ")                                         " + id;
                break;
            case kShowLoginName | kShowId:
                line = login + "                                              " + id;
                break;
            case kShowLoginName | kShowDescription:
                line = login + " (" + desc + ")";
                break;
            case kShowDescription | kShowId:
                // Not a combination any list asks for: shown like login name and id.
                line = desc + "                                              " + id;
                break;
            case kShowLoginName:
                line = login;
                break;
            case kShowDescription:
                line = desc;
                break;
            case kShowId:
                line = id;
                break;
            default:
                break;
        }
        out.push_back(std::move(line));
        return true;
    });
    return out;
}

std::pair<int, int> count_kinds(const CalendarDb& db) {
    int resources = 0, users = 0;
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return {0, 0};
    scan_resources(db.store, [&](const ResourceRecord& rec) {
        // The top bit is the Resource type bit and is tested first, so an id carrying it is never
        // counted as a User. The pair holds Resources first, then Users.
        if (rec.id & 0x80000000u)
            ++resources;
        else if (is_user_id(rec.id))
            ++users;
        return true;
    });
    return {resources, users};
}

bool read_config(const CalendarDb& db, uint32_t user_id, UserConfigRecord& rec) {
    // Key 1 of the config file is the calendar record, never a user's preferences.
    if (user_id == CalendarRecord::kCalendarRecordId) return false;
    OpenSets sets(db, {kConfigFile});
    if (!sets.ok()) return false;
    UserConfigRecord::Bytes bytes{};
    const KeyBytes key = key_of(db.store, kConfigUserIndex, user_id);
    if (db.store.read_set_first(kConfigUserIndex, key.bytes, bytes.data(), 4) != 0) return false;
    // Decoded into a local record, so rec keeps what the caller put there, such as defaults,
    // whenever the result is false.
    UserConfigRecord read;
    if (!decode_user_config(bytes, read)) return false;
    rec = read;
    return true;
}

bool write_config(const CalendarDb& db, const UserConfigRecord& rec) {
    if (rec.id == CalendarRecord::kCalendarRecordId) return false;
    OpenSets sets(db, {kConfigFile});
    if (!sets.ok()) return false;
    const UserConfigRecord::Bytes bytes = encode_user_config(rec);
    const int r = locked_write(db.store, [&] {
        UserConfigRecord::Bytes stored{};
        const KeyBytes key = key_of(db.store, kConfigUserIndex, rec.id);
        // Only an existing record is replaced. For a user without one this read fails and the
        // result is false; nothing is added.
        const int rr = db.store.read_equal(kConfigUserIndex, key.bytes, stored.data());
        return rr != 0 ? rr : db.store.rec_rewrite(kConfigFile, bytes.data());
    });
    return r == 0 && sets.close();
}

bool create_setup_user(const CalendarDb& db, const std::string& user_name,
                       UserConfigRecord& config) {
    // The digest is made from the user id as well as the empty password. As login_need tests the
    // stored digest against the empty password, this user is not asked for one.
    const std::optional<PasswordDigest> digest = password_digest(kSetupUserId, "");
    if (!digest) {
        error_box_id(str::kInsufficientMemory);
        return false;
    }
    ResourceRecord user;
    user.id = kSetupUserId;
    user.description = user_name;
    user.password = *digest;
    user.value142 = 2;
    user.owner = 0;
    // Has to be set before config is encoded below, so that the preferences are stored under this
    // user's id. The caller's config keeps the id even if the write fails.
    config.id = kSetupUserId;
    OpenSets sets(db, {kResFile, kConfigFile});
    if (!sets.ok()) return false;
    const ResourceRecord::Bytes user_bytes = encode_resource(user);
    const UserConfigRecord::Bytes config_bytes = encode_user_config(config);
    const int r = locked_write(db.store, [&] {
        // Both records go in under one lock, and the preferences are added only after the user
        // record succeeded.
        const int rr = db.store.rec_add(kResFile, user_bytes.data());
        return rr != 0 ? rr : db.store.rec_add(kConfigFile, config_bytes.data());
    });
    if (r != 0) {
        report_store_failure(StoreFailure::RewriteNote, kResFile, r, db.store);
        return false;
    }
    return sets.close();
}

PasswordResult change_password(const CalendarDb& db, uint32_t user_id,
                               const std::string& old_password, const std::string& new_password) {
    ResourceRecord rec;
    OpenSets sets(db, {kResFile});
    if (!sets.ok() || read_by_id(db.store, user_id, rec) != 0) return PasswordResult::Failed;
    // The id goes into the comparison too, so a digest copied from another user's record is no
    // substitute for this user's own.
    if (!password_matches(rec.password, user_id, old_password)) return PasswordResult::OldWrong;
    const std::optional<PasswordDigest> digest = password_digest(user_id, new_password);
    if (!digest) return PasswordResult::Failed;
    const int r = locked_write(db.store, [&] {
        ResourceRecord stored;
        // A fresh copy takes the new digest, so a description changed since the first read is not
        // put back.
        const int rr = read_by_id(db.store, user_id, stored);
        if (rr != 0) return rr;
        stored.password = *digest;
        const ResourceRecord::Bytes bytes = encode_resource(stored);
        return db.store.rec_rewrite(kResFile, bytes.data());
    });
    if (r != 0) return PasswordResult::Failed;
    return sets.close() ? PasswordResult::Changed : PasswordResult::Failed;
}

namespace {

// The user's stored digest: 0 and the digest, 101 when the user is not stored, else an error.
int stored_digest(const CalendarDb& db, uint32_t user_id, PasswordDigest& out) {
    OpenSets sets(db, {kResFile});
    // A set that does not open must not look like a user who is not stored, because both callers
    // let 101 through without a password.
    if (!sets.ok()) return kErrRecordDamaged;
    ResourceRecord rec;
    const int r = read_by_id(db.store, user_id, rec);
    if (r == 0) out = rec.password;
    return r;
}

}  // namespace

LoginNeed login_need(const CalendarDb& db, uint32_t user_id) {
    PasswordDigest stored{};
    const int r = stored_digest(db, user_id, stored);
    if (r == 101) return LoginNeed::None;
    if (r != 0) return LoginNeed::Unreadable;
    // There is no separate mark for having no password: a digest that matches the empty one means
    // none is set.
    return password_matches(stored, user_id, "") ? LoginNeed::None : LoginNeed::Password;
}

LoginCheck check_login(const CalendarDb& db, uint32_t user_id, const std::string& typed) {
    PasswordDigest stored{};
    const int r = stored_digest(db, user_id, stored);
    // A user removed since the set-up asked has no password left to check.
    if (r == 101) return LoginCheck::Right;
    // Kept apart from Wrong, so that a store failure is not reported as a mistyped password.
    if (r != 0) return LoginCheck::Unreadable;
    return password_matches(stored, user_id, typed) ? LoginCheck::Right : LoginCheck::Wrong;
}

}  // namespace varnola
