#include "ui/Geometry.h"

#include <algorithm>
#include <cmath>

int roundHalfEven(double value) {
    // The default rounding mode, which the program never changes, takes a
    // half to the even neighbour.
    return static_cast<int>(std::nearbyint(value));
}

QSize fitSize(QSize picture, QSize box) {
    if (picture.isEmpty() || box.isEmpty())
        return picture;
    const double ratio =
        std::max(double(picture.width()) / box.width(), double(picture.height()) / box.height());
    if (ratio < 1.0)
        return picture;
    return {roundHalfEven(picture.width() / ratio), roundHalfEven(picture.height() / ratio)};
}
