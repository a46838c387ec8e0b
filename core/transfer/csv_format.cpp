/*
 * Reads a spreadsheet export of hosts into TransferRows and writes CSV records back out. readCsv()
 * converts the bytes to UTF-8, guesses the separator from the header line, and matches the header
 * cells against known names for each field. It then streams the remaining records through
 * RecordReader and turns each one into a row, marking broken or non-RDP rows rather than dropping
 * them. formulaSafe() and fromFormulaSafe() undo each other: a cell a spreadsheet would run as a
 * formula gains a leading apostrophe on the way out and loses it on the way in.
 */
#include "core/transfer/csv_format.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/base/ascii.h"
#include "core/transfer/transfer_text.h"

namespace korvan {
namespace {

// The fields a header may name, each with the names that mean it; the
// first name of a field found in the header wins.
enum Field { Note, Host, Port, User, Domain, Password, Group, Protocol, NodeType, FieldCount };

struct FieldNames {
    Field field;
    std::vector<std::string_view> names;  // lowered
};

// The order of names within a field matters: the first listed name present in the header wins, so
// a "note" column beats a "name" column.
const std::vector<FieldNames>& fieldNames() {
    static const std::vector<FieldNames> all = {
        {Note, {"备注", "note", "name", "description", "名称"}},
        {Host, {"地址", "服务器ip地址", "address", "host", "hostname", "server", "主机"}},
        {Port, {"端口", "port"}},
        {User, {"用户名", "user", "username", "帐号", "账号"}},
        {Domain, {"域", "domain"}},
        {Password, {"密码", "password"}},
        {Group, {"分组", "group", "folder"}},
        {Protocol, {"协议", "protocol"}},
        {NodeType, {"nodetype"}},
    };
    return all;
}

// Walks the records of a table one at a time, so that a large file is
// never held twice.
class RecordReader {
public:
    RecordReader(std::string_view all, char separatorByte) : text(all), separator(separatorByte) {}

    // The next record into `cells`; false at the end. `line` is the line
    // the record starts on (from 1); `unterminated` says a quote was still
    // open at the end of the text.
    bool next(std::vector<std::string>& cells, int& line, bool& unterminated) {
        // A call after the last record returns false. A final line with no line break still comes
        // out as a record when the text ends.
        if (at >= text.size()) return false;
        cells.clear();
        cells.emplace_back();
        line = currentLine;
        unterminated = false;
        bool quoted = false;
        bool fieldStart = true;
        while (at < text.size()) {
            char c = text[at];
            if (quoted) {
                if (c == '"') {
                    // Inside quotes, a doubled quote stands for one quote character. A single
                    // quote ends the quoted part but not the cell.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        cells.back() += '"';
                        at += 2;
                        continue;
                    }
                    quoted = false;
                    ++at;
                    continue;
                }
                // A line break inside quotes belongs to the cell, but it still advances the line
                // count so later records report the right line.
                if (c == '\n') ++currentLine;
                cells.back() += c;
                ++at;
                continue;
            }
            // A quote opens quoting only as the first character of a cell; in ab"c the quote is
            // kept as typed.
            if (c == '"' && fieldStart) {
                quoted = true;
                fieldStart = false;
                ++at;
                continue;
            }
            if (c == separator) {
                cells.emplace_back();
                fieldStart = true;
                ++at;
                continue;
            }
            if (c == '\r' || c == '\n') {
                // CR LF counts as one line break; a lone CR or a lone LF also ends the record.
                at += (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
                ++currentLine;
                return true;
            }
            // A quote inside an unquoted field, or text after a closing
            // quote, is kept as it stands: spreadsheets write both.
            cells.back() += c;
            fieldStart = false;
            ++at;
        }
        unterminated = quoted;
        return true;
    }

private:
    std::string_view text;
    char separator;
    size_t at = 0;
    int currentLine = 1;
};

// The separator the header line uses most, quotes respected; "," when it
// uses none.
char detectSeparator(std::string_view text) {
    // Only the first line is counted, and a quote toggles counting so separators inside quoted
    // header cells are ignored. Ties go to the earlier entry in this list (tab, then ";", then
    // ","), because max_element returns the first of several largest values.
    std::array<std::pair<char, int>, 3> counts = {{{'\t', 0}, {';', 0}, {',', 0}}};
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\r' || c == '\n') break;
        for (auto& [s, n] : counts)
            if (c == s) ++n;
    }
    auto best = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    return best->second > 0 ? best->first : ',';
}

bool blankRecord(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(),
                       [](const std::string& c) { return trimBlanks(c).empty(); });
}

