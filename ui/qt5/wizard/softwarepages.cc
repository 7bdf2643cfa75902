/*
 * Provides three software pages of the wizard: the choice of package set and desktop, the package
 * tree, and the choice of shell, init system and device manager. The pages keep no answers
 * themselves; button clicks and the tree model write straight into the wizard object. The first
 * page also decides the route: for the custom set it builds a fresh defaults page and leads to the
 * tree, otherwise it fixes the default answers and goes on to the boot page. Handlers look the
 * wizard up when they run and do nothing without one.
 */
#include "softwarepages.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "pkgmodel.h"
#include "varnelwizard.h"

PkgSimplePage::PkgSimplePage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Software Selection"));
  loadWatermark("software");
  auto *label = new QLabel(
      tr("Select the software you want to install on this computer.\n\nYou "
         "can install and uninstall more software at any time using the "
         "Package Manager.  For more information, see the User Handbook in "
         "Online Help."),
      this);
  label->setWordWrap(true);

  struct Set {
    QString text, icon, description;
  };
  // The order is part of the meaning: an entry's index becomes its button id, which is cast to
  // VarnelAnswers::PackageType, and it also decides the tab below. Inserting or moving an entry
  // needs the enum and the layout code changed to match.
  const Set sets[] = {
      {tr("&Standard"), "preferences-desktop-theme",
       tr("Desktop environment and full software suite.")},
      {tr("&Mobile"), "battery",
       tr("Standard + extra software for portable computers.")},
      {tr("&Compact"), "preferences-ubuntu-panel",
       tr("Desktop environment and lightweight utilities only.")},
      {tr("&Text-Only"), "utilities-terminal",
       tr("Includes only text-mode support.  Select for servers, or computers "
          "with very limited resources.")},
      {tr("C&ustom"), "preferences-activities",
       tr("Customise the packages installed on your computer.")},
  };
  QRadioButton *buttons[5];
  QLabel *descriptions[5];
  // The buttons end up on three tabs with different parents, where Qt's automatic exclusivity does
  // not reach across; the group makes the five exclusive.
  auto *setGroup = new QButtonGroup(this);
  for (int i = 0; i < 5; ++i) {
    buttons[i] = new QRadioButton(sets[i].text, this);
    buttons[i]->setIcon(varnelIcon(sets[i].icon));
    buttons[i]->setIconSize(QSize(32, 32));
    buttons[i]->setWhatsThis(sets[i].description);
    descriptions[i] = new QLabel(sets[i].description, this);
    descriptions[i]->setBuddy(buttons[i]);
    descriptions[i]->setIndent(40);
    descriptions[i]->setWordWrap(true);
    setGroup->addButton(buttons[i], i);
  }
  standard = buttons[0];
  connect(setGroup, &QButtonGroup::idClicked, this,
          [this](int id) {
            if (VarnelWizard *w = varnelWizard())
              w->pkgtype = VarnelAnswers::PackageType(id);
          });

  kde = new QRadioButton(tr("KDE Plasma"), this);
  lxqt = new QRadioButton(tr("LXQt"), this);
  mate = new QRadioButton(tr("MATE"), this);
  xfce = new QRadioButton(tr("XFCE"), this);
  // The ids are cast to VarnelAnswers::Desktop, so they must match that enum's values. A group
  // apart from the package sets lets one button of each be checked at once.
  auto *desktopGroup = new QButtonGroup(this);
  desktopGroup->addButton(kde, 0);
  desktopGroup->addButton(lxqt, 1);
  desktopGroup->addButton(mate, 2);
  desktopGroup->addButton(xfce, 3);
  connect(desktopGroup, &QButtonGroup::idClicked, this,
          [this](int id) {
            if (VarnelWizard *w = varnelWizard())
              w->desktop = VarnelAnswers::Desktop(id);
          });

  auto *tabs = new QTabWidget(this);
  auto *desktopTab = new QWidget;
  auto *desktopLayout = new QVBoxLayout(desktopTab);
  auto *desktopRow = new QHBoxLayout;
  for (QRadioButton *b : {kde, lxqt, mate, xfce}) desktopRow->addWidget(b);
  desktopLayout->addLayout(desktopRow);
  desktopLayout->addStretch();
  // Entries 0 to 2 (Standard, Mobile, Compact) include a desktop, so they share this tab with the
  // desktop buttons; 3 and 4 have tabs of their own.
  for (int i = 0; i < 3; ++i) {
    desktopLayout->addWidget(buttons[i]);
    desktopLayout->addWidget(descriptions[i]);
  }
  tabs->addTab(desktopTab, tr("Desktop"));
  auto *textTab = new QWidget;
  auto *textLayout = new QVBoxLayout(textTab);
  textLayout->addWidget(buttons[3]);
  textLayout->addWidget(descriptions[3]);
  tabs->addTab(textTab, tr("Text/Server"));
  auto *customTab = new QWidget;
  auto *customLayout = new QVBoxLayout(customTab);
  customLayout->addWidget(buttons[4]);
  customLayout->addWidget(descriptions[4]);
  tabs->addTab(customTab, tr("Custom"));

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addStretch();
  layout->addWidget(tabs);
}

