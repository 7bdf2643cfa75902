/*
 * Builds the simpler wizard pages and ties their answers to wizard fields. Each constructor goes
 * through setUp for title and watermark; some then register a field, through which other code
 * reads the answer by name. A star at the end of a field name makes it mandatory: QWizardPage
 * keeps Next disabled until the value differs from its starting one. The commit page instead
 * checks the wizard's tools when it is about to be left.
 */
#include "pages.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QVBoxLayout>

#include "keyboardlayouts.h"
#include "varnelwizard.h"

namespace {

void setUp(VarnelWizardPage *page, const QString &title,
           const QString &watermark) {
  page->setTitle(title);
  page->loadWatermark(watermark);
}

}  // namespace

IntroPage::IntroPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Welcome to Pelmora Linux"), "intro");
}

InputPage::InputPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Keyboard Layout"), "intro");
  layoutList = new QListWidget(this);
  layoutList->setSelectionMode(QAbstractItemView::SingleSelection);
  // The field holds a row number, so whoever turns it back into a layout must walk keyboardLayouts
  // in this same order. The list shows the value, the tooltip the key.
  for (auto it = keyboardLayouts.constBegin(); it != keyboardLayouts.constEnd();
       ++it) {
    auto *item = new QListWidgetItem(QString::fromUtf8(it.value()), layoutList);
    item->setToolTip(QString::fromUtf8(it.key()));
  }
  // The starting row is -1, no current row, so the page completes as soon as any row becomes
  // current.
  registerField("keymap*", layoutList, "currentRow",
                SIGNAL(currentRowChanged(int)));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(layoutList);
}

FirmwarePage::FirmwarePage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Load Firmware"), "intro");
}

DateTimePage::DateTimePage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Date and Time Settings"), "intro");
  // The field is a property of the page itself. timezoneChanged is what makes the wizard check
  // again whether the page is complete, so a change of zone without it would go unnoticed.
  registerField("timezone*", this, "selectedTimeZone",
                SIGNAL(timezoneChanged()));
}

void DateTimePage::setSelectedTimeZone(const QString &value) {
  // An unchanged value sends no signal.
  if (value == zone) return;
  zone = value;
  emit timezoneChanged();
}

HostnamePage::HostnamePage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Computer Name"), "intro");
  edit = new QLineEdit(this);
  registerField("hostname*", edit);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(edit);
  layout->addStretch();
}

PkgSimplePage::PkgSimplePage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Software Selection"), "software");
}

PkgCustomPage::PkgCustomPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Software Selection"), "software");
}

PkgDefaultsPage::PkgDefaultsPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Software Choices"), "software");
}

BootPage::BootPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Startup Configuration"), "software");
}

RootPassphrasePage::RootPassphrasePage(QWidget *parent)
    : VarnelWizardPage(parent) {
  setUp(this, tr("Set Root Passphrase"), "acct");
  edit = new QLineEdit(this);
  edit->setEchoMode(QLineEdit::Password);
  // No star here: the field is optional, and Next works with the line left blank. The password
  // echo mode affects the display alone; the field yields the text as typed.
  registerField("rootpw", edit);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(edit);
  layout->addStretch();
}

AccountPage::AccountPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("User Accounts"), "acct");
}

CommitPage::CommitPage(QWidget *parent) : VarnelWizardPage(parent) {
  setUp(this, tr("Begin Installation"), "intro");
}

bool CommitPage::validatePage() {
  VarnelWizard *wizard = varnelWizard();
  if (!wizard) return true;
  // Null entries are skipped. The first running tool ends the search, so two running tools still
  // give one message, and the wizard stays on this page.
  for (QProcess *tool : wizard->tools) {
    if (tool && tool->state() == QProcess::Running) {
      QMessageBox::information(
          wizard, tr("Tool(s) Still Running"),
          tr("You must quit all tools before beginning System Installation."),
          QMessageBox::Ok);
      return false;
    }
  }
  return true;
}
