#pragma once

#include <QImage>

// A soft blur for the kit's effects: three box passes each way, close to a Gaussian of the
// given radius. The image is converted to premultiplied ARGB.
namespace ImageBlur {
QImage blurred(const QImage& image, qreal radius);
}
