#pragma once
// On-disk format of the record store. All integers little-endian.
//
// Every file is a sequence of 4096-byte pages; the last 4 bytes of every page are the
// CRC32C of its first 4092 bytes. Page 0 of NAME.DAT and NAME.IDX is the header:
//   0  magic (8)  "VARNDAT1" / "VARNIDX1"
//   8  version u32 (1)            12 page size u32 (4096)
//   16 set id (16 random bytes, the same in DAT, IDX and JNL; never rewritten, and inside
//      the first 512-byte sector so that a torn header write still shows it)
//   32 data file number i16       34 record length u16      36 data mode u16 (1 or 4)
//   38 index count u16            40 five index definitions of 6 bytes:
//                                    offset u16, length u16, order u8, duplicates u8
//   72 page count u32 (the size of the file; st_size is never trusted)
//   76 change counter u64 (bumped at every commit, equal in DAT and IDX)
//   84 record count u32
//   88 DAT: first page with a free fixed slot u32 / IDX: first free page u32
//   92 DAT: first free page u32
//   96 IDX: root page of each index, 5 x u32
//   116 IDX: root page of the derived index u32 (0: none)
//   120 IDX: length of the derived index's key u16 (0: none)
// The IDX of format 2 ("VARNIDX2", version 2) may hold a derived index after the defined
// ones: its key is computed from the record by the program (FileDef::derived_key) rather
// than read at an offset, so that one B+tree can order records by what their contents
// mean (the days an Activity can touch). An IDX of format 1 ("VARNIDX1") is rebuilt as
// format 2 by the first opener under the exclusive lock; a copy of the program that knows
// only format 1 refuses an IDX of format 2 as not a file of this store, instead of writing
// records that the derived index would miss.
//
// DAT pages (byte 0 is the page type):
//   fixed page (1): 2 live slots u16, 4 next page with a free slot u32, 8 on the free-slot
//     list u8; slots from 12, each a state byte (0 free, 1 live) and the record.
//   variable head (2) / continuation (3): 4 next page of the chain u32 (0 = last),
//     8 total record length u32 (head only), data from 12 (4080 bytes a page).
//   free page (4): 4 next free page u32.
// A record's location is page << 10 | slot (slot 0 for variable records).
//
// IDX pages: leaf (5): 2 entry count u16, 4 next leaf u32, 8 index slot u16, entries from 12,
//   each (key, location u32); internal (6): 2 separator count u16, 4 first child u32,
//   8 index slot u16, from 12 pairs (separator key, child u32); free page (7): 4 next u32.
// Index slots 0..count-1 are the defined indexes, slot count the derived one.
// An entry key is the index's key in sort form (number order: big-endian) followed, for
// every index but the first, by the primary key in sort form. A child to the right of a
// separator holds keys >= the separator.
//
// NAME.JNL: page 0 header: magic "VARNJNL1", 8 version u32 (2), 12 page size u32, 16 set id,
//   32 DAT page count before u32, 36 IDX page count before u32, 40 entry count u32,
//   44 nonce u32, 48 change counter before u64, 56 page list count u32, 60 CRC32C of the
//   page list u32, CRC at 4092 like any page. Then entries of 16 + 4096 bytes: file u32
//   (0 DAT, 1 IDX), page u32, CRC32C of the image u32, nonce u32, the page's before-image.
//   Then the page list: for every page the commit writes (both header pages, changed pages,
//   pages added), 12 bytes: file u32, page u32, the page's new seal (the CRC32C of its new
//   first 4092 bytes; a page holds its new contents when its seal is that and checks out).
//   A journal is hot when its header, every entry and the page list check out (the entries'
//   nonce being the header's) and its set id is the set's. A hot journal whose every listed
//   page already holds its new contents belongs to a commit that finished: the files are
//   synced and the journal is invalidated. Otherwise it is written back and the files cut to
//   the old sizes. Each intact header page must be the journal's before-image or its new
//   one; any other header is another state of these files, and the journal is set aside.
//   The file is kept between commits and rewritten in place; a commit ends by zeroing the
//   magic, which needs no sync of its own: lost in a power loss, it leaves a journal whose
//   pages are all in place, which the next opener invalidates. The nonce, new at every
//   commit, tells this commit's entries from those of an older one left in the same place
//   when a power loss kept only part of the new journal; the page list's checksum does the
//   same for the list, and a list that fails it means the journal's own sync never finished
//   (the files were not touched yet) or a newer journal was being written over it (its
//   commit had finished): either way it is removed, never applied.
//   A journal of version 1 (no page list) is applied whenever it is hot, as that version's
//   writers synced the zeroed magic before a commit returned.
//   A missing file, an empty one or one whose first 8 bytes are zero holds no journal.

#include <cstddef>
#include <cstdint>

namespace varnola::store_format {

constexpr size_t kPageSize = 4096;
constexpr size_t kPageData = kPageSize - 4;
constexpr size_t kSetIdSize = 16;
constexpr int kMaxIndexes = 5;

constexpr char kDatMagic[8] = {'V', 'A', 'R', 'N', 'D', 'A', 'T', '1'};
constexpr char kIdxMagic[8] = {'V', 'A', 'R', 'N', 'I', 'D', 'X', '2'};
constexpr char kIdxMagicFormat1[8] = {'V', 'A', 'R', 'N', 'I', 'D', 'X', '1'};
constexpr char kJnlMagic[8] = {'V', 'A', 'R', 'N', 'J', 'N', 'L', '1'};
constexpr uint32_t kVersion = 1;     // DAT
constexpr uint32_t kJnlVersion = 2;  // JNL with its page list
constexpr uint32_t kJnlVersionNoList = 1;
constexpr uint32_t kIdxVersion = 2;  // IDX

enum PageType : uint8_t {
    kFixedPage = 1,
    kVarHead = 2,
    kVarCont = 3,
    kDatFree = 4,
    kLeaf = 5,
    kInternal = 6,
    kIdxFree = 7,
};

constexpr size_t kPageHeader = 12;
constexpr size_t kVarCapacity = kPageData - kPageHeader;
constexpr size_t kJournalEntry = 16 + kPageSize;
constexpr size_t kJournalNonce = 44;  // in the header; at 12 in each entry
constexpr size_t kJournalListCount = 56;  // in the header
constexpr size_t kJournalListCrc = 60;    // in the header
constexpr size_t kJournalListEntry = 12;

// Lock bytes lie far past any data: SMB refuses reads of locked bytes, and NFS revalidates
// a client's cache of a file only when that file is locked.
constexpr int64_t kLockPending = int64_t{1} << 40;
constexpr int64_t kLockShared = kLockPending + 1;

uint32_t crc32c(const void* data, size_t len);
// The table-driven form crc32c() uses where the processor lacks the crc32 instruction.
uint32_t crc32c_by_table(const void* data, size_t len);

}  // namespace varnola::store_format
