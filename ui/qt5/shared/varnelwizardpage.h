// Shared widgets of the two graphical installation programs (varnel-qt5 and
// varnel-run-qt5), library target `varnel_shared`, with the resource bundle.
//
//   VarnelWizardPage : QWizardPage    base class of every page
//     QPixmap loadDpiPixmap(const QString &name, const QString &ext) const
//         ":/wizard_pixmaps/resources/<name>-<low|high><ext>", chosen by the
//         device pixel ratio of the page's top-level window (high when > 1)
//     void loadWatermark(const QString &name)
//         "<name>.png" scaled to 232x380 device-independent pixels and set
//         as the page's watermark (intro, disk, network, software, acct,
//         finish)
//     VarnelWizard *varnelWizard() const
//         the page's wizard; defined by the wizard program only
//   VarnelHelpWindow(QIODevice *device, QWidget *parent, bool log)  (help
//         mode shows HTML titled "Varnel Help"; log mode shows the device's
//         text titled with its file name; text ends at the first NUL byte)
//   WaitDialog(QWidget *parent)            "Loading..." dialog
//   Section(const QString &title, int animationMs, QWidget *parent)
//     void setContentLayout(QLayout *layout); slot toggle(bool)
//   StepProgressWidget(QWidget *parent)    (stepprogresswidget.h)
//     int16_t addStep(const QString &text)   returns the new step count
//     void setStepStatus(int16_t index, StepStatus status)
//     void stepPassed(int16_t index)
//     QString overviewText() const; void setOverviewText(const QString &)
//   enum class StepStatus { Empty, Current, Success, Issue }
//
//   QIcon varnelIcon(const QString &name, const QString &fallbackName)
//         the theme's icon, else ours from ":/wizard_icons/<name>.svg"
//
// Resources (":/packages.txt", ":/varnel-256.png", watermarks, status icons
// and ":/wizard_help/resources/<stem>-help.txt") are registered by the first
// construction of any of these widgets; varnelSharedResources() does it
// explicitly for code that reads a resource before any widget exists.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWizardPage>

class VarnelWizard;

// Registers the resource bundle once; safe to call any number of times.
void varnelSharedResources();

// ":/wizard_pixmaps/resources/" + name + "-low" or "-high" + extension, the
// density chosen by the device pixel ratio (high above 1).
QString varnelPicturePath(const QString &name, qreal ratio,
                          const QString &extension);

// The icon theme's icon of that name, or where the theme has none (or
// there is no theme, as on a bare installer image) our own drawing of it
// from ":/wizard_icons/"; names we have not drawn fall back to
// fallbackName's drawing.
QIcon varnelIcon(const QString &name, const QString &fallbackName = QString());

class VarnelWizardPage : public QWizardPage {
 public:
  explicit VarnelWizardPage(QWidget *parent = nullptr);

  QPixmap loadDpiPixmap(const QString &name, const QString &extension) const;
  void loadWatermark(const QString &name);
  VarnelWizard *varnelWizard() const;

  // Device pixel ratio of the page's top-level window.
  qreal windowPixelRatio() const;
};
