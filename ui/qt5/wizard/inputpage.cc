#include "inputpage.h"
#include "varnelwizardpage.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "keyboardlayouts.h"

// The X headers define macros (Bool, None, Status) that clash with Qt, so
// they come last.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XKBrules.h>

InputPage::InputPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Keyboard Layout"));
  loadWatermark("intro");

  auto *label = new QLabel(tr("Choose the layout of your keyboard."), this);
  label->setWordWrap(true);

  layoutList = new QListWidget(this);
  layoutList->setSelectionMode(QAbstractItemView::SingleSelection);
  layoutList->setWhatsThis(
      tr("This is a list of keyboard layouts.  Select one to choose the "
         "layout of the keyboard you will be using on your Pelmora Linux "
         "computer."));
  const QIcon icon = varnelIcon("input-keyboard");
  for (auto it = keyboardLayouts.constBegin(); it != keyboardLayouts.constEnd();
       ++it) {
    auto *item = new QListWidgetItem(icon, QString::fromUtf8(it.value()),
                                     layoutList);
    item->setToolTip(QString::fromUtf8(it.key()));
  }
  // No layout is current until the server's or the user's choice; the list
  // would otherwise make its first row current when it takes the focus.
  layoutList->setCurrentIndex(QModelIndex());
  registerField("keymap*", layoutList, "currentRow",
                SIGNAL(currentRowChanged(int)));
  connect(layoutList, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem *current, QListWidgetItem *) { apply(current); });

  auto *test = new QLineEdit(this);
  test->setPlaceholderText(
      tr("Type here to test the keyboard layout you've selected."));
  test->setWhatsThis(
      tr("By typing into this box, you can ensure the layout you've selected "
         "is the correct one."));

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addSpacing(20);
  layout->addWidget(layoutList);
  layout->addStretch();
  layout->addWidget(test);
}

InputPage::~InputPage() {
  // A setxkbmap still running ends with its process object; its end must
  // not reach this half-destroyed page.
  if (running) running->disconnect(this);
}

QByteArray xServerLayout() {
  Display *display = XOpenDisplay(nullptr);
  if (!display) return {};
  XkbRF_VarDefsRec names;
  std::memset(&names, 0, sizeof names);
  QByteArray layout;
  if (XkbRF_GetNamesProp(display, nullptr, &names) && names.layout)
    layout = names.layout;
  std::free(names.model);
  std::free(names.layout);
  std::free(names.variant);
  std::free(names.options);
  XCloseDisplay(display);
  return layout;
}

void InputPage::initializePage() {
  const QByteArray layout = xServerLayout();
  if (layout.isEmpty()) return;
  for (int row = 0; row < layoutList->count(); ++row) {
    if (layoutList->item(row)->toolTip().toUtf8() == layout) {
      layoutList->setCurrentRow(row);
      return;
    }
  }
}

void InputPage::apply(QListWidgetItem *item) {
  if (!item) return;
  pending = item->toolTip().toUtf8();
  if (!running) runNext();
}

void InputPage::runNext() {
  if (pending.isEmpty()) return;
  const QString code = QString::fromUtf8(pending);
  pending.clear();
  running = new QProcess(this);
  // Its exit status and output do not matter: the choice is the answer
  // whether or not the running display could take it.
  running->setStandardOutputFile(QProcess::nullDevice());
  running->setStandardErrorFile(QProcess::nullDevice());
  auto done = [this] {
    running->deleteLater();
    running = nullptr;
    runNext();
  };
  connect(running, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
          this, done);
  connect(running, &QProcess::errorOccurred, this,
          [done](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) done();
          });
  running->start("setxkbmap", {code});
}
