#include "windows/app/import_preview_dialog.h"

#include <commctrl.h>

#include <string>
#include <utility>

#include "core/base/texts.h"
#include "core/forms/import_preview_dialog_layout.h"
#include "windows/app/wide_text.h"

namespace korvan {

ImportPreviewDialog::ImportPreviewDialog(AppSession& appSession, ImportPreview plan,
                                         HWND ownerWindow)
    : FormDialog(ImportPreviewDialogLayout(), ownerWindow, nullptr),
      session(appSession),
      preview(std::move(plan)) {}

void ImportPreviewDialog::onInit() {
    setText(kPreviewCounts, preview.countsText);
    HWND list = control(kPreviewTable);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const auto columns = importPreviewColumns();
    for (size_t c = 0; c < columns.size(); ++c) {
        std::wstring title = wideFromGbk(korvan::text(columns[c].title));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = columns[c].width;
        column.pszText = title.data();
        SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    SendMessageW(list, LVM_SETITEMCOUNT, preview.lines.size(), 0);
    for (size_t r = 0; r < preview.lines.size(); ++r) {
        const auto& line = preview.lines[r];
        for (size_t c = 0; c < line.size(); ++c) {
            std::wstring cell = wideFromGbk(line[c]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(r);
            item.iSubItem = static_cast<int>(c);
            item.pszText = cell.data();
            SendMessageW(list, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0,
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    enable(kPreviewImport, preview.plan.added + preview.plan.updated > 0);
    centreOnOwner();
}

void ImportPreviewDialog::onClicked(int control) {
    if (control == kPreviewCancel) {
        close();
    } else if (control == kPreviewImport) {
        if (session.applyImportPreview(std::move(preview))) close();
    }
}

}  // namespace korvan
