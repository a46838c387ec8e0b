#pragma once

#include <string>
#include <vector>

#include "core/ports/check_schedule.h"
#include "core/store/cell_colour_table.h"
#include "core/store/host_list.h"
#include "core/transfer/transfer_row.h"

namespace korvan {

// What an import will do with one row of the files.
enum class PlanOutcome {
    Added,      // a new host at the end of the list
    Updated,    // an existing host gets the row's note, group and password
    Duplicate,  // the host is there already (in the list or earlier in the files)
    Skipped,    // not an RDP connection
    Refused,    // the row cannot become a host; `issue` says why
};

struct PlanRow {
    PlanOutcome outcome = PlanOutcome::Refused;
    // Why it was skipped or refused; for an added or updated row, a
    // password that was not carried over (or None).
    RowIssue issue = RowIssue::None;
    std::string issueDetail;  // UTF-8
    std::string origin;       // UTF-8
    // The host as it will be stored (GBK): note, address, user name,
    // status "检测中", group path, password. For a refused row, what could
    // be read.
    HostEntry host;
    // The list row an updated or duplicate row matches, or -1 (a duplicate
    // of a row earlier in the files).
    int listRow = -1;
};

struct ImportPlan {
    std::vector<PlanRow> rows;
    int added = 0;
    int updated = 0;
    int skipped = 0;  // duplicates and other protocols
    int refused = 0;
};

// The plan for the rows of the files against the list as it stands; it
// changes nothing. A row's address is "host:port", the port left out when
// it is 3389 (an address column that already holds "host:port" is taken as
// it is); its user name is "DOMAIN\user" when the file names a domain and
// the user name has none. Two hosts are the same when their addresses
// match, the host part without regard to ASCII case and a missing port as
// 3389, and their user names match exactly. With `update` a row that
// matches a list row updates it when its note, group or password differ
// (a row without a password keeps the host's); otherwise it is a
// duplicate. An address of blanks alone is no address (NoHost). A
// character GBK cannot hold refuses its row, and so does a control
// character, except that the note and the password may hold any but the
// zero byte and C1, as the list keeps them; fields are taken whole, however long (a group
// path loses only its empty levels and the blanks around each level, as
// the host dialogs store it, but no level is cut). Linear in the rows and
// the list.
ImportPlan planImport(std::vector<TransferRow> rows, const HostList& list, bool update);

// Appends imported hosts in one go, colours each new note cell blue on
// white (the status cell keeps the list's colours) and, when `checkSoon`,
// brings the next check forward: what both imports do with new rows.
// Returns the number of rows appended.
int appendImportedRows(std::vector<HostEntry> hosts, HostList& list, CellColourTable& colours,
                       CheckSchedule& checks, bool checkSoon);

// Carries out a plan: the added hosts appended in one go, their note cells
// blue on white as "批量导入" colours them, the updated ones changed in
// place (note, and group and password where the row has them), and the next check brought forward
// when a host was added or its address list changed. Returns the number of rows added or updated.
int applyImportPlan(ImportPlan plan, HostList& list, CellColourTable& colours,
                    CheckSchedule& checks);

// The key that tells two hosts apart, as planImport compares them (GBK
// address and user name).
std::string hostIdentity(std::string_view address, std::string_view user);

}  // namespace korvan