void PkgSimplePage::initializePage() {
  // click() rather than setChecked(), here and below: only a click emits idClicked, whose handlers
  // store the package set and desktop in the wizard.
  standard->click();
  const QString desktop = QString::fromUtf8(qgetenv("XDG_CURRENT_DESKTOP"));
  if (desktop == "LXQt")
    lxqt->click();
  else if (desktop == "MATE")
    mate->click();
  else if (desktop == "XFCE")
    xfce->click();
  else
    kde->click();
}

bool PkgSimplePage::validatePage() {
  VarnelWizard *w = varnelWizard();
  if (!w) return true;
  if (w->pkgtype == VarnelAnswers::Custom) {
    // Built afresh so that it starts from the current answers.
    QWizardPage *old = w->page(VarnelWizard::Page_PackageCustomDefault);
    w->removePage(VarnelWizard::Page_PackageCustomDefault);
    if (old) old->deleteLater();
    w->setPage(VarnelWizard::Page_PackageCustomDefault, new PkgDefaultsPage);
  } else {
    // The defaults page is skipped for these sets, so its answers are fixed here: s6-linux-init,
    // dash and eudev. This also overrides choices left from an earlier pass through the custom
    // route.
    w->init = 0;
    w->binsh = 0;
    w->eudev = true;
  }
  return true;
}

int PkgSimplePage::nextId() const {
  VarnelWizard *w = varnelWizard();
  if (w && w->pkgtype == VarnelAnswers::Custom) return VarnelWizard::Page_PackageCustom;
  return VarnelWizard::Page_Boot;
}

PkgCustomPage::PkgCustomPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Software Selection"));
  loadWatermark("software");
  auto *label = new QLabel(
      tr("Choose the software you want to install on this computer.\n\nYou may "
         "select any category or software package to read a brief description "
         "of it."),
      this);
  label->setWordWrap(true);

  // Created without a selection list; until initializePage() supplies one, every box shows
  // unchecked and setData() refuses changes.
  model = new PkgItemModel(nullptr, this);
  auto *tree = new QTreeView(this);
  tree->header()->hide();
  tree->setUniformRowHeights(true);
  tree->setModel(model);

  description = new QLabel(tr("Select an item to view its description.\n\n "), this);
  description->setWordWrap(true);
  auto *box = new QGroupBox("Description", this);
  auto *boxLayout = new QVBoxLayout(box);
  boxLayout->addWidget(description);
  // The selection model exists only once setModel() has been called, so this connection must come
  // after it.
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &current) {
            const QVariant text = model->data(current, Qt::StatusTipRole);
            if (text.isValid()) description->setText(text.toString());
          });

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(tree);
  layout->addWidget(box);
}

void PkgCustomPage::initializePage() {
  // The model gets the address of the wizard's own list, so each tick is stored at once and
  // nothing is copied back when leaving.
  if (VarnelWizard *w = varnelWizard()) model->setSelectionList(&w->selected_packages);
}

