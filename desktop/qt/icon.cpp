// The program's icon, drawn as XPM in resources/icon and compiled in.
#include <QIcon>
#include <QPixmap>

#include "desktop/qt/qt_desktop.h"

#include "vlmax-16.xpm"
#include "vlmax-32.xpm"

namespace vlmax {

QIcon ProgramIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(vlmax_16_xpm));
  icon.addPixmap(QPixmap(vlmax_32_xpm));
  return icon;
}

}  // namespace vlmax
