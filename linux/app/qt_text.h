#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/texts.h"

namespace korvan {

// The Qt layer's one crossing between the core's GBK texts and QString.
// Whatever cannot be converted becomes a replacement character ("?" toward
// GBK), never a lost or cut text.
QString fromGbk(std::string_view gbk);
std::string toGbk(const QString& text);

// A text of the texts table, for a widget.
QString qtText(TextId id);

// Qt's own texts (the buttons of message boxes and file dialogs) in
// Chinese, like the rest of the interface, where Qt's translations are
// installed; Qt's English ones otherwise.
void useChineseQtTexts();

// A Windows colour value (0x00BBGGRR).
QColor qtColour(std::uint32_t bgr);

}  // namespace korvan