PkgDefaultsPage::PkgDefaultsPage(QWidget *parent) : VarnelWizardPage(parent) {
  setTitle(tr("Software Choices"));
  loadWatermark("software");
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(
      tr("You may customise the software used for certain functionality on "
         "this computer.\n\nMost users do not need to change any of the "
         "settings on this page.  If you're unsure of which options are best "
         "for you, review the Help system or keep the defaults."),
      this);
  label->setWordWrap(true);
  layout->addWidget(label);
  layout->addStretch();

  // Adds one labelled two-way choice to the page. The button references are filled in for
  // initializePage(), and store writes the chosen id to the wizard. It is captured by value
  // because the click handler outlives this constructor.
  auto pair = [&](const QString &groupLabel, QRadioButton *&first, int firstId,
                  const QString &firstText, const QString &firstHelp,
                  QRadioButton *&second, int secondId, const QString &secondText,
                  const QString &secondHelp, std::function<void(VarnelWizard *, int)> store) {
    auto *l = new QLabel(groupLabel, this);
    l->setWordWrap(true);
    layout->addWidget(l);
    first = new QRadioButton(firstText, this);
    first->setWhatsThis(firstHelp);
    second = new QRadioButton(secondText, this);
    second->setWhatsThis(secondHelp);
    auto *row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(second);
    layout->addLayout(row);
    layout->addStretch();
    // All six buttons share the page as parent; without a group per pair, checking one would clear
    // the other pairs as well.
    auto *group = new QButtonGroup(this);
    group->addButton(first, firstId);
    group->addButton(second, secondId);
    connect(group, &QButtonGroup::idClicked, this,
            [this, store](int id) {
              if (VarnelWizard *w = varnelWizard()) store(w, id);
            });
  };
  pair(tr("Shell to use for /bin/sh:"), dash, 0, "Dash",
       tr("Use the lightweight Dash shell.  This is an Almquist-style shell, "
          "also used as /bin/sh on Debian-derived distributions.  Choose this "
          "option for faster boot times and full POSIX compatibility."),
       bash, 1, "Bash",
       tr("Use the Bash shell.  This shell is popular on Olvat systems.  "
          "Choose this option for compatibility with non-portable scripts.  "
          "Note that by choosing this option, your system will no longer be "
          "able to conform to the POSIX standard."),
       [](VarnelWizard *w, int id) { w->binsh = id; });
  pair(tr("Init system (/sbin/init):"), s6, 0, "s6-linux-init",
       tr("Use the lightweight, customisable s6-linux-init init system."), sysv,
       1, "SysV Init", tr("Use the traditional sysvinit init system."),
       [](VarnelWizard *w, int id) { w->init = id; });
  // The ids are 1 and 0 here, in that order, so that the id reads directly as the truth of eudev.
  pair(tr("uevent management daemon:"), eudev, 1, "eudev",
       tr("Use the traditional, UDev-compatible eudev system.  It is highly "
          "recommended that you use eudev unless you know it is inappropriate "
          "for your use case."),
       mdevd, 0, "mdevd",
       tr("Use the minimalist, lightweight mdevd system.  This is the mdevd "
          "daemon of the skarnet.org suite, fed by the kernel's netlink "
          "uevents.  Choosing this option on a desktop system will require "
          "manual intervention."),
       [](VarnelWizard *w, int id) { w->eudev = (id != 0); });
}

void PkgDefaultsPage::initializePage() {
  VarnelWizard *w = varnelWizard();
  if (!w) return;
  // setChecked() emits no idClicked, so showing the answers does not write them back. A number
  // other than 0 or 1 leaves its pair as it was.
  if (w->binsh == 0) dash->setChecked(true);
  else if (w->binsh == 1) bash->setChecked(true);
  if (w->init == 0) s6->setChecked(true);
  else if (w->init == 1) sysv->setChecked(true);
  (w->eudev ? eudev : mdevd)->setChecked(true);
}
