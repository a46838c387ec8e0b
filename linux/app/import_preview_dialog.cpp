#include "linux/app/import_preview_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "core/forms/import_preview_dialog_layout.h"
#include "linux/app/qt_text.h"

namespace korvan {

ImportPreviewDialog::ImportPreviewDialog(AppSession& appSession, ImportPreview plan,
                                         QWidget& mainWindow)
    : QDialog(&mainWindow), session(appSession), preview(std::move(plan)) {
    const FormLayout& layout = ImportPreviewDialogLayout();
    setWindowTitle(qtText(layout.title));
    setFixedSize(clientSize(layout));
    controls = buildForm(*this, layout, QPixmap());

    if (auto* counts = controls.get<QLabel>(kPreviewCounts))
        counts->setText(fromGbk(preview.countsText));
    if (auto* table = controls.get<QTableWidget>(kPreviewTable)) {
        setTableColumns(*table, importPreviewColumns());
        table->setRowCount(static_cast<int>(preview.lines.size()));
        for (int r = 0; r < static_cast<int>(preview.lines.size()); ++r) {
            const auto& line = preview.lines[static_cast<size_t>(r)];
            for (int c = 0; c < static_cast<int>(line.size()); ++c) {
                // The whole text on hovering: a long reason is cut in its cell.
                auto* item = new QTableWidgetItem(fromGbk(line[static_cast<size_t>(c)]));
                item->setToolTip(item->text());
                table->setItem(r, c, item);
            }
        }
    }
    if (auto* import = controls.get<QPushButton>(kPreviewImport)) {
        import->setEnabled(preview.plan.added + preview.plan.updated > 0);
        connect(import, &QPushButton::clicked, this, [this] {
            if (session.applyImportPreview(std::move(preview))) accept();
        });
    }
    if (auto* cancel = controls.get<QPushButton>(kPreviewCancel))
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    WindowPosition at = CentreOnMainWindow(frameRect(mainWindow), layout.width, layout.height);
    move(at.left, at.top);
}

}  // namespace korvan
