#pragma once

#include <string>
#include <vector>

namespace korvan {

// Why a row of another tool's file is not taken as it stands. The readers
// say what they saw; the plan decides what becomes of the row.
enum class RowIssue {
    None,
    // Taken without its password: the file keeps it sealed by Windows data
    // protection, which only the user and computer that sealed it can open.
    PasswordSealed,
    // Taken without its password: the file keeps it in a keyring or
    // enciphered under a key this program does not have.
    PasswordNotCarried,
    // Taken without its password: the file's password could not be opened
    // with the master password given.
    PasswordWrongKey,
    // Taken without its password: the file asks for a key derivation of
    // more rounds than are ever run (`detail` holds the number), which
    // would stall the import for seconds a password.
    PasswordTooCostly,
    // Skipped: the connection is not RDP; `detail` names the protocol.
    NotRdp,
    // Refused: no host to connect to.
    NoHost,
    // Refused: the port is not a number from 1 to 65535; `detail` holds it.
    BadPort,
    // Refused: a field holds a control character; `detail` names the field.
    ControlCharacter,
    // Refused: a field has a character GBK cannot hold; `detail` names it.
    NotGbk,
    // Refused: a user name of one blank, which the list never keeps.
    BlankUser,
    // Refused: the row has no field the host could come from (a short
    // line of a table).
    Malformed,
};

// One host as another tool's file describes it, before it meets the list.
// Texts are UTF-8, as the file meant them; the plan turns them into GBK.
struct TransferRow {
    std::string note;
    std::string host;
    std::string port;  // as the file wrote it; empty for the default
    std::string user;
    std::string domain;
    std::string password;
    // Names of the folders the host sits in, outermost first, joined by "/".
    std::string group;
    // Empty when the file does not say; RDP rows say "RDP" or nothing.
    std::string protocol;
    // The named credentials (RDCMan's credentials profile) the row's logon
    // takes, which the row is to reference as an account of that name;
    // empty for none. `user`, `domain` and `password` are the profile's.
    std::string account;
    // Where the row came from, for people: "file:line" or the node's name.
    std::string origin;
    // What the reader could not take; the password issues leave the row
    // importable, the others do not.
    RowIssue issue = RowIssue::None;
    std::string issueDetail;
};

// Every row of a file, in file order.
struct TransferRead {
    std::vector<TransferRow> rows;
};

// True for the issues that keep a row from the list.
bool refusesRow(RowIssue issue);

}  // namespace korvan
