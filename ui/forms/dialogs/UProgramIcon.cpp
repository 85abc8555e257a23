/*
 * Paints the windows' icon at run time, with no image file: a filled rounded square with a bold
 * white letter centred on it.
 */
#include "ui/forms/dialogs/UProgramIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon ProgramIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1f, 0x3a, 0x68));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(40);
  painter.setFont(font);
  painter.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, "K");
  // Painting ends before the pixmap is copied into the icon.
  painter.end();
  return QIcon(pixmap);
}
