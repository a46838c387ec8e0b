#include "linux/app/qt_file_picker.h"

#include <QFile>
#include <QFileDialog>

#include "linux/app/qt_text.h"

namespace korvan {

std::optional<std::filesystem::path> QtFilePicker::chooseFileToOpen(std::string_view title,
                                                                    std::string_view pattern) {
    std::optional<std::filesystem::path> chosen;
    if (!nextChoices.empty()) {
        chosen = nextChoices.front();
        nextChoices.pop_front();
    } else {
        QFileDialog dialog(parentWindow, fromGbk(title));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDirectory(QFile::decodeName(folder.c_str()));
        dialog.setNameFilter(fromGbk(pattern));
        dialog.selectFile(fromGbk(pattern));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = std::filesystem::path(
                QFile::encodeName(dialog.selectedFiles().front()).toStdString());
    }
    if (chosen) folder = chosen->parent_path();
    return chosen;
}

}  // namespace korvan
