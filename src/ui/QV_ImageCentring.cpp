#include "ui/QV_ImageCentring.h"

#include <cmath>

namespace QV_ImageCentring {

// Width 25 with an image of 20 gives 2.5, so 3; width 20 with an image of 25 gives -2.5, so -3.
QPoint centredOrigin(const QSize& frame, const QSize& image)
{
    // std::round rounds halves away from zero.
    return QPoint(int(std::round(frame.width() * 0.5 - image.width() * 0.5)),
                  int(std::round(frame.height() * 0.5 - image.height() * 0.5)));
}

} // namespace QV_ImageCentring
