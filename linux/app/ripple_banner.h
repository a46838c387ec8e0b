#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "core/effects/ripple_water.h"

namespace korvan {

// The main window's banner as a water surface: the core's water, stepped by
// a 10 ms timer, shows the picture bent and lit by its waves, and the
// pointer stirs it. Like the Windows banner, a still surface is drawn once
// and not again until something moves it. Until attach() the banner is the
// still picture, and the pointer does nothing to it.
class RippleBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTimerMs = 10;
    // Radius and strength of the disturbance for a mouse move and for a
    // left-button press.
    static constexpr int kMoveRadius = 5, kMoveStrength = 200;
    static constexpr int kPressRadius = 60, kPressStrength = 500;

    // `pictureLeft` is where the picture starts in the box: a box that
    // reaches past its parent's left edge shows the picture from that edge
    // on.
    RippleBanner(const QImage& picture, int pictureLeft, QWidget* parent);

    // Puts the water under the picture and starts its timer. A second call
    // changes nothing; a picture the water refuses stays still.
    void attach();

    // One timer step: the water advances and the box is repainted, unless
    // the water was already still when last drawn.
    void step();

    // The water is at rest and its last frame has been drawn.
    bool still() const { return stillDrawn; }
    bool rippling() const { return water.bound(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void stir(QPointF at, int radius, int strength);

    std::unique_ptr<RippleWater::Pixel[]> storage;
    RippleWater water;
    // The frame as Qt draws it: the water's pixels with an opaque alpha.
    QImage shown;
    int left;
    bool stillDrawn = true;
    QTimer timer;
};

}  // namespace korvan
