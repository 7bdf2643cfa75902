// Page 1: the keyboard layout.  Preselects the layout the X server uses
// and applies every layout the user picks to the running display.
#pragma once

#include <QByteArray>

#include "varnelwizardpage.h"

class QListWidget;
class QListWidgetItem;
class QProcess;

// Registers the field "keymap*": the row of the chosen layout in
// keyboardLayouts' code order, -1 while none is chosen.
class InputPage : public VarnelWizardPage {
  Q_OBJECT
 public:
  explicit InputPage(QWidget *parent = nullptr);
  ~InputPage() override;
  void initializePage() override;

 private:
  void apply(QListWidgetItem *item);
  void runNext();

  QListWidget *layoutList;
  // setxkbmap runs without blocking the window; one at a time, so the last
  // layout picked is the one that stays applied.
  QProcess *running = nullptr;
  QByteArray pending;
};

// The X server's current layout string (the rules names' layout), empty
// when there is no display or no such property.
QByteArray xServerLayout();
