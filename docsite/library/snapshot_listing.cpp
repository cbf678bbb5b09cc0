/*
 * Stores a folder's listing and its status lists as SQL tables in a snapshot's database, and reads
 * them back. writeListing() creates the tables, then writes the header row, the entries and the
 * lists; readListing() goes in the same order and refuses a format other than its own before it
 * looks at the rest. Both return an empty string for success and otherwise the reason. Order is
 * kept by reading back by rowid or id. Kinds, statuses and paths are checked on the way in, since
 * a database may open and still hold values that fit no enum or lead out of the folder.
 */
#include "docsite/library/snapshot_listing.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "docsite/store/statement.h"

namespace osmerin::docsite {
namespace {

// Raised whenever what the listing holds changes: a replica refuses a
// snapshot of another.
constexpr int listingFormat = 1;

// Folder and file names are BLOBs because a file name on Linux is any bytes, not always valid
// text. The columns from number on may be NULL in entries, as only an entry with a record fills
// them. The inserts name no columns, so a change of order here must be made in their parameters
// too, and in listingFormat.
constexpr const char* tables =
    "CREATE TABLE snapshot(format INTEGER NOT NULL, made INTEGER NOT NULL, pages INTEGER NOT NULL);"
    "CREATE TABLE entries(folder BLOB NOT NULL, name BLOB NOT NULL, kind INTEGER NOT NULL,"
    " why INTEGER NOT NULL, error INTEGER NOT NULL, number TEXT, title TEXT, key TEXT,"
    " code INTEGER, device INTEGER, inode INTEGER, bytes INTEGER, modifiedNs INTEGER,"
    " modified INTEGER);"
    "CREATE TABLE lists(id INTEGER PRIMARY KEY, name BLOB NOT NULL, changed INTEGER NOT NULL,"
    " unread INTEGER NOT NULL);"
    "CREATE TABLE listRows(list INTEGER NOT NULL, row INTEGER NOT NULL, number TEXT NOT NULL,"
    " key TEXT NOT NULL, title TEXT NOT NULL, english TEXT NOT NULL, filing TEXT NOT NULL,"
    " status INTEGER, replaces TEXT NOT NULL, replacedBy TEXT NOT NULL, issued TEXT,"
    " effective TEXT, withdrawn TEXT);"
    "CREATE TABLE listProblems(list INTEGER NOT NULL, row INTEGER NOT NULL, why TEXT NOT NULL);";

// A name a folder may hold: no part of a path but itself.
bool isPlainName(std::string_view name) {
    // The length 2 is given so that the NUL counts as one of the characters sought; without it the
    // literal would end at the slash.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// A path of plain names beneath the folder; "" for the folder itself.
bool isBeneath(std::string_view folder) {
    // Checks the path piece by piece: "a/b" passes as "a", then "b". A leading, trailing or
    // doubled slash leaves an empty piece, which isPlainName() refuses, as it does "..", so a path
    // that passes cannot climb out of the folder by its names.
    if (folder.empty()) return true;
    for (;;) {
        const std::size_t slash = folder.find('/');
        if (!isPlainName(folder.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        folder.remove_prefix(slash + 1);
    }
}

// Numbers a line each, a partial replacement's after a tab.
std::string replacementsText(const std::vector<Replacement>& replacements) {
    // A partial replacement of A and a whole one of B give "\tA\nB\n". readLists() undoes this,
    // which holds only while no number contains a line break or begins with a tab.
    std::string text;
    for (const Replacement& replaced : replacements)
        text += (replaced.partial ? "\t" : "") + replaced.number + "\n";
    return text;
}

std::vector<std::string> linesOf(std::string_view text) {
    // The inverse of linesText(): "A\nB\n" gives A and B, and empty text gives no lines. Both
    // std::min calls serve a last line without a line break, where find() returns npos: the line
    // then runs to the end and no more than what is left is removed.
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(text.size(), end + 1));
    }
    return lines;
}

std::string linesText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

void bindDate(const Statement& statement, int at, const std::optional<Date>& date) {
    // SQLITE_TRANSIENT has SQLite copy the text during the call, so it need not outlive this line.
    // A date that is absent becomes NULL, which dateAt() turns back into none.
    if (date)
        sqlite3_bind_text(statement.get(), at, date->text().c_str(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement.get(), at);
}

std::optional<Date> dateAt(sqlite3_stmt* row, int at) {
    return sqlite3_column_type(row, at) == SQLITE_NULL ? std::nullopt : readDate(textAt(row, at));
}

std::string failed(sqlite3* db) {
    // To be called straight after the call that failed, as a later one on the same connection may
    // replace the message.
    return sqlite3_errmsg(db);
}

std::string writeEntries(sqlite3* db, const FolderReading& reading) {
    const Statement add(db,
                        "INSERT INTO entries VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
                        " ?11, ?12, ?13, ?14)");
    // One row for each entry, so a folder without entries leaves no row and is not in the map that
    // readEntries() fills.
    for (const auto& [folder, listed] : reading.folders()) {
        for (const auto& [name, entry] : listed.entries) {
            // Bindings outlast a reset of the statement. Without this, an entry that has no record
            // would be stored with the number, title and identity of the document before it.
            sqlite3_clear_bindings(add.get());
            add.bindBytes(1, folder);
            add.bindBytes(2, name);
            add.bind(3, std::int64_t{entry.kind});
            add.bind(4, std::int64_t{entry.why});
            add.bind(5, std::int64_t{entry.error});
            if (const DocumentRecord* record = entry.record.get()) {
                add.bind(6, record->number);
                add.bind(7, record->title);
                add.bind(8, record->key);
                add.bind(9, std::int64_t{record->codeLength});
                // Fills four parameters, 10 to 13: device, inode, bytes and modifiedNs. That is
                // why the next one bound is 14.
                add.bind(10, record->identity);
                add.bind(14, std::int64_t{record->modified});
            }
            if (add.run() != SQLITE_OK) return failed(db);
        }
    }
    return {};
}

std::string writeLists(sqlite3* db, const Editions::Lists& lists) {
    const Statement addList(db, "INSERT INTO lists VALUES (?1, ?2, ?3, ?4)");
    const Statement addRow(db,
                           "INSERT INTO listRows VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,"
                           " ?10, ?11, ?12, ?13)");
    const Statement addProblem(db, "INSERT INTO listProblems VALUES (?1, ?2, ?3)");
    std::int64_t id = 0;
    for (const auto& list : lists) {
        // Ids count from 1 in the order of `lists`. They tie rows and problems to their list, and
        // reading back by id restores the order.
        ++id;
        addList.bind(1, id);
        addList.bindBytes(2, list->name);
        addList.bind(3, std::int64_t{list->changed});
        addList.bind(4, std::int64_t{list->unread});
        if (addList.run() != SQLITE_OK) return failed(db);
        for (const ListRow& row : list->list.rows) {
            const EditionFacts& facts = row.facts;
            const std::string replaces = replacementsText(facts.replaces);
            const std::string replacedBy = linesText(facts.replacedBy);
            addRow.bind(1, id);
            addRow.bind(2, std::uint64_t{row.row});
            addRow.bind(3, row.number);
            addRow.bind(4, row.key);
            addRow.bind(5, facts.title);
            addRow.bind(6, facts.englishTitle);
            addRow.bind(7, facts.filing);
            // This statement's bindings are not cleared between rows, so each of the 13 parameters
            // must be set every time. An absent status is bound as NULL here, or the row would
            // take the status of the one before.
            if (facts.status)
                addRow.bind(8, static_cast<std::int64_t>(*facts.status));
            else
                sqlite3_bind_null(addRow.get(), 8);
            addRow.bind(9, replaces);
            addRow.bind(10, replacedBy);
            bindDate(addRow, 11, facts.issued);
            bindDate(addRow, 12, facts.effective);
            bindDate(addRow, 13, facts.withdrawn);
            if (addRow.run() != SQLITE_OK) return failed(db);
        }
        for (const ListProblem& problem : list->list.problems) {
            addProblem.bind(1, id);
            addProblem.bind(2, std::uint64_t{problem.row});
            addProblem.bind(3, problem.why);
            if (addProblem.run() != SQLITE_OK) return failed(db);
        }
    }
    return {};
}

// Each step of `select` to `each`: empty, or why it failed.
template <typename Each>
std::string eachRow(sqlite3* db, const char* select, Each&& each) {
    const Statement statement(db, select);
    // No statement comes of a select that cannot be prepared, as when its table is missing; that
    // is how a database that is no snapshot is noticed.
    if (statement.get() == nullptr) return failed(db);
    int code;
    // A reason given by `each` ends the loop at once, and the rows after it are not read. A loop
    // that ends with anything but SQLITE_DONE failed midway, so the rows already handed over are
    // not the whole.
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
        if (std::string why = each(statement.get()); !why.empty()) return why;
    return code == SQLITE_DONE ? std::string() : failed(db);
}

std::string readEntries(sqlite3* db, std::map<std::string, FolderReading::Folder>& folders) {
    using Entry = FolderReading::Entry;
    return eachRow(
        db,
        "SELECT folder, name, kind, why, error, number, title, key, code, device, inode, bytes,"
        " modifiedNs, modified FROM entries ORDER BY rowid",
        [&](sqlite3_stmt* row) -> std::string {
            std::string folder = textAt(row, 0);
            std::string name = textAt(row, 1);
            const auto kind = sqlite3_column_int(row, 2);
            const auto why = sqlite3_column_int(row, 3);
            // Checked before the casts below, so that no value outside the enums gets in. The test
            // relies on document and skipped being the first and last kinds, and on unreadable and
            // outside being the first and last reasons: one added beyond them would be refused
            // here as damage. `why` must be in range even where the entry is not skipped.
            if (kind < Entry::document || kind > Entry::skipped || why < SkippedFile::unreadable ||
                why > SkippedFile::outside)
                return "已损坏（文件条目无效）";
            Entry entry{.kind = static_cast<Entry::Kind>(kind),
                        .why = static_cast<SkippedFile::Why>(why),
                        .error = sqlite3_column_int(row, 4)};
            // A path that would leave the folder does not refuse the whole snapshot. The entry
            // stays under its name but is marked as skipped and gets no record, so no document
            // path is built from it.
            if (!isBeneath(folder) || !isPlainName(name)) {
                entry = {.kind = Entry::skipped, .why = SkippedFile::outside};
            } else if (entry.kind == Entry::document) {
                // The code length is clamped before it is narrowed to eight bits: 300 becomes 255,
                // where a bare cast would give 44. The path is built here, before folder and name
                // are moved from below.
                entry.record = std::make_shared<const DocumentRecord>(DocumentRecord{
                    .relative = pathIn(folder, name),
                    .number = textAt(row, 5),
                    .title = textAt(row, 6),
                    .key = textAt(row, 7),
                    .codeLength =
                        static_cast<std::uint8_t>(std::clamp(sqlite3_column_int(row, 8), 0, 255)),
                    .identity = identityAt(row, 9),
                    .modified = sqlite3_column_int64(row, 13)});
            }
            folders[std::move(folder)].entries.emplace_back(std::move(name), std::move(entry));
            return {};
        });
}

std::string readLists(sqlite3* db, Editions::Lists& lists) {
    // Lists are gathered by id and stay mutable until their rows and problems are in; only then
    // are they shared as const.
    std::map<std::int64_t, ReadStatusList> read;
    std::string why = eachRow(
        db, "SELECT id, name, changed, unread FROM lists ORDER BY id", [&](sqlite3_stmt* row) {
            read[sqlite3_column_int64(row, 0)] = {.name = textAt(row, 1),
                                                  .changed = sqlite3_column_int64(row, 2),
                                                  .list = {},
                                                  .unread = sqlite3_column_int(row, 3) != 0};
            return std::string();
        });
    // Null for an id that no list has, which both callers refuse as damage. The pointer stays good
    // between rows, as the map gains no entries after the first pass.
    const auto listOf = [&](sqlite3_stmt* row) {
        const auto found = read.find(sqlite3_column_int64(row, 0));
        return found == read.end() ? nullptr : &found->second.list;
    };
    if (why.empty())
        why = eachRow(
            db,
            "SELECT list, row, number, key, title, english, filing, status, replaces, replacedBy,"
            " issued, effective, withdrawn FROM listRows ORDER BY rowid",
            [&](sqlite3_stmt* row) -> std::string {
                StatusList* list = listOf(row);
                // A NULL status reads as 0 here and so passes the range check; the column's type,
                // looked at below, tells it from a stored 0.
                const auto status = sqlite3_column_int(row, 7);
                if (list == nullptr || status < 0 ||
                    status > static_cast<int>(EditionStatus::unknown))
                    return "已损坏（状态表的行无效）";
                // Within this lambda `read` is the row and hides the map of lists.
                ListRow read{.row = static_cast<std::size_t>(sqlite3_column_int64(row, 1)),
                             .number = textAt(row, 2),
                             .key = textAt(row, 3),
                             .facts = {}};
                EditionFacts& facts = read.facts;
                facts.title = textAt(row, 4);
                facts.englishTitle = textAt(row, 5);
                facts.filing = textAt(row, 6);
                if (sqlite3_column_type(row, 7) != SQLITE_NULL)
                    facts.status = static_cast<EditionStatus>(status);
                // Undoes replacementsText(): "\tA" becomes A, partial, and "B" becomes B, whole.
                for (std::string& line : linesOf(textAt(row, 8))) {
                    const bool partial = line.starts_with('\t');
                    facts.replaces.push_back({line.substr(partial ? 1 : 0), partial});
                }
                facts.replacedBy = linesOf(textAt(row, 9));
                facts.issued = dateAt(row, 10);
                facts.effective = dateAt(row, 11);
                facts.withdrawn = dateAt(row, 12);
                list->rows.push_back(std::move(read));
                return {};
            });
    if (why.empty())
        why = eachRow(
            db, "SELECT list, row, why FROM listProblems ORDER BY rowid",
            [&](sqlite3_stmt* row) -> std::string {
                StatusList* list = listOf(row);
                if (list == nullptr) return "已损坏（状态表的问题无效）";
                list->problems.push_back(
                    {static_cast<std::size_t>(sqlite3_column_int64(row, 1)), textAt(row, 2)});
                return {};
            });
    // Runs after a failure too, so `lists` may then hold lists with only part of their rows.
    // Callers must go by the returned text.
    for (auto& [id, list] : read)
        lists.push_back(std::make_shared<const ReadStatusList>(std::move(list)));
    return why;
}

}  // namespace

std::string writeListing(sqlite3* db, const FolderReading& reading, const Editions::Lists& lists,
                         SnapshotListing::Made made) {
    // Plain CREATE TABLE fails where a table of that name exists, so a listing can be written only
    // once into a database.
    if (sqlite3_exec(db, tables, nullptr, nullptr, nullptr) != SQLITE_OK) return failed(db);
    const Statement snapshot(db, "INSERT INTO snapshot VALUES (?1, ?2, ?3)");
    snapshot.bind(1, std::int64_t{listingFormat});
    snapshot.bind(2, made.seconds);
    snapshot.bind(3, std::int64_t{made.pagesRead});
    if (snapshot.run() != SQLITE_OK) return failed(db);
    std::string why = writeEntries(db, reading);
    return why.empty() ? writeLists(db, lists) : why;
}

std::string readListing(sqlite3* db, SnapshotListing& listing) {
    // Stays -1 where the snapshot table has no row, so an empty one is refused as a different
    // version.
    std::int64_t format = -1;
    std::string why =
        eachRow(db, "SELECT format, made, pages FROM snapshot", [&](sqlite3_stmt* row) {
            format = sqlite3_column_int64(row, 0);
            listing.made = {sqlite3_column_int64(row, 1), sqlite3_column_int(row, 2) != 0};
            return std::string();
        });
    if (!why.empty()) return "不是索引快照（" + why + "）";
    // Must come before the entries and lists are read: under another format their columns may
    // differ, and the reason given would then be a puzzling SQL error.
    if (format != listingFormat) return "版本不同";
    why = readEntries(db, listing.folders);
    return why.empty() ? readLists(db, listing.lists) : why;
}

}  // namespace osmerin::docsite
