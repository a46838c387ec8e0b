#pragma once

#include <span>

#include "core/forms/form_layout.h"
#include "core/forms/main_window_layout.h"

namespace korvan {

// Controls of the import preview "导入预览".
enum ImportPreviewControl : int {
    kPreviewCounts = 1,  // "新增 N　更新 N　跳过 N　失败 N": ImportPreview::countsText
    kPreviewTable,       // one line per row of the files: ImportPreview::lines
    kPreviewImport,      // applies the plan and saves (AppSession::applyImportPreview)
    kPreviewCancel,      // closes it; nothing changes
};

// "导入预览", 720 × 480: large enough to read a reason without widening a
// column, small enough for a 800 × 600 screen.
const FormLayout& ImportPreviewDialogLayout();

// The preview table's columns, in the order of ImportPreview's cells:
// action, note, address, user name, group, reason.
std::span<const ListColumn> importPreviewColumns();

}  // namespace korvan
