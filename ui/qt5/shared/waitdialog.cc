/*
 * Builds a frameless dialog with one centred message; the resources are registered here too,
 * before anything else in the dialog is set up.
 */
#include "waitdialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "varnelwizardpage.h"

WaitDialog::WaitDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  varnelSharedResources();
  setWindowTitle(QObject::tr("Loading..."));
  layout = new QVBoxLayout(this);
  label = new QLabel(
      QObject::tr("System Installation is loading.\n\nPlease wait a moment."),
      this);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
}
