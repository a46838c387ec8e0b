#pragma once

#include <string>
#include <vector>

#include "core/base/gbk.h"
#include "core/store/cell_colour_table.h"
#include "core/store/host_list.h"
#include "fakes/fake_check_schedule.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_window_controls.h"

namespace korvan::testing {

// A list of hosts "h0".."hN-1" at "127.0.0.<i>" and the fakes around it,
// all logging into one FakeDialogs. The colours follow the rows, as in the
// session.
struct EditingFixture {
    HostList hosts;
    CellColourTable colours;
    FakeDialogs dialogs;
    FakeCheckSchedule checks{&dialogs};
    FakeWindowControls controls{&dialogs};

    explicit EditingFixture(int rows = 0) {
        hosts.addObserver(&colours);
        for (int i = 0; i < rows; ++i) {
            int r = hosts.appendRow();
            hosts.setCellText(r, kColumnNote, "h" + std::to_string(i));
            hosts.setCellText(r, kColumnAddress, "127.0.0." + std::to_string(i));
            hosts.setCellText(r, kColumnUser, "u" + std::to_string(i));
            hosts.setCellText(r, kColumnStatus, "s" + std::to_string(i));
            hosts.setCellText(r, kColumnPassword, "p" + std::to_string(i));
        }
    }

    ~EditingFixture() { hosts.removeObserver(&colours); }
    EditingFixture(const EditingFixture&) = delete;
    EditingFixture& operator=(const EditingFixture&) = delete;

    void select(std::initializer_list<int> rows) {
        for (int r : rows) hosts.selectRow(r);
    }

    // The notes of every row, joined by ",".
    std::string notes() const {
        std::string out;
        for (int r = 0; r < hosts.rowCount(); ++r)
            out += (r ? "," : "") + hosts.cellText(r, kColumnNote);
        return out;
    }

    static std::string box(std::string_view utf8) { return "box:" + gbk(utf8); }
};

}  // namespace korvan::testing
