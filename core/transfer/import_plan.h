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

// What becomes of an account the files' rows reference.
enum class PlanAccountIssue {
    None,
    // Made without a password (the file's stayed sealed, or it had none):
    // its rows cannot connect until one is set.
    PasswordNotImported,
    // The list has an account of that name for another user: the rows
    // import as plain rows.
    UserDiffers,
};

// An account the rows of the files reference (RDCMan's credentials
// profiles), once per name, in the order the rows first name them.
struct PlanAccount {
    std::string name;      // GBK
    std::string user;      // GBK: "DOMAIN\user", or the user alone
    std::string password;  // GBK; empty when it could not be taken
    bool exists = false;   // the list has it, for the same user: reused as it stands
    PlanAccountIssue issue = PlanAccountIssue::None;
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
    // The account the file gives the row (GBK), and what became of it. An
    // added or updated row references it unless accountIssue is
    // UserDiffers (host.account says so for an added one).
    std::string account;
    PlanAccountIssue accountIssue = PlanAccountIssue::None;
};

struct ImportPlan {
    std::vector<PlanRow> rows;
    int added = 0;
    int updated = 0;
    int skipped = 0;  // duplicates and other protocols
    int refused = 0;
    std::vector<PlanAccount> accounts;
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
// duplicate. A row that names an account references the list's account of
// that name when its user matches the row's (taking its password into the
// row), is a plain row when the user differs, and otherwise makes the
// account with the row's user and password: an account without a password
// is made only here, so that the rows keep their reference, and is
// flagged. An account name the list could never hold (empty, over 30
// bytes, a control character, blanks at its ends) leaves its rows plain.
// An address of blanks alone is no address (NoHost). A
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

// Carries out a plan: the accounts it makes added, the added hosts
// appended in one go (with their references), their note cells blue on
// white as "批量导入" colours them, the updated ones changed in place (note,
// and group and password where the row has them, then the account's
// credentials where it references one), and the next check brought
// forward when a host was added or its address list changed. Returns the
// number of rows added or updated.
int applyImportPlan(ImportPlan plan, HostList& list, CellColourTable& colours,
                    CheckSchedule& checks);

// The key that tells two hosts apart, as planImport compares them (GBK
// address and user name).
std::string hostIdentity(std::string_view address, std::string_view user);

}  // namespace korvan
