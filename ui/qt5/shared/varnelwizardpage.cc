/*
 * Finds pictures and icons in the compiled-in resources and fits them to the screen's pixel
 * density. The functions that build a path or load a picture rely on the bundle being registered,
 * which the page's constructor sees to.
 */
#include "varnelwizardpage.h"

#include <QFile>

#include <QWizard>

// Q_INIT_RESOURCE has to be expanded in a function outside any namespace.
static void registerBundle() { Q_INIT_RESOURCE(varnel_shared); }

QIcon varnelIcon(const QString &name, const QString &fallbackName) {
  varnelSharedResources();
  QString file = ":/wizard_icons/" + name + ".svg";
  if (!QFile::exists(file) && !fallbackName.isEmpty())
    file = ":/wizard_icons/" + fallbackName + ".svg";
  return QIcon::fromTheme(name, QIcon(file));
}

void varnelSharedResources() {
  static bool done = false;
  if (!done) {
    done = true;
    registerBundle();
  }
}

QString varnelPicturePath(const QString &name, qreal ratio,
                          const QString &extension) {
  return ":/wizard_pixmaps/resources/" + name + "-" +
         (ratio > 1.0 ? "high" : "low") + extension;
}

VarnelWizardPage::VarnelWizardPage(QWidget *parent) : QWizardPage(parent) {
  varnelSharedResources();
}

qreal VarnelWizardPage::windowPixelRatio() const {
  return window()->devicePixelRatioF();
}

QPixmap VarnelWizardPage::loadDpiPixmap(const QString &name,
                                        const QString &extension) const {
  return QPixmap(varnelPicturePath(name, windowPixelRatio(), extension));
}

void VarnelWizardPage::loadWatermark(const QString &name) {
  QPixmap picture = loadDpiPixmap(name, ".png");
  const qreal ratio = windowPixelRatio();
  if (ratio > 1.0 && !picture.isNull()) {
    // At ratio 1.5 the high picture becomes 348 x 570 pixels, which the ratio set below shows as
    // 232 x 380.
    picture = picture.scaled(int(232 * ratio), int(380 * ratio),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  picture.setDevicePixelRatio(ratio);
  setPixmap(QWizard::WatermarkPixmap, picture);
}
