// The raw record editor over an open table, and the record listing.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace rt::dbf { class Table; }

namespace rt {

// A full-screen form over t from its current record: every field by name with its value,
// edited by type (C text, N number, D date, L T/F, M the memo as plain lines). Up/Down pick
// a field, Enter edits it, PgUp/PgDn go a record back or on (in the table's order), Ctrl-PgUp
// and Ctrl-PgDn to the first and last, Esc leaves. Each accepted edit is written to the table
// at once. Leaves the table on the record shown last.
void edit_records(dbf::Table& t);

// The listing line of the current record: its number and every field's value.
std::string record_line(dbf::Table& t);

// From the current record to the end, one record a screen line, with "Press any key to
// continue..." after each screenful.
void list_records(dbf::Table& t);
// The same lines handed to emit, with no pauses (no terminal to show them on).
void list_records_plain(dbf::Table& t, const std::function<void(const std::string&)>& emit);

// The memo as the editor shows it, and back: lines split at CR LF (a lone CR or LF, and the
// soft return 0x8D 0x0A, end a line too).
std::vector<std::string> memo_lines(const std::string& memo);
std::string memo_text(const std::vector<std::string>& lines);

}  // namespace rt