// Leading apostrophes are skipped before the test. So "''=x" still counts as a formula and is
// written as "'''=x", and reading removes exactly one apostrophe, which keeps the round trip
// exact.
bool startsFormulaAfterQuotes(std::string_view cell) {
    size_t i = cell.find_first_not_of('\'');
    if (i == std::string_view::npos) return false;
    char c = cell[i];
    return c == '=' || c == '+' || c == '-' || c == '@';
}

}  // namespace

std::string formulaSafe(std::string_view cell) {
    if (startsFormulaAfterQuotes(cell)) return "'" + std::string(cell);
    return std::string(cell);
}

std::string fromFormulaSafe(std::string_view cell) {
    if (cell.starts_with('\'') && startsFormulaAfterQuotes(cell))
        return std::string(cell.substr(1));
    return std::string(cell);
}

std::string csvRecord(const std::vector<std::string>& cells, char separator) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += separator;
        const std::string& cell = cells[i];
        // A cell is quoted when it holds a quote, a line break or the separator, or when it has a
        // space at either end, which a reader that trims cells would otherwise lose. Quotes inside
        // the cell are doubled.
        bool quote = cell.find_first_of(std::string("\"\r\n") + separator) != std::string::npos ||
                     (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
        if (!quote) {
            out += cell;
            continue;
        }
        out += '"';
        for (char c : cell) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    // Every record ends in CR LF, the last one included.
    out += "\r\n";
    return out;
}

Result<TransferRead> readCsv(std::string_view fileBytes, std::string_view fileName) {
    const std::string text = transferTextAsUtf8(fileBytes);
    RecordReader reader(text, detectSeparator(text));
    std::vector<std::string> cells;
    int line = 0;
    bool unterminated = false;
    if (!reader.next(cells, line, unterminated))
        return makeError(ErrorCode::Format, "the file is empty");

    // For each field, the index of the first (leftmost) header cell that matches the earliest
    // listed name found in the header.
    std::array<std::optional<size_t>, FieldCount> column;
    for (const auto& [field, names] : fieldNames()) {
        for (auto name : names) {
            auto found = std::find_if(cells.begin(), cells.end(), [&](const std::string& c) {
                return asciiLower(trimBlanks(c)) == name;
            });
            if (found == cells.end()) continue;
            column[field] = static_cast<size_t>(found - cells.begin());
            break;
        }
    }
    if (!column[Host])
        return makeError(ErrorCode::Format,
                         "no column of the header row names the address (地址, address, host, "
                         "hostname or server)");

    TransferRead read;
    // A line a row is a fair guess at the count; it saves regrowing.
    read.rows.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    const std::string origin = std::string(fileName) + ":";
    // The header record has already been read, so this loop sees data records only. line is the
    // line a record starts on and goes into origin, for example "hosts.csv:7".
    while (reader.next(cells, line, unterminated)) {
        if (blankRecord(cells)) continue;
        auto cell = [&](Field f) -> std::string {
            // A record too short to reach a column gives empty text for that column rather than
            // failing.
            if (!column[f] || *column[f] >= cells.size()) return {};
            return fromFormulaSafe(cells[*column[f]]);
        };
        // Rows whose NodeType is "container", in any letter case, are skipped and never become
        // hosts.
        if (asciiLower(cell(NodeType)) == "container") continue;
        TransferRow row;
        row.origin = origin + std::to_string(line);
        row.note = cell(Note);
        row.host = cell(Host);
        row.port = cell(Port);
        row.user = cell(User);
        row.domain = cell(Domain);
        row.password = cell(Password);
        row.group = cell(Group);
        row.protocol = cell(Protocol);
        // Malformed is checked before NotRdp: it covers an unclosed quote and a record too short
        // to reach the address column.
        if (unterminated || *column[Host] >= cells.size()) {
            row.issue = RowIssue::Malformed;
        } else if (!row.protocol.empty() && asciiLower(row.protocol) != "rdp") {
            row.issue = RowIssue::NotRdp;
            row.issueDetail = row.protocol;
        }
        read.rows.push_back(std::move(row));
    }
    return read;
}

}  // namespace korvan
