// Pictures on a screen of device pixel ratio 1.5.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWizard>
#include <clocale>
#include <cstdlib>

#include "qt_support.h"
#include "stepprogresswidget.h"
#include "varnelwizardpage.h"

namespace {

// Qt reads the scale factor when the application object is made, so it is set during static
// initialisation, ahead of the app() call in the test.
struct Environment {
  Environment() {
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
    setenv("QT_SCALE_FACTOR", "1.5", 1);
  }
} environment;

TEST(HighDensity, WatermarkScaledAndHighDensityIcons) {
  wizardtest::app();
  QWizard wizard;
  auto *page = new VarnelWizardPage;
  wizard.addPage(page);
  ASSERT_EQ(page->windowPixelRatio(), 1.5);
  page->loadWatermark("intro");
  const QPixmap mark = page->pixmap(QWizard::WatermarkPixmap);
  // At ratio 1.5 these device pixels are 232x380 logical ones. The picture from loadDpiPixmap,
  // 464x760, is exactly twice that.
  EXPECT_EQ(mark.size(), QSize(348, 570));
  EXPECT_EQ(mark.devicePixelRatio(), 1.5);
  EXPECT_EQ(page->loadDpiPixmap("intro", ".png").size(), QSize(464, 760));

  StepProgressWidget steps;
  steps.addStep("one");
  steps.setStepStatus(0, StepStatus::Success);
  EXPECT_EQ(steps.statusLabel(0)->pixmap(Qt::ReturnByValue).size(),
            QSize(32, 32));
}

}  // namespace
