// The widgets shared by the wizard and the runner, on an Xvfb display.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWizard>
#include <clocale>
#include <cstdlib>

#include "common/temp_dir.h"
#include "common/run_program.h"
#include "qt_support.h"
#include "section.h"
#include "stepprogresswidget.h"
#include "varnelhelpwindow.h"
#include "varnelwizardpage.h"
#include "waitdialog.h"

using wizardtest::app;

namespace {

// Drives the real widgets and checks what a user would see: label texts, icons, fonts, sizes and
// the reaction to keys and clicks. Each test calls app() first, because Qt needs the application
// object before any widget and a test may be run alone. Tests that depend on a shown window wait
// until it is exposed before they send keys or measure heights.
struct LcAll {
  LcAll() {
    // Set before setlocale, which takes the locale from the environment, and before the
    // application object exists.
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

// Returns an image because QImage can be compared pixel by pixel and QPixmap cannot. A label
// without an icon gives a null image.
QImage iconOf(StepProgressWidget &w, int k) {
  return w.statusLabel(k)->pixmap(Qt::ReturnByValue).toImage();
}

TEST(StepProgressWidget, AddStepReturnsTheNewCount) {
  app();
  StepProgressWidget w;
  // The result is a count, while the label functions take an index from 0: the third step returns
  // 3 and is label 2.
  EXPECT_EQ(w.addStep("Prepare"), 1);
  EXPECT_EQ(w.addStep("Disks"), 2);
  EXPECT_EQ(w.addStep("Packages"), 3);
  EXPECT_EQ(w.textLabel(0)->text(), "Prepare");
  EXPECT_EQ(w.textLabel(2)->text(), "Packages");
  EXPECT_TRUE(iconOf(w, 0).isNull());
  EXPECT_EQ(w.overviewText(),
            "Please wait while System Installation performs the following "
            "tasks:");
  w.setOverviewText("Done.");
  EXPECT_EQ(w.overviewText(), "Done.");
}

TEST(StepProgressWidget, StatusSetsIconAndFont) {
  app();
  StepProgressWidget w;
  w.addStep("one");
  struct Row {
    StepStatus status;
    bool icon;
    bool bold;
  };
  // The rows run on one and the same step, so their order counts: Empty comes last and has to take
  // away the icon and the bold font that Issue has set.
  const Row rows[] = {{StepStatus::Current, true, true},
                      {StepStatus::Success, true, false},
                      {StepStatus::Issue, true, true},
                      {StepStatus::Empty, false, false}};
  QVector<QImage> icons;
  for (const Row &r : rows) {
    SCOPED_TRACE(int(r.status));
    w.setStepStatus(0, r.status);
    const QImage icon = iconOf(w, 0);
    EXPECT_EQ(!icon.isNull(), r.icon);
    if (r.icon) {
      EXPECT_EQ(icon.size(), QSize(16, 16));
      icons.append(icon);
    }
    EXPECT_EQ(w.textLabel(0)->font().bold(), r.bold);
  }
  // The three icons differ from one another.
  ASSERT_EQ(icons.size(), 3);
  EXPECT_NE(icons[0], icons[1]);
  EXPECT_NE(icons[1], icons[2]);
  EXPECT_NE(icons[0], icons[2]);

  // A value outside the enumeration changes nothing.
  w.setStepStatus(0, StepStatus::Issue);
  const QImage before = iconOf(w, 0);
  w.setStepStatus(0, StepStatus(7));
  EXPECT_EQ(iconOf(w, 0), before);
  EXPECT_TRUE(w.textLabel(0)->font().bold());
}

TEST(StepProgressWidget, StepPassedAdvances) {
  app();
  StepProgressWidget w;
  for (const char *t : {"a", "b", "c"}) w.addStep(t);
  w.setStepStatus(0, StepStatus::Current);
  // A second widget supplies the Success and Current pictures to compare with, so the test does
  // not depend on how they are drawn.
  StepProgressWidget reference;
  reference.addStep("x");
  reference.setStepStatus(0, StepStatus::Success);
  const QImage success = iconOf(reference, 0);
  reference.setStepStatus(0, StepStatus::Current);
  const QImage current = iconOf(reference, 0);

  // Passing step 0 marks it Success and makes step 1 Current; step 2 stays without an icon.
  w.stepPassed(0);
  EXPECT_EQ(iconOf(w, 0), success);
  EXPECT_EQ(iconOf(w, 1), current);
  EXPECT_TRUE(w.textLabel(1)->font().bold());
  EXPECT_TRUE(iconOf(w, 2).isNull());

  w.stepPassed(1);
  w.stepPassed(2);  // the last step: Success and nothing more
  EXPECT_EQ(iconOf(w, 1), success);
  EXPECT_EQ(iconOf(w, 2), success);
  EXPECT_FALSE(w.textLabel(2)->font().bold());
}

TEST(VarnelHelpWindow, LogModeShowsTheFileUpToItsFirstNul) {
  app();
  testkit::TempDir dir;
  const std::string path = dir / "executor.log";
  // The length is given because a string made from the literal alone would end at the NUL. It
  // counts 17 characters up to "two", the NUL, and 6 for "hidden", 24 in all.
  testkit::write_file(path, std::string("line one\nline two\0hidden", 24));
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  VarnelHelpWindow window(&file, nullptr, true);
  EXPECT_EQ(window.windowTitle(), "executor.log");
  EXPECT_EQ(window.textView()->toPlainText(), "line one\nline two");
  EXPECT_TRUE(window.textView()->isReadOnly());
  EXPECT_EQ(window.size(), QSize(600, 400));
}

TEST(VarnelHelpWindow, HelpModeShowsHtmlAndAnUnreadableDeviceShowsNothing) {
  app();
  QBuffer buffer;
  buffer.setData("<h2>Title</h2><p>Body &amp; more</p>");
  buffer.open(QIODevice::ReadOnly);
  VarnelHelpWindow help(&buffer);
  EXPECT_EQ(help.windowTitle(), "Varnel Help");
  EXPECT_EQ(help.textView()->toPlainText(), "Title\nBody & more");

  QFile missing("/nonexistent/help.txt");
  // This open fails, so the window gets a device that cannot be read and must come up empty.
  missing.open(QIODevice::ReadOnly);
  VarnelHelpWindow empty(&missing);
  EXPECT_TRUE(empty.textView()->toPlainText().isEmpty());
}

TEST(VarnelWizardPage, LowDensityPicturesAtRatioOne) {
  app();
  QWizard wizard;
  // addPage hands the page to the wizard, which deletes it, so the test does not.
  auto *page = new VarnelWizardPage;
  wizard.addPage(page);
  page->loadWatermark("network");
  const QPixmap mark = page->pixmap(QWizard::WatermarkPixmap);
  EXPECT_EQ(mark.size(), QSize(232, 380));
  EXPECT_EQ(mark.devicePixelRatio(), 1.0);
  for (const char *name :
       {"intro", "disk", "network", "software", "acct", "finish"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(page->loadDpiPixmap(name, ".png").size(), QSize(232, 380));
    // The picture for ratio 2 has twice the width and height: 232 by 380 becomes 464 by 760.
    EXPECT_EQ(QPixmap(varnelPicturePath(name, 2.0, ".png")).size(),
              QSize(464, 760));
  }
  EXPECT_EQ(QPixmap(varnelPicturePath("status-issue", 2.0, ".svg")).size(),
            QSize(32, 32));
  EXPECT_TRUE(page->loadDpiPixmap("no-such-picture", ".png").isNull());
  EXPECT_EQ(QPixmap(":/varnel-256.png").size(), QSize(256, 256));
  EXPECT_TRUE(QFile::exists(":/packages.txt"));
}

TEST(WaitDialog, EscapeAndEnterDoNotCloseIt) {
  app();
  WaitDialog wait;
  wait.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
  EXPECT_EQ(wait.windowTitle(), "Loading...");
  EXPECT_TRUE(wait.windowFlags() & Qt::FramelessWindowHint);
  // A plain QDialog closes on Escape, so the dialog has to suppress that itself.
  QTest::keyClick(&wait, Qt::Key_Escape);
  QTest::keyClick(&wait, Qt::Key_Return);
  EXPECT_TRUE(wait.isVisible());
  const QLabel *label = wait.findChild<QLabel *>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(),
            "System Installation is loading.\n\nPlease wait a moment.");
  wait.hide();
}

TEST(Section, OpensToItsContentAndClosesAgain) {
  app();
  QWidget top;
  auto *outer = new QVBoxLayout(&top);
  auto *section = new Section("Advanced", 10);
  outer->addWidget(section);
  auto *content = new QVBoxLayout;
  for (int i = 0; i < 4; ++i) content->addWidget(new QLabel("option"));
  section->setContentLayout(content);
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  // Measured after the window is exposed, when the layout has given the section its real height.
  // Both later checks compare with this value.
  const int closed = section->height();

  auto *button = section->findChild<QToolButton *>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Advanced");
  EXPECT_EQ(button->arrowType(), Qt::RightArrow);
  button->click();
  // The arrow turns within the click itself, but the height is checked only after qWait, which
  // keeps the event loop running so that the section can resize.
  EXPECT_EQ(button->arrowType(), Qt::DownArrow);
  QTest::qWait(150);
  // At least the content's height must be added; spacing may add more. After closing, the height
  // must be exactly the old one.
  EXPECT_GE(section->height(), closed + content->sizeHint().height());
  button->click();
  EXPECT_EQ(button->arrowType(), Qt::RightArrow);
  QTest::qWait(150);
  EXPECT_EQ(section->height(), closed);
}

}  // namespace
