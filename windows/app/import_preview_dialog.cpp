/*
 * Fills a form dialog from an import preview and, on Import, moves the preview into the session,
 * closing only when the session reports success; Cancel closes with nothing applied.
 */
#include "windows/app/import_preview_dialog.h"

#include <utility>

#include "core/forms/import_preview_dialog_layout.h"

namespace korvan {

ImportPreviewDialog::ImportPreviewDialog(AppSession& appSession, ImportPreview plan,
                                         HWND ownerWindow)
    : FormDialog(ImportPreviewDialogLayout(), ownerWindow, nullptr),
      session(appSession),
      preview(std::move(plan)) {}

void ImportPreviewDialog::onInit() {
    setText(kPreviewCounts, preview.countsText);
    setTableColumns(kPreviewTable, importPreviewColumns());
    setTableLines(kPreviewTable, preview.lines);
    // A plan that neither adds nor updates a host (0 + 0) leaves Import disabled.
    enable(kPreviewImport, preview.plan.added + preview.plan.updated > 0);
    centreOnOwner();
}

void ImportPreviewDialog::onClicked(int control) {
    if (control == kPreviewCancel) {
        close();
    } else if (control == kPreviewImport) {
        // A false result from the session keeps the dialog open.
        if (session.applyImportPreview(std::move(preview))) close();
    }
}

}  // namespace korvan
