#pragma once

#include <QPointer>

#include "core/ports/effects.h"
#include "linux/app/ripple_banner.h"

namespace korvan {

// The program's two effects as Qt draws them: the skin is the carried skin
// block's style sheet over every window of the program, the standard look
// is Qt's plain Fusion style, and the ripple banner is the main window's
// water surface. The main window's set-up in the core decides which of them
// run and when. Made at process entry and outliving the main window. GUI
// thread only.
class QtEffects final : public Effects {
public:
    // The main window's banner, known once the window has made its
    // controls.
    void setBanner(RippleBanner* box) { banner = box; }

    void applySkin() override;
    void removeSkin() override;
    // Nothing happens while the banner is unknown.
    void attachBanner() override;

private:
    QPointer<RippleBanner> banner;
};

}  // namespace korvan
