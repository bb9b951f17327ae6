/*
 * Builds a fixed-size modal dialog in its constructor: the children get explicit rectangles in
 * dialog units instead of a layout, belong to the dialog and are deleted with it, and the button
 * closes it through accept().
 */
#include "app/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/app_icon.h"
#include "app/dialog_units.h"
#include "app/texts.h"

namespace velmora::app {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("aboutDialog"));
  setWindowTitle(QString::fromUtf8(texts::kAboutCaption));
  setModal(true);
  // Positions and sizes derive from the dialog's own font, so the box and its contents scale
  // together.
  const DialogUnits du(font());
  setFixedSize(du.X(235), du.Y(55));

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("aboutIcon"));
  icon->setGeometry(du.Rect(11, 17, 20, 20));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  icon->setPixmap(AppIcon().pixmap(32, 32));

  auto* version = new QLabel(QString::fromUtf8(texts::kAboutVersion), this);
  version->setObjectName(QStringLiteral("aboutVersion"));
  version->setTextFormat(Qt::PlainText);
  version->setGeometry(du.Rect(40, 10, 119, 8));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("aboutOk"));
  ok->setGeometry(du.Rect(178, 7, 50, 14));
  // Makes Enter press OK even when the button lacks the focus.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace velmora::app
