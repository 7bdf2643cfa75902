// Pages 17 to 19: the software set and desktop, the custom package tree,
// and the /bin/sh, init and device-manager choices of a custom set.
#pragma once

#include "varnelwizardpage.h"

class QButtonGroup;
class QLabel;
class QRadioButton;
class PkgItemModel;

class PkgSimplePage : public VarnelWizardPage {
 public:
  explicit PkgSimplePage(QWidget *parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  int nextId() const override;

 private:
  QRadioButton *standard;
  QRadioButton *kde, *lxqt, *mate, *xfce;
};

class PkgCustomPage : public VarnelWizardPage {
 public:
  explicit PkgCustomPage(QWidget *parent = nullptr);
  void initializePage() override;

 private:
  QLabel *description;
  PkgItemModel *model;
};

class PkgDefaultsPage : public VarnelWizardPage {
 public:
  explicit PkgDefaultsPage(QWidget *parent = nullptr);
  void initializePage() override;

 private:
  QRadioButton *dash, *bash, *s6, *sysv, *eudev, *mdevd;
};
