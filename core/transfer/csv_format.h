#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/transfer/transfer_row.h"

namespace korvan {

// A table of hosts with a header row, from a spreadsheet or another tool
// (mRemoteNG's export among them). Columns are found by name, in Chinese
// or English, whatever their order; unknown ones are passed over. The
// separator is the one of ",", ";" and TAB that the header uses most.
// Fields follow RFC 4180: a quoted field may hold separators, doubled
// quotes and line breaks. Encoding as transferTextAsUtf8. Blank records
// are no rows. Format error (one for the whole file) when no header column
// names the address. Pure; linear in the input.
Result<TransferRead> readCsv(std::string_view fileBytes, std::string_view fileName);

// One cell as our export writes it: a cell that a spreadsheet would take
// for a formula ("=", "+", "-", "@" first, or a run of "'" before one) gets
// a "'" in front, and readCsv takes that one "'" off again, so that a
// round trip keeps every text.
std::string formulaSafe(std::string_view cell);
std::string fromFormulaSafe(std::string_view cell);

// The cells of one record, quoted where a reader needs it, joined by
// `separator`, ended with CR LF.
std::string csvRecord(const std::vector<std::string>& cells, char separator = ',');

}  // namespace korvan
